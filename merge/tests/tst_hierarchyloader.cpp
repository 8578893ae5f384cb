// Loading the department lists and the hierarchy tree from copies of the demo database.
#include "MergeFixture.h"

#include "merge/DepartmentEntry.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"

#include <QtTest>

namespace {

// Turns each "key=code@description" entry into its key, keeping list order so the result can be
// compared directly with an ordered DEPT_ID query.
QList<int> keysOf(const QStringList &entries)
{
    QList<int> keys;
    for (const QString &entry : entries)
        keys.append(parseDepartmentEntry(entry).key);
    return keys;
}

// Reads the first column of each returned row as an int, in the order the query gives them.
QList<int> intColumn(TestDatabase &db, const QString &sql)
{
    QList<int> values;
    for (const QVariantList &row : db.rows(sql))
        values.append(row.at(0).toInt());
    return values;
}

// findNode gives a negative index when no node with that ID exists at that depth, which maps to
// nullptr. The pointer points into tree.nodes(), so it holds only while the tree is not changed.
const HierarchyNode *nodeOf(const HierarchyTree &tree, int depth, qint32 id)
{
    const int index = tree.findNode(depth, id);
    return index < 0 ? nullptr : &tree.nodes().at(index);
}

} // namespace

// Every test gets a fresh fixture with the forcing step already run. The log is created once for
// the whole class, so its text gathers messages from earlier tests too; checks on it only look for
// contained lines.
class TestHierarchyLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void departmentLists();
    void treeLevels();
    void nodesWithoutParentAreLeftOutAndLogged();
    void emptyHierarchy();

private:
    std::unique_ptr<TestLog> fLog;
    std::unique_ptr<MergeFixture> f;
};

void TestHierarchyLoader::initTestCase()
{
    // Created before any fixture, so the log catches everything the loaders report in every test.
    fLog = std::make_unique<TestLog>();
}

void TestHierarchyLoader::init()
{
    // The forcing step has to run before loading: departmentLists expects department 4 in the
    // hierarchy only because that step adopts it.
    f = std::make_unique<MergeFixture>();
    QVERIFY(HierarchyForcing(f->tool, f->reporter).run());
}

void TestHierarchyLoader::cleanup()
{
    // Throws the copied database away, so one test's inserts never reach the next.
    f.reset();
}

void TestHierarchyLoader::departmentLists()
{
    // A store department whose only level-3 department is switched off is still a
    // hierarchy department; one with a code-less name keeps "0000".
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (500, null, 'Kiosk @ Gate')"));
    // Department 501 has only an inactive sub-department and an inactive level-3 row. It must
    // still land in the hierarchy list, because hierarchyKeys joins the three tables without
    // looking at IS_ACTIVE.
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (501, 77, 'Car Wash')"));
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (501, 501, 0, 'Tokens', 'N')"));
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (501, 501, 0, 'Token', 'N')"));

    QStringList fOList;
    QStringList fHList;
    HierarchyLoader(f->tool, f->reporter).loadDepartmentLists(fOList, fHList);

    // A department counts as a hierarchy department when at least one level-3 row hangs below one
    // of its sub-departments.
    const QString hierarchyKeys = QStringLiteral("select distinct l1.DEPT_ID from TBL_DEPARTMENTS l1 join "
                                                 "TBL_SUB_DEPARTMENTS l2 on l2.DEPT_ID = l1.DEPT_ID "
                                                 "join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT");
    // The other list must hold exactly the remaining departments with DEPT_ID above 0, and in
    // L1CODE, DESCRIPTION order, so the loader's ordering is checked too.
    QCOMPARE(keysOf(fOList),
             intColumn(f->check,
                       QStringLiteral(
                           "select DEPT_ID from TBL_DEPARTMENTS where DEPT_ID > 0 and DEPT_ID not in (%1) "
                           "order by L1CODE, DESCRIPTION")
                           .arg(hierarchyKeys)));
    // Only the membership of the hierarchy list is checked here, so it is sorted to match "order
    // by 1".
    QList<int> hierarchy = keysOf(fHList);
    std::sort(hierarchy.begin(), hierarchy.end());
    QCOMPARE(hierarchy, intColumn(f->check, hierarchyKeys + QStringLiteral(" order by 1")));
    QVERIFY(hierarchy.contains(501));
    QVERIFY(hierarchy.contains(4)); // Tobacco, adopted by the forcing step

    // The code is padded to four digits ("6" becomes "0006"), and a null L1CODE gives "0000".
    // Descriptions keep an '@', quotes and accents unescaped.
    QVERIFY(fOList.contains(QStringLiteral("500=0000@Kiosk @ Gate")));
    QVERIFY(fOList.contains(QStringLiteral("6=0006@Crème & Café")));
    QVERIFY(fOList.contains(QStringLiteral("8=0008@Frozen \"Ready\" Meals")));
    QVERIFY(fHList.contains(QStringLiteral("101=0020@CONFECTIONERY, SNACKS AND BISC")));
    QVERIFY(!keysOf(fOList).contains(0));
}

void TestHierarchyLoader::treeLevels()
{
    QStringList fOList;
    QStringList fHList;
    HierarchyLoader loader(f->tool, f->reporter);
    loader.loadDepartmentLists(fOList, fHList);
    HierarchyTree tree;
    loader.loadTree(fHList, tree);

    QList<int> topLevel;
    int subDepartments = 0;
    int level3 = 0;
    // node.parent is an index into nodes(). Each non-root node must sit exactly one depth below
    // its parent.
    for (const HierarchyNode &node : tree.nodes()) {
        if (node.depth == 0)
            topLevel.append(node.data.ID);
        else
            QCOMPARE(tree.nodes().at(node.parent).depth, node.depth - 1);
        subDepartments += node.depth == 1;
        level3 += node.depth == 2;
    }
    // There is one root per hierarchy-list entry, and the roots come in the same order as the
    // list.
    QCOMPARE(topLevel, keysOf(fHList));
    // Only active sub-departments with a code above 0 count, under any department that has some
    // level-3 child.
    QCOMPARE(
        subDepartments,
        f->check.count(QStringLiteral(
            "select count(*) from TBL_SUB_DEPARTMENTS where IS_ACTIVE = 'Y' and L2CODE > 0 and DEPT_ID in "
            "(select l2.DEPT_ID from TBL_SUB_DEPARTMENTS l2 join TBL_L3DEPARTMENTS l3 on l3.L2DID = "
            "l2.SUB_DEPT)")));
    // A level-3 department is counted only when both it and its sub-department are active and the
    // sub-department's code is above 0.
    QCOMPARE(
        level3,
        f->check.count(QStringLiteral(
            "select count(*) from TBL_L3DEPARTMENTS l3 join TBL_SUB_DEPARTMENTS l2 on l2.SUB_DEPT = l3.L2DID "
            "where l3.IS_ACTIVE = 'Y' and l2.IS_ACTIVE = 'Y' and l2.L2CODE > 0")));

    const HierarchyNode *confectionery = nodeOf(tree, 0, 101);
    QVERIFY(confectionery);
    // A root's text is its four-digit padded code, a space and the description. The path joins
    // each level's code with '-'.
    QCOMPARE(confectionery->text, QStringLiteral("0020 CONFECTIONERY, SNACKS AND BISC"));
    QCOMPARE(confectionery->data.Code, 20);
    const HierarchyNode *countlines = nodeOf(tree, 2, 1001);
    QVERIFY(countlines);
    QCOMPARE(countlines->text, QStringLiteral("20011 COUNTLINES"));
    QCOMPARE(tree.GetNodePath(2, 1001, false), QStringLiteral("0020-2001-20011"));
    // Switched off: GLASS BOTTLES.
    QVERIFY(!nodeOf(tree, 2, 1038));
}

// The tree is built top-down, so a child whose parent was dropped or never added is skipped rather
// than attached elsewhere.
void TestHierarchyLoader::nodesWithoutParentAreLeftOutAndLogged()
{
    // Under CONFECTIONERY: a switched-off sub-department and one without a code, each with
    // an active level-3 department; under the store's Household, which is no hierarchy
    // department, an active sub-department with a code.
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (701, 101, 7001, 'OLD LINES', 'N')"));
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (7011, 701, 70011, 'ORPHAN ONE', 'Y')"));
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (702, 101, 0, 'NO CODE', 'Y')"));
    f->check.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (7021, 702, 70021, 'ORPHAN TWO', 'Y')"));
    f->check.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, "
                                 "IS_ACTIVE) values (703, 10, 7003, 'ORPHAN THREE', 'Y')"));

    QStringList fOList;
    QStringList fHList;
    HierarchyLoader loader(f->tool, f->reporter);
    loader.loadDepartmentLists(fOList, fHList);
    HierarchyTree tree;
    loader.loadTree(fHList, tree);

    QVERIFY(!nodeOf(tree, 2, 7011));
    QVERIFY(!nodeOf(tree, 2, 7021));
    QVERIFY(!nodeOf(tree, 1, 703));
    // Nor does any of them turn up at another depth.
    for (const HierarchyNode &node : tree.nodes())
        QVERIFY(!node.text.contains(QStringLiteral("ORPHAN")));

    const QString log = fLog->text();
    // The full message is checked for one case only. For 7021 just the prefix is checked, since
    // its parent 702 is left out for lacking a code rather than for being switched off.
    QVERIFY(log.contains(QStringLiteral("Level 3 department 7011 \"ORPHAN ONE\" left out of the hierarchy "
                                        "tree: its parent 701 is not in the tree")));
    QVERIFY(log.contains(QStringLiteral("Level 3 department 7021 \"ORPHAN TWO\"")));
    QVERIFY(log.contains(QStringLiteral("Level 2 department 703 \"ORPHAN THREE\" left out of the hierarchy "
                                        "tree: its parent 10 is not in the tree")));
}

void TestHierarchyLoader::emptyHierarchy()
{
    // With no level-3 rows nothing qualifies as a hierarchy department. The tree comes out empty,
    // and every department above 0 goes to the other list.
    f->check.exec(QStringLiteral("delete from TBL_L3DEPARTMENTS"));
    QStringList fOList;
    QStringList fHList;
    HierarchyLoader loader(f->tool, f->reporter);
    loader.loadDepartmentLists(fOList, fHList);
    HierarchyTree tree;
    loader.loadTree(fHList, tree);
    QVERIFY(fHList.isEmpty());
    QVERIFY(tree.isEmpty());
    QCOMPARE(fOList.size(),
             f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID > 0")));
}

QTEST_GUILESS_MAIN(TestHierarchyLoader)
#include "tst_hierarchyloader.moc"
