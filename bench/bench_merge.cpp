// The merge window's two long jobs against the bare SQL they cannot avoid, on copies of a
// big database (bench/make-big-db.sh):
//   opening: the forcing step and the loading of the lists and the tree, at the first
//            opening (the hierarchy is created) and at a reopening (everything is found);
//   apply:   "Apply Changes" for the 20 store departments of the big database, against
//            the per-department statements bare (a transaction per department, or one
//            transaction with a savepoint per department) and against what a database
//            administrator would write: one statement per table for all departments.
//   preview: the preview of the same 20 merges (job preview-tool), against the apply.
// Every job runs in a child process of its own on a fresh copy, so that each peak memory
// figure is its own. A job name ending in "-cache" runs with a 40,000-page cache.
//
// Usage: bench_merge BIG.fdb [--rounds N] [JOB...]
#include "BenchSupport.h"
#include "core/db/Connection.h"
#include "core/db/Query.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"
#include "gui/AdvDialogs.h"
#include "gui/DialogReporter.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeStateFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The progress window and message dialog, as the window program reports.
DialogReporter dialogs;

constexpr int storeDepartments = 20;

void run(db::Query &query, const QString &sql, const QVariantList &params = {})
{
    prepare(query, sql, params);
    query.ExecSQL();
}

QVariantList firstRow(db::Query &query, const QString &sql, const QVariantList &params = {})
{
    prepare(query, sql, params);
    query.Open();
    QVariantList row;
    for (int i = 0; !query.Eof() && i < query.FieldCount(); ++i)
        row.append(query.Fields(i).Value());
    query.Close();
    return row;
}

// ---------------------------------------------------------------- bare opening

// Finds a department by code under its parent, else by description among the code-less
// ones under the same parent (the adoption the job must look for), else inserts it with
// its key from the generator through the table's trigger.
qint32 bareForce(db::Query &query, int level, qint32 parent, qint32 code, const QString &description)
{
    static const char *const tables[] = {"TBL_DEPARTMENTS", "TBL_SUB_DEPARTMENTS", "TBL_L3DEPARTMENTS"};
    static const char *const keys[] = {"DEPT_ID", "SUB_DEPT", "L3DID"};
    static const char *const codes[] = {"L1CODE", "L2CODE", "L3CODE"};
    static const char *const parents[] = {"", "DEPT_ID", "L2DID"};
    const int i = level - 1;
    const QString table = QLatin1String(tables[i]);
    const QString key = QLatin1String(keys[i]);
    const QString codeColumn = QLatin1String(codes[i]);
    const QString parentColumn = QLatin1String(parents[i]);
    const QVariantList found =
        level == 1
            ? firstRow(query, QStringLiteral("select %1 from %2 where %3 = :C").arg(key, table, codeColumn),
                       {code})
            : firstRow(query,
                       QStringLiteral("select %1 from %2 where %3 = :C and %4 = :P")
                           .arg(key, table, codeColumn, parentColumn),
                       {code, parent});
    if (!found.isEmpty())
        return found.at(0).toInt();
    const QString stored = description.left(30).toUpper();
    const QString codeless =
        QStringLiteral("select %1 from %2 where upper(DESCRIPTION) = :D and (%3 is null or %3 = 0)")
            .arg(key, table, codeColumn);
    const QVariantList adoptable =
        level == 1
            ? firstRow(query, codeless, {stored})
            : firstRow(query, codeless + QStringLiteral(" and %1 = :P").arg(parentColumn), {stored, parent});
    if (!adoptable.isEmpty()) {
        run(query, QStringLiteral("update %1 set %2 = :C where %3 = :K").arg(table, codeColumn, key),
            {code, adoptable.at(0)});
        return adoptable.at(0).toInt();
    }
    return (level == 1
                ? firstRow(query,
                           QStringLiteral("insert into %1 (DESCRIPTION, %2) values (:D, :C) returning %3")
                               .arg(table, codeColumn, key),
                           {stored, code})
                : firstRow(
                      query,
                      QStringLiteral("insert into %1 (DESCRIPTION, %2, %3) values (:D, :C, :P) returning %4")
                          .arg(table, codeColumn, parentColumn, key),
                      {stored, code, parent}))
        .at(0)
        .toInt();
}

void bareOpening(db::Connection &connection)
{
    db::Query q1(connection);
    db::Query q2(connection);
    connection.StartTransaction();
    q1.setSQL(QStringLiteral("select h1.L1, h2.L3, h3.L5, h1.DESCRIPTION, h2.DESCRIPTION, h3.DESCRIPTION "
                             "from TBL_WHS_HIERARCHY h3 "
                             "join TBL_WHS_HIERARCHY h2 on h2.L3 = h3.L3 and (h2.L5 is null or h2.L5 = 0) "
                             "join TBL_WHS_HIERARCHY h1 on h1.L1 = h3.L1 and (h1.L3 is null or h1.L3 = 0) "
                             "where (h3.L5 > 0 and (h3.L7 is null or h3.L7 = 0)) order by 1, 2, 3"));
    q1.Open();
    for (; !q1.Eof(); q1.Next()) {
        const qint32 key1 = bareForce(q2, 1, 0, q1.Fields(0).AsInteger(), q1.Fields(3).AsString());
        const qint32 key2 = bareForce(q2, 2, key1, q1.Fields(1).AsInteger(), q1.Fields(4).AsString());
        bareForce(q2, 3, key2, q1.Fields(2).AsInteger(), q1.Fields(5).AsString());
    }
    q1.Close();
    connection.Commit();

    const QStringList loads = {
        QStringLiteral("select DEPT_ID, DESCRIPTION, L1CODE from TBL_DEPARTMENTS where DEPT_ID > 0 order by "
                       "L1CODE, DESCRIPTION"),
        QStringLiteral("select distinct l1.DEPT_ID, l1.DESCRIPTION, l1.L1CODE from TBL_DEPARTMENTS l1 join "
                       "TBL_SUB_DEPARTMENTS l2 "
                       "on l2.DEPT_ID = l1.DEPT_ID join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT"),
        QStringLiteral("select SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION from TBL_SUB_DEPARTMENTS where "
                       "IS_ACTIVE = 'Y' and L2CODE > 0 "
                       "order by 2, 3, 4"),
        QStringLiteral("select L3DID, L2DID, L3CODE, DESCRIPTION from TBL_L3DEPARTMENTS where IS_ACTIVE = "
                       "'Y' order by 2, 3, 4"),
    };
    QStringList texts;
    for (const QString &sql : loads) {
        q1.setSQL(sql);
        q1.Open();
        for (; !q1.Eof(); q1.Next())
            texts.append(q1.Fields(0).AsString() + q1.Fields(1).AsString() + q1.Fields(2).AsString());
        q1.Close();
    }
}

HierarchyTree toolOpening(Tdm &tool)
{
    HierarchyForcing(tool, dialogs).run();
    QStringList fOList;
    QStringList fHList;
    HierarchyTree tree;
    HierarchyLoader(tool, dialogs).loadAll(fOList, fHList, tree);
    return tree;
}

// ---------------------------------------------------------------- apply

// The store departments of the big database go, in turn, into an imported department, a
// sub-department and a level-3 department (key layout of make-big-db.sh). Two go into each
// imported group, only one of them with department defaults.
QList<PendingMerge> benchMerges()
{
    QList<PendingMerge> rows;
    for (int a = 1; a <= storeDepartments; ++a) {
        const int group = (a - 1) / 2;
        const int sub = a % 10;
        const int depth = a % 3;
        const int hid = depth == 0   ? 1001 + group
                        : depth == 1 ? 1001 + group * 10 + sub
                                     : 10001 + group * 150 + sub * 15 + a % 15;
        rows.append(
            {a, QStringLiteral("Store Department %1").arg(a, 2, 10, QChar(u'0')), depth, hid, QString()});
    }
    return rows;
}

void bareSetTriggers(db::Connection &connection, const QStringList &names, bool active)
{
    db::Query query(connection);
    connection.StartTransaction();
    for (const QString &name : names)
        run(query, QStringLiteral("alter trigger \"%1\" %2")
                       .arg(name, active ? QStringLiteral("active") : QStringLiteral("inactive")));
    connection.Commit();
}

const char *const repointed[][2] = {
    {"TBL_SALES", "DEPT_ID"},
    {"TBL_DAILY_SALES", "DEPT_ID"},
    {"TBL_HSALES", "DEPT_ID"},
    {"TBL_SALES_PAYMENT_SUMMARY", "DEPT_ID"},
    {"TBL_SERVICES", "DEPT_ID"},
    {"TBL_SALES_TANKS", "GRADE_ID"},
    {"TBL_SALES_EX", "DEPT_ID"},
    {"TBL_VOIDS", "DEPT_ID"},
    {"TBL_LIVE_SALES", "DEPT_ID"},
    {"TBL_PROMO_HITS", "DEPT_ID"},
    {"TBL_PROMO_FPHITS", "DEPT_ID"},
    {"TBL_SCALES_TRANSACTION_LINES", "DEPT_ID"},
    {"TBL_BUDGET", "DEPT_ID"},
    {"TBL_CASH_REC_CATEGORIES", "DEPT_ID"},
    {"TBL_DEBTOR_DISCOUNTS", "DEPT_ID"},
    {"TBL_DEPT_DEFAULTS", "DEPT_ID"},
    {"TBL_INVOICE_DETAIL", "DEPT_ID"},
    {"TBL_INVOICE_PRODUCTS", "DEPT_ID"},
    {"TBL_LOCAL_HIERARCHY_MAPPING", "DEPT_ID"},
    {"TBL_ORDER_DETAIL", "DEPT_ID"},
    {"TBL_PRODUCT_EXTRAS", "DEPT_ID"},
    {"TBL_PROMO_DEPTS", "DEPT_ID"},
    {"TBL_TANK_DIPS", "GRADE_ID"},
    {"TBL_PUMP_TANKS", "GRADE_ID"},
    {"TBL_TANKS", "GRADE_ID"},
    {"TBL_SALES_RESTRICTIONS", "DEPT_ID"},
    {"TBL_SHOPSCAN", "DEPT_ID"},
    {"TBL_STOCKTAKE", "DEPT_ID"},
    {"TBL_STOCK_ADJUSTMENT", "DEPT_ID"},
    {"TBL_WHS_UPDATES", "DEPT_ID"},
};
const char *const deleted[] = {"TBL_WHS_GROUPS",       "TBL_WHS_SUBGROUPS",   "TBL_O_PS_DEPARTMENTS",
                               "TBL_DEPT_HIERARCHIES", "TBL_SUB_DEPARTMENTS", "TBL_DEPARTMENTS"};
const char *const attributes[] = {"POS_DEPT",      "MARGIN",        "REPORT_GROUP",   "SUPER_DEPT",
                                  "SALES_NOMINAL", "PURCH_NOMINAL", "EXPENSE_NOMINAL"};

// The user triggers that are active, switched off; the caller switches them on again.
QStringList bareTriggersOff(db::Connection &connection)
{
    db::Query q1(connection);
    QStringList triggers;
    q1.setSQL(QStringLiteral("select trim(rdb$TRIGGER_NAME) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                             "coalesce(rdb$TRIGGER_INACTIVE, 0) = 0"));
    q1.Open();
    for (; !q1.Eof(); q1.Next())
        triggers.append(q1.Fields(0).AsString());
    q1.Close();
    bareSetTriggers(connection, triggers, false);
    return triggers;
}

// The attributes of one department: both rows read once, the copies written in one statement.
void bareCopyAttributes(db::Query &q1, qint32 oldKey, qint32 newKey)
{
    const QString list = QStringLiteral(
        "POS_DEPT, MARGIN, REPORT_GROUP, SUPER_DEPT, SALES_NOMINAL, PURCH_NOMINAL, EXPENSE_NOMINAL");
    const QVariantList oldRow =
        firstRow(q1, QStringLiteral("select %1 from TBL_DEPARTMENTS where DEPT_ID = :D").arg(list), {oldKey});
    const QVariantList newRow =
        firstRow(q1, QStringLiteral("select %1 from TBL_DEPARTMENTS where DEPT_ID = :D").arg(list), {newKey});
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < 7; ++i) {
        if (ReadNumber(newRow.at(i).toString(), 0) == 0 && ReadNumber(oldRow.at(i).toString(), 0) != 0) {
            sets.append(QLatin1String(attributes[i]) + QStringLiteral(" = :V%1").arg(i));
            values.append(oldRow.at(i));
        }
    }
    if (sets.isEmpty())
        return;
    run(q1, QStringLiteral("update TBL_DEPARTMENTS set POS_DEPT = null where DEPT_ID = :D"), {oldKey});
    values.append(newKey);
    run(q1,
        QStringLiteral("update TBL_DEPARTMENTS set %1 where DEPT_ID = :D")
            .arg(sets.join(QStringLiteral(", "))),
        values);
}

// One department's statements, in the caller's transaction.
void bareMergeDepartment(db::Query &q1, const PendingMerge &row, const MergeTarget &target)
{
    const qint32 oldKey = row.DID;
    const qint32 newKey = target.department;
    bareCopyAttributes(q1, oldKey, newKey);
    run(q1,
        QStringLiteral("delete from TBL_PROMO_DEPTS p where p.DEPT_ID = :O and exists (select 1 from "
                       "TBL_PROMO_DEPTS t "
                       "where t.PROMO_ID = p.PROMO_ID and t.PTYPE = p.PTYPE and t.DEPT_ID = :N)"),
        {oldKey, newKey});
    for (const auto &table : repointed)
        run(q1,
            QStringLiteral("update %1 set %2 = :N where %2 = :O")
                .arg(QLatin1String(table[0]), QLatin1String(table[1])),
            {newKey, oldKey});
    if (target.level3 > 0)
        run(q1, QStringLiteral("update TBL_PRODUCTS set L3DID = :P where DEPT_ID = :O"),
            {target.level3, oldKey});
    if (target.subDepartment > 0)
        run(q1, QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = :P where DEPT_ID = :O"),
            {target.subDepartment, oldKey});
    run(q1, QStringLiteral("update TBL_PRODUCTS set DEPT_ID = :P where DEPT_ID = :O"), {newKey, oldKey});
    run(q1,
        QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = null where SUB_DEPT in (select SUB_DEPT from "
                       "TBL_SUB_DEPARTMENTS "
                       "where DEPT_ID = :O)"),
        {oldKey});
    for (const char *table : deleted)
        run(q1, QStringLiteral("delete from %1 where DEPT_ID = :O").arg(QLatin1String(table)), {oldKey});
}

// The per-department statements, one transaction per department (savepoints: one
// transaction for the run and a savepoint per department).
void bareApply(db::Connection &connection, const HierarchyTree &tree, bool savepoints)
{
    const QStringList triggers = bareTriggersOff(connection);
    db::Query q1(connection);
    if (savepoints)
        connection.StartTransaction();
    for (const PendingMerge &row : benchMerges()) {
        if (savepoints)
            run(q1, QStringLiteral("savepoint DEPARTMENT"));
        else
            connection.StartTransaction();
        bareMergeDepartment(q1, row, tree.targetOf(row.LEVEL, row.HID));
        if (savepoints)
            run(q1, QStringLiteral("release savepoint DEPARTMENT only"));
        else
            connection.Commit();
    }
    if (savepoints)
        connection.Commit();
    bareSetTriggers(connection, triggers, true);
}

// A database administrator's script for the same merges: the attributes department by
// department, then one statement per table that maps all departments at once through
// CASE, in one transaction.
void scriptApply(db::Connection &connection, const HierarchyTree &tree)
{
    const QStringList triggers = bareTriggersOff(connection);
    db::Query q1(connection);
    connection.StartTransaction();
    QStringList olds;
    QString toDept;
    QString toSub;
    QString toL3;
    for (const PendingMerge &row : benchMerges()) {
        const MergeTarget target = tree.targetOf(row.LEVEL, row.HID);
        bareCopyAttributes(q1, row.DID, target.department);
        olds.append(QString::number(row.DID));
        toDept += QStringLiteral(" when %1 then %2").arg(row.DID).arg(target.department);
        if (target.subDepartment > 0)
            toSub += QStringLiteral(" when %1 then %2").arg(row.DID).arg(target.subDepartment);
        if (target.level3 > 0)
            toL3 += QStringLiteral(" when %1 then %2").arg(row.DID).arg(target.level3);
    }
    const QString in = QStringLiteral(" in (") + olds.join(u',') + u')';
    run(q1, QStringLiteral("delete from TBL_PROMO_DEPTS p where p.DEPT_ID%1 and exists (select 1 from "
                           "TBL_PROMO_DEPTS t where t.PROMO_ID = p.PROMO_ID and t.PTYPE = p.PTYPE and "
                           "t.DEPT_ID = case p.DEPT_ID%2 end)")
                .arg(in, toDept));
    for (const auto &table : repointed)
        run(q1, QStringLiteral("update %1 set %2 = case %2%3 end where %2%4")
                    .arg(QLatin1String(table[0]), QLatin1String(table[1]), toDept, in));
    if (!toL3.isEmpty())
        run(q1,
            QStringLiteral("update TBL_PRODUCTS set L3DID = case DEPT_ID%1 else L3DID end where DEPT_ID%2")
                .arg(toL3, in));
    if (!toSub.isEmpty())
        run(q1, QStringLiteral(
                    "update TBL_PRODUCTS set SUB_DEPT = case DEPT_ID%1 else SUB_DEPT end where DEPT_ID%2")
                    .arg(toSub, in));
    run(q1, QStringLiteral("update TBL_PRODUCTS set DEPT_ID = case DEPT_ID%1 end where DEPT_ID%2")
                .arg(toDept, in));
    run(q1, QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = null where SUB_DEPT in (select SUB_DEPT from "
                           "TBL_SUB_DEPARTMENTS where DEPT_ID%1)")
                .arg(in));
    for (const char *table : deleted)
        run(q1, QStringLiteral("delete from %1 where DEPT_ID%2").arg(QLatin1String(table), in));
    connection.Commit();
    bareSetTriggers(connection, triggers, true);
}

// The old versions a run leaves behind are cleaned up by the next full read of the table.
double cleanupAfterwards(db::Connection &connection)
{
    db::Query q1(connection);
    return timed([&] { firstRow(q1, QStringLiteral("select count(*) from TBL_SALES")); });
}

// ---------------------------------------------------------------- one job in a child

// Prints "first-ms [second-ms] peak-kB".
int runJob(const QString &job, const QString &database, const QString &folder)
{
    // An error box would wait for a click that never comes: log it and go on.
    SetMessageDialogHook([](TMessageForm &form) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(form.text()));
        return TMessageForm::ButtonResultBase;
    });
    CLog log(folder + QStringLiteral("/bench_merge"));
    Tdm tool;
    tool.conx.setDatabase(database);
    tool.conx.Open();
    dm = &tool;
    QTextStream out(stdout);
    if (job == QLatin1String("open-tool")) {
        const double first = timed([&] { toolOpening(tool); });
        const double again = timed([&] { toolOpening(tool); });
        out << first << ' ' << again << ' ';
    } else if (job == QLatin1String("open-bare")) {
        const double first = timed([&] { bareOpening(tool.conx); });
        const double again = timed([&] { bareOpening(tool.conx); });
        out << first << ' ' << again << ' ';
    } else {
        // Untimed set-up: the hierarchy exists before the merges.
        const HierarchyTree tree = toolOpening(tool);
        if (job == QLatin1String("preview-tool")) {
            MergePreviewResult preview;
            out << timed([&] { preview = MergePreview(tool, tree, dialogs).compute(benchMerges()); }) << ' ';
            std::fprintf(stderr, "preview: %d merges, %d predicted to fail\n",
                         int(preview.departments.size()), preview.predictedFailures());
        } else if (job.startsWith(QLatin1String("apply-tool"))) {
            const MergeStateFile stateFile(folder + QStringLiteral("/bench_merge.ini"));
            QList<bool> merged;
            out << timed([&] {
                merged = mergedFlags(MergeEngine(tool, tree, stateFile, dialogs).applyChanges(benchMerges()));
            }) << ' ';
            if (merged.contains(false))
                std::fprintf(stderr, "some merges failed\n");
        } else if (job.startsWith(QLatin1String("apply-script"))) {
            out << timed([&] { scriptApply(tool.conx, tree); }) << ' ';
        } else {
            const bool savepoints = job.startsWith(QLatin1String("apply-savepoints"));
            out << timed([&] { bareApply(tool.conx, tree, savepoints); }) << ' ';
        }
        out << cleanupAfterwards(tool.conx) << ' ';
    }
    out << peakKilobytes() << Qt::endl;
    dm = nullptr;
    return 0;
}

struct Figures
{
    QList<double> ms;
    long peakKb = 0;
};

// A job whose name ends in "-cache" runs with a page cache of 40,000 pages, set through a
// private firebird.conf (the embedded engine reads the one in the folder FIREBIRD names).
Figures runChild(const QString &job, const QString &bigDatabase, const QTemporaryDir &folder)
{
    const QString copy = folder.filePath(job + QStringLiteral(".fdb"));
    QFile::remove(copy);
    if (!QFile::copy(bigDatabase, copy)) {
        std::fprintf(stderr, "Cannot copy %s\n", qPrintable(bigDatabase));
        std::exit(1);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (job.endsWith(QLatin1String("-cache"))) {
        const QString root = folder.filePath(QStringLiteral("firebird-root"));
        QDir().mkpath(root);
        QFile conf(root + QStringLiteral("/firebird.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("DefaultDbCachePages = 40000\n") < 0) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(conf.fileName()));
            std::exit(1);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), root);
        child.setProcessEnvironment(environment);
    }
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--job"), job, copy, folder.path()});
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    QFile::remove(copy);
    Figures figures;
    for (int i = 0; i + 1 < fields.size(); ++i)
        figures.ms.append(fields.at(i).toDouble());
    figures.peakKb = fields.isEmpty() ? 0 : fields.last().trimmed().toLong();
    return figures;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir registry; // no debug level: only level-0 lines are logged
    if (qEnvironmentVariableIsEmpty("TARVIK_REGISTRY_DIR"))
        qputenv("TARVIK_REGISTRY_DIR", registry.path().toLocal8Bit());
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--job"))
        return runJob(args.at(2), args.at(3), args.at(4));
    int rounds = 2;
    if (args.size() > 3 && args.at(2) == QLatin1String("--rounds")) {
        rounds = qMax(1, args.at(3).toInt());
        args.remove(2, 2);
    }
    const QStringList known = {QStringLiteral("open-tool"),          QStringLiteral("open-bare"),
                               QStringLiteral("apply-tool"),         QStringLiteral("apply-bare"),
                               QStringLiteral("apply-script"),       QStringLiteral("apply-savepoints"),
                               QStringLiteral("apply-tool-cache"),   QStringLiteral("apply-bare-cache"),
                               QStringLiteral("apply-script-cache"), QStringLiteral("apply-savepoints-cache"),
                               QStringLiteral("preview-tool")};
    QStringList jobs = args.mid(2);
    if (jobs.isEmpty())
        jobs = known.mid(0, 5);
    if (args.size() < 2 ||
        std::any_of(jobs.cbegin(), jobs.cend(), [&](const QString &job) { return !known.contains(job); })) {
        std::fprintf(
            stderr,
            "Usage: bench_merge BIG.fdb [--rounds N] [JOB...]   (make BIG.fdb with bench/make-big-db.sh)\n"
            "Jobs: %s; by default the first five.\n",
            qPrintable(known.join(QStringLiteral(", "))));
        return 2;
    }
    // The machine's other work makes single runs noisy: rounds in alternating order, the
    // best time of each job.
    const QTemporaryDir folder;
    QMap<QString, Figures> best;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < jobs.size(); ++i) {
            const QString &job = jobs.at(round % 2 == 0 ? i : jobs.size() - 1 - i);
            const Figures figures = runChild(job, args.at(1), folder);
            if (figures.ms.isEmpty()) {
                std::fprintf(stderr, "Job %s failed.\n", qPrintable(job));
                return 1;
            }
            std::fprintf(stderr, "round %d %s:", round + 1, qPrintable(job));
            for (double ms : figures.ms)
                std::fprintf(stderr, " %.0f", ms);
            std::fprintf(stderr, " ms, peak %.1f MB\n", figures.peakKb / 1024.0);
            Figures &kept = best[job];
            for (int m = 0; m < figures.ms.size(); ++m) {
                if (m >= kept.ms.size())
                    kept.ms.append(figures.ms.at(m));
                else
                    kept.ms[m] = qMin(kept.ms.at(m), figures.ms.at(m));
            }
            kept.peakKb = qMax(kept.peakKb, figures.peakKb);
        }
    }
    if (best.contains(QStringLiteral("open-tool")) && best.contains(QStringLiteral("open-bare"))) {
        const Figures tool = best.value(QStringLiteral("open-tool"));
        const Figures bare = best.value(QStringLiteral("open-bare"));
        std::printf("%-34s %10s %10s %7s %12s %12s\n", "opening", "tool ms", "bare ms", "ratio",
                    "tool peak MB", "bare peak MB");
        const char *names[] = {"first (creates hierarchy)", "again (finds everything)"};
        for (int m = 0; m < 2; ++m)
            std::printf("%-34s %10.0f %10.0f %6.2fx %12.1f %12.1f\n", names[m], tool.ms.at(m), bare.ms.at(m),
                        tool.ms.at(m) / bare.ms.at(m), tool.peakKb / 1024.0, bare.peakKb / 1024.0);
    }
    if (best.contains(QStringLiteral("preview-tool")) && best.contains(QStringLiteral("apply-tool"))) {
        const Figures preview = best.value(QStringLiteral("preview-tool"));
        const Figures apply = best.value(QStringLiteral("apply-tool"));
        std::printf("%-34s %10s %10s %7s %12s %12s\n", "preview, 20 departments", "preview ms", "apply ms",
                    "ratio", "prev peak MB", "apply peak MB");
        std::printf("%-34s %10.0f %10.0f %6.3fx %12.1f %12.1f\n", "preview against apply", preview.ms.at(0),
                    apply.ms.at(0), preview.ms.at(0) / apply.ms.at(0), preview.peakKb / 1024.0,
                    apply.peakKb / 1024.0);
    }
    // Each apply job against the administrator's script; "total" adds the full read of
    // TBL_SALES afterwards, which pays for the cleanup of the old versions a run leaves.
    const Figures script = best.value(QStringLiteral("apply-script"));
    const double scriptTotal = script.ms.size() == 2 ? script.ms.at(0) + script.ms.at(1) : 0;
    bool header = false;
    for (const QString &job : jobs) {
        if (!job.startsWith(QLatin1String("apply-")))
            continue;
        if (!header) {
            std::printf("%-34s %10s %10s %10s %9s %12s\n", "apply, 20 departments", "apply ms", "read ms",
                        "total ms", "/script", "peak MB");
            header = true;
        }
        const Figures f = best.value(job);
        const double total = f.ms.at(0) + f.ms.at(1);
        std::printf("%-34s %10.0f %10.0f %10.0f %8.2fx %12.1f\n", qPrintable(job), f.ms.at(0), f.ms.at(1),
                    total, scriptTotal > 0 ? total / scriptTotal : 0.0, f.peakKb / 1024.0);
    }
    return 0;
}
