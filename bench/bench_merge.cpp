// The merge window's long jobs against what they cannot avoid, on copies of a big database
// (bench/make-big-db.sh), in comparisons of paired rounds:
//   open:    the forcing step and the loading of the lists and the tree, at the first
//            opening (the hierarchy is created) and at a reopening (everything is found),
//            against the bare SQL;
//   apply:   the merge engine for the 20 store departments of the big database against
//            what a database administrator would write: one statement per table for all
//            departments (also against the per-department statements bare, with a
//            transaction or a savepoint per department: apply-bare, apply-savepoints);
//   preview: the preview of the same 20 merges against the engine;
//   window:  "Apply Changes" as the window runs it (pre-flight, preview, safety copy,
//            engine, report) against the administrator by hand: a copy of the file synced
//            to the disk, then the script;
//   assign:  opening "6. Assign Local Products" in the process that has just run "Apply
//            Changes" in the window, against opening it in a new process once the run's old
//            versions are cleaned;
//   journal: the engine with its journal for an undo against the engine without it;
//   undo:    "Undo Last Run…" of the 20 merges against the Apply that made them.
// Every job runs in a child process of its own, so that each peak memory figure is its own,
// on a fresh copy synced to the disk before it starts; the apply jobs of both sides are
// followed by the full read of the sales lines that cleans up the old versions, timed in a
// new process. The two sides of a round take turns at going first; each round prints its
// ratio, and each comparison the median, smallest and largest ratio. "apply-cache" runs
// engine and script with a 40,000-page cache.
//
// Usage: bench_merge BIG.fdb [--rounds N (3)] [COMPARISON...]
#include "BenchPairs.h"
#include "BenchSupport.h"
#include "assign/fm_categoriseProducts.h"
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
#include "merge/RunUndo.h"
#include "mergewindow/fm_mergeDepartments.h"
#include "mergewindow/fm_mergePreview.h"
#include "mergewindow/fm_mergeSummary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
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

// The merges as the merge state file records them, by the departments' own descriptions, so
// that "Add Suggestions" puts them all on the window's board.
void recordBenchMerges(db::Query &query, const HierarchyTree &tree, const MergeStateFile &stateFile)
{
    QList<AppliedMerge> applied;
    for (const PendingMerge &row : benchMerges()) {
        const QString description =
            firstRow(query, QStringLiteral("select DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID = :D"),
                     {row.DID})
                .value(0)
                .toString();
        applied.append({description, tree.GetNodePath(row.LEVEL, row.HID, false)});
    }
    stateFile.recordApplied(applied);
}

// "Apply Changes" as the window runs it: pre-flight, preview (answered "Apply" at once),
// safety copy, engine, report and summary (answered at once).
double windowApply(const QString &stateFileName)
{
    TfmMergeDepartments window(nullptr, stateFileName);
    const auto click = [&](const char *name) {
        window.findChild<QPushButton *>(QLatin1String(name))->click();
    };
    click("cmAddSuggestions");
    if (window.board().rows().size() != storeDepartments)
        std::fprintf(stderr, "the board holds %d merges\n", int(window.board().rows().size()));
    const MergePreviewHook previous = SetMergePreviewHook([](TfmMergePreview &) { return 1; });
    const MergeSummaryHook previousSummary = SetMergeSummaryHook([](TfmMergeSummary &) {});
    const double ms = timed([&] { click("cmConfirm"); });
    SetMergeSummaryHook(previousSummary);
    SetMergePreviewHook(previous);
    if (!window.board().rows().isEmpty())
        std::fprintf(stderr, "%d merges left on the board\n", int(window.board().rows().size()));
    return ms;
}

// ---------------------------------------------------------------- one job in a child

// Prints the job's times in milliseconds and the peak memory in kilobytes, on one line.
int runJob(const QString &job, const QString &database, const QString &folder)
{
    // An error box would wait for a click that never comes: log it and go on.
    SetMessageDialogHook([](TMessageForm &form) {
        if (form.kind() == TMessageForm::Kind::Error)
            std::fprintf(stderr, "error box: %s\n", qPrintable(form.text()));
        return TMessageForm::ButtonResultBase;
    });
    CLog log(folder + QStringLiteral("/bench_merge"));
    Tdm tool;
    tool.conx.setDatabase(database);
    tool.conx.Open();
    dm = &tool;
    QTextStream out(stdout);
    const MergeStateFile stateFile(folder + QStringLiteral("/bench_merge.ini"));
    if (job == QLatin1String("read")) {
        // The old versions a run leaves behind are cleaned up by the next full read of the table.
        out << timed([&] { firstRow(tool.q1, QStringLiteral("select count(*) from TBL_SALES")); }) << ' ';
    } else if (job == QLatin1String("open-tool")) {
        const double first = timed([&] { toolOpening(tool); });
        const double again = timed([&] { toolOpening(tool); });
        out << first << ' ' << again << ' ';
    } else if (job == QLatin1String("open-bare")) {
        const double first = timed([&] { bareOpening(tool.conx); });
        const double again = timed([&] { bareOpening(tool.conx); });
        out << first << ' ' << again << ' ';
    } else if (job == QLatin1String("assign-open")) {
        out << timed([] { TfmCategoriseProducts window; }) << ' ';
    } else {
        // Untimed set-up: the hierarchy exists before the merges.
        const HierarchyTree tree = toolOpening(tool);
        if (job == QLatin1String("preview-tool")) {
            MergePreviewResult preview;
            out << timed([&] { preview = MergePreview(tool, tree, dialogs).compute(benchMerges()); }) << ' ';
            std::fprintf(stderr, "preview: %d merges, %d predicted to fail\n",
                         int(preview.departments.size()), preview.predictedFailures());
        } else if (job == QLatin1String("apply-window") || job == QLatin1String("assign-after-apply")) {
            recordBenchMerges(tool.q1, tree, stateFile);
            const double ms = windowApply(stateFile.fileName());
            // The assignment window opened in the same process, right after the run.
            out << (job == QLatin1String("assign-after-apply") ? timed([] { TfmCategoriseProducts window; })
                                                               : ms)
                << ' ';
        } else if (job.startsWith(QLatin1String("apply-tool"))) {
            QList<bool> merged;
            MergeEngine engine(tool, tree, stateFile, dialogs);
            engine.setJournaled(!job.contains(QLatin1String("nojournal")));
            out << timed([&] { merged = mergedFlags(engine.applyChanges(benchMerges())); }) << ' ';
            if (merged.contains(false))
                std::fprintf(stderr, "some merges failed\n");
        } else if (job == QLatin1String("undo-tool")) {
            QList<bool> undone;
            out << timed([&] {
                if (const std::optional<UndoableRun> run = LastUndoableRun(tool.conx))
                    undone = mergedFlags(RunUndo(tool, stateFile, dialogs).undo(run->runId));
            }) << ' ';
            if (undone.size() != storeDepartments || undone.contains(false))
                std::fprintf(stderr, "%d of %d departments put back\n", int(undone.count(true)),
                             storeDepartments);
        } else if (job == QLatin1String("apply-admin")) {
            // By hand: a copy of the file on the disk, then the script.
            const QString copy = folder + QStringLiteral("/admin-copy.fdb");
            out << timed([&] {
                if (!KernelCopy(database, copy))
                    std::fprintf(stderr, "the administrator's copy failed\n");
                scriptApply(tool.conx, tree);
            }) << ' ';
            QFile::remove(copy);
        } else if (job.startsWith(QLatin1String("apply-script"))) {
            out << timed([&] { scriptApply(tool.conx, tree); }) << ' ';
        } else {
            const bool savepoints = job.startsWith(QLatin1String("apply-savepoints"));
            out << timed([&] { bareApply(tool.conx, tree, savepoints); }) << ' ';
        }
    }
    out << peakKilobytes() << Qt::endl;
    dm = nullptr;
    return 0;
}

// ---------------------------------------------------------------- paired rounds

struct Figures
{
    QList<double> ms;
    long peakKb = 0;
};

// One job in a child process of its own on the database file; a job name ending in
// "-cache" runs with a page cache of 40,000 pages, set through a private firebird.conf (the
// embedded engine reads the one in the folder FIREBIRD names).
Figures runChild(const QString &job, const QString &database, const QTemporaryDir &folder)
{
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
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--job"), job, database, folder.path()});
    child.waitForFinished(-1);
    const QStringList fields =
        QString::fromUtf8(child.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    Figures figures;
    for (int i = 0; i + 1 < fields.size(); ++i)
        figures.ms.append(fields.at(i).toDouble());
    figures.peakKb = fields.isEmpty() ? 0 : fields.last().trimmed().toLong();
    if (child.exitCode() != 0 || figures.ms.isEmpty()) {
        std::fprintf(stderr, "Job %s failed.\n", qPrintable(job));
        std::exit(1);
    }
    return figures;
}

// A side of a comparison: jobs that run one after the other, each in a process of its own,
// on one fresh copy of the database, synced to the disk before the first starts.
Figures runSide(const QStringList &jobs, const QString &bigDatabase, const QTemporaryDir &folder)
{
    const QString copy = folder.filePath(QStringLiteral("round.fdb"));
    QFile::remove(copy);
    if (!KernelCopy(bigDatabase, copy)) {
        std::fprintf(stderr, "Cannot copy %s\n", qPrintable(bigDatabase));
        std::exit(1);
    }
    Figures side;
    for (const QString &job : jobs) {
        const Figures figures = runChild(job, copy, folder);
        side.ms += figures.ms;
        side.peakKb = qMax(side.peakKb, figures.peakKb);
    }
    QFile::remove(copy);
    QDir(folder.filePath(QStringLiteral("backups"))).removeRecursively();
    return side;
}

// What one figure compares: the sums of the given figures of each side.
struct Measure
{
    const char *label;
    QList<int> tool;
    QList<int> yardstick;
};

struct Comparison
{
    const char *name;
    const char *meaning;
    QStringList tool;
    QStringList yardstick;
    QList<Measure> measures;
};

const QList<Comparison> &comparisons()
{
    const QStringList read{QStringLiteral("read")};
    const QList<Measure> applyMeasures{{"apply", {0}, {0}}, {"apply + clean-up read", {0, 1}, {0, 1}}};
    static const QList<Comparison> all = {
        {"open",
         "merge window opening: tool / bare SQL",
         {QStringLiteral("open-tool")},
         {QStringLiteral("open-bare")},
         {{"first (creates hierarchy)", {0}, {0}}, {"again (finds everything)", {1}, {1}}}},
        {"apply", "engine / administrator's script", QStringList{QStringLiteral("apply-tool")} + read,
         QStringList{QStringLiteral("apply-script")} + read, applyMeasures},
        {"preview",
         "preview / engine",
         {QStringLiteral("preview-tool")},
         {QStringLiteral("apply-tool")},
         {{"preview", {0}, {0}}}},
        {"window", "\"Apply Changes\" in the window / copy + sync + script",
         QStringList{QStringLiteral("apply-window")} + read,
         QStringList{QStringLiteral("apply-admin")} + read, applyMeasures},
        {"assign",
         "assign window right after \"Apply Changes\" in the window / after the clean-up, in a new process",
         {QStringLiteral("assign-after-apply")},
         {QStringLiteral("apply-tool"), QStringLiteral("read"), QStringLiteral("assign-open")},
         {{"assign window opening", {0}, {2}}}},
        {"journal", "engine with its journal / without", QStringList{QStringLiteral("apply-tool")} + read,
         QStringList{QStringLiteral("apply-tool-nojournal")} + read, applyMeasures},
        // Both windows clear the old versions their changes left right after them, so the
        // undo meets a table without the run's.
        {"undo",
         "undo of the run / the run",
         QStringList{QStringLiteral("apply-tool")} + read + QStringList{QStringLiteral("undo-tool")} + read,
         QStringList{QStringLiteral("apply-tool")} + read,
         {{"undo", {2}, {0}}, {"undo + clean-up read / apply + clean-up read", {2, 3}, {0, 1}}}},
        {"apply-bare", "per-department statements bare / script",
         QStringList{QStringLiteral("apply-bare")} + read, QStringList{QStringLiteral("apply-script")} + read,
         applyMeasures},
        {"apply-savepoints", "bare with a savepoint per department / script",
         QStringList{QStringLiteral("apply-savepoints")} + read,
         QStringList{QStringLiteral("apply-script")} + read, applyMeasures},
        {"apply-cache", "engine / script, 40,000-page cache",
         QStringList{QStringLiteral("apply-tool-cache")} + read,
         QStringList{QStringLiteral("apply-script-cache")} + read, applyMeasures},
    };
    return all;
}

double sumOf(const Figures &figures, const QList<int> &indexes)
{
    double sum = 0;
    for (int index : indexes)
        sum += figures.ms.value(index);
    return sum;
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
    int rounds = 3;
    if (args.size() > 3 && args.at(2) == QLatin1String("--rounds")) {
        rounds = qMax(1, args.at(3).toInt());
        args.remove(2, 2);
    }
    QStringList names;
    for (const Comparison &comparison : comparisons())
        names.append(QLatin1String(comparison.name));
    QStringList chosen = args.mid(2);
    if (chosen.isEmpty())
        chosen = names.mid(0, 5);
    if (args.size() < 2 || std::any_of(chosen.cbegin(), chosen.cend(),
                                       [&](const QString &name) { return !names.contains(name); })) {
        std::fprintf(stderr,
                     "Usage: bench_merge BIG.fdb [--rounds N] [COMPARISON...]   (make BIG.fdb with "
                     "bench/make-big-db.sh)\nComparisons: %s; by default the first five.\n",
                     qPrintable(names.join(QStringLiteral(", "))));
        return 2;
    }
    const QTemporaryDir folder(QFileInfo(args.at(1)).absolutePath() + QStringLiteral("/bench-merge-XXXXXX"));
    for (const Comparison &comparison : comparisons()) {
        if (!chosen.contains(QLatin1String(comparison.name)))
            continue;
        std::printf("%s: %s\n", comparison.name, comparison.meaning);
        QList<QList<double>> ratios(comparison.measures.size());
        long toolPeak = 0;
        long yardstickPeak = 0;
        for (int round = 0; round < rounds; ++round) {
            // Taking turns at going first.
            Figures tool;
            Figures yardstick;
            if (round % 2 == 0) {
                tool = runSide(comparison.tool, args.at(1), folder);
                yardstick = runSide(comparison.yardstick, args.at(1), folder);
            } else {
                yardstick = runSide(comparison.yardstick, args.at(1), folder);
                tool = runSide(comparison.tool, args.at(1), folder);
            }
            toolPeak = qMax(toolPeak, tool.peakKb);
            yardstickPeak = qMax(yardstickPeak, yardstick.peakKb);
            for (qsizetype m = 0; m < comparison.measures.size(); ++m) {
                const Measure &measure = comparison.measures.at(m);
                const double toolMs = sumOf(tool, measure.tool);
                const double yardstickMs = sumOf(yardstick, measure.yardstick);
                ratios[m].append(toolMs / yardstickMs);
                std::printf("  round %d %-28s %9.0f ms %9.0f ms %6.2fx\n", round + 1, measure.label, toolMs,
                            yardstickMs, ratios[m].last());
            }
            std::fflush(stdout);
        }
        for (qsizetype m = 0; m < comparison.measures.size(); ++m)
            std::printf("  %-36s median, min-max: %s\n", comparison.measures.at(m).label,
                        qPrintable(RatioText(ratios.at(m))));
        std::printf("  peak memory: %.1f MB against %.1f MB\n", toolPeak / 1024.0, yardstickPeak / 1024.0);
    }
    return 0;
}
