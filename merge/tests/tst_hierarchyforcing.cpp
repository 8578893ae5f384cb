// The forcing step against copies of the demo database.
#include "MergeFixture.h"

#include "merge/HierarchyForcing.h"

#include <QtTest>

namespace {

// Every department row of the three levels, in key order, as one comparable list.
QList<QVariantList> departmentRows(TestDatabase &db)
{
    // The leading 1, 2 or 3 tags each row with its level, and level 1 has no parent, so 0 fills
    // that column. Joining the three lists into one lets a single comparison catch a changed,
    // added or removed row at any level.
    QList<QVariantList> rows = db.rows(
        QStringLiteral("select 1, DEPT_ID, 0, L1CODE, DESCRIPTION from TBL_DEPARTMENTS order by DEPT_ID"));
    rows += db.rows(QStringLiteral(
        "select 2, SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION from TBL_SUB_DEPARTMENTS order by SUB_DEPT"));
    rows += db.rows(
        QStringLiteral("select 3, L3DID, L2DID, L3CODE, DESCRIPTION from TBL_L3DEPARTMENTS order by L3DID"));
    return rows;
}

// Wholesaler rows of a level-1 code of the test's own: the department, one
// sub-department and one level-3 department.
void addWholesalerPath(TestDatabase &db, int id, int l1, int l3, int l5, const QString &l1Desc,
                       const QString &l2Desc, const QString &l3Desc)
{
    // Doubles each single quote and wraps the text in quotes, so a description such as Joe's is
    // spliced into the SQL as 'Joe''s'.
    auto quoted = [](QString text) { return u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\''; };
    // The level-1 row sets only L1; L3, L5 and L7 stay null.
    db.exec(QStringLiteral("insert into TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, L7, DESCRIPTION) values (%1, "
                           "%2, null, null, null, %3)")
                .arg(id)
                .arg(l1)
                .arg(quoted(l1Desc)));
    // The level-2 row takes key id+1 and carries L1 and L3. Its null L5 places it at
    // sub-department level under the join rule in createsEveryWholesalerPath, which accepts an L5
    // of null or 0.
    db.exec(QStringLiteral("insert into TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, L7, DESCRIPTION) values (%1, "
                           "%2, %3, null, null, %4)")
                .arg(id + 1)
                .arg(l1)
                .arg(l3)
                .arg(quoted(l2Desc)));
    // The level-3 row takes key id+2 and has L7 = 0, which that rule treats like null. One call
    // therefore uses three keys, e.g. 90000, 90001 and 90002.
    db.exec(QStringLiteral("insert into TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, L7, DESCRIPTION) values (%1, "
                           "%2, %3, %4, 0, %5)")
                .arg(id + 2)
                .arg(l1)
                .arg(l3)
                .arg(l5)
                .arg(quoted(l3Desc)));
}

} // namespace

// Each test works on a fresh MergeFixture, built in init and dropped in cleanup. The log lives for
// the whole test case.
class TestHierarchyForcing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createsEveryWholesalerPath();
    void secondRunChangesNothing();
    void adoptsCodelessDepartments();
    void adoptsOnlyUnderTheSameParent();
    void adoptsCodelessLevel3_data();
    void adoptsCodelessLevel3();
    void wholesalerDescriptions_data();
    void wholesalerDescriptions();
    void levelTwoCodeZeroForcesOnlyTheDepartment();
    void failureRollsBackLogsAndShows();

private:
    // Created once in initTestCase; failureRollsBackLogsAndShows searches its text for the failing
    // statement.
    std::unique_ptr<TestLog> fLog;
    // Replaced before every test and destroyed after it, so rows one test inserts are never seen
    // by the next.
    std::unique_ptr<MergeFixture> f;
};

void TestHierarchyForcing::initTestCase()
{
    fLog = std::make_unique<TestLog>();
}

void TestHierarchyForcing::init()
{
    f = std::make_unique<MergeFixture>();
}

void TestHierarchyForcing::cleanup()
{
    f.reset();
}

void TestHierarchyForcing::createsEveryWholesalerPath()
{
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QVERIFY(f->reporter.errors.isEmpty());
    // Success must also leave no transaction open on the tool's connection.
    QVERIFY(!f->tool.conx.InTransaction());

    // Every level-3 wholesaler row with both parents has its department path.
    QCOMPARE(f->check.count(QStringLiteral(
                 "select count(*) from TBL_WHS_HIERARCHY h3 "
                 "join TBL_WHS_HIERARCHY h2 on h2.L3 = h3.L3 and (h2.L5 is null or h2.L5 = 0) "
                 "join TBL_WHS_HIERARCHY h1 on h1.L1 = h3.L1 and (h1.L3 is null or h1.L3 = 0) "
                 "where h3.L5 > 0 and (h3.L7 is null or h3.L7 = 0) and not exists ("
                 " select 1 from TBL_L3DEPARTMENTS l3 join TBL_SUB_DEPARTMENTS l2 on l2.SUB_DEPT = l3.L2DID"
                 " join TBL_DEPARTMENTS l1 on l1.DEPT_ID = l2.DEPT_ID"
                 " where l3.L3CODE = h3.L5 and l2.L2CODE = h3.L3 and l1.L1CODE = h3.L1"
                 " and l3.DESCRIPTION = upper(substring(h3.DESCRIPTION from 1 for 30)))")),
             0);
    // Rows below level 3 create nothing.
    QCOMPARE(
        f->check.count(QStringLiteral(
            "select count(*) from TBL_L3DEPARTMENTS where upper(DESCRIPTION) starting with 'COUNTLINES -'")),
        0);
    // The long wholesaler description is cut to 30 characters; the hand-typed spelling of
    // a department found by its code is rewritten.
    QCOMPARE(f->check.scalar(QStringLiteral("select DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID = 101"))
                 .toString(),
             QStringLiteral("CONFECTIONERY, SNACKS AND BISC"));
    QCOMPARE(f->check.scalar(QStringLiteral("select DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID = 103"))
                 .toString(),
             QStringLiteral("GROCERY"));
    // New rows take their keys from the generators and the database's defaults.
    QCOMPARE(f->check.count(QStringLiteral(
                 "select count(*) from TBL_SUB_DEPARTMENTS where L2CODE = 2201 and IS_ACTIVE = 'Y'")),
             1);
}

void TestHierarchyForcing::secondRunChangesNothing()
{
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    const QList<QVariantList> first = departmentRows(f->check);
    // gen_id with an increment of 0 reads the generator without advancing it. Finding the same
    // value after the later runs shows they inserted no level-3 row.
    const QVariant generator =
        f->check.scalar(QStringLiteral("select gen_id(GEN_L3DID, 0) from rdb$database"));

    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QVERIFY(f->reporter.errors.isEmpty());
    // Adopted departments take the wholesaler's spelling at the second opening; a third
    // opening finds everything as it is.
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    // Only the size is compared with the first run, because the second run may respell adopted
    // rows but must add none.
    const QList<QVariantList> third = departmentRows(f->check);
    QCOMPARE(third.size(), first.size());
    QCOMPARE(f->check.scalar(QStringLiteral("select gen_id(GEN_L3DID, 0) from rdb$database")), generator);
    // From the third run on, every column of every row must stay exactly as it is.
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QCOMPARE(departmentRows(f->check), third);
}

void TestHierarchyForcing::adoptsCodelessDepartments()
{
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    // Tobacco (no code) and Newspapers & Magazines (code 0) take the wholesaler codes; the
    // next wholesaler row under them finds them by code and gives them its spelling.
    QCOMPARE(
        f->check.rows(QStringLiteral(
            "select DEPT_ID, DESCRIPTION from TBL_DEPARTMENTS where L1CODE in (22, 26) order by DEPT_ID")),
        (QList<QVariantList>{{4, QStringLiteral("TOBACCO")}, {5, QStringLiteral("NEWSPAPERS & MAGAZINES")}}));
    // Cigarettes, under Tobacco, is adopted as the wholesaler's CIGARETTES under TOBACCO.
    QCOMPARE(
        f->check.rows(QStringLiteral("select DEPT_ID, L2CODE from TBL_SUB_DEPARTMENTS where SUB_DEPT = 8")),
        (QList<QVariantList>{{4, 2201}}));
    // A count of exactly one shows the adopted row took code 2201 and no second sub-department was
    // created for it.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SUB_DEPARTMENTS where L2CODE = 2201")),
             1);
}

void TestHierarchyForcing::adoptsOnlyUnderTheSameParent()
{
    // A code-less "Car Care" under the store's Household: the wholesaler's CAR CARE sits
    // under a department of its own and must not take this row.
    addWholesalerPath(f->check, 90000, 90, 9001, 90011, QStringLiteral("MOTORING"),
                      QStringLiteral("CAR CARE"), QStringLiteral("SCREENWASH"));
    // This row has the wholesaler's description but a different parent, department 10, and no
    // code.
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                                 "values (9001, 10, null, 'Car Care')"));

    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    // The row keeps parent 10 and a null code, so it was not adopted.
    QCOMPARE(f->check.rows(
                 QStringLiteral("select DEPT_ID, L2CODE from TBL_SUB_DEPARTMENTS where SUB_DEPT = 9001")),
             (QList<QVariantList>{{10, QVariant()}}));
    // MOTORING is created by the run, so its generated key is read back rather than assumed.
    const QVariant motoring =
        f->check.scalar(QStringLiteral("select DEPT_ID from TBL_DEPARTMENTS where L1CODE = 90"));
    // The wholesaler's CAR CARE became a new sub-department under MOTORING.
    QCOMPARE(f->check.scalar(QStringLiteral("select DEPT_ID from TBL_SUB_DEPARTMENTS where L2CODE = 9001")),
             motoring);

    // A second run must find the rows it created by their codes and add no duplicates.
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SUB_DEPARTMENTS where L2CODE = 9001")),
             1);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_L3DEPARTMENTS where L3CODE = 90011")),
             1);
}

void TestHierarchyForcing::adoptsCodelessLevel3_data()
{
    QTest::addColumn<QString>("code"); // of the hand-typed level-3 department
    QTest::addColumn<int>("parent");   // its sub-department
    QTest::addColumn<bool>("adopted");

    // "null" is spliced into the SQL as text, so L3CODE becomes SQL null. Parent 9300 is the CAR
    // CARE sub-department this test inserts.
    QTest::newRow("no code") << QStringLiteral("null") << 9300 << true;
    QTest::newRow("code 0") << QStringLiteral("0") << 9300 << true;
    // 17 is a sub-department other than the wholesaler path's 9300, so the hand-typed row must not
    // be taken over.
    QTest::newRow("under another sub-department") << QStringLiteral("null") << 17 << false;
}

void TestHierarchyForcing::adoptsCodelessLevel3()
{
    QFETCH(QString, code);
    QFETCH(int, parent);
    QFETCH(bool, adopted);
    // MOTORING and its CAR CARE carry their codes already; a "Screenwash" typed by hand
    // has none.
    addWholesalerPath(f->check, 90000, 93, 9301, 93011, QStringLiteral("MOTORING"),
                      QStringLiteral("CAR CARE"), QStringLiteral("SCREENWASH"));
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (9300, 93, 'MOTORING')"));
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                                 "values (9300, 9300, 9301, 'CAR CARE')"));
    // The code is spliced unquoted, so "null" and "0" reach the database as SQL null and the
    // integer 0.
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION) "
                                 "values (9300, %1, %2, 'Screenwash')")
                      .arg(parent)
                      .arg(code));
    // Finds the row that carries the wholesaler's code, whether it was adopted or newly created.
    const QString forced =
        QStringLiteral("select L3DID, L2DID, DESCRIPTION from TBL_L3DEPARTMENTS where L3CODE = 93011");
    const QString handTyped =
        QStringLiteral("select L2DID, DESCRIPTION from TBL_L3DEPARTMENTS where L3DID = 9300");

    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QVERIFY(f->reporter.errors.isEmpty());
    const QList<QVariantList> rows = f->check.rows(forced);
    QCOMPARE(rows.size(), 1);
    // The key is kept so the second run can be checked to change this same row and create no
    // other.
    const QVariant key = rows.at(0).at(0);
    if (adopted) {
        // Its spelling stays until the next opening finds it by its new code.
        QCOMPARE(rows.at(0), (QVariantList{9300, 9300, QStringLiteral("Screenwash")}));
    } else {
        // The row was not adopted, so a new row holds the wholesaler's upper-cased spelling under
        // 9300; mid(1) skips its generated key.
        QCOMPARE(rows.at(0).mid(1), (QVariantList{9300, QStringLiteral("SCREENWASH")}));
        // The hand-typed row under the other parent keeps its parent and spelling.
        QCOMPARE(f->check.rows(handTyped), (QList<QVariantList>{{parent, QStringLiteral("Screenwash")}}));
    }

    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    // After the second run both cases show the wholesaler's spelling on the same key.
    QCOMPARE(f->check.rows(forced), (QList<QVariantList>{{key, 9300, QStringLiteral("SCREENWASH")}}));
    // The rejected row still has no code after the second run.
    if (!adopted)
        QCOMPARE(f->check.scalar(QStringLiteral("select L3CODE from TBL_L3DEPARTMENTS where L3DID = 9300")),
                 QVariant());
}

void TestHierarchyForcing::wholesalerDescriptions_data()
{
    QTest::addColumn<QString>("description");

    QTest::newRow("ampersand") << QStringLiteral("Fish & Chips");
    QTest::newRow("at sign") << QStringLiteral("Nuts @ Bolts");
    QTest::newRow("quotes") << QStringLiteral("Joe's \"Best\" Coffee");
    // Longer than 30 characters, the length createsEveryWholesalerPath expects stored descriptions
    // to be cut to.
    QTest::newRow("long") << QStringLiteral("Biscuits, crackers and crispbreads for cheese");
    // Checks that the client's stored form and the server's upper-casing agree beyond ASCII.
    QTest::newRow("non-ASCII") << QStringLiteral("Crème brûlée, Smørrebrød & Çay");
}

void TestHierarchyForcing::wholesalerDescriptions()
{
    QFETCH(QString, description);
    // The expected text comes from HierarchyForcing itself, so the test checks that the database
    // holds exactly that form at every level.
    const QString stored = HierarchyForcing::storedDescription(description);
    // The same text at every level; the level-1 one adopts a code-less department typed
    // in lower case, which proves the server upper-cases it the same way.
    addWholesalerPath(f->check, 90000, 91, 9101, 91011, description, description, description);
    // The code-less department is inserted as the lower-cased stored form with its quotes doubled.
    // It can only be adopted if the server's upper case of it equals the stored form.
    f->check.exec(
        QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (9100, null, '%1')")
            .arg(stored.toLower().replace(u'\'', QStringLiteral("''"))));

    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QVERIFY(f->reporter.errors.isEmpty());
    // Adoption gives department 9100 the wholesaler's level-1 code.
    QCOMPARE(
        f->check.scalar(QStringLiteral("select L1CODE from TBL_DEPARTMENTS where DEPT_ID = 9100")).toInt(),
        91);
    QCOMPARE(
        f->check.scalar(QStringLiteral("select DESCRIPTION from TBL_SUB_DEPARTMENTS where L2CODE = 9101"))
            .toString(),
        stored);
    QCOMPARE(f->check.scalar(QStringLiteral("select DESCRIPTION from TBL_L3DEPARTMENTS where L3CODE = 91011"))
                 .toString(),
             stored);

    // The second run finds 9100 by code 91, respells it to the stored form and creates no second
    // department with that code.
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    QCOMPARE(f->check.scalar(QStringLiteral("select DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID = 9100"))
                 .toString(),
             stored);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where L1CODE = 91")), 1);
}

void TestHierarchyForcing::levelTwoCodeZeroForcesOnlyTheDepartment()
{
    // A level-1 wholesaler row whose L3 is 0 rather than null.
    f->check.exec(QStringLiteral("insert into TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, L7, DESCRIPTION) values "
                                 "(90000, 92, 0, null, null, 'LOOSE')"));
    // A level-3 row under level-2 code 0, which has no level-2 parent to hang from.
    f->check.exec(QStringLiteral("insert into TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, L7, DESCRIPTION) values "
                                 "(90001, 92, 0, 92001, null, 'LOOSE ITEM')"));
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
    // The department is forced, but the level-3 row under code 0 is not.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where L1CODE = 92")), 1);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_L3DEPARTMENTS where L3CODE = 92001")),
             0);
}

void TestHierarchyForcing::failureRollsBackLogsAndShows()
{
    // The exception and trigger make every insert into TBL_L3DEPARTMENTS fail. The run therefore
    // fails partway, after the departments and sub-departments it has already inserted.
    f->check.exec(QStringLiteral("create exception E_NO_LEVEL3 'Level-3 departments are locked'"));
    f->check.exec(QStringLiteral("create trigger TRG_NO_LEVEL3 for TBL_L3DEPARTMENTS before insert as begin "
                                 "exception E_NO_LEVEL3; end"));
    const QList<QVariantList> before = departmentRows(f->check);

    // run reports failure with false and still leaves no transaction open.
    QVERIFY(!HierarchyForcing(f->tool, f->reporter).run());
    QVERIFY(!f->tool.conx.InTransaction());
    // The departments and sub-departments forced before the failure are gone as well.
    QCOMPARE(departmentRows(f->check), before);
    // Exactly one error is shown, and it carries the trigger's exception message.
    QCOMPARE(f->reporter.errors.size(), 1);
    QVERIFY(f->reporter.errors.at(0).contains(QStringLiteral("Level-3 departments are locked")));
    // The failing statement is logged with its parameters, although it is an insert.
    const QString log = fLog->text();
    // The full text of the failing insert, with its named parameters, must appear in the log.
    QVERIFY(log.contains(QStringLiteral(
        "insert into TBL_L3DEPARTMENTS (L3DID, DESCRIPTION, L3CODE,L2DID) values (:DID, :DSC, :CDE, :PID)")));
    // The logged parameter lines use this prefix; DSC is the description parameter of that insert.
    QVERIFY(log.contains(QStringLiteral("###DSC: ")));
}

QTEST_GUILESS_MAIN(TestHierarchyForcing)
#include "tst_hierarchyforcing.moc"
