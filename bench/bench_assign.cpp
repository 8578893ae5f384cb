// The assignment window's two jobs against the bare SQL they cannot avoid, on a big
// database (bench/make-big-db.sh):
//   opening:   the window's loading: the hierarchy tree, the picker's departments with
//              their free-product counts, the free-product total and the first product list;
//   switching: picking every listed department in turn, each reloading the product list.
// Both jobs only read, so they share the file. Every job runs in a child process of its
// own, so that each peak memory figure is its own; each is timed as the best of a few runs.
//
// Usage: bench_assign BIG.fdb [runs]
#include "BenchSupport.h"
#include "assign/fm_categoriseProducts.h"
#include "controls/FL32StringGrid.h"
#include "controls/FLCustomCombobox.h"
#include "controls/fm_FLComboDropOut.h"
#include "core/db/Connection.h"
#include "core/db/Query.h"
#include "core/db/dm_main.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Reads every row of a select the way a caller must: each field as text.
int readAll(db::Query &query, const QString &sql, const QVariantList &params = {})
{
    prepare(query, sql, params);
    query.Open();
    int rows = 0;
    QString text;
    for (; !query.Eof(); query.Next(), ++rows) {
        for (int i = 0; i < query.FieldCount(); ++i)
            text = query.Fields(i).AsString();
    }
    query.Close();
    return rows;
}

const QString productListSql =
    QStringLiteral("select p.SID, p.DESCRIPTION, sum(round(SALES_QTY)) as QTY from TBL_PRODUCTS p"
                   " left join TBL_SALES s on s.SID = p.SID and s.TRANS_DATE >= :D1"
                   " where p.DEPT_ID = :DID and (p.L3DID is null or p.L3DID <= 0)"
                   " group by p.SID, p.DESCRIPTION order by sum(round(SALES_QTY)) desc, p.DESCRIPTION");
const QString totalSql =
    QStringLiteral("select count(*) from TBL_PRODUCTS where (L3DID is null or L3DID <= 0)");

QDateTime sixMonthsBack()
{
    return QDateTime(QDate::currentDate().addMonths(-6), QTime(0, 0));
}

// The departments the picker lists, in its order.
QList<qint32> bareDepartments(db::Query &q1, db::Query &q2)
{
    QList<qint32> listed;
    q1.setSQL(QStringLiteral(
        "select DEPT_ID, DESCRIPTION, L1CODE from TBL_DEPARTMENTS where DEPT_ID > 0 order by L1CODE"));
    q1.Open();
    for (; !q1.Eof(); q1.Next()) {
        const qint32 id = q1.Fields(0).AsInteger();
        (void)q1.Fields(1).AsString();
        q2.setSQL(QStringLiteral(
            "select count(*) from TBL_PRODUCTS where DEPT_ID = :DID and (L3DID is null or L3DID <= 0)"));
        q2.Params(0).setValue(id);
        q2.Open();
        if (q2.Fields(0).AsInteger() > 0)
            listed.append(id);
        q2.Close();
    }
    q1.Close();
    return listed;
}

void bareProducts(db::Query &q1, qint32 department)
{
    readAll(q1, totalSql);
    readAll(q1, productListSql, {sixMonthsBack(), department});
}

void bareOpening(Tdm &data)
{
    const QList<qint32> listed = bareDepartments(data.q1, data.q2);
    readAll(data.q1,
            QStringLiteral("select SUB_DEPT as ID, DEPT_ID as PID, L2CODE as CODE, DESCRIPTION as DESC "
                           "from TBL_SUB_DEPARTMENTS where IS_ACTIVE = 'Y' order by 2, 3, 4"));
    readAll(data.q1, QStringLiteral("select L3DID as ID, L2DID as PID, L3CODE as CODE, DESCRIPTION as DESC "
                                    "from TBL_L3DEPARTMENTS where IS_ACTIVE = 'Y' order by 2, 3, 4"));
    bareProducts(data.q1, listed.value(0, -1));
}

void bareSwitching(Tdm &data)
{
    for (const qint32 department : bareDepartments(data.q1, data.q2))
        bareProducts(data.q1, department);
}

void toolSwitching(TfmCategoriseProducts &window)
{
    auto *departments = window.findChild<TFLCustomCombobox *>(QStringLiteral("cbDepartments"));
    const int items = departments->Items().Count();
    for (int i = 0; i < items; ++i) {
        const int id = departments->Items().Strings(i).section(QLatin1Char('@'), 0, 0).toInt();
        // Picking moves the list's current row, which reloads the products.
        departments->setSelectedID(id);
    }
}

// One job in this process: the best time of `runs` and the peak memory.
int runJob(const QString &job, const QString &database, int runs)
{
    Tdm data;
    dm = &data;
    data.conx.setDatabase(database);
    data.conx.Open();
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        if (job == QLatin1String("opening-bare")) {
            ms = timed([&] { bareOpening(data); });
        } else if (job == QLatin1String("opening-tool")) {
            ms = timed([] { TfmCategoriseProducts window; });
        } else if (job == QLatin1String("switching-bare")) {
            ms = timed([&] { bareSwitching(data); });
        } else if (job == QLatin1String("switching-tool")) {
            TfmCategoriseProducts window;
            ms = timed([&] { toolSwitching(window); });
        } else {
            std::fprintf(stderr, "unknown job %s\n", qPrintable(job));
            return 2;
        }
        best = std::min(best, ms);
    }
    dm = nullptr;
    std::printf("%.1f %ld\n", best, peakKilobytes());
    return 0;
}

struct Figures
{
    double ms = 0;
    long peakKb = 0;
};

Figures runChild(const QString &job, const QString &database, int runs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--job"), job, database, QString::number(runs)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "job %s failed\n", qPrintable(job));
        std::exit(1);
    }
    const QStringList parts =
        QString::fromUtf8(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    return {parts.value(0).toDouble(), parts.value(1).toLong()};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--job"))
        return runJob(args.value(1), args.value(2), args.value(3).toInt());
    if (args.isEmpty()) {
        std::fprintf(stderr, "Usage: bench_assign BIG.fdb [runs]\n");
        return 2;
    }
    const QString database = args.at(0);
    const int runs = std::max(1, args.value(1, QStringLiteral("3")).toInt());
    // A registry of our own keeps the debug level (and so the SQL log) off.
    QTemporaryDir registry;
    qputenv("TARVIK_REGISTRY_DIR", registry.path().toLocal8Bit());

    runChild(QStringLiteral("opening-bare"), database, 1); // warms the file cache
    std::printf("%-10s %12s %12s %7s %14s %14s\n", "job", "tool ms", "bare ms", "ratio", "tool peak KB",
                "bare peak KB");
    for (const char *job : {"opening", "switching"}) {
        const Figures tool = runChild(QLatin1String(job) + QStringLiteral("-tool"), database, runs);
        const Figures bare = runChild(QLatin1String(job) + QStringLiteral("-bare"), database, runs);
        std::printf("%-10s %12.1f %12.1f %7.2f %14ld %14ld\n", job, tool.ms, bare.ms, tool.ms / bare.ms,
                    tool.peakKb, bare.peakKb);
    }
    return 0;
}
