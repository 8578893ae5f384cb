// The merge window's two long jobs against the bare SQL they cannot avoid, on copies of a
// big database (bench/make-big-db.sh):
//   opening: the forcing step and the loading of the lists and the tree, at the first
//            opening (the hierarchy is created) and at a reopening (everything is found);
//   apply:   "Apply Changes" for the 20 store departments of the big database;
//   preview: the preview of the same 20 merges, against that apply (with --preview only:
//            one round of the two, since the apply takes minutes).
// Every job runs in a child process of its own on a fresh copy, so that each peak memory
// figure is its own.
//
// Usage: bench_merge BIG.fdb [--preview]
#include "BenchSupport.h"
#include "app/AdvDialogs.h"
#include "app/DialogReporter.h"
#include "app/uUtils.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/dm_main.h"
#include "db/uLog.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeStateFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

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
    HierarchyLoader loader(tool, dialogs);
    loader.loadDepartmentLists(fOList, fHList);
    loader.loadTree(fHList, tree);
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

void bareApply(db::Connection &connection, const HierarchyTree &tree)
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

    static const char *const repointed[][2] = {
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
    static const char *const deleted[] = {"TBL_WHS_GROUPS",       "TBL_WHS_SUBGROUPS",
                                          "TBL_O_PS_DEPARTMENTS", "TBL_DEPT_HIERARCHIES",
                                          "TBL_SUB_DEPARTMENTS",  "TBL_DEPARTMENTS"};
    static const char *const attributes[] = {"POS_DEPT",      "MARGIN",        "REPORT_GROUP",   "SUPER_DEPT",
                                             "SALES_NOMINAL", "PURCH_NOMINAL", "EXPENSE_NOMINAL"};
    for (const PendingMerge &row : benchMerges()) {
        const MergeTarget target = tree.targetOf(row.LEVEL, row.HID);
        const qint32 oldKey = row.DID;
        const qint32 newKey = target.department;
        connection.StartTransaction();
        // The attributes: both rows read once, the copies written in one statement.
        const QString list = QStringLiteral(
            "POS_DEPT, MARGIN, REPORT_GROUP, SUPER_DEPT, SALES_NOMINAL, PURCH_NOMINAL, EXPENSE_NOMINAL");
        const QVariantList oldRow = firstRow(
            q1, QStringLiteral("select %1 from TBL_DEPARTMENTS where DEPT_ID = :D").arg(list), {oldKey});
        const QVariantList newRow = firstRow(
            q1, QStringLiteral("select %1 from TBL_DEPARTMENTS where DEPT_ID = :D").arg(list), {newKey});
        QStringList sets;
        QVariantList values;
        for (int i = 0; i < 7; ++i) {
            if (ReadNumber(newRow.at(i).toString(), 0) == 0 && ReadNumber(oldRow.at(i).toString(), 0) != 0) {
                sets.append(QLatin1String(attributes[i]) + QStringLiteral(" = :V%1").arg(i));
                values.append(oldRow.at(i));
            }
        }
        if (!sets.isEmpty()) {
            run(q1, QStringLiteral("update TBL_DEPARTMENTS set POS_DEPT = null where DEPT_ID = :D"),
                {oldKey});
            values.append(newKey);
            run(q1,
                QStringLiteral("update TBL_DEPARTMENTS set %1 where DEPT_ID = :D")
                    .arg(sets.join(QStringLiteral(", "))),
                values);
        }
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
        connection.Commit();
    }
    bareSetTriggers(connection, triggers, true);
}

// ---------------------------------------------------------------- one job in a child

// Prints "first-ms [second-ms] peak-kB".
int runJob(const QString &job, const QString &database, const QString &folder)
{
    // An error box would wait for a click that never comes: log it and go on.
    SetMessageDialogHook([](TMessageForm &form) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(form.MsgLabel->text()));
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
        } else if (job == QLatin1String("apply-tool")) {
            const MergeStateFile stateFile(folder + QStringLiteral("/bench_merge.ini"));
            QList<bool> merged;
            out << timed([&] {
                merged = mergedFlags(MergeEngine(tool, tree, stateFile, dialogs).applyChanges(benchMerges()));
            }) << ' ';
            if (merged.contains(false))
                std::fprintf(stderr, "some merges failed\n");
        } else {
            out << timed([&] { bareApply(tool.conx, tree); }) << ' ';
        }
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
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--job"))
        return runJob(args.at(2), args.at(3), args.at(4));
    const bool previewOnly = args.size() == 3 && args.at(2) == QLatin1String("--preview");
    if (args.size() != 2 && !previewOnly) {
        std::fprintf(stderr,
                     "Usage: bench_merge BIG.fdb [--preview]   (make one with bench/make-big-db.sh)\n");
        return 2;
    }
    if (previewOnly) {
        const QTemporaryDir folder;
        const Figures preview = runChild(QStringLiteral("preview-tool"), args.at(1), folder);
        const Figures apply = runChild(QStringLiteral("apply-tool"), args.at(1), folder);
        if (preview.ms.isEmpty() || apply.ms.isEmpty()) {
            std::fprintf(stderr, "A job failed.\n");
            return 1;
        }
        std::printf("%-34s %10s %10s %7s %12s %12s\n", "job", "preview ms", "apply ms", "ratio",
                    "prev peak MB", "apply peak MB");
        std::printf("%-34s %10.0f %10.0f %6.3fx %12.1f %12.1f\n", "preview against apply, 20 departments",
                    preview.ms.at(0), apply.ms.at(0), preview.ms.at(0) / apply.ms.at(0),
                    preview.peakKb / 1024.0, apply.peakKb / 1024.0);
        return 0;
    }

    // The machine's other work makes single runs noisy: two rounds in alternating order,
    // the best time of each job.
    const QTemporaryDir folder;
    const QStringList jobs = {QStringLiteral("open-tool"), QStringLiteral("open-bare"),
                              QStringLiteral("apply-tool"), QStringLiteral("apply-bare")};
    QMap<QString, Figures> best;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < jobs.size(); ++i) {
            const QString &job = jobs.at(round == 0 ? i : (i ^ 1));
            const Figures figures = runChild(job, args.at(1), folder);
            if (figures.ms.isEmpty()) {
                std::fprintf(stderr, "Job %s failed.\n", qPrintable(job));
                return 1;
            }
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
    const Figures openTool = best.value(jobs.at(0));
    const Figures openBare = best.value(jobs.at(1));
    const Figures applyTool = best.value(jobs.at(2));
    const Figures applyBare = best.value(jobs.at(3));
    if (openTool.ms.size() < 2 || openBare.ms.size() < 2) {
        std::fprintf(stderr, "An opening job failed.\n");
        return 1;
    }
    std::printf("%-34s %10s %10s %7s %12s %12s\n", "job", "tool ms", "bare ms", "ratio", "tool peak MB",
                "bare peak MB");
    auto line = [](const char *name, double tool, double bare, long toolKb, long bareKb) {
        std::printf("%-34s %10.0f %10.0f %6.2fx %12.1f %12.1f\n", name, tool, bare, tool / bare,
                    toolKb / 1024.0, bareKb / 1024.0);
    };
    line("opening, first (creates hierarchy)", openTool.ms.at(0), openBare.ms.at(0), openTool.peakKb,
         openBare.peakKb);
    line("opening, again (finds everything)", openTool.ms.at(1), openBare.ms.at(1), openTool.peakKb,
         openBare.peakKb);
    line("apply, 20 departments", applyTool.ms.at(0), applyBare.ms.at(0), applyTool.peakKb, applyBare.peakKb);
    return 0;
}
