// The preview of "Apply Changes" and the run's results and report, against copies of the
// demo database: what the preview predicts is checked against the database and against
// what the engine then really does.
#include "MergeFixture.h"

#include "core/db/FbError.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeReport.h"
#include "merge/MergeStateFile.h"
#include "merge/MergeTables.h"

#include <QLocale>
#include <QtTest>
#include <ibase.h>

namespace {

// Demo keys: store departments 1 Confectionery and 7 Dairy & Chilled (both with department
// defaults), 2 Soft Drinks (promotion 2 lists it and 102), 3 Grocery (defaults, like its
// target 103), 6 "Crème & Café", 10 Household; hierarchy departments 101 with
// sub-department 101 and level-3 department 1001, 102, 103.
PendingMerge pending(int did, const QString &description, int depth, int hid)
{
    // Builds a merge request from the source store department's DID, its description, the target's
    // depth and the target node's hid. The trailing string is left empty for every merge these
    // tests make.
    return {did, description, depth, hid, QString()};
}

// Results come back in this order, and the tests index them by position. Index 2, Crème & Café
// into the level-3 node 1001, is the one whose hierarchy path is checked. Grocery into 103 is the
// one merge expected to fail, because both have department defaults. Soft Drinks into 102 carries
// one promotion duplicate.
const QList<PendingMerge> severalMerges = {
    pending(10, QStringLiteral("Household"), 0, 102),
    pending(7, QStringLiteral("Dairy & Chilled"), 1, 101),
    pending(6, QStringLiteral("Crème & Café"), 2, 1001),
    pending(3, QStringLiteral("Grocery"), 0, 103),
    pending(2, QStringLiteral("Soft Drinks"), 0, 102),
};

// Everything a merge could change.
QList<QVariantList> snapshot(TestDatabase &db)
{
    // Takes per-key row counts of every re-pointed and deleted table, the whole department tables,
    // each product's department columns and the active flag of each user trigger. Two equal
    // snapshots mean nothing a merge touches has moved, including a trigger that was switched off
    // and left off.
    QList<QVariantList> rows;
    for (const RepointedTable &table : repointedTables)
        rows += db.rows(QStringLiteral("select %2, count(*) from %1 group by 1 order by 1")
                            .arg(QLatin1String(table.table), QLatin1String(table.column)));
    for (const DeletedTable &table : deletedTables)
        rows += db.rows(QStringLiteral("select DEPT_ID, count(*) from %1 group by 1 order by 1")
                            .arg(QLatin1String(table.table)));
    for (const char *table : {"TBL_DEPARTMENTS", "TBL_SUB_DEPARTMENTS", "TBL_L3DEPARTMENTS"})
        rows += db.rows(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
    rows += db.rows(QStringLiteral("select SID, DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS order by SID"));
    // Only user triggers are read, those with system flag 0. The name is trimmed because Firebird
    // stores it blank-padded.
    rows += db.rows(QStringLiteral("select trim(rdb$TRIGGER_NAME), rdb$TRIGGER_INACTIVE from rdb$TRIGGERS "
                                   "where rdb$SYSTEM_FLAG = 0 order by 1"));
    return rows;
}

// Returns the tables of the problems of one kind, in the preview's order, with repeats kept.
QStringList problemTables(const DepartmentPreview &preview, PredictedProblem::Kind kind)
{
    QStringList tables;
    for (const PredictedProblem &problem : preview.problems) {
        if (problem.kind == kind)
            tables.append(problem.table);
    }
    return tables;
}

} // namespace

class TestMergePreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countsMatchTheDatabase();
    void previewChangesNothing();
    void predictedFailures_data();
    void predictedFailures();
    void promotionDuplicatesAreDroppedNotFailed();
    void attributesAsTheEngineCopiesThem();
    void resultsAndReportMatchTheDatabase();
    void failureReasons_data();
    void failureReasons();

private:
    // Builds a new MergePreview on every call, over the tool's attachment, the tree loaded in init
    // and the fixture's reporter.
    MergePreviewResult preview(const QList<PendingMerge> &rows)
    {
        return MergePreview(f->tool, fTree, f->reporter).compute(rows);
    }
    // The engine shares the state file with init. applyChanges gives one DepartmentResult per row,
    // in the rows' order.
    QList<DepartmentResult> apply(const QList<PendingMerge> &rows)
    {
        return MergeEngine(f->tool, fTree, *fStateFile, f->reporter).applyChanges(rows);
    }

    TestLog fLog;
    // Recreated by init before each test function, so every test starts on its own copy of the
    // demo database.
    std::unique_ptr<MergeFixture> f;
    std::unique_ptr<MergeStateFile> fStateFile;
    HierarchyTree fTree;
};

void TestMergePreview::init()
{
    // The fixture comes first because the state file's name comes from it. If loading the tree
    // fails, the test function does not run.
    f = std::make_unique<MergeFixture>();
    fStateFile = std::make_unique<MergeStateFile>(f->stateFileName());
    QVERIFY(forceAndLoad(*f, fTree));
}

void TestMergePreview::cleanup()
{
    // Released in the reverse order of creation, so the state file never outlives the fixture that
    // named it.
    fStateFile.reset();
    f.reset();
}

void TestMergePreview::countsMatchTheDatabase()
{
    const MergePreviewResult result = preview(severalMerges);
    QCOMPARE(result.departments.size(), severalMerges.size());
    for (const DepartmentPreview &department : result.departments) {
        const QString key = QString::number(department.DID);
        // Promotion rows that list the target already are dropped, not re-pointed.
        qint64 duplicates = 0;
        for (const PredictedProblem &problem : department.problems)
            duplicates += problem.kind == PredictedProblem::Kind::PromoDuplicates ? problem.rows : 0;
        QList<TableRows> expected;
        for (const RepointedTable &table : repointedTables) {
            // The expected count is the live count of rows holding the key. For TBL_PROMO_DEPTS
            // the duplicates are taken off. For example, Soft Drinks (2): promotion 2 lists both 2
            // and 102, so that one row is not counted.
            const qint64 rows =
                f->check.count(QStringLiteral("select count(*) from %1 where %2 = %3")
                                   .arg(QLatin1String(table.table), QLatin1String(table.column), key)) -
                (QLatin1String(table.table) == QLatin1String("TBL_PROMO_DEPTS") ? duplicates : 0);
            // Tables with nothing to move are left out. The preview's list must match this one
            // entry by entry, in the order of repointedTables.
            if (rows > 0)
                expected.append({QLatin1String(table.table), QLatin1String(table.caption), rows});
        }
        QCOMPARE(department.repointed.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(department.repointed.at(i).table, expected.at(i).table);
            QCOMPARE(department.repointed.at(i).caption, expected.at(i).caption);
            QCOMPARE(department.repointed.at(i).rows, expected.at(i).rows);
        }
        // Every merge in severalMerges has at least one row to move.
        QVERIFY(department.repointedTotal() > 0);
        QStringList deletedTablesSeen;
        for (const DeletedTable &table : deletedTables) {
            const int rows = f->check.count(QStringLiteral("select count(*) from %1 where DEPT_ID = %2")
                                                .arg(QLatin1String(table.table), key));
            // A deleted table the preview does not list counts as zero rows.
            const auto it =
                std::find_if(department.deleted.cbegin(), department.deleted.cend(),
                             [&](const TableRows &t) { return t.table == QLatin1String(table.table); });
            QCOMPARE(it == department.deleted.cend() ? 0 : it->rows, qint64(rows));
        }
        QCOMPARE(department.products,
                 qint64(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = ") +
                                       key)));
        // The preview's sub-department names must match the database's list, sorted by
        // description.
        QStringList subDepartments;
        for (const QVariantList &row : f->check.rows(
                 QStringLiteral("select DESCRIPTION from TBL_SUB_DEPARTMENTS where DEPT_ID = %1 order by 1")
                     .arg(key)))
            subDepartments.append(row.at(0).toString());
        QCOMPARE(department.subDepartments, subDepartments);
    }
    // Index 2 is Crème & Café, going to depth 2 and node 1001. Its HIERARCHY must read as the tree
    // gives the path for those values.
    QCOMPARE(result.departments.at(2).HIERARCHY, fTree.GetNodePath(2, 1001, true));
}

void TestMergePreview::previewChangesNothing()
{
    const QList<QVariantList> before = snapshot(f->check);
    const MergePreviewResult result = preview(severalMerges);
    QCOMPARE(snapshot(f->check), before);
    // The preview leaves no transaction open on the tool's attachment and reports neither errors
    // nor infos.
    QVERIFY(!f->tool.conx.InTransaction());
    QVERIFY((f->reporter.errors + f->reporter.infos).isEmpty());
    // Another attachment in the middle of a change does not hold the preview up.
    f->check.connection().StartTransaction();
    f->check.exec(QStringLiteral("update TBL_SALES set DEPT_ID = DEPT_ID where DEPT_ID = 10"));
    const MergePreviewResult during = preview(severalMerges);
    f->check.connection().Rollback();
    // Index 0 is Household (10). The first table's count must be the same with and without the
    // other transaction.
    QCOMPARE(during.departments.at(0).repointed.at(0).rows, result.departments.at(0).repointed.at(0).rows);
}

void TestMergePreview::predictedFailures_data()
{
    // Statements run on the check attachment before both the preview and the run.
    QTest::addColumn<QStringList>("setUp"); // statements run first
    QTest::addColumn<QList<PendingMerge>>("rows");
    // One entry per merge row.
    QTest::addColumn<QList<bool>>("failing"); // predicted, and then really
    QTest::addColumn<QString>("table");       // of the predicted failure
    QTest::addColumn<QString>("constraint");

    // Grocery (3) and its target 103 both have department defaults, so moving Grocery's defaults
    // row breaks their primary key.
    QTest::newRow("defaults on both")
        << QStringList() << QList<PendingMerge>{pending(3, QStringLiteral("Grocery"), 0, 103)}
        << QList<bool>{true} << QStringLiteral("TBL_DEPT_DEFAULTS") << QStringLiteral("PK_DEPT_DEFAULTS");
    QTest::newRow("none") << QStringList()
                          << QList<PendingMerge>{pending(10, QStringLiteral("Household"), 0, 102)}
                          << QList<bool>{false} << QString() << QString();
    // The first one's defaults reach the target before the second one's merge.
    QTest::newRow("second into the same target")
        << QStringList()
        << QList<PendingMerge>{pending(1, QStringLiteral("Confectionery"), 0, 102),
                               pending(7, QStringLiteral("Dairy & Chilled"), 0, 102)}
        << QList<bool>{false, true} << QStringLiteral("TBL_DEPT_DEFAULTS")
        << QStringLiteral("PK_DEPT_DEFAULTS");
    // The predicted failure of Grocery into 103 is not carried forward as if it had merged.
    // Household into the same target is still predicted to go through, and it does.
    QTest::newRow("a failure does not hold up the next")
        << QStringList()
        << QList<PendingMerge>{pending(3, QStringLiteral("Grocery"), 0, 103),
                               pending(10, QStringLiteral("Household"), 0, 103)}
        << QList<bool>{true, false} << QStringLiteral("TBL_DEPT_DEFAULTS")
        << QStringLiteral("PK_DEPT_DEFAULTS");
    // A unique key on period and department, together with a copy of one of Household's budget
    // rows already set to 102, makes re-pointing Household's budget rows collide. Adding 90000
    // gives the copy a different BUDGET_ID.
    QTest::newRow("the store's own unique key")
        << QStringList{QStringLiteral("alter table TBL_BUDGET add constraint UQ_BUDGET_PERIOD unique "
                                      "(BUDGET_YEAR, BUDGET_MONTH, DEPT_ID)"),
                       QStringLiteral("insert into TBL_BUDGET (BUDGET_ID, BUDGET_YEAR, BUDGET_MONTH, "
                                      "DEPT_ID) select first 1 "
                                      "90000 + BUDGET_ID, BUDGET_YEAR, BUDGET_MONTH, 102 from TBL_BUDGET "
                                      "where DEPT_ID = 10")}
        << QList<PendingMerge>{pending(10, QStringLiteral("Household"), 0, 102)} << QList<bool>{true}
        << QStringLiteral("TBL_BUDGET") << QStringLiteral("UQ_BUDGET_PERIOD");
    // The same collision through a bare unique index. The problem then names the index where a
    // constraint would otherwise be.
    QTest::newRow("a unique index without a constraint")
        << QStringList{QStringLiteral("create unique index UX_BUDGET_PERIOD on TBL_BUDGET (DEPT_ID, "
                                      "BUDGET_YEAR, BUDGET_MONTH)"),
                       QStringLiteral("insert into TBL_BUDGET (BUDGET_ID, BUDGET_YEAR, BUDGET_MONTH, "
                                      "DEPT_ID) select first 1 "
                                      "90000 + BUDGET_ID, BUDGET_YEAR, BUDGET_MONTH, 102 from TBL_BUDGET "
                                      "where DEPT_ID = 10")}
        << QList<PendingMerge>{pending(10, QStringLiteral("Household"), 0, 102)} << QList<bool>{true}
        << QStringLiteral("TBL_BUDGET") << QStringLiteral("UX_BUDGET_PERIOD");
}

void TestMergePreview::predictedFailures()
{
    QFETCH(QStringList, setUp);
    QFETCH(QList<PendingMerge>, rows);
    QFETCH(QList<bool>, failing);
    QFETCH(QString, table);
    QFETCH(QString, constraint);
    // The setup runs before the preview, so the preview and the engine start from the same
    // database.
    for (const QString &statement : setUp)
        f->check.exec(statement);

    const MergePreviewResult result = preview(rows);
    // The preview runs first, so it sees the database as it is before any merge.
    const QList<DepartmentResult> applied = apply(rows);

    QCOMPARE(result.predictedFailures(), int(failing.count(true)));
    for (int i = 0; i < rows.size(); ++i) {
        const DepartmentPreview &department = result.departments.at(i);
        QCOMPARE(department.predictedToFail(), failing.at(i));
        QCOMPARE(applied.at(i).merged, !failing.at(i));
        // Detailed checks are made only for a failing first row. Later rows are looked at
        // separately below.
        if (!failing.at(i) || i > 0)
            continue;
        QCOMPARE(problemTables(department, PredictedProblem::Kind::UniqueKey), QStringList{table});
        // The unique-key problem is expected to be the first problem listed.
        QCOMPARE(department.problems.at(0).constraint, constraint);
        QVERIFY2(department.problems.at(0).text.contains(table), qPrintable(department.problems.at(0).text));
        QCOMPARE(applied.at(i).failure.kind, MergeFailure::Kind::UniqueKey);
        QCOMPARE(applied.at(i).failure.table, table);
    }
    // When the second of two merges fails, the preview must have counted the first one's effect on
    // the shared target. In "second into the same target", Confectionery's defaults are already at
    // 102 when Dairy & Chilled is predicted.
    if (failing.size() == 2 && failing.at(1)) {
        const QStringList tables = problemTables(result.departments.at(1), PredictedProblem::Kind::UniqueKey);
        QCOMPARE(tables, failing.at(0) ? QStringList{} : QStringList{table});
    }
}

void TestMergePreview::promotionDuplicatesAreDroppedNotFailed()
{
    // Promotion 2 lists both Soft Drinks (2) and the target 102, so re-pointing would repeat the
    // pair.
    const QList<PendingMerge> rows{pending(2, QStringLiteral("Soft Drinks"), 0, 102)};
    const MergePreviewResult result = preview(rows);
    const DepartmentPreview &department = result.departments.at(0);
    QVERIFY(!department.predictedToFail());
    QCOMPARE(problemTables(department, PredictedProblem::Kind::PromoDuplicates),
             QStringList{QStringLiteral("TBL_PROMO_DEPTS")});
    const qint64 duplicates = department.problems.at(0).rows;
    // Exactly one promotion row lists both.
    QCOMPARE(duplicates, 1);

    const QList<DepartmentResult> applied = apply(rows);
    QVERIFY(applied.at(0).merged);
    // The engine drops as many rows as the preview counted.
    QCOMPARE(applied.at(0).promoDuplicates, duplicates);
}

void TestMergePreview::attributesAsTheEngineCopiesThem()
{
    // Two into one target: what the first gives, the second cannot give again.
    f->check.exec(
        QStringLiteral("update TBL_DEPARTMENTS set POS_DEPT = null, MARGIN = 0, REPORT_GROUP = 0, "
                       "SUPER_DEPT = null, SALES_NOMINAL = null, PURCH_NOMINAL = null, EXPENSE_NOMINAL = "
                       "null where DEPT_ID = 102"));
    // Household goes first, then Crème & Café. The second's preview must leave out the columns the
    // first has already filled on the blanked target 102.
    const QList<PendingMerge> rows{pending(10, QStringLiteral("Household"), 0, 102),
                                   pending(6, QStringLiteral("Crème & Café"), 0, 102)};
    const MergePreviewResult result = preview(rows);
    const QList<DepartmentResult> applied = apply(rows);
    // Target 102 was blanked, so the first merge has attributes to give.
    QVERIFY(!result.departments.at(0).attributes.isEmpty());
    for (int i = 0; i < rows.size(); ++i) {
        QStringList columns;
        for (const AttributeCopy &copy : result.departments.at(i).attributes)
            columns.append(copy.column);
        // The column names, in order, must be the ones the engine reports copying.
        QCOMPARE(columns, applied.at(i).copiedAttributes);
    }
    // Each value the target ends with is the one the preview said it would take.
    for (const DepartmentPreview &department : result.departments) {
        // Both sides are compared as numbers, so a value read back as text such as "12.50" matches
        // a predicted 12.5.
        for (const AttributeCopy &copy : department.attributes)
            QCOMPARE(f->check
                         .scalar(QStringLiteral("select cast(%1 as varchar(20)) from TBL_DEPARTMENTS where "
                                                "DEPT_ID = 102")
                                     .arg(copy.column))
                         .toString()
                         .toDouble(),
                     copy.to.toDouble());
    }
}

void TestMergePreview::resultsAndReportMatchTheDatabase()
{
    const MergePreviewResult predicted = preview(severalMerges);
    // Taken before the run. The report's file name is derived from it.
    const QDateTime started = QDateTime::currentDateTime();
    const QList<DepartmentResult> results = apply(severalMerges);
    const QString file = writeMergeReport(results, f->check.path(), started);
    // The report is written into the log folder, under the name reportFileName gives for the start
    // time.
    QVERIFY(file.endsWith(reportFileName(started)));
    QVERIFY(file.startsWith(LogFolder()));
    QFile report(file);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(report.readAll());

    for (int i = 0; i < results.size(); ++i) {
        const DepartmentResult &result = results.at(i);
        const QString key = QString::number(result.DID);
        // A source department whose row is gone was merged.
        const int left =
            f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = ") + key);
        // The result, the database and the prediction must all agree on each department.
        QCOMPARE(result.merged, left == 0);
        QCOMPARE(result.merged, !predicted.departments.at(i).predictedToFail());
        // Every department gets a heading anchored by its key, whether it merged or not.
        QVERIFY(html.contains(QStringLiteral("<h2 id=\"dept-%1\">").arg(key)));
        if (!result.merged) {
            // A failed merge moves nothing. Its reason appears HTML-escaped in the report.
            QVERIFY(result.repointed.isEmpty());
            QVERIFY(html.contains(result.failure.reason.toHtmlEscaped()));
            continue;
        }
        // Every row the preview counted was moved, and the report says so table by table.
        QCOMPARE(result.repointed.size(), predicted.departments.at(i).repointed.size());
        for (int t = 0; t < result.repointed.size(); ++t) {
            const TableRows &rows = result.repointed.at(t);
            const TableRows &counted = predicted.departments.at(i).repointed.at(t);
            QCOMPARE(rows.table, counted.table);
            QCOMPARE(rows.rows, counted.rows);
            // Each moved table is a report row with the table, the escaped caption and the count
            // in the system locale's format. For example, 1234 reads "1,234" in an English locale.
            QVERIFY2(html.contains(QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"n\">%3</td></tr>")
                                       .arg(rows.table, rows.caption.toHtmlEscaped(),
                                            QLocale::system().toString(rows.rows))),
                     qPrintable(rows.table));
        }
        // After a merge, no re-pointed table holds the source key.
        for (const RepointedTable &table : repointedTables)
            QCOMPARE(f->check.count(QStringLiteral("select count(*) from %1 where %2 = %3")
                                        .arg(QLatin1String(table.table), QLatin1String(table.column), key)),
                     0);
        QCOMPARE(result.products, predicted.departments.at(i).products);
        QCOMPARE(result.deleted.size(), predicted.departments.at(i).deleted.size());
    }
    // Of severalMerges, only Grocery into 103 fails.
    QVERIFY(html.contains(QStringLiteral("4 of 5 departments merged, 1 failed.")));
    // The run summary names the report file.
    QVERIFY(runSummary(results, file).contains(file));
}

void TestMergePreview::failureReasons_data()
{
    QTest::addColumn<long>("code");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("reasonPart");

    // The table is read from the server's message, not from the statement's table passed in. The
    // reason adds the table's caption.
    QTest::newRow("unique key")
        << long(isc_unique_key_violation)
        << QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"INTEG_74\" on "
                          "table \"TBL_DEPT_DEFAULTS\"\n-Problematic key value is (\"DEPT_ID\" = 103)")
        << int(MergeFailure::Kind::UniqueKey) << QStringLiteral("TBL_DEPT_DEFAULTS")
        << QStringLiteral("TBL_DEPT_DEFAULTS (\"Department Defaults\")");
    // The message names only the index, so the table falls back to the one the statement worked
    // on.
    QTest::newRow("unique index, table from the statement")
        << long(isc_no_dup)
        << QStringLiteral("attempt to store duplicate value (visible to active transactions) in unique index "
                          "\"UX_BUDGET\"")
        << int(MergeFailure::Kind::UniqueKey) << QStringLiteral("TBL_BUDGET") << QStringLiteral("UX_BUDGET");
    // A deadlock is reported as a lock conflict and blamed on another user.
    QTest::newRow("lock conflict") << long(isc_deadlock)
                                   << QStringLiteral("deadlock\n-update conflicts with concurrent update")
                                   << int(MergeFailure::Kind::LockConflict) << QStringLiteral("TBL_BUDGET")
                                   << QStringLiteral("another user");
    // A network error is reported as a lost connection.
    QTest::newRow("lost connection") << long(isc_network_error)
                                     << QStringLiteral("Unable to complete network request to host \"shop\".")
                                     << int(MergeFailure::Kind::LostConnection)
                                     << QStringLiteral("TBL_BUDGET")
                                     << QStringLiteral("connection to the database was lost");
}

void TestMergePreview::failureReasons()
{
    QFETCH(long, code);
    QFETCH(QString, serverText);
    QFETCH(int, kind);
    QFETCH(QString, table);
    QFETCH(QString, reasonPart);
    // TBL_BUDGET is the table the failing statement was working on.
    const MergeFailure failure =
        MergeFailure::fromException(db::FbError(serverText, code), QStringLiteral("TBL_BUDGET"));
    QCOMPARE(int(failure.kind), kind);
    QCOMPARE(failure.table, table);
    QVERIFY2(failure.reason.contains(reasonPart), qPrintable(failure.reason));
    // The server's text is kept as it came.
    QCOMPARE(failure.serverText, serverText);

    DepartmentResult result;
    result.DEPARTMENT = QStringLiteral("Grocery");
    result.HIERARCHY = QStringLiteral("0023 GROCERY");
    result.failure = failure;
    // The message opens with the department, its target path and the reason, says nothing was
    // changed, and ends with the server's text after a blank line.
    const QString message = failureMessage(result);
    QVERIFY2(message.startsWith(QStringLiteral("\"Grocery\" was not merged into 0023 GROCERY: ") +
                                failure.reason + QStringLiteral(". Nothing of \"Grocery\" was changed.\n\n")),
             qPrintable(message));
    QVERIFY(message.endsWith(serverText));
}

QTEST_GUILESS_MAIN(TestMergePreview)
#include "tst_mergepreview.moc"
