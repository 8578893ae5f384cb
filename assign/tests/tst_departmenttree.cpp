/*
 * Tests the department tree helpers: AddDepartmentNode builds QTreeWidget nodes from
 * DepartmentRecord values, NodeData and TreeLevel read a node back, and FindParentNode looks a
 * node up by level and key, starting from a given node. Before each test, init builds a fresh
 * five-node tree, and cleanup deletes it afterwards, so every test and every data row sees the
 * same tree.
 */
#include "assign/DepartmentTree.h"
#include "assign/ProductAssignment.h"

#include <QTest>
#include <QTreeWidget>

namespace {

// Builds a record whose CodeText is the plain decimal code, so 201 gives "201"; any padding of the
// shown text is left to AddDepartmentNode.
DepartmentRecord Record(qint32 id, qint32 code, const QString &description)
{
    DepartmentRecord record;
    record.Data.ID = id;
    record.Data.Code = code;
    record.CodeText = QString::number(code);
    record.Description = description;
    return record;
}

} // namespace

class TestDepartmentTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nodesCarryTheirRecord();
    void findsFromThePreviousParentOn_data();
    void findsFromThePreviousParentOn();

private:
    QTreeWidget *tree = nullptr;
    QTreeWidgetItem *drinks = nullptr;  // level 0, ID 1
    QTreeWidgetItem *cans = nullptr;    // level 1, ID 10 under drinks
    QTreeWidgetItem *grocery = nullptr; // level 0, ID 2
    QTreeWidgetItem *tins = nullptr;    // level 1, ID 20 under grocery
    // Twin shares ID 1 with drinks but sits on level 1, so a lookup by key alone could not tell
    // the two apart.
    QTreeWidgetItem *twin = nullptr;    // level 1, ID 1: the same key as drinks, one level down
};

void TestDepartmentTree::init()
{
    tree = new QTreeWidget;
    // Drinks and grocery sit on the top level, cans under drinks, and tins then twin under
    // grocery, in that order.
    drinks = AddDepartmentNode(*tree, nullptr, Record(1, 2, "Drinks"));
    cans = AddDepartmentNode(*tree, drinks, Record(10, 201, "Cans"));
    grocery = AddDepartmentNode(*tree, nullptr, Record(2, 3, "Grocery"));
    tins = AddDepartmentNode(*tree, grocery, Record(20, 301, "Tins"));
    twin = AddDepartmentNode(*tree, grocery, Record(1, 302, "Twin"));
}

void TestDepartmentTree::cleanup()
{
    delete tree;
}

void TestDepartmentTree::nodesCarryTheirRecord()
{
    // The node text is the code padded to four digits, a space, then the description.
    QCOMPARE(cans->text(0), QStringLiteral("0201 Cans"));
    QCOMPARE(NodeData(cans)->ID, 10);
    QCOMPARE(NodeData(cans)->Code, 201);
    QCOMPARE(TreeLevel(drinks), 0);
    QCOMPARE(TreeLevel(tins), 1);
    // An item added without AddDepartmentNode carries no record, so NodeData gives nullptr; it
    // lives on the stack and leaves the tree when the test ends.
    QTreeWidgetItem plain(tree);
    QCOMPARE(NodeData(&plain), nullptr);
}

void TestDepartmentTree::findsFromThePreviousParentOn_data()
{
    // Each row gives the level and key to search, the description of the start node (empty for
    // none) and the description expected back (empty for no match).
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no previous parent") << 0 << 2 << ""
                                        << "Grocery";
    QTest::newRow("previous parent itself") << 0 << 2 << "Grocery"
                                            << "Grocery";
    QTest::newRow("after the previous parent") << 0 << 2 << "Drinks"
                                               << "Grocery";
    // Key 1 on level 0 lies before Grocery, so the search must go past the end and back to Drinks.
    QTest::newRow("wraps round to the start") << 0 << 1 << "Grocery"
                                              << "Drinks";
    // Starting from Drinks with key 1 on level 1 finds Twin, not Drinks itself, which is on level
    // 0.
    QTest::newRow("same key one level down") << 1 << 1 << "Drinks"
                                             << "Twin";
    QTest::newRow("level 1") << 1 << 20 << "Cans"
                             << "Tins";
    QTest::newRow("not in the tree") << 0 << 99 << "Grocery"
                                     << "";
    // Key 2 exists only on level 0 (Grocery), so asking on level 1 finds nothing.
    QTest::newRow("not at that level") << 1 << 2 << ""
                                       << "";
}

void TestDepartmentTree::findsFromThePreviousParentOn()
{
    QFETCH(int, level);
    QFETCH(int, key);
    QFETCH(QString, previous);
    QFETCH(QString, expected);

    QTreeWidgetItem *start = nullptr;
    // Finds the start node whose text contains the description, on any level; value(0) gives
    // nullptr when nothing matches.
    if (!previous.isEmpty())
        start = tree->findItems(previous, Qt::MatchContains | Qt::MatchRecursive).value(0);
    QTreeWidgetItem *found = FindParentNode(*tree, level, key, start);
    // Keeps the text after the first space, so "0003 Grocery" compares as "Grocery", and no match
    // compares as an empty string.
    QCOMPARE(found ? found->text(0).section(QLatin1Char(' '), 1) : QString(), expected);
}

QTEST_MAIN(TestDepartmentTree)
#include "tst_departmenttree.moc"
