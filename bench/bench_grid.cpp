// The data-bound grid against the bare fetch it cannot avoid: 50,000 rows of three
// columns (a number, a text, an amount) read through the db layer, then loaded into
// a grid, scrolled through page by page with painting, and searched.
//
// Usage: bench_grid [rows]    (run by hand; prints the figures)
#include "BenchSupport.h"
#include "controls/FL32StringGrid.h"
#include "core/db/Query.h"
#include "testkit/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Both timed readers reset the one query to this same statement, so every run reads the same rows
// in the same order.
const QString selectRows = QStringLiteral("select ID, NAME, AMOUNT from BENCH order by ID");

// The rows are generated inside the database by one execute block, so making the test data does
// not cost one client insert per row; AMOUNT is i * 1.37, e.g. row 3 stores 4.11 in numeric(15,2).
QString script(int rows)
{
    return QStringLiteral(R"(
create table BENCH (ID integer not null primary key, NAME varchar(40), AMOUNT numeric(15,2));
set term ^ ;
execute block as
declare i integer = 0;
begin
  while (i < %1) do begin
    insert into BENCH values (:i, 'Product number ' || :i, :i * 1.37);
    i = i + 1;
  end
end^
set term ; ^
commit;
)")
        .arg(rows);
}

// Takes the vector by value, so sorting leaves the caller's order alone; with the five runs used
// here it returns index 2, the middle value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What any reader of the rows pays: open (all rows fetched) and every field as text.
double bareFetch(db::Query &query)
{
    QElapsedTimer timer;
    timer.start();
    query.Close();
    query.setSQL(selectRows);
    query.Open();
    // Summing the text lengths keeps every AsString result in use, and a zero total shows that no
    // rows were read.
    qsizetype characters = 0;
    for (; !query.Eof(); query.Next())
        for (int i = 0; i < query.FieldCount(); ++i)
            characters += query.Fields(i).AsString().size();
    query.Close();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (characters == 0)
        std::printf("(no data read)\n");
    return ms;
}

double gridFill(TFL32StringGrid &grid, db::Query &query)
{
    QElapsedTimer timer;
    timer.start();
    // Closed and given its SQL afresh, as in bareFetch, so both timings start from the same query
    // state.
    query.Close();
    query.setSQL(selectRows);
    // The field names passed here are the names given to AddColumn in main, so each grid column is
    // matched to a selected field.
    grid.FillFromDS(query, {QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")});
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Falls back to the offscreen platform only when the caller has not chosen one, so the
    // benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A fixed locale keeps the number and date display texts the same from machine to machine, so
    // the conversion figures can be compared.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // A count that is not a number gives 0 through toInt.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    constexpr int runs = 5;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench-grid.fdb"));
    QElapsedTimer timer;
    timer.start();
    createDatabase(path, script(rows));
    std::printf("database of %d rows x 3 columns made in %.0f ms\n", rows, timer.nsecsElapsed() / 1e6);

    TestDatabase database(path);
    db::Query query(database.connection());
    TFL32StringGrid grid;
    // The default columns are dropped, so the grid holds only the three added below.
    grid.Columns().Clear();
    grid.AddColumn(QStringLiteral("ID"), QStringLiteral("Id"), ctNumber, taRightJustify, taLeftJustify, 60,
                   true, false);
    grid.AddColumn(QStringLiteral("NAME"), QStringLiteral("Name"), ctText, taLeftJustify, taLeftJustify, 200,
                   true, false);
    grid.AddColumn(QStringLiteral("AMOUNT"), QStringLiteral("Amount"), ctFloat, taRightJustify, taLeftJustify,
                   100, true, false);
    grid.setFlexibleColumn(1);
    grid.resize(420, 600);
    // Shown and given one event pass, so the grid is laid out before VisibleRowCount and painting
    // are used.
    grid.show();
    QApplication::processEvents();

    bareFetch(query); // warm-up: the engine's page cache
    // ru_maxrss only grows, so this value taken before any grid fill separates the fetch's peak
    // from the grid's at the end.
    const double peakAfterFetch = peakKilobytes() / 1024.0;
    std::vector<double> bare;
    std::vector<double> fill;
    // Bare fetch and fill take turns in each run, so both see the same cache state.
    for (int run = 0; run < runs; ++run) {
        bare.push_back(bareFetch(query));
        fill.push_back(gridFill(grid, query));
    }
    const double bareMs = median(bare);
    const double fillMs = median(fill);
    std::printf("bare fetch (Open + AsString of every field): median %.1f ms of %d runs\n", bareMs, runs);
    std::printf("grid fill (FillFromDS):                      median %.1f ms of %d runs\n", fillMs, runs);
    std::printf("ratio fill / bare fetch: %.2f (aim: at most 1.5)\n", fillMs / bareMs);
    std::printf("grid rows: %d\n", grid.RowCount() - grid.FixedRows());

    // Page by page to the end, each page painted (every shown cell converted).
    timer.restart();
    // qMax keeps the step at least 1, so the loop always advances even if no row is visible.
    const int page = qMax(1, grid.VisibleRowCount());
    int pages = 0;
    // For example 50,000 data rows after one fixed row with 30 visible rows gives 1,667 pages.
    for (int row = grid.FixedRows(); row < grid.RowCount(); row += page, ++pages) {
        grid.ScrollInView(0, row, BaseGrid::spTop);
        // repaint paints at once instead of queueing like update, so the timer covers the
        // painting.
        grid.viewport()->repaint();
    }
    const double scrollMs = timer.nsecsElapsed() / 1e6;
    std::printf("scrolling through: %d pages of %d rows painted in %.0f ms (%.2f ms per page)\n", pages, page,
                scrollMs, scrollMs / pages);

    // A search over the display texts of every amount.
    timer.restart();
    // The last row's amount text is the value the search looks for.
    const QString last = grid.Cells(2, grid.RowCount() - 1);
    const int found = grid.FindRow(QStringLiteral("AMOUNT"), last);
    std::printf("FindRow over %d amounts (display texts): %.1f ms (found row %d)\n",
                grid.RowCount() - grid.FixedRows(), timer.nsecsElapsed() / 1e6, found);

    // The conversion alone, per column type, on typical stored texts.
    const struct
    {
        const char *name;
        TAdvColumnType type;
        QString stored;
    } samples[] = {{"text", ctText, QStringLiteral("Product number 4711")},
                   {"number", ctNumber, QStringLiteral("4711")},
                   {"float", ctFloat, QStringLiteral("64587.07")},
                   {"date", ctDate, QStringLiteral("26/06/2019")}};
    for (const auto &sample : samples) {
        // The summed lengths are printed, so the results of the 200,000 calls are used.
        constexpr int calls = 200000;
        qsizetype characters = 0;
        timer.restart();
        for (int i = 0; i < calls; ++i)
            characters += CellDisplayText(sample.type, sample.stored).size();
        // Nanoseconds divided by 1e3 are microseconds, then divided by the calls to give the cost
        // of one cell.
        std::printf("display conversion, %-6s: %.2f us per cell (%lld characters)\n", sample.name,
                    timer.nsecsElapsed() / 1e3 / calls, static_cast<long long>(characters));
    }

    std::printf("peak memory (ru_maxrss): %.1f MiB after the bare fetch, %.1f MiB with the grid loaded\n",
                peakAfterFetch, peakKilobytes() / 1024.0);
    return 0;
}
