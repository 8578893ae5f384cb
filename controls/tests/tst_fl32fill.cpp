/*
 * Checks how TFL32StringGrid loads rows from a live query over a small ITEMS table that is built
 * once per run from a script. initTestCase creates the database and fixes a UK default locale.
 * init gives each test a fresh query on the shared connection, and cleanup drops that query and
 * restores the program folder, the progress-log variable and the locale that some tests change.
 * The table-driven tests run each form of field-list entry and of date text through FillSingleRow.
 * The other tests run FillFromDS end to end and check the rows, progress calls, query state,
 * cursor and update state after a success and after each kind of failure.
 */
#include "controls/FL32StringGrid.h"

#include "core/db/FbError.h"
#include "core/db/Query.h"
#include "core/uUtils.h"
#include "testkit/MessageRecorder.h"
#include "testkit/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// Each row covers a case the tests need. Row 2 has null NAME and ALT, negative QTY and AMOUNT, and
// a date before 1980. Row 3 has null AMOUNT and SOLD and a zero QTY. Row 4 has a zero AMOUNT and a
// leap day. Row 5 holds the first day that is shown, and an amount that needs a thousands
// separator.
const char *const itemsScript = R"(
create table ITEMS (ID integer not null primary key, NAME varchar(40), QTY integer,
                    AMOUNT numeric(15,2), SOLD date, ALT varchar(20));
insert into ITEMS values (1, 'Milk', 12, 12.50, '2019-06-26', 'alt1');
insert into ITEMS values (2, null, -3, -7.25, '1979-12-31', null);
insert into ITEMS values (3, 'Bread', 0, null, null, 'alt3');
insert into ITEMS values (4, 'Eggs', 5, 0, '2020-02-29', null);
insert into ITEMS values (5, 'Tea', 7, 1234.5, '1980-01-01', 'alt5');
commit;
)";

// SOLD as ISO text, so that the dataset's own date form plays no part; SOLD_ON and EARLIER
// (three weeks before) as date fields, which the dataset writes in the system's form.
const QString allItems =
    QStringLiteral("select ID, NAME, QTY, AMOUNT, cast(SOLD as varchar(10)) as SOLD, ALT, "
                   "dateadd(-21 day to SOLD) as EARLIER, SOLD as SOLD_ON from ITEMS order by ID");

// Calculated-data callback for "#C@" entries. EMPTY and ZERO let the tests see how a negating
// minus is put in front of an empty text and of "0". Any other descriptor gives
// calc:<descriptor>:<current ID>; for example, DESC on record 4 gives calc:DESC:4.
QString calculate(db::Query &query, const QString &descriptor)
{
    if (descriptor == QLatin1String("EMPTY"))
        return QString();
    if (descriptor == QLatin1String("ZERO"))
        return QStringLiteral("0");
    return QStringLiteral("calc:%1:%2").arg(descriptor, query.FieldByName(QStringLiteral("ID")).AsString());
}

} // namespace

// Loading rows from a real query: every kind of field-list entry, date columns, the
// whole-grid load with its progress calls, and the failures.
class TestFL32Fill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldListEntries_data();
    void fieldListEntries();
    void dateColumns_data();
    void dateColumns();
    void fillFromDataset_data();
    void fillFromDataset();
    void fillReplacesEarlierRowsAndSorts();
    void outOfMemoryKeepsWhatWasLoaded();
    void otherErrorsReachTheCaller();
    void progressDisplay_data();
    void progressDisplay();
    void fillSingleRowLocates();
    void surplusEntryRaises();

private:
    // Closes first, so the direction and SQL are always set on a closed query before it reopens on
    // allItems, which is ordered by ID.
    void openItems(bool forwardOnly = false)
    {
        fQuery->Close();
        fQuery->setUniDirectional(forwardOnly);
        fQuery->setSQL(allItems);
        fQuery->Open();
    }
    // Columns ID (number), NAME (text), QTY (number), AMOUNT (float), DAY (date).
    void addColumns(TFL32StringGrid &grid)
    {
        // Clear drops the grid's default column, so the five below are its only columns, at
        // indexes 0 to 4.
        grid.Columns().Clear();
        // ID is added with selection off, so NAME at index 1 is the first column the grid can make
        // current.
        grid.AddColumn("ID", "Id", ctNumber, taLeftJustify, taLeftJustify, 40, false, false);
        grid.AddColumn("NAME", "Name", ctText, taLeftJustify, taLeftJustify, 100, true, false);
        grid.AddColumn("QTY", "Qty", ctNumber, taRightJustify, taLeftJustify, 40, true, false);
        grid.AddColumn("AMOUNT", "Amount", ctFloat, taRightJustify, taLeftJustify, 70, true, false);
        grid.AddColumn("DAY", "Day", ctDate, taLeftJustify, taLeftJustify, 70, true, false);
    }
    // Passing true to GetCell returns the stored text rather than the display form, so null
    // markers and raw dates show up as they are. Only the rows below the fixed header are read.
    QStringList rawColumn(const TFL32StringGrid &grid, const QString &name)
    {
        QStringList texts;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            texts << grid.GetCell(name, r, true);
        return texts;
    }

    // Holds the database file for the whole run. It is valid only while this object lives.
    QTemporaryDir fDir;
    // Created once in initTestCase and shared by every test.
    std::unique_ptr<TestDatabase> fDatabase;
    // Rebuilt in init and dropped in cleanup, so no open state or direction setting passes from
    // one test to the next.
    std::unique_ptr<db::Query> fQuery;
};

void TestFL32Fill::initTestCase()
{
    // With the UK default, floats show as 1,234.50 and dates as 26/06/2019, which the expected
    // values below rely on.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    QVERIFY(fDir.isValid());
    createDatabase(fDir.filePath(QStringLiteral("items.fdb")), QString::fromUtf8(itemsScript));
    fDatabase = std::make_unique<TestDatabase>(fDir.filePath(QStringLiteral("items.fdb")));
}

void TestFL32Fill::init()
{
    fQuery = std::make_unique<db::Query>(fDatabase->connection());
}

void TestFL32Fill::cleanup()
{
    // The query goes before the folder and environment are reset. The folder and the log variable
    // are set only by progressDisplay, and the locale only by dateColumns.
    fQuery.reset();
    SetProgramFolder(QString());
    qunsetenv("TARVIK_FAKEPROG_LOG");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestFL32Fill::fieldListEntries_data()
{
    // Each row names one field-list entry, the ID of the record to load, whether the
    // calculated-data callback is passed, and the text the grid should store.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("withCallback");
    QTest::addColumn<QString>("stored");

    QTest::newRow("field") << "NAME" << 1 << false << "Milk";
    QTest::newRow("field, any case") << "name" << 1 << false << "Milk";
    QTest::newRow("null") << "NAME" << 2 << false << NullMarker;
    // A field that does not exist is stored as the null marker, like a null value.
    QTest::newRow("missing field") << "NOPE" << 1 << false << NullMarker;
    QTest::newRow("fall-back field not needed") << "NAME@ALT" << 3 << false << "Bread";
    // With a fall-back field, a null in both fields gives an empty text, not the null marker.
    QTest::newRow("fall-back field") << "ALT@NAME" << 2 << false << "";
    QTest::newRow("fall-back field's text") << "NAME@ALT" << 1 << false << "Milk";
    QTest::newRow("fall-back field null") << "NAME@ALT" << 2 << false << "";
    QTest::newRow("fall-back literal") << "NAME@0" << 2 << false << "0";
    QTest::newRow("fall-back for a missing field") << "NOPE@n/a" << 1 << false << "n/a";
    // When the fall-back equals the field's own name, the entry acts as a plain field, so a null
    // still gives the null marker.
    QTest::newRow("fall-back equal to the name") << "NAME@NAME" << 2 << false << NullMarker;
    QTest::newRow("negated positive") << "-AMOUNT" << 1 << false << "-12.50";
    QTest::newRow("negated negative") << "-AMOUNT" << 2 << false << "7.25";
    // Negating zero keeps "0.00", with no minus sign. The sign of non-zero numbers flips in both
    // directions.
    QTest::newRow("negated zero") << "-AMOUNT" << 4 << false << "0.00";
    QTest::newRow("negated integer") << "-QTY" << 2 << false << "3";
    // The fall-back for a null is taken as it is and is not negated. A text field such as NAME is
    // not negated at all.
    QTest::newRow("negated null takes the fall-back as is") << "-AMOUNT@5" << 3 << false << "5";
    QTest::newRow("negated text") << "-NAME" << 1 << false << "Milk";
    QTest::newRow("literal") << "#Plain text" << 1 << false << "Plain text";
    QTest::newRow("lone hash") << "#" << 1 << false << "";
    // After "#", only a C@ or B@ kind means more than literal text. "#X@Y" stores X@Y, and a lone
    // "#" stores an empty text.
    QTest::newRow("other kind") << "#X@Y" << 1 << false << "X@Y";
    QTest::newRow("calculated") << "#C@DESC" << 4 << true << "calc:DESC:4";
    QTest::newRow("calculated negated") << "#C@-DESC" << 4 << true << "-calc:DESC:4";
    // The minus is put in front of whatever the callback returns, even an empty text, which gives
    // "-".
    QTest::newRow("calculated negated empty") << "#C@-EMPTY" << 1 << true << "-";
    QTest::newRow("calculated negated zero") << "#C@-ZERO" << 1 << true << "-0";
    // Without a callback, "#C@" is taken as a literal, and only the leading hash is dropped.
    QTest::newRow("calculated without callback") << "#C@DESC" << 1 << false << "C@DESC";
    QTest::newRow("field text") << "#B@NAME" << 1 << false << "Milk";
    // "#B@" reads a field's text. A null there gives an empty text, not the null marker.
    QTest::newRow("field text null") << "#B@NAME" << 2 << false << "";
}

// One text column filled from the record with the given ID, by both forms.
void TestFL32Fill::fieldListEntries()
{
    QFETCH(QString, entry);
    QFETCH(int, id);
    QFETCH(bool, withCallback);
    QFETCH(QString, stored);

    TFL32StringGrid grid;
    // Three rows give a header plus data rows 1 and 2, so "last row" and "current row" are
    // different rows.
    grid.setRowCount(3);
    openItems();
    QVERIFY(fQuery->Locate(QStringLiteral("ID"), id));
    // An empty callback makes "#C@" entries fall back to literal text.
    const TCbfCalculatedData callback = withCallback ? TCbfCalculatedData(calculate) : TCbfCalculatedData();
    // Without locating, the record goes to the last row, here row 2.
    QVERIFY(grid.FillSingleRow(*fQuery, {entry}, callback, false));
    QCOMPARE(grid.GridCells(0, 2), stored);

    grid.setRow(1);
    // The last argument set to true sends the record to the current row, here row 1, instead of
    // the last.
    QVERIFY(grid.FillSingleRow(*fQuery, {entry}, callback, false, QString(), -1, true));
    QCOMPARE(grid.GridCells(0, 1), stored);
    // Cells gives the display form, in which the null marker shows as an empty text.
    QCOMPARE(grid.Cells(0, 1), stored == NullMarker ? QString() : stored);
}

void TestFL32Fill::dateColumns_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("id");
    // The stored column is the grid's raw text, and the shown column is what Cells displays.
    QTest::addColumn<QString>("locale"); // the system's; empty for the day-first default
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    QTest::newRow("after 1980") << "SOLD" << 1 << ""
                                << "26/06/2019"
                                << "26/06/2019";
    QTest::newRow("first day shown") << "SOLD" << 5 << ""
                                     << "01/01/1980"
                                     << "01/01/1980";
    // Dates before 1980 keep their raw text in storage but show nothing.
    QTest::newRow("before 1980 keeps its text") << "SOLD" << 2 << ""
                                                << "1979-12-31"
                                                << "";
    QTest::newRow("null") << "SOLD" << 3 << "" << NullMarker << "";
    QTest::newRow("time dropped") << "#2020-02-29 10:30:00" << 1 << ""
                                  << "29/02/2020"
                                  << "29/02/2020";
    QTest::newRow("leading blank") << "# 2019-06-26" << 1 << ""
                                   << "26/06/2019"
                                   << "26/06/2019";
    QTest::newRow("unreadable shows nothing") << "NAME" << 1 << ""
                                              << "Milk"
                                              << "";
    QTest::newRow("ISO text, month-first system") << "SOLD" << 1 << "en_US"
                                                  << "26/06/2019"
                                                  << "26/06/2019";
    // EARLIER is SOLD minus 21 days, so 2019-06-26 becomes 2019-06-05, stored as 05/06/2019.
    QTest::newRow("date field") << "EARLIER" << 1 << ""
                                << "05/06/2019"
                                << "05/06/2019";
    // Datasets write dates in the system's order, whichever field comes first.
    QTest::newRow("date field, month-first system") << "EARLIER" << 1 << "en_US"
                                                    << "05/06/2019"
                                                    << "05/06/2019";
    QTest::newRow("date field, day above 12, month-first system") << "SOLD_ON" << 1 << "en_US"
                                                                  << "26/06/2019"
                                                                  << "26/06/2019";
    QTest::newRow("date field, year-first system") << "SOLD_ON" << 1 << "ja_JP"
                                                   << "26/06/2019"
                                                   << "26/06/2019";
    // Under a system that separates dates with dashes, the stored and shown texts use dashes too.
    QTest::newRow("date field, system separating with dashes") << "SOLD_ON" << 1 << "nl_NL"
                                                               << "26-06-2019"
                                                               << "26-06-2019";
    // Text in the system's month-first form is read in that order, so 06/05/2019 means 5 June and
    // is stored day-first.
    QTest::newRow("text in the system's form") << "#06/05/2019" << 1 << "en_US"
                                               << "05/06/2019"
                                               << "05/06/2019";
}

void TestFL32Fill::dateColumns()
{
    QFETCH(QString, entry);
    QFETCH(int, id);
    QFETCH(QString, locale);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    // An empty locale keeps the UK default. cleanup restores it after the rows that change it.
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    TFL32StringGrid grid;
    // The default grid has one column. Making it a date column runs every entry through date
    // conversion.
    grid.Columns().Items(0).setColumnType(ctDate);
    openItems();
    QVERIFY(fQuery->Locate(QStringLiteral("ID"), id));
    // The default grid has only row 1 for data, so that row is both the last and the current row.
    QVERIFY(grid.FillSingleRow(*fQuery, {entry}, {}, true));
    QCOMPARE(grid.GridCells(0, 1), stored);
    QCOMPARE(grid.Cells(0, 1), shown);
}

void TestFL32Fill::fillFromDataset_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("forwardOnly");
    QTest::addColumn<bool>("acceptOdd");
    QTest::addColumn<bool>("closeDS");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QStringList>("ids");
    // The progress values expected from the callback, in order. FillFromDS ends each load with a
    // 0.
    QTest::addColumn<QList<int>>("progress");

    const QString none = QStringLiteral("select * from ITEMS where ID < 0");
    // An empty result still leaves one blank data row, which is why a single empty ID is expected.
    // Only the final 0 reaches the progress callback.
    QTest::newRow("empty") << none << false << false << true << qint64(0) << QStringList{""} << QList<int>{0};
    QTest::newRow("normal") << allItems << false << false << true << qint64(5)
                            << QStringList{"1", "2", "3", "4", "5"} << QList<int>{20, 40, 60, 80, 100, 0};
    QTest::newRow("kept open") << allItems << false << false << false << qint64(5)
                               << QStringList{"1", "2", "3", "4", "5"} << QList<int>{20, 40, 60, 80, 100, 0};
    // A forward-only query reports a count of 1, so each record's percentage is worked out against
    // 1. Record 3, for example, gives 3*100/1 = 300.
    QTest::newRow("forward-only") << allItems << true << false << true << qint64(1)
                                  << QStringList{"1", "2", "3", "4", "5"}
                                  << QList<int>{100, 200, 300, 400, 500, 0};
    QTest::newRow("forward-only empty")
        << none << true << false << true << qint64(1) << QStringList{""} << QList<int>{0};
    // The accept filter only skips rows. The returned count and the progress steps still cover all
    // five records.
    QTest::newRow("accepted only") << allItems << false << true << true << qint64(5)
                                   << QStringList{"1", "3", "5"} << QList<int>{20, 40, 60, 80, 100, 0};
}

void TestFL32Fill::fillFromDataset()
{
    QFETCH(QString, sql);
    QFETCH(bool, forwardOnly);
    QFETCH(bool, acceptOdd);
    QFETCH(bool, closeDS);
    QFETCH(qint64, count);
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, progress);

    TFL32StringGrid grid;
    addColumns(grid);
    // ID is made a text column so that an empty first row counts as no records. An empty number
    // column would show 0 and make RecordCount 1.
    grid.Columns().Items(0).setColumnType(ctText);
    grid.Columns().Items(0).setWidth(0); // the first visible column becomes current
    // The query is not opened here, so FillFromDS opens it itself.
    fQuery->setUniDirectional(forwardOnly);
    fQuery->setSQL(sql);
    QList<int> calls;
    const TCbfAccept accept = [](db::Query &ds) {
        return ds.FieldByName(QStringLiteral("ID")).AsInteger() % 2 == 1;
    };

    // The arguments are the fields by position, no calculated callback, no progress window,
    // closeDS, the progress callback and the optional filter.
    const qint64 result = grid.FillFromDS(
        *fQuery, {"ID", "NAME", "QTY", "AMOUNT", "SOLD"}, {}, false, closeDS,
        [&calls](int aPos) { calls << aPos; }, acceptOdd ? accept : TCbfAccept());
    QCOMPARE(result, count);
    QCOMPARE(calls, progress);
    QCOMPARE(rawColumn(grid, QStringLiteral("ID")), ids);
    // closeDS decides whether the query is left open after the load.
    QCOMPARE(fQuery->Active(), !closeDS);
    QCOMPARE(grid.Row(), 1);
    QCOMPARE(grid.Col(), 1);
    // Updates are turned off during a load and must be back on afterwards, with no override cursor
    // left.
    QVERIFY(grid.updatesEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(grid.RecordCount(), ids.first().isEmpty() ? 0 : int(ids.size()));
    if (ids.size() == 5) {
        QCOMPARE(rawColumn(grid, QStringLiteral("NAME")),
                 (QStringList{"Milk", NullMarker, "Bread", "Eggs", "Tea"}));
        QCOMPARE(grid.GetCell(QStringLiteral("AMOUNT"), 5), QStringLiteral("1,234.50"));
        // Fields map to columns by position, not by name, so SOLD's ISO text lands in DAY and is
        // stored day-first.
        QCOMPARE(grid.GetCell(QStringLiteral("DAY"), 1, true), QStringLiteral("26/06/2019"));
    }
}

void TestFL32Fill::fillReplacesEarlierRowsAndSorts()
{
    TFL32StringGrid grid;
    addColumns(grid);
    // Forty rows, a stale cell and a selected row show that a new load replaces all of them.
    grid.setRowCount(40);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("old"), 39);
    grid.setRowSelect(30, true);
    BaseGrid::TSortSettings sort = grid.SortSettings();
    sort.Column = 3; // AMOUNT, sorted as amounts
    grid.setSortSettings(sort);
    fQuery->setSQL(QStringLiteral("select ID, AMOUNT from ITEMS where AMOUNT is not null"));
    // Each "#" writes an empty literal into NAME and QTY. Row 3 has a null AMOUNT and is left out
    // by the SQL, which leaves four records.
    QCOMPARE(grid.FillFromDS(*fQuery, {"ID", "#", "#", "AMOUNT"}), qint64(4));
    QCOMPARE(grid.RowCount(), 5);
    // The rows are sorted by amount: -7.25 (ID 2), 0 (ID 4), 12.50 (ID 1) and 1234.5 (ID 5).
    QCOMPARE(rawColumn(grid, QStringLiteral("ID")), (QStringList{"2", "4", "1", "5"}));
    // The old selection is gone; the first row is current.
    QCOMPARE(grid.selectionModel()->selectedIndexes(), QModelIndexList{grid.model()->index(0, grid.Col())});
    // Only the header and four rows remain, so the stale "old" text on row 39 is gone.
    QCOMPARE(grid.FindRow(QStringLiteral("NAME"), QStringLiteral("old")), -1);
}

void TestFL32Fill::outOfMemoryKeepsWhatWasLoaded()
{
    MessageDialogRecorder recorder;
    TFL32StringGrid grid;
    addColumns(grid);
    fQuery->setSQL(allItems);
    QList<int> calls;
    // Throws std::bad_alloc while the third record's calculated cell is being filled.
    const TCbfCalculatedData failOnThird = [](db::Query &ds, const QString &) -> QString {
        if (ds.FieldByName(QStringLiteral("ID")).AsInteger() == 3)
            throw std::bad_alloc();
        return QStringLiteral("x");
    };
    // A bad_alloc is caught inside FillFromDS and shown as one error message. It does not reach
    // the caller.
    const qint64 result = grid.FillFromDS(*fQuery, {"ID", "#C@any"}, failOnThird, false, true,
                                          [&calls](int aPos) { calls << aPos; });
    // The returned count is still the query's five records, even though loading stopped at the
    // third.
    QCOMPARE(result, qint64(5));
    QCOMPARE(recorder.errors(), QStringList{QStringLiteral(
                                    "The computer ran out of usable memory.\nReduce the amount of records by "
                                    "setting appropriate filter selections and try again.")});
    // Two rows and the spare row stay.
    QCOMPARE(rawColumn(grid, QStringLiteral("ID")), (QStringList{"1", "2", "3"}));
    // The third record's progress step comes before its failure, and the final 0 still follows.
    QCOMPARE(calls, (QList<int>{20, 40, 60, 0}));
    QVERIFY(grid.updatesEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestFL32Fill::otherErrorsReachTheCaller()
{
    TFL32StringGrid grid;
    addColumns(grid);
    QList<int> calls;
    fQuery->setSQL(allItems);
    // A "#B@" entry that names a missing field throws db::FbError. A plain missing field instead
    // stores the null marker.
    QVERIFY_THROWS_EXCEPTION(db::FbError, grid.FillFromDS(*fQuery, {"ID", "#B@NOPE"}, {}, false, true,
                                                          [&calls](int aPos) { calls << aPos; }));
    // Only the first record's step is reported before the throw, and no final 0 follows.
    QCOMPARE(calls, QList<int>{20});
    QVERIFY(grid.updatesEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // Whatever delimiter was used while splitting the entries is back to "@" after the throw.
    QCOMPARE(CurrentDelimiter(), QStringLiteral("@"));

    fQuery->Close();
    // Errors thrown by the accept filter reach the caller as well. Updates are still turned back
    // on.
    const TCbfAccept refuse = [](db::Query &) -> bool { throw std::runtime_error("refused"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             grid.FillFromDS(*fQuery, {"ID"}, {}, false, true, {}, refuse));
    QVERIFY(grid.updatesEnabled());
}

void TestFL32Fill::progressDisplay_data()
{
    QTest::addColumn<bool>("showProgress");
    QTest::addColumn<bool>("forwardOnly");
    // The third record's failure is raised from the accept filter.
    QTest::addColumn<QString>("failure"); // what the third record raises: nothing, "error", "out of memory"
    // The lines the progress library writes to its log, in order.
    QTest::addColumn<QByteArrayList>("calls");

    // Each record reports its percentage twice.
    const auto steps = [](std::initializer_list<int> percentages) {
        QByteArrayList lines;
        for (const int percentage : percentages) {
            const QByteArray line = "set " + QByteArray::number(percentage) + " -1";
            lines << line << line;
        }
        return lines;
    };
    const QByteArrayList shown{"show  0", "status Loading 5 records"};
    const QByteArrayList hidden{"hide"};
    QTest::newRow("shown") << true << false << "" << shown + steps({20, 40, 60, 80, 100}) + hidden;
    // The forward-only count of 1 shows in the status text and makes the percentages grow in
    // hundreds.
    QTest::newRow("forward-only") << true << true << ""
                                  << QByteArrayList{"show  0", "status Loading 1 records"} +
                                         steps({100, 200, 300, 400, 500}) + hidden;
    QTest::newRow("load fails") << true << false << "error" << shown + steps({20, 40, 60}) + hidden;
    QTest::newRow("out of memory") << true << false << "out of memory"
                                   << shown + steps({20, 40, 60}) + hidden;
    // Without showProgress, the library never writes, so no log file exists and the expected list
    // is empty.
    QTest::newRow("not shown") << false << false << "" << QByteArrayList();
    QTest::newRow("not shown, load fails") << false << false << "error" << QByteArrayList();
}

// The grid's parent stays disabled while the progress library shows the load, and the
// library hears every step; without showProgress the library is never loaded.
void TestFL32Fill::progressDisplay()
{
    QFETCH(bool, showProgress);
    QFETCH(bool, forwardOnly);
    QFETCH(QString, failure);
    QFETCH(QByteArrayList, calls);

    QTemporaryDir folder;
    // The grid loads Prog.dll from the program folder. A test library copied there writes each
    // call to the log named by TARVIK_FAKEPROG_LOG.
    QVERIFY(QFile::copy(QStringLiteral(FAKEPROG_PATH), folder.filePath(QStringLiteral("Prog.dll"))));
    SetProgramFolder(folder.path() + QLatin1Char('/'));
    qputenv("TARVIK_FAKEPROG_LOG", QFile::encodeName(folder.filePath(QStringLiteral("calls.log"))));

    MessageDialogRecorder messages;
    QWidget parent;
    // The parent owns the grid. Its enabled state is what the progress callback records.
    auto *grid = new TFL32StringGrid(&parent);
    addColumns(*grid);
    fQuery->setUniDirectional(forwardOnly);
    fQuery->setSQL(allItems);
    QList<bool> parentEnabled; // at each record, and at the end of a load that got there
    const TCbfAccept accept = [failure](db::Query &ds) {
        if (ds.FieldByName(QStringLiteral("ID")).AsInteger() == 3) {
            if (failure == QLatin1String("error"))
                throw std::runtime_error("refused");
            if (failure == QLatin1String("out of memory"))
                throw std::bad_alloc();
        }
        return true;
    };
    const bool failing = failure == QLatin1String("error");
    // Only std::runtime_error is expected to escape. A bad_alloc is handled inside FillFromDS.
    try {
        grid->FillFromDS(
            *fQuery, {"ID", "NAME"}, {}, showProgress, true,
            [&](int) { parentEnabled << parent.isEnabled(); }, accept);
        QVERIFY(!failing);
    } catch (const std::runtime_error &) {
        QVERIFY(failing);
    }

    // There is one entry per record reached, false while the progress window is up. A load that
    // did not throw adds a final true, from the closing 0 call made after the parent is enabled
    // again. For example, "shown" expects five false then one true.
    QList<bool> expectedEnabled(failure.isEmpty() ? 5 : 3, !showProgress);
    if (!failing)
        expectedEnabled << true;
    QCOMPARE(parentEnabled, expectedEnabled);
    QVERIFY(parent.isEnabled());
    QCOMPARE(messages.errors().size(), failure == QLatin1String("out of memory") ? 1 : 0);
    QFile log(folder.filePath(QStringLiteral("calls.log")));
    // A missing log gives an empty list. Empty pieces from the trailing newline are removed.
    QByteArrayList lines = log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QByteArrayList();
    lines.removeAll(QByteArray());
    QCOMPARE(lines, calls);
}

void TestFL32Fill::fillSingleRowLocates()
{
    TFL32StringGrid grid;
    addColumns(grid);
    grid.setRowCount(4);
    grid.SetCell(QStringLiteral("ID"), QStringLiteral("4"), 2);
    // Column 1 is NAME. The current row becomes 2, and the column asked for is kept.
    grid.GotoCell(1, 2); // the ID column may not be entered
    QCOMPARE(grid.Row(), 2);
    const QStringList fields{"ID", "NAME", "QTY"};
    fQuery->setSQL(allItems);

    // Locating reopens the query on ID 3, fills the current row 2, and leaves the query closed
    // after a match.
    QVERIFY(grid.FillSingleRow(*fQuery, fields, {}, true, QStringLiteral("ID"), 3, false));
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 2), QStringLiteral("Bread"));
    QVERIFY(!fQuery->Active());

    // A negative id takes the current row's own key.
    grid.SetCell(QStringLiteral("ID"), QStringLiteral("4"), 2);
    // With id -1, the key is read from the ID cell of the current row, here 4, so row 2 gets Eggs.
    QVERIFY(grid.FillSingleRow(*fQuery, fields, {}, true, QStringLiteral("ID"), -1, false));
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 2), QStringLiteral("Eggs"));

    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("kept"), 2);
    // An ID with no record returns false, leaves the row as it was and leaves the query open.
    QVERIFY(!grid.FillSingleRow(*fQuery, fields, {}, true, QStringLiteral("ID"), 99, false));
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 2), QStringLiteral("kept"));
    QVERIFY(fQuery->Active());

    // Without locating, the current record goes to the last row.
    fQuery->First();
    // The query is still open from the failed locate, so First works. Without locating, the record
    // goes to the last row, 3.
    QVERIFY(grid.FillSingleRow(*fQuery, fields, {}, false, QString(), -1, false));
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 3), QStringLiteral("Milk"));
    QVERIFY(fQuery->Active());
}

void TestFL32Fill::surplusEntryRaises()
{
    TFL32StringGrid grid; // one column
    openItems();
    // Two entries for a one-column grid throw EListError. The first entry has already been written
    // when that happens.
    QVERIFY_THROWS_EXCEPTION(EListError, grid.FillSingleRow(*fQuery, {"ID", "NAME"}, {}, true));
    QCOMPARE(grid.GridCells(0, 1), QStringLiteral("1"));
}

QTEST_MAIN(TestFL32Fill)
#include "tst_fl32fill.moc"
