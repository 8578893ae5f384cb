// "Apply Changes" against copies of the demo database, checked with SQL afterwards.
#include "MergeFixture.h"

#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/TriggerSwitch.h"

#include "core/ErrorReport.h"
#include "core/db/Query.h"

#include <QtTest>

namespace {

// Demo keys: store departments 1 Confectionery, 2 Soft Drinks, 3 Grocery (with defaults),
// 10 Household; hierarchy departments 101 (code 20) with sub-department 101 (2001) and
// level-3 department 1001 (20011), 102 (code 21), 103 (code 23, with defaults).
constexpr int household = 10;
// Hierarchy department 102, code 21 in the key list above, is the target of most merges here. A
// department merge into it records the code path "0021" in stateFileRecordsTheRun.
constexpr int softDrinksAndWater = 102;

// Builds one pending merge from the original department's key, its description, the target's depth
// and the target's key; the fifth field stays an empty string. The data rows of
// productsFollowTheTarget show the depths: 0 for a department, 1 for a sub-department and 2 for a
// level-3 department.
PendingMerge pending(int did, const QString &description, int depth, int hid)
{
    return {did, description, depth, hid, QString()};
}

// User triggers and whether each is inactive.
QList<QVariantList> triggerStates(TestDatabase &db)
{
    // Trimmed names in name order, with system triggers left out. A null inactive flag reads as 0,
    // so lists taken before and after a run compare equal when every trigger is back as it was.
    return db.rows(
        QStringLiteral("select trim(rdb$TRIGGER_NAME), coalesce(rdb$TRIGGER_INACTIVE, 0) from rdb$TRIGGERS "
                       "where rdb$SYSTEM_FLAG = 0 order by 1"));
}

// Comes to 0 once the engine has switched every user trigger off. The interruption and
// trigger-failure tests rely on this to see that the run's switch-off happened.
int activeTriggerCount(TestDatabase &db)
{
    return db.count(QStringLiteral(
        "select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and rdb$TRIGGER_INACTIVE = 0"));
}

// Every table whose department references a merge re-points: table, column, key columns,
// and the caption its progress text shows.
const char *const repointedTableList[][4] = {
    {"TBL_SALES", "DEPT_ID", "SALES_ID", "Item Sales"},
    {"TBL_DAILY_SALES", "DEPT_ID", "DSALES_ID", "Sales Summary"},
    {"TBL_HSALES", "DEPT_ID", "HSALES_ID", "Historical Sales"},
    {"TBL_SALES_PAYMENT_SUMMARY", "DEPT_ID", "SPSUM_ID", "Sales Payments"},
    {"TBL_SERVICES", "DEPT_ID", "SERV_ID", "Bunkering Sales"},
    {"TBL_SALES_TANKS", "GRADE_ID", "TSALE_ID", "Sales by Tank"},
    {"TBL_SALES_EX", "DEPT_ID", "SALES_EX_ID", "Extra Sales"},
    {"TBL_VOIDS", "DEPT_ID", "VOID_ID", "Voids"},
    {"TBL_LIVE_SALES", "DEPT_ID", "TRX_ID", "Live Sales"},
    {"TBL_PROMO_HITS", "DEPT_ID", "PHIT_ID", "Promo Hits 1"},
    {"TBL_PROMO_FPHITS", "DEPT_ID", "FPHIT_ID", "Promo Hits 2"},
    {"TBL_SCALES_TRANSACTION_LINES", "DEPT_ID", "SCTAL_ID", "Scales Sales"},
    {"TBL_BUDGET", "DEPT_ID", "BUDGET_ID", "Budgets"},
    {"TBL_CASH_REC_CATEGORIES", "DEPT_ID", "CREC_ID", "Reconciliation Categories"},
    {"TBL_DEBTOR_DISCOUNTS", "DEPT_ID", "DDISC_ID", "Default Debtor Discount"},
    {"TBL_DEPT_DEFAULTS", "DEPT_ID", "DEPT_ID", "Department Defaults"},
    {"TBL_INVOICE_DETAIL", "DEPT_ID", "INVOICE_ID,INVOICE_LINE", "Debtor Sales 1"},
    {"TBL_INVOICE_PRODUCTS", "DEPT_ID", "INVOICE_PRODUCT", "Debtor Sales 2"},
    {"TBL_LOCAL_HIERARCHY_MAPPING", "DEPT_ID", "LOCAL_HIERARCHY_ID", "Local Hierarchy Mapping"},
    {"TBL_ORDER_DETAIL", "DEPT_ID", "ORDER_LINE", "Order Lines"},
    {"TBL_PRODUCT_EXTRAS", "DEPT_ID", "PRODX_ID", "Product Extras"},
    {"TBL_PROMO_DEPTS", "DEPT_ID", "PROMO_ID,DEPT_ID,PTYPE", "Promo Departments"},
    {"TBL_TANK_DIPS", "GRADE_ID", "DIP_ID", "Tank Dips"},
    {"TBL_PUMP_TANKS", "GRADE_ID", "PUMP_ID,NOZZLE_ID", "Pumps"},
    {"TBL_TANKS", "GRADE_ID", "TANK_ID", "Tanks"},
    {"TBL_SALES_RESTRICTIONS", "DEPT_ID", "SREST_ID", "Sales Restrictions"},
    {"TBL_SHOPSCAN", "DEPT_ID", "SCAN_ID", "Shopscan"},
    {"TBL_STOCKTAKE", "DEPT_ID", "TAKE_ID", "Stocktakes"},
    {"TBL_STOCK_ADJUSTMENT", "DEPT_ID", "ADJUST_ID", "Wastage"},
    {"TBL_WHS_UPDATES", "DEPT_ID", "UPD_ID", "Updates"},
};

// The tables whose rows of the original go with it, besides its department rows.
const char *const deletedTableList[] = {"TBL_WHS_GROUPS", "TBL_WHS_SUBGROUPS", "TBL_O_PS_DEPARTMENTS",
                                        "TBL_DEPT_HIERARCHIES"};

// The progress texts of one department's merge while it re-points the first `tables` tables.
QStringList repointTexts(const QString &description, int tables = int(std::size(repointedTableList)))
{
    // Produces one text per table, in the order of repointedTableList. For example,
    // repointTexts("Grocery", 16) ends with "Grocery\nDepartment Defaults", because
    // TBL_DEPT_DEFAULTS is the sixteenth row.
    QStringList texts;
    // The default count is all 30 rows; a smaller count models a merge that fails while
    // re-pointing that table.
    for (int i = 0; i < tables; ++i)
        texts.append(description + u'\n' + QLatin1String(repointedTableList[i][3]));
    return texts;
}

// The progress texts of deleting the original, in order.
const QStringList deletionTexts{QStringLiteral("Delete from Wholesaler Groups"),
                                QStringLiteral("Delete from Wholesaler Sub-Groups"),
                                QStringLiteral("Delete from Head Office Departments"),
                                QStringLiteral("Delete from Wholesaler Hierarchy"),
                                QStringLiteral("Delete from Sub-Departments"),
                                QStringLiteral("Delete from Departments")};

// Everything a merge may change, triggers aside: the department references of every
// table, the department tables, the products and the audit log.
QList<QVariantList> mergedData(TestDatabase &db)
{
    // Each part is ordered, so two snapshots compare equal only when nothing a merge touches has
    // moved. Tests use this to prove that a failed or refused run changed nothing.
    QList<QVariantList> rows;
    // Counting per value of the reference column shows any row that moved from one department to
    // another, not just changes in the table's size.
    for (const auto &row : repointedTableList)
        rows += db.rows(QStringLiteral("select '%1', %2, count(*) from %1 group by %2 order by 2")
                            .arg(QLatin1String(row[0]), QLatin1String(row[1])));
    // These tables are grouped by DEPT_ID, so a deleted original shows up as a missing group.
    for (const char *table : deletedTableList)
        rows += db.rows(QStringLiteral("select '%1', DEPT_ID, count(*) from %1 group by DEPT_ID order by 2")
                            .arg(QLatin1String(table)));
    // The department tables are taken whole, so attribute copies and deletions both show up.
    for (const char *table : {"TBL_DEPARTMENTS", "TBL_SUB_DEPARTMENTS", "TBL_L3DEPARTMENTS"})
        rows += db.rows(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)));
    // Products are compared row by row on their three hierarchy keys.
    rows += db.rows(QStringLiteral("select SID, DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS order by SID"));
    // Only the audit count is taken; a merge run with the audit trigger off leaves it unchanged.
    rows += db.rows(QStringLiteral("select count(*) from TBL_AUDIT"));
    return rows;
}

// Wide sales lines of Household, Grocery and Confectionery, until TBL_SALES no longer fits
// the default page cache and a run re-points it for all its departments in one statement.
void growSales(TestDatabase &db)
{
    // The FILLER column makes each sales row wide enough that the inserted rows outgrow the page
    // cache.
    db.exec(QStringLiteral("alter table TBL_SALES add FILLER varchar(2000)"));
    // The recursive n yields 0 to 99, and b.i < 60 keeps 60 of them, giving 6000 rows. By a.i mod
    // 3, 34 values of a go to Household (10) and 33 each to Grocery (3) and Confectionery (1):
    // 2040, 1980 and 1980 rows. FILLER is a 1900-character padding of a UUID text.
    db.exec(QStringLiteral(
        "insert into TBL_SALES (SID, DEPT_ID, TRANS_DATE, TILL_ID, SALES_QTY, SALES_VALUE, FILLER) "
        "with recursive n (i) as (select 0 from rdb$DATABASE union all select i + 1 from n where i < 99) "
        "select 1, decode(mod(a.i, 3), 0, 10, 1, 3, 1), current_timestamp, 1, 1, 1, "
        "lpad('', 1900, uuid_to_char(gen_uuid())) from n a cross join n b where b.i < 60"));
}

int salesOf(TestDatabase &db, int dept)
{
    // The number of TBL_SALES lines of one department, used before and after a run to see where
    // the lines went.
    return db.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = %1").arg(dept));
}

} // namespace

// A Qt Test class: each private slot below is a test, and a slot named with a _data suffix feeds
// rows to the slot of the same name. init gives each test a fresh fixture, state file and
// hierarchy tree, and cleanup releases them. One test, repointsEveryTable, instead does all its
// work at its first row and keeps the results in fRepointed.
class TestMergeEngine : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test; it creates only the log.
    void initTestCase();
    // Runs before every test, and before every data row of a data-driven test.
    void init();
    void cleanup();

    // One row per table in repointedTableList; the merge itself runs once.
    void repointsEveryTable_data();
    void repointsEveryTable();
    void productsFollowTheTarget_data();
    void productsFollowTheTarget();
    void copiesAttributes_data();
    void copiesAttributes();
    void progressTexts();
    void promotionListingBothKeepsTheTargetRow();
    void failingDuplicatePromotionDeleteFailsTheDepartment();
    void keyConflictFailsOnlyItsDepartment();
    void failingRecordUpdateFailsTheDepartment();
    void targetOutsideTheTreeIsRefused();
    void codelessHierarchyDepartmentIsATarget();
    void sharedLevel3CodeMergesIntoTheDroppedNode();
    void sameDescriptionMergesTheDraggedKey();
    void triggersComeBackAsTheyWere();
    void interruptedRunIsRepaired();
    void interruptedRunThenApply();
    void stateFileRecordsTheRun();
    void applyWithNothingPending();
    void unwritableStateFileChangesNothing_data();
    void unwritableStateFileChangesNothing();
    void switchingTriggersOffFails();
    void switchingTriggersOnFails();
    // Each of the last five tests runs a merge in which several departments share statements, or
    // moves a product set larger than half the page cache.
    void lockedRowsAreWaitedForBoundedAndNamed();
    void bigTableIsRepointedOnceForAll();
    void failureAfterTheSharedStatementStartsAgainWithoutIt();
    void sharedStatementFailureIsTracedToItsDepartment();
    void productsOfManyDepartmentsMoveTogether();

private:
    // Rebuilds fTree from the database; tests that insert departments call it again before
    // merging.
    void loadTree();
    // One flag per pending row, in input order, true where that department merged.
    QList<bool> apply(const QList<PendingMerge> &rows);
    // The message of the error the run raises; empty when it raises none.
    QString applyError(const QList<PendingMerge> &rows);

    // Lives for the whole run, so its text collects the logs of every test; tests only check that
    // a message is contained in it.
    std::unique_ptr<TestLog> fLog;
    // A fresh fixture per test. Its tool is the connection the engine uses, and its check is a
    // second connection that tests read and change through.
    std::unique_ptr<MergeFixture> f;
    // Built on the fixture's state file name. Some tests replace it with an unwritable path or
    // reopen the same file to check what a run left behind.
    std::unique_ptr<MergeStateFile> fStateFile;
    // The hierarchy the engine resolves targets in; it is only as current as the last loadTree
    // call.
    HierarchyTree fTree;
    // The one merge whose outcome the 30 table rows check, run at the first row.
    struct Repointed
    {
        // Reference counts of Household before the merge; the fixture row added per table keeps
        // this above 0.
        int originalBefore = 0;
        int targetBefore = 0;
        int originalAfter = 0;
        int targetAfter = 0;
    };
    // Keyed by table name. Once it is filled, init skips building a fixture for later rows of
    // repointsEveryTable, which read only this map.
    QMap<QString, Repointed> fRepointed;
};

void TestMergeEngine::initTestCase()
{
    // Created once, so log text from earlier tests is still there when later tests search it.
    fLog = std::make_unique<TestLog>();
}

void TestMergeEngine::init()
{
    // Rows after the first need no database, since the first row already ran the merge and stored
    // every table's counts.
    if (!fRepointed.isEmpty() && QTest::currentTestFunction() == QLatin1String("repointsEveryTable"))
        return;
    f = std::make_unique<MergeFixture>();
    fStateFile = std::make_unique<MergeStateFile>(f->stateFileName());
    // Hierarchy forcing must succeed before the tree is loaded; a failure here fails the test
    // inside init.
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    loadTree();
}

void TestMergeEngine::cleanup()
{
    // The state file goes before the fixture that supplied its file name.
    fStateFile.reset();
    f.reset();
}

void TestMergeEngine::loadTree()
{
    // loadAll fills these two lists too, but only the tree is kept.
    QStringList fOList;
    QStringList fHList;
    // The tree is emptied first, so a reload after inserts describes only the database as it is
    // now.
    fTree = HierarchyTree();
    HierarchyLoader(f->tool, f->reporter).loadAll(fOList, fHList, fTree);
}

QList<bool> TestMergeEngine::apply(const QList<PendingMerge> &rows)
{
    // A new engine per call, working on the current tree, state file and reporter. Departments
    // that fail are reported and flagged false; an error that stops the whole run escapes as an
    // exception.
    return mergedFlags(MergeEngine(f->tool, fTree, *fStateFile, f->reporter).applyChanges(rows));
}

QString TestMergeEngine::applyError(const QList<PendingMerge> &rows)
{
    // Catches only what applyChanges throws. Per-department failures go to the reporter, so they
    // give an empty result here.
    try {
        apply(rows);
    } catch (const std::exception &error) {
        // ExceptionText turns the exception into the message the window would show.
        return ExceptionText(error);
    }
    return QString();
}

void TestMergeEngine::repointsEveryTable_data()
{
    // Each row is named after its table, so a failure names the table whose counts did not add up.
    QTest::addColumn<QString>("table");
    for (const auto &row : repointedTableList)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]);
}

void TestMergeEngine::repointsEveryTable()
{
    QFETCH(QString, table);
    // Only the first row finds the map empty; it runs the merge once for all 30 rows.
    if (fRepointed.isEmpty()) {
        // Household into SOFT DRINKS & WATER, with one extra row of Household in every table.
        auto counts = [this](const char *const row[4], int dept) {
            return f->check.count(QStringLiteral("select count(*) from %1 where %2 = %3")
                                      .arg(QLatin1String(row[0]), QLatin1String(row[1]))
                                      .arg(dept));
        };
        for (const auto &row : repointedTableList) {
            // Adds one Household row to every table, so every table has something to re-point.
            f->check.exec(
                fixtureRow(QLatin1String(row[0]), QLatin1String(row[1]), QLatin1String(row[2]), household));
            fRepointed[QLatin1String(row[0])] = {counts(row, household), counts(row, softDrinksAndWater), 0,
                                                 0};
        }
        // A single department-level merge, Household into 102, that must succeed without any
        // reported error.
        QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
                 QList<bool>{true});
        QVERIFY(f->reporter.errors.isEmpty());
        for (const auto &row : repointedTableList) {
            Repointed &result = fRepointed[QLatin1String(row[0])];
            result.originalAfter = counts(row, household);
            result.targetAfter = counts(row, softDrinksAndWater);
        }
    }
    // For example, 4 Household rows and 7 target rows before the merge must become 0 and 11 after
    // it.
    const Repointed result = fRepointed.value(table);
    QVERIFY(result.originalBefore > 0);
    QCOMPARE(result.originalAfter, 0);
    QCOMPARE(result.targetAfter, result.targetBefore + result.originalBefore);
}

void TestMergeEngine::productsFollowTheTarget_data()
{
    // Each row gives the target's depth and key, and the SUB_DEPT and L3DID that moved products
    // should end with.
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("hid");
    QTest::addColumn<QVariant>("subDept");
    QTest::addColumn<QVariant>("l3did");

    // Null sub-department: only the products that pointed at the original's own.
    QTest::newRow("department") << 0 << 101 << QVariant() << QVariant();
    // Into sub-department 101: every moved product takes SUB_DEPT 101 and keeps its own L3DID.
    QTest::newRow("sub-department") << 1 << 101 << QVariant(101) << QVariant();
    // Into level 3 1001: products take SUB_DEPT 101 and L3DID 1001.
    QTest::newRow("level 3") << 2 << 1001 << QVariant(101) << QVariant(1001);
}

void TestMergeEngine::productsFollowTheTarget()
{
    QFETCH(int, depth);
    QFETCH(int, hid);
    QFETCH(QVariant, subDept);
    QFETCH(QVariant, l3did);

    // Confectionery products: one in the original's sub-department 1, one in Soft Drinks'
    // sub-department 4; a Soft Drinks product that points at Confectionery's sub-department 2.
    f->check.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, L3DID) "
                                 "values (90001, 'A', 1, 1, -1)"));
    // Product 90002 sits in sub-department 4, outside the range 1 to 3, so at depth 0 it keeps 4
    // and its L3DID 7.
    f->check.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, L3DID) "
                                 "values (90002, 'B', 1, 4, 7)"));
    // A Soft Drinks product pointing at sub-department 2: its department stays 2, but its
    // sub-department is expected to be cleared.
    f->check.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, L3DID) "
                                 "values (90003, 'C', 2, 2, null)"));
    const QList<QVariantList> before = f->check.rows(
        QStringLiteral("select SID, SUB_DEPT, L3DID from TBL_PRODUCTS where DEPT_ID = 1 order by SID"));
    const int others = f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 2"));
    const int audit = f->check.count(QStringLiteral("select count(*) from TBL_AUDIT"));
    // The demo products plus the two inserted, so the comparison covers more than the new rows.
    QVERIFY(before.size() > 2);

    QCOMPARE(apply({pending(1, QStringLiteral("Confectionery"), depth, hid)}), QList<bool>{true});
    QVERIFY(f->reporter.errors.isEmpty());

    QList<QVariantList> expected;
    QStringList keys;
    // Sub-departments 1 to 3 count as the original's own. At depth 0, 90001 (sub 1) ends with a
    // null SUB_DEPT and 90002 (sub 4) keeps 4. At depth 1 or 2 every product takes subDept. L3DID
    // changes only at depth 2.
    for (const QVariantList &row : before) {
        const bool ownSub = row.at(1).toInt() >= 1 && row.at(1).toInt() <= 3;
        expected.append({row.at(0), 101, depth == 0 ? (ownSub ? QVariant() : row.at(1)) : subDept,
                         depth == 2 ? l3did : row.at(2)});
        keys.append(row.at(0).toString());
    }
    QCOMPARE(f->check.rows(
                 QStringLiteral(
                     "select SID, DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS where SID in (%1) order by SID")
                     .arg(keys.join(u','))),
             expected);
    // The Soft Drinks product loses its pointer to the deleted sub-department, while its DEPT_ID
    // stays 2 (checked next).
    QCOMPARE(f->check.scalar(QStringLiteral("select SUB_DEPT from TBL_PRODUCTS where SID = 90003")),
             QVariant());
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 2")), others);
    // The original and its sub-departments and mappings are gone; the audit trigger was off.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 1")), 0);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SUB_DEPARTMENTS where DEPT_ID = 1")), 0);
    for (const char *table : deletedTableList)
        QCOMPARE(f->check.count(
                     QStringLiteral("select count(*) from %1 where DEPT_ID = 1").arg(QLatin1String(table))),
                 0);
    // The audit count is unchanged even though department rows were deleted, so the audit trigger
    // did not write.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_AUDIT")), audit);
}

void TestMergeEngine::copiesAttributes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("target");    // SQL literal
    QTest::addColumn<QString>("original");  // SQL literal
    QTest::addColumn<QVariant>("expected"); // the target's value as text afterwards

    // These rows spell out the copy rule the engine keeps. A null or zero target value takes the
    // original's value, and a non-zero target value stays. A text nominal that is not numeric is
    // not copied, a text target is overwritten by a numeric original, and a zero original is not
    // copied.
    QTest::newRow("till key into none") << "POS_DEPT"
                                        << "null"
                                        << "77" << QVariant(QStringLiteral("77"));
    QTest::newRow("till key into zero") << "POS_DEPT"
                                        << "0"
                                        << "77" << QVariant(QStringLiteral("77"));
    QTest::newRow("till key kept") << "POS_DEPT"
                                   << "33"
                                   << "77" << QVariant(QStringLiteral("33"));
    QTest::newRow("margin into zero") << "MARGIN"
                                      << "0"
                                      << "12.5" << QVariant(QStringLiteral("12.50"));
    QTest::newRow("margin kept") << "MARGIN"
                                 << "27"
                                 << "12.5" << QVariant(QStringLiteral("27.00"));
    QTest::newRow("report group") << "REPORT_GROUP"
                                  << "null"
                                  << "5" << QVariant(QStringLiteral("5"));
    QTest::newRow("numeric nominal") << "SALES_NOMINAL"
                                     << "null"
                                     << "'4100'" << QVariant(QStringLiteral("4100"));
    QTest::newRow("text nominal not copied") << "SALES_NOMINAL"
                                             << "null"
                                             << "'FUEL-UL'" << QVariant();
    QTest::newRow("text target overwritten") << "EXPENSE_NOMINAL"
                                             << "'MISC'"
                                             << "'6100'" << QVariant(QStringLiteral("6100"));
    QTest::newRow("zero original") << "SUPER_DEPT"
                                   << "null"
                                   << "0" << QVariant();
}

void TestMergeEngine::copiesAttributes()
{
    QFETCH(QString, column);
    QFETCH(QString, target);
    QFETCH(QString, original);
    QFETCH(QVariant, expected);

    // The target gets its value first and Household second, both through the check connection
    // before the run.
    f->check.exec(QStringLiteral("update TBL_DEPARTMENTS set %1 = %2 where DEPT_ID = %3")
                      .arg(column, target)
                      .arg(softDrinksAndWater));
    f->check.exec(QStringLiteral("update TBL_DEPARTMENTS set %1 = %2 where DEPT_ID = %3")
                      .arg(column, original)
                      .arg(household));

    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{true});
    QVERIFY(f->reporter.errors.isEmpty());
    // Casting to varchar(20) compares every column as text. MARGIN 12.5 therefore reads "12.50",
    // and a value that stayed null reads as a null QVariant.
    QCOMPARE(f->check.scalar(
                 QStringLiteral("select cast(%1 as varchar(20)) from TBL_DEPARTMENTS where DEPT_ID = %2")
                     .arg(column)
                     .arg(softDrinksAndWater)),
             expected);
}

void TestMergeEngine::progressTexts()
{
    // Cleared so the list holds only this run's texts.
    f->reporter.progressTexts.clear();
    // Into a department, a failing one (its defaults clash at table 16), into a
    // sub-department and into a level-3 department.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater),
                    pending(3, QStringLiteral("Grocery"), 0, 103),
                    pending(7, QStringLiteral("Dairy & Chilled"), 1, 101),
                    pending(6, QStringLiteral("Crème & Café"), 2, 1001)}),
             (QList<bool>{true, false, true, true}));
    QCOMPARE(f->reporter.errors.size(), 1);

    // The product texts count down from depth + 1: "Updating Products 1" for a department, 2 then
    // 1 for a sub-department, and 3, 2, 1 for a level-3 department.
    const QString products = QStringLiteral("Updating Products %1");
    QStringList expected = repointTexts(QStringLiteral("Household"));
    expected << products.arg(1) << deletionTexts;
    expected << repointTexts(QStringLiteral("Grocery"), 16);
    expected << repointTexts(QStringLiteral("Dairy & Chilled"));
    expected << products.arg(2) << products.arg(1) << deletionTexts;
    expected << repointTexts(QStringLiteral("Crème & Café"));
    expected << products.arg(3) << products.arg(2) << products.arg(1) << deletionTexts;
    // The exact order also proves each department's texts come before the next department's.
    QCOMPARE(f->reporter.progressTexts, expected);
}

void TestMergeEngine::promotionListingBothKeepsTheTargetRow()
{
    // Promotion 2 lists Soft Drinks and SOFT DRINKS & WATER; promotion 1 only Soft Drinks.
    QCOMPARE(apply({pending(2, QStringLiteral("Soft Drinks"), 0, softDrinksAndWater)}), QList<bool>{true});
    QVERIFY(f->reporter.errors.isEmpty());
    // Promotion 1's row moves to 102. Promotion 2's Soft Drinks row is dropped instead of
    // duplicating the row already there, so each promotion ends with one row for 102.
    QCOMPARE(f->check.rows(QStringLiteral(
                 "select PROMO_ID, DEPT_ID, PTYPE from TBL_PROMO_DEPTS where PROMO_ID in (1, 2) "
                 "and DEPT_ID in (2, 102) order by 1")),
             (QList<QVariantList>{{1, 102, QStringLiteral("I")}, {2, 102, QStringLiteral("I")}}));
}

void TestMergeEngine::failingDuplicatePromotionDeleteFailsTheDepartment()
{
    // Promotion 2 lists Soft Drinks and SOFT DRINKS & WATER, and a limit hangs on Soft
    // Drinks' row: the row cannot take the target's key, which is there already, and it
    // cannot go while the limit refers to it (a key change would carry the limit along).
    f->check.exec(QStringLiteral(
        "create table TBL_PROMO_DEPT_LIMITS (PROMO_ID integer not null, DEPT_ID integer not null, "
        "PTYPE char(1) not null, MAX_QTY integer, constraint FK_PROMO_DEPT_LIMITS foreign key "
        "(PROMO_ID, DEPT_ID, PTYPE) references TBL_PROMO_DEPTS (PROMO_ID, DEPT_ID, PTYPE) "
        "on update cascade)"));
    // The limit hangs on promotion 2's Soft Drinks row, the one the merge has to drop.
    f->check.exec(QStringLiteral("insert into TBL_PROMO_DEPT_LIMITS values (2, 2, 'I', 6)"));
    const QString promotions = QStringLiteral("select * from TBL_PROMO_DEPTS order by 1, 2, 3");
    const QList<QVariantList> promotionsBefore = f->check.rows(promotions);
    const QList<QVariantList> before = mergedData(f->check);

    // The department fails as a whole instead of leaving the limit without its row.
    QCOMPARE(apply({pending(2, QStringLiteral("Soft Drinks"), 0, softDrinksAndWater)}), QList<bool>{false});

    QCOMPARE(f->reporter.errors.size(), 1);
    // The reported error names the constraint, and the same text was written to the log.
    QVERIFY2(f->reporter.errors.at(0).contains(QLatin1String("FK_PROMO_DEPT_LIMITS")),
             qPrintable(f->reporter.errors.at(0)));
    QVERIFY(fLog->text().contains(f->reporter.errors.at(0)));
    // The engine ended its transaction, and the checks below show the failed department's changes
    // were rolled back.
    QVERIFY(!f->tool.conx.InTransaction());
    // Promotion 1's row, re-pointed before, is back with everything else.
    QCOMPARE(f->check.rows(promotions), promotionsBefore);
    QCOMPARE(mergedData(f->check), before);
    QCOMPARE(f->check.rows(QStringLiteral("select PROMO_ID, DEPT_ID, PTYPE from TBL_PROMO_DEPT_LIMITS")),
             (QList<QVariantList>{{2, 2, QStringLiteral("I")}}));
}

void TestMergeEngine::keyConflictFailsOnlyItsDepartment()
{
    // Grocery and GROCERY both have department defaults.
    const int grocerySales =
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 3"));
    const QList<QVariantList> groceryTarget =
        f->check.rows(QStringLiteral("select * from TBL_DEPARTMENTS where DEPT_ID = 103"));

    const QList<bool> merged =
        apply({pending(3, QStringLiteral("Grocery"), 0, 103),
               pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)});
    // Grocery fails on the duplicate key of its defaults, yet Household, the next row, still
    // merges: one department's failure does not stop the others.
    QCOMPARE(merged, (QList<bool>{false, true}));
    QCOMPARE(f->reporter.errors.size(), 1);
    QVERIFY(f->reporter.errors.at(0).contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY")));
    QVERIFY(fLog->text().contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY")));
    QVERIFY(!f->tool.conx.InTransaction());

    // Nothing of the failed merge stays, not even the attributes copied before the failure.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 3")),
             grocerySales);
    QCOMPARE(f->check.rows(QStringLiteral("select * from TBL_DEPARTMENTS where DEPT_ID = 103")),
             groceryTarget);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 3")), 1);
    // Household's department row is gone, which shows the second merge committed after the first
    // one failed.
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             0);
}

void TestMergeEngine::failingRecordUpdateFailsTheDepartment()
{
    // A pump row that cannot take the new grade must not be left pointing at a deleted one.
    f->check.exec(fixtureRow(QStringLiteral("TBL_PUMP_TANKS"), QStringLiteral("GRADE_ID"),
                             QStringLiteral("PUMP_ID,NOZZLE_ID"), household));
    // The check forbids grade 102, so re-pointing that pump fails.
    f->check.exec(
        QStringLiteral("alter table TBL_PUMP_TANKS add constraint CK_PUMP_GRADE check (GRADE_ID <> 102)"));
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{false});
    QCOMPARE(f->reporter.errors.size(), 1);
    QVERIFY(f->reporter.errors.at(0).contains(QStringLiteral("CK_PUMP_GRADE")));
    // Household's department row survives, so no row was left pointing at a deleted department.
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             1);
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_PUMP_TANKS where GRADE_ID = %1").arg(household)),
             1);
}

void TestMergeEngine::targetOutsideTheTreeIsRefused()
{
    const int sales =
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = %1").arg(household));
    // Key 9999 is not in the tree, and 101 is asked to merge into itself; both are refused.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, 9999),
                    pending(101, QStringLiteral("CONFECTIONERY"), 0, 101)}),
             (QList<bool>{false, false}));
    QCOMPARE(f->reporter.errors.size(), 2);
    // The errors are in input order: the unknown target first, then the self-merge.
    QVERIFY(f->reporter.errors.at(0).contains(QStringLiteral("\"Household\" was not merged")));
    QVERIFY(f->reporter.errors.at(1).contains(QStringLiteral("into itself")));
    QCOMPARE(
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = %1").arg(household)),
        sales);
    // Nothing was re-pointed to key 0 for the target that could not be resolved.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 0")), 0);
    QCOMPARE(
        f->check.count(
            QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (101, %1)").arg(household)),
        2);
}

void TestMergeEngine::codelessHierarchyDepartmentIsATarget()
{
    // A hierarchy department without a code: its code path is "0000", which names no node.
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (500, null, 'Car Wash')"));
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                                 "values (500, 500, 5001, 'Tokens')"));
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION) values "
                                 "(500, 500, 50011, 'Token')"));
    // Reloaded so the tree knows the new nodes before the merge looks for its target.
    loadTree();
    const int sales =
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = %1").arg(household));

    // Depth 2 with key 500 names the level-3 department 500 by key, though its code path names no
    // node.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 2, 500)}), QList<bool>{true});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 500")), sales);
    // No sale or product ended at key 0, as they could if the target had been looked up by its
    // code path.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 0")), 0);
    QCOMPARE(
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 0 or SUB_DEPT = 0")),
        0);
}

void TestMergeEngine::sharedLevel3CodeMergesIntoTheDroppedNode()
{
    // A second level-3 department with COUNTLINES' code 20011, under SUGAR CONFECTIONERY (102).
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION) values "
                                 "(7777, 102, 20011, 'TWIN')"));
    loadTree();
    const int products =
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = %1").arg(household));
    QVERIFY(products > 0);

    // The dropped node 7777 is the target, not the other node with the same code.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 2, 7777)}), QList<bool>{true});
    // Products take the dropped node's own key, its sub-department 102 and the department 101
    // above it.
    QCOMPARE(
        f->check.count(QStringLiteral(
            "select count(*) from TBL_PRODUCTS where L3DID = 7777 and SUB_DEPT = 102 and DEPT_ID = 101")),
        products);
}

void TestMergeEngine::sameDescriptionMergesTheDraggedKey()
{
    // A second department with the same description but key 50, holding one sale.
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (50, 50, 'Household')"));
    f->check.exec(QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID) values (990001, 50)"));
    // The pending row names key 10, so key 10 is merged and key 50 with its sale stays.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{true});
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             0);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 50")), 1);
}

void TestMergeEngine::triggersComeBackAsTheyWere()
{
    // A trigger whose name needs quoting, and the inactive department audit trigger that
    // the deletions from TBL_DEPARTMENTS would fire.
    f->check.exec(QStringLiteral(
        "create trigger \"Stamp \"\"odd\"\" sales\" for TBL_SALES active before update position 5 as "
        "begin new.CHANGED_BY = 'odd'; end"));
    const QList<QVariantList> before = triggerStates(f->check);
    // The department audit trigger is already inactive in the demo, and the run must leave it that
    // way.
    QVERIFY(before.contains(QVariantList{QStringLiteral("TRG_DEPARTMENTS_AUDIT"), 1}));
    QVERIFY(before.contains(QVariantList{QStringLiteral("Stamp \"odd\" sales"), 0}));
    const int audit = f->check.count(QStringLiteral("select count(*) from TBL_AUDIT"));
    // Sales stamped before the run; the stamping trigger is expected to stay off while sales are
    // re-pointed, so this count must not change.
    const int stamped =
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where CHANGED_BY is not null"));

    // Two merges: the second runs after the first has committed its deletions.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater),
                    pending(2, QStringLiteral("Soft Drinks"), 1, 101)}),
             (QList<bool>{true, true}));
    QVERIFY(f->reporter.errors.isEmpty());
    QCOMPARE(triggerStates(f->check), before);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_AUDIT")), audit);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where CHANGED_BY is not null")),
             stamped);
    // The state file no longer lists any trigger to switch back on.
    QVERIFY(fStateFile->switchedOffTriggers().isEmpty());

    // And they work again afterwards.
    f->check.exec(QStringLiteral("update TBL_SALES set SALES_QTY = SALES_QTY where DEPT_ID = 101"));
    QVERIFY(f->check.count(QStringLiteral("select count(*) from TBL_SALES where CHANGED_BY = 'odd'")) > 0);
}

void TestMergeEngine::interruptedRunIsRepaired()
{
    f->check.exec(
        QStringLiteral("create trigger \"trg_lower\" for TBL_VOIDS active before update as begin end"));
    f->check.exec(
        QStringLiteral("create trigger TRG_DROPPED for TBL_VOIDS active before update as begin end"));
    const QList<QVariantList> before = triggerStates(f->check);

    // The run switches the triggers off and then the machine goes down.
    {
        RunRecord run(f->tool, *fStateFile, QStringLiteral("tarvik-merge"));
        run.begin(f->reporter);
        TriggerSwitch(f->tool, *fStateFile, run.id()).SetAllTriggers(false);
    }
    // Every user trigger is off, and the state file lists only those the run switched off, under
    // the name as stored; the audit trigger was already off.
    QCOMPARE(activeTriggerCount(f->check), 0);
    QVERIFY(fStateFile->switchedOffTriggers().contains(QStringLiteral("trg_lower")));
    QVERIFY(!fStateFile->switchedOffTriggers().contains(QStringLiteral("TRG_DEPARTMENTS_AUDIT")));
    // Someone drops one of them before the window is opened again.
    f->check.exec(QStringLiteral("drop trigger TRG_DROPPED"));

    // Reopened from disk, as the window would do when it starts again.
    const MergeStateFile reopened(f->stateFileName());
    RepairAfterConnect(f->tool, reopened, f->reporter);
    // Exactly one message, naming only the triggers actually switched on; the dropped trigger is
    // skipped without an error.
    QCOMPARE(f->reporter.infos.size(), 1);
    // Only what was switched on is named.
    QVERIFY(f->reporter.infos.at(0).contains(QLatin1String("trg_lower")));
    QVERIFY(!f->reporter.infos.at(0).contains(QLatin1String("TRG_DROPPED")));
    // Everything is as before except the dropped trigger, which is no longer in the list.
    QList<QVariantList> expected = before;
    expected.removeOne(QVariantList{QStringLiteral("TRG_DROPPED"), 0});
    QCOMPARE(triggerStates(f->check), expected);
    QVERIFY(reopened.switchedOffTriggers().isEmpty());
    // A second repair finds nothing recorded and adds no message.
    RepairAfterConnect(f->tool, reopened, f->reporter);
    QCOMPARE(f->reporter.infos.size(), 1);
}

void TestMergeEngine::interruptedRunThenApply()
{
    const QList<QVariantList> before = triggerStates(f->check);
    {
        // The same interrupted run as above, but no repair runs before the next apply.
        RunRecord run(f->tool, *fStateFile, QStringLiteral("tarvik-merge"));
        run.begin(f->reporter);
        TriggerSwitch(f->tool, *fStateFile, run.id()).SetAllTriggers(false);
    }
    // No repair in between: the next run still ends with the triggers of before the first.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{true});
    QCOMPARE(triggerStates(f->check), before);
    QVERIFY(fStateFile->switchedOffTriggers().isEmpty());
}

void TestMergeEngine::stateFileRecordsTheRun()
{
    // The description includes quotes, an at sign and an ampersand, and must be stored and read
    // back unchanged.
    const QString longName = QStringLiteral("Nuts @ Bolts & \"Washers\" for workshops");
    f->check.exec(
        QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (600, 60, '%1')")
            .arg(longName));
    // An older run recorded Grocery elsewhere; keys stay and values are replaced.
    fStateFile->recordApplied({{QStringLiteral("Grocery"), QStringLiteral("0023")},
                               {QStringLiteral("Crème & Café"), QStringLiteral("0021")}});

    // Rows four and five fail: 9999 is not in the tree, and the fifth has key 0, no description
    // and target 0.
    const QList<bool> merged = apply({pending(6, QStringLiteral("Crème & Café"), 2, 1001),
                                      pending(8, QStringLiteral("Frozen \"Ready\" Meals"), 1, 101),
                                      pending(9, QStringLiteral("Baker's Corner"), 0, softDrinksAndWater),
                                      pending(600, longName, 0, 9999), pending(0, QString(), 0, 0)});
    QCOMPARE(merged, (QList<bool>{true, true, true, false, false}));

    // Five entries: the two earlier keys, then the three new descriptions in run order. The empty
    // fifth row adds none. Crème & Café keeps the second place but takes the new path.
    const QList<AppliedMerge> applied = fStateFile->appliedMerges();
    QCOMPARE(applied.size(), 5);
    // Codes are padded to four digits and joined by dashes: department 101 with code 20 gives
    // "0020", and its level 3 gives "0020-2001-20011".
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("Grocery"), QStringLiteral("0023")},
        {QStringLiteral("Crème & Café"), QStringLiteral("0020-2001-20011")},
        {QStringLiteral("Frozen \"Ready\" Meals"), QStringLiteral("0020-2001")},
        {QStringLiteral("Baker's Corner"), QStringLiteral("0021")},
        {longName, QString()}, // recorded before the merge fails
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(applied.at(i).description, expected.at(i).first);
        QCOMPARE(applied.at(i).codePath, expected.at(i).second);
    }
}

void TestMergeEngine::applyWithNothingPending()
{
    // Snapshots to prove that an empty run changes nothing in the database.
    const QList<QVariantList> triggers = triggerStates(f->check);
    const int departments = f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS"));
    QVERIFY(!QFile::exists(f->stateFileName()));
    // Even with no rows the run writes the state file, which did not exist before.
    QVERIFY(apply({}).isEmpty());
    QVERIFY(QFile::exists(f->stateFileName()));
    QCOMPARE(triggerStates(f->check), triggers);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS")), departments);
    QVERIFY((f->reporter.errors + f->reporter.infos).isEmpty());
}

void TestMergeEngine::unwritableStateFileChangesNothing_data()
{
    // Three ways to make the state file impossible to write.
    QTest::addColumn<QString>("blocker");
    QTest::newRow("path is a folder") << QStringLiteral("folder");
    QTest::newRow("its folder is a file") << QStringLiteral("file");
    QTest::newRow("read-only folder") << QStringLiteral("read-only");
}

void TestMergeEngine::unwritableStateFileChangesNothing()
{
    QFETCH(QString, blocker);
    QString path = f->stateFileName();
    if (blocker == QLatin1String("folder")) {
        // A folder created at the state file's own path.
        QVERIFY(QDir().mkdir(path));
    } else if (blocker == QLatin1String("file")) {
        // A plain file used as the parent folder of the state file.
        QFile file(f->folder.filePath(QStringLiteral("blocker")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        path = file.fileName() + QStringLiteral("/TarvikHierarchy.ini");
    } else {
        const QString locked = f->folder.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        // Owner read and execute only, so creating a file inside should fail.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        path = locked + QStringLiteral("/TarvikHierarchy.ini");
        QFile probe(locked + QStringLiteral("/probe"));
        // If a probe file can still be created, this user is not blocked by the permissions, and
        // the row cannot test anything.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user writes into read-only folders");
        }
    }
    // The engine in this test writes to the blocked path.
    fStateFile = std::make_unique<MergeStateFile>(path);
    // Every table holds a row that the merge of Household would move.
    for (const auto &row : repointedTableList)
        f->check.exec(
            fixtureRow(QLatin1String(row[0]), QLatin1String(row[1]), QLatin1String(row[2]), household));
    const QList<QVariantList> before = mergedData(f->check);
    const QList<QVariantList> triggers = triggerStates(f->check);

    // Two merges, so a run that wrote part of its work before failing would show up in the
    // snapshot.
    const QString error = applyError({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater),
                                      pending(6, QStringLiteral("Crème & Café"), 2, 1001)});

    // The run stops before any change with an exception naming the path; nothing goes to the
    // reporter, since the window shows the exception itself.
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write the file ") + path), qPrintable(error));
    QCOMPARE(mergedData(f->check), before);
    QCOMPARE(triggerStates(f->check), triggers);
    QVERIFY(!f->tool.conx.InTransaction());
    QVERIFY((f->reporter.errors + f->reporter.infos).isEmpty()); // the window shows what the run raises
}

void TestMergeEngine::switchingTriggersOffFails()
{
    // One second of lock wait, so the trigger switch gives up quickly while the other connection
    // holds the trigger.
    f->tool.conx.setLockTimeout(1);
    const QList<QVariantList> before = mergedData(f->check);
    QList<QVariantList> triggers = triggerStates(f->check);
    QVERIFY(triggers.contains(QVariantList{QStringLiteral("TRG_SALES_BU"), 0}));

    // The check connection starts an uncommitted change to TRG_SALES_BU, which blocks the engine
    // from switching that trigger.
    beginTriggerChange(f->check, QStringLiteral("TRG_SALES_BU"));
    const QString error =
        applyError({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)});
    // The run stops with an exception naming the blocked trigger.
    QVERIFY2(error.contains(QLatin1String("TRG_SALES_BU")), qPrintable(error));
    // The other attachment finishes its change: that trigger is meant to be off.
    f->check.connection().Commit();

    QCOMPARE(mergedData(f->check), before);
    // The expected trigger states now include the other connection's change.
    triggers.replace(triggers.indexOf(QVariantList{QStringLiteral("TRG_SALES_BU"), 0}),
                     QVariantList{QStringLiteral("TRG_SALES_BU"), 1});
    QCOMPARE(triggerStates(f->check), triggers);
    // None was switched off, so the next opening has nothing to switch on, and the other
    // attachment's change stays.
    QCOMPARE(fStateFile->switchedOffTriggers(), QStringList());
    RepairAfterConnect(f->tool, MergeStateFile(f->stateFileName()), f->reporter);
    QCOMPARE(f->reporter.infos, QStringList());
    QCOMPARE(triggerStates(f->check), triggers);
}

void TestMergeEngine::switchingTriggersOnFails()
{
    f->tool.conx.setLockTimeout(1);
    const QList<QVariantList> triggers = triggerStates(f->check);
    // The names of the triggers active before the run, in name order, as triggerStates returns
    // them.
    QStringList active;
    for (const QVariantList &trigger : triggers) {
        if (trigger.at(1).toInt() == 0)
            active.append(trigger.at(0).toString());
    }

    // In the middle of the run, while the triggers are off, another attachment starts a
    // change to one of them.
    bool offDuringRun = false;
    // Called on every progress text. After the first call the check connection holds a
    // transaction, so later calls return at once and the change is started only once.
    f->reporter.onProgress = [&](const QString &) {
        if (f->check.connection().InTransaction())
            return;
        // Records whether every trigger was off at that moment.
        offDuringRun = activeTriggerCount(f->check) == 0;
        beginTriggerChange(f->check, QStringLiteral("TRG_SALES_BU"));
    };
    const QList<bool> merged = apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater),
                                      pending(2, QStringLiteral("Soft Drinks"), 1, 101)});
    // The blocking change is still open; the rollback releases it.
    QVERIFY(f->check.connection().InTransaction());
    f->check.connection().Rollback();
    QVERIFY(offDuringRun);

    // Both merges succeed; the failure to switch triggers back on is the one reported error.
    QCOMPARE(merged, (QList<bool>{true, true}));
    QCOMPARE(f->reporter.errors.size(), 1);
    QVERIFY2(f->reporter.errors.at(0).contains(QLatin1String("TRG_SALES_BU")),
             qPrintable(f->reporter.errors.at(0)));
    QVERIFY(fLog->text().contains(f->reporter.errors.at(0)));
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (2, 10)")),
             0);

    // Still off, and recorded for the next opening, which switches them on.
    QCOMPARE(activeTriggerCount(f->check), 0);
    QStringList recorded =
        MergeStateFile(f->stateFileName()).switchedOffTriggers(DatabaseIdentity::of(f->tool));
    recorded.sort();
    QCOMPARE(recorded, active);
    const MergeStateFile reopened(f->stateFileName());
    f->reporter.infos.clear();
    // The next opening switches them all on and reports them in one message.
    RepairAfterConnect(f->tool, reopened, f->reporter);
    QCOMPARE(f->reporter.infos.size(), 1);
    for (const QString &name : active)
        QVERIFY2(f->reporter.infos.at(0).contains(name), qPrintable(name));
    QCOMPARE(triggerStates(f->check), triggers);
    QVERIFY(reopened.switchedOffTriggers().isEmpty());
}

void TestMergeEngine::lockedRowsAreWaitedForBoundedAndNamed()
{
    // The window program keeps its windows alive while it waits.
    int waits = 0;
    // One-second lock waits, with a handler that counts each wait.
    f->tool.conx.setLockTimeout(1);
    f->tool.conx.setLockWaitHandler([&waits] { ++waits; });
    const QList<QVariantList> before = mergedData(f->check);
    // Another back-office connection is in the middle of changing a sale of Household.
    f->check.connection().StartTransaction();
    f->check.exec(
        QStringLiteral("update TBL_SALES set SALES_QTY = SALES_QTY where DEPT_ID = %1").arg(household));

    // The merge gives up after the bounded wait instead of hanging.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{false});
    f->check.connection().Rollback();
    QVERIFY(waits > 0);
    QCOMPARE(f->reporter.errors.size(), 1);
    const QString error = f->reporter.errors.at(0);
    // The error names both the department and the locked table.
    QVERIFY2(error.contains(QLatin1String("\"Household\"")) && error.contains(QLatin1String("TBL_SALES")),
             qPrintable(error));
    QCOMPARE(mergedData(f->check), before);

    // Once the other connection has finished, the same merge goes through.
    f->reporter.errors.clear();
    // With the lock released, the same merge succeeds.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             QList<bool>{true});
    QVERIFY(f->reporter.errors.isEmpty());
}

void TestMergeEngine::bigTableIsRepointedOnceForAll()
{
    growSales(f->check);
    // After the merge, 102 must hold Household's sales plus its own.
    const int householdSales = salesOf(f->check, 10) + salesOf(f->check, softDrinksAndWater);
    const int confectionerySales = salesOf(f->check, 1) + salesOf(f->check, 101);
    // Each department's own sales and products, in pending order, to check the per-department
    // results.
    const QList<int> ownSales{salesOf(f->check, 10), salesOf(f->check, 1)};
    const QList<int> ownProducts{
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 10")),
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 1"))};
    f->reporter.progressTexts.clear();

    // The engine is called directly to read the per-department results, not only the flags.
    const QList<DepartmentResult> results =
        MergeEngine(f->tool, fTree, *fStateFile, f->reporter)
            .applyChanges({pending(10, QStringLiteral("Household"), 0, softDrinksAndWater),
                           pending(1, QStringLiteral("Confectionery"), 0, 101)});
    QCOMPARE(mergedFlags(results), (QList<bool>{true, true}));
    // Each department's result still lists its own rows of the shared statements.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(results.at(i).repointed.value(0).table, QStringLiteral("TBL_SALES"));
        QCOMPARE(results.at(i).repointed.value(0).rows, qint64(ownSales.at(i)));
        QCOMPARE(results.at(i).products, qint64(ownProducts.at(i)));
    }

    QVERIFY2(f->reporter.errors.isEmpty(), qPrintable(f->reporter.errors.join(u'\n')));
    QVERIFY(!f->tool.conx.InTransaction());
    QCOMPARE(salesOf(f->check, softDrinksAndWater), householdSales);
    QCOMPARE(salesOf(f->check, 101), confectionerySales);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID in (1, 10)")), 0);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 10)")),
             0);
    // Each table once for both, before the departments' own statements; only the tables
    // re-pointed record by record are left to each department.
    QCOMPARE(f->reporter.progressTexts.first(), QStringLiteral("2 departments\nItem Sales"));
    QCOMPARE(f->reporter.progressTexts.filter(QStringLiteral("Item Sales")).size(), 1);
    QVERIFY(f->reporter.progressTexts.contains(QStringLiteral("2 departments\nSales Summary")));
    QVERIFY(!f->reporter.progressTexts.contains(QStringLiteral("Household\nSales Summary")));
    // TBL_PUMP_TANKS still gets a separate pass per department.
    QVERIFY(f->reporter.progressTexts.contains(QStringLiteral("Household\nPumps")));
    QVERIFY(f->reporter.progressTexts.contains(QStringLiteral("Confectionery\nPumps")));
}

void TestMergeEngine::failureAfterTheSharedStatementStartsAgainWithoutIt()
{
    growSales(f->check);
    // A pump of Household cannot take the new grade: Household fails in its own
    // statements, after its sales lines went with Confectionery's.
    f->check.exec(fixtureRow(QStringLiteral("TBL_PUMP_TANKS"), QStringLiteral("GRADE_ID"),
                             QStringLiteral("PUMP_ID,NOZZLE_ID"), household));
    f->check.exec(
        QStringLiteral("alter table TBL_PUMP_TANKS add constraint CK_PUMP_GRADE check (GRADE_ID <> %1)")
            .arg(softDrinksAndWater));
    const int householdSales = salesOf(f->check, household);
    const int targetSales = salesOf(f->check, softDrinksAndWater);
    const int confectionerySales = salesOf(f->check, 1) + salesOf(f->check, 101);

    // Household fails and Confectionery succeeds.
    QCOMPARE(apply({pending(household, QStringLiteral("Household"), 0, softDrinksAndWater),
                    pending(1, QStringLiteral("Confectionery"), 0, 101)}),
             (QList<bool>{false, true}));

    QCOMPARE(f->reporter.errors.size(), 1);
    QVERIFY2(f->reporter.errors.at(0).contains(QStringLiteral("CK_PUMP_GRADE")),
             qPrintable(f->reporter.errors.at(0)));
    QVERIFY(!f->tool.conx.InTransaction());
    // Household's sales are back at 10 and the target holds only its own, though the shared
    // statement had moved them.
    QCOMPARE(salesOf(f->check, household), householdSales);
    QCOMPARE(salesOf(f->check, softDrinksAndWater), targetSales);
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             1);
    // Confectionery's sales moved in full.
    QCOMPARE(salesOf(f->check, 1), 0);
    QCOMPARE(salesOf(f->check, 101), confectionerySales);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 1")), 0);
}

void TestMergeEngine::sharedStatementFailureIsTracedToItsDepartment()
{
    growSales(f->check);
    // Only Household's sales lines cannot take their target.
    f->check.exec(QStringLiteral("alter table TBL_SALES add constraint CK_SALES_DEPT check (DEPT_ID <> %1)")
                      .arg(softDrinksAndWater));
    const int householdSales = salesOf(f->check, 10);
    const int confectionerySales = salesOf(f->check, 1) + salesOf(f->check, 101);
    const QList<QVariantList> before = mergedData(f->check);

    // Grocery and GROCERY both have department defaults.
    const QList<QVariantList> groceryTarget =
        f->check.rows(QStringLiteral("select * from TBL_DEPARTMENTS where DEPT_ID = 103"));
    const int grocerySales = salesOf(f->check, 3);

    // Household fails in the shared statement, Grocery on its defaults key, and Confectionery
    // succeeds.
    QCOMPARE(apply({pending(10, QStringLiteral("Household"), 0, softDrinksAndWater),
                    pending(3, QStringLiteral("Grocery"), 0, 103),
                    pending(1, QStringLiteral("Confectionery"), 0, 101)}),
             (QList<bool>{false, false, true}));

    QCOMPARE(f->reporter.errors.size(), 2);
    // The shared statement's error is reported against Household, the department whose rows broke
    // it.
    QVERIFY2(f->reporter.errors.at(0).contains(QStringLiteral("CK_SALES_DEPT")),
             qPrintable(f->reporter.errors.at(0)));
    QVERIFY2(f->reporter.errors.at(1).contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY")),
             qPrintable(f->reporter.errors.at(1)));
    QCOMPARE(salesOf(f->check, 3), grocerySales);
    QCOMPARE(f->check.rows(QStringLiteral("select * from TBL_DEPARTMENTS where DEPT_ID = 103")),
             groceryTarget);
    QVERIFY(!f->tool.conx.InTransaction());
    QCOMPARE(salesOf(f->check, 10), householdSales);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 10")), 1);
    QCOMPARE(salesOf(f->check, 101), confectionerySales);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 1")), 0);
    // The data did change, because Confectionery merged.
    QVERIFY(mergedData(f->check) != before);
}

void TestMergeEngine::productsOfManyDepartmentsMoveTogether()
{
    // More products of Confectionery (in its sub-department 2) and Household (in its 17)
    // than half the page cache, and a Soft Drinks product in Confectionery's sub-department.
    f->check.exec(QStringLiteral(
        "insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, L3DID) "
        "with recursive n (i) as (select 0 from rdb$DATABASE union all select i + 1 from n where i < 99) "
        "select 100000 + a.i * 100 + b.i, 'P', iif(mod(b.i, 2) = 0, 1, 10), iif(mod(b.i, 2) = 0, 2, 17), 5 "
        "from n a cross join n b where a.i < 11"));
    // A Soft Drinks product in Confectionery's sub-department 2, which must end with a null
    // sub-department.
    f->check.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, L3DID) "
                                 "values (90003, 'C', 2, 2, null)"));
    const QString level3 =
        QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 101 and L3DID = 1001");
    // Everything expected in level 3 1001 afterwards: Confectionery's products plus those already
    // there.
    const int confectionery =
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 1")) +
        f->check.count(level3);
    // Within this test this local count hides the file's household key; the key 10 is written out
    // in the queries.
    const int household =
        f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 10"));
    f->reporter.progressTexts.clear();

    // Confectionery merges into level 3 1001 at depth 2, Household into department 102 at depth 0.
    QCOMPARE(apply({pending(1, QStringLiteral("Confectionery"), 2, 1001),
                    pending(10, QStringLiteral("Household"), 0, softDrinksAndWater)}),
             (QList<bool>{true, true}));

    QVERIFY2(f->reporter.errors.isEmpty(), qPrintable(f->reporter.errors.join(u'\n')));
    // All 550 new Confectionery products now carry all three keys of the level-3 target.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 101 and "
                                           "SUB_DEPT = 101 and L3DID = 1001 and SID >= 100000")),
             550);
    QCOMPARE(f->check.count(level3), confectionery);
    // Household's 550 products lose sub-department 17, as their department's own, and keep L3DID
    // 5.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 102 and "
                                           "SUB_DEPT is null and L3DID = 5")),
             550);
    QVERIFY(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = 102")) >=
            household);
    QCOMPARE(f->check.scalar(QStringLiteral("select SUB_DEPT from TBL_PRODUCTS where SID = 90003")),
             QVariant());
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID in (1, 10)")), 0);
    // Exactly three product texts: the two departments' products were updated in one countdown,
    // with no separate "Updating Products 1" for Household.
    QCOMPARE(f->reporter.progressTexts.filter(QStringLiteral("Updating Products")),
             (QStringList{QStringLiteral("Updating Products 3"), QStringLiteral("Updating Products 2"),
                          QStringLiteral("Updating Products 1")}));
}

// Generates a main that runs every slot of the class with a non-GUI Qt application object.
QTEST_GUILESS_MAIN(TestMergeEngine)
#include "tst_mergeengine.moc"
