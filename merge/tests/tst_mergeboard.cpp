// The merge board's bookkeeping, without window or database.
#include "merge/HierarchyTree.h"
#include "merge/MergeBoard.h"
#include "merge/MergeStateFile.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// These helpers reduce either board list to its department keys, so whole lists can be compared in
// order.
QList<qint32> keysOf(const QList<DepartmentEntry> &departments)
{
    QList<qint32> keys;
    for (const DepartmentEntry &department : departments)
        keys.append(department.key);
    return keys;
}

QList<qint32> keysOf(const QList<PendingMerge> &rows)
{
    QList<qint32> keys;
    for (const PendingMerge &row : rows)
        keys.append(row.DID);
    return keys;
}

} // namespace

// Each test builds its own MergeBoard over fTree and fOList. The board changes fOList itself:
// removeMerged shrinks it.
class TestMergeBoard : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void addsRow_data();
    void addsRow();
    void secondDropRetargetsTheRow();
    void refusesWhatIsNotOnTheBoard_data();
    void refusesWhatIsNotOnTheBoard();
    void sameDescriptionsKeepTheirOwnKeys();
    void removeRow();
    void suggestions();
    void removeMergedDropsMergedDepartments();

private:
    HierarchyTree fTree;
    QStringList fOList;
};

void TestMergeBoard::init()
{
    // addNode takes the depth, the parent's ID (0 for roots), {ID, Code}, the code text and the
    // description. It finds the parent by ID at the depth above.
    fTree = HierarchyTree();
    QVERIFY(fTree.addNode(0, 0, {101, 20}, QStringLiteral("20"), QStringLiteral("CONFECTIONERY")));
    QVERIFY(fTree.addNode(0, 0, {102, 21}, QStringLiteral("21"), QStringLiteral("SOFT DRINKS")));
    QVERIFY(fTree.addNode(1, 101, {201, 2001}, QStringLiteral("2001"), QStringLiteral("CHOCOLATE")));
    QVERIFY(fTree.addNode(2, 201, {1001, 20011}, QStringLiteral("20011"), QStringLiteral("COUNTLINES")));
    // Keys 13 and 14 share the description "Lottery" but have different codes, to show the board
    // tells them apart by key.
    fOList = {
        makeDepartmentEntry(1, QStringLiteral("1"), QStringLiteral("Confectionery")),
        makeDepartmentEntry(6, QStringLiteral("6"), QStringLiteral("Crème & Café")),
        makeDepartmentEntry(13, QStringLiteral("40"), QStringLiteral("Lottery")),
        makeDepartmentEntry(14, QStringLiteral("41"), QStringLiteral("Lottery")),
    };
}

// The HIERARCHY column joins each level's padded code and description with " >> ". For example,
// code 21 shows as "0021" and 2001 as "2001".
void TestMergeBoard::addsRow_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("path");

    QTest::newRow("department") << 0 << 102 << QStringLiteral("0021 SOFT DRINKS");
    QTest::newRow("sub-department") << 1 << 201 << QStringLiteral("0020 CONFECTIONERY >> 2001 CHOCOLATE");
    QTest::newRow("level 3") << 2 << 1001
                             << QStringLiteral("0020 CONFECTIONERY >> 2001 CHOCOLATE >> 20011 COUNTLINES");
}

void TestMergeBoard::addsRow()
{
    QFETCH(int, depth);
    QFETCH(int, target);
    QFETCH(QString, path);
    MergeBoard board(fOList, fTree);

    // AddPendingMerge returns the row index. Once department 6 is on the board it leaves
    // departmentsToMerge, so {1,6,13,14} becomes {1,13,14}.
    QCOMPARE(board.AddPendingMerge(6, depth, target), 0);
    QCOMPARE(board.rows().size(), 1);
    const PendingMerge &row = board.rows().first();
    QCOMPARE(row.DID, 6);
    QCOMPARE(row.DEPARTMENT, QStringLiteral("Crème & Café"));
    QCOMPARE(row.LEVEL, depth);
    QCOMPARE(row.HID, target);
    QCOMPARE(row.HIERARCHY, path);
    QVERIFY(board.hasPending());
    QCOMPARE(keysOf(board.departmentsToMerge()), (QList<qint32>{1, 13, 14}));
}

void TestMergeBoard::secondDropRetargetsTheRow()
{
    MergeBoard board(fOList, fTree);
    QCOMPARE(board.AddPendingMerge(1, 0, 101), 0);
    QCOMPARE(board.AddPendingMerge(6, 0, 101), 1);
    // Dropping department 1 again changes row 0's level and target in place instead of adding a
    // third row.
    QCOMPARE(board.AddPendingMerge(1, 2, 1001), 0);

    QCOMPARE(keysOf(board.rows()), (QList<qint32>{1, 6}));
    QCOMPARE(board.rows().first().LEVEL, 2);
    QCOMPARE(board.rows().first().HID, 1001);
}

void TestMergeBoard::refusesWhatIsNotOnTheBoard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("target");

    // Each case must return -1: key 0, a tree ID that is not an original department, a node ID
    // that does not exist, and an ID that exists only at another depth.
    QTest::newRow("no department") << 0 << 0 << 101;
    QTest::newRow("not an original department") << 101 << 0 << 102;
    QTest::newRow("no node with that ID") << 6 << 0 << 999;
    QTest::newRow("ID at another depth") << 6 << 1 << 101;
}

void TestMergeBoard::refusesWhatIsNotOnTheBoard()
{
    QFETCH(int, key);
    QFETCH(int, depth);
    QFETCH(int, target);
    MergeBoard board(fOList, fTree);
    QCOMPARE(board.AddPendingMerge(1, 0, 102), 0);

    // A refused drop must leave the existing row and its target untouched.
    QCOMPARE(board.AddPendingMerge(key, depth, target), -1);
    QCOMPARE(keysOf(board.rows()), QList<qint32>{1});
    QCOMPARE(board.rows().first().HID, 102);
}

void TestMergeBoard::sameDescriptionsKeepTheirOwnKeys()
{
    MergeBoard board(fOList, fTree);
    QCOMPARE(board.AddPendingMerge(13, 0, 101), 0);
    QCOMPARE(keysOf(board.departmentsToMerge()), (QList<qint32>{1, 6, 14}));
    QCOMPARE(board.AddPendingMerge(14, 0, 102), 1);

    QCOMPARE(keysOf(board.rows()), (QList<qint32>{13, 14}));
    QCOMPARE(board.rows().at(0).HID, 101);
    QCOMPARE(board.rows().at(1).HID, 102);
    QCOMPARE(keysOf(board.departmentsToMerge()), (QList<qint32>{1, 6}));
}

void TestMergeBoard::removeRow()
{
    MergeBoard board(fOList, fTree);
    board.AddPendingMerge(1, 0, 101);
    board.AddPendingMerge(6, 0, 101);
    board.AddPendingMerge(13, 0, 101);

    // Rows are removed by index. With two rows left, indices 2 and -1 are out of range and change
    // nothing. Removed departments return to departmentsToMerge in original-list order, giving
    // {6,14}.
    board.removeRow(1);
    QCOMPARE(keysOf(board.rows()), (QList<qint32>{1, 13}));
    board.removeRow(2);
    board.removeRow(-1);
    QCOMPARE(keysOf(board.rows()), (QList<qint32>{1, 13}));
    QCOMPARE(keysOf(board.departmentsToMerge()), (QList<qint32>{6, 14}));
}

void TestMergeBoard::suggestions()
{
    QTemporaryDir folder;
    const MergeStateFile stateFile(folder.filePath(QStringLiteral("TarvikHierarchy.ini")));
    MergeBoard board(fOList, fTree);
    // With no state file yet, nothing is suggested.
    QCOMPARE(board.addSuggestions(stateFile).count, 0); // no file yet

    // Saved paths are matched by description, and only the last code picks the node. 20011
    // resolves to node 1001 at depth 2 and applies to both Lottery departments. Entries whose node
    // or department is missing are skipped.
    stateFile.recordApplied({
        {QStringLiteral("Confectionery"), QStringLiteral("0020")},
        {QStringLiteral("Lottery"), QStringLiteral("0099-0098-20011")}, // only the last code counts
        {QStringLiteral("Crème & Café"), QStringLiteral("0099")},       // no such node
        {QStringLiteral("Newspapers"), QStringLiteral("0020")},         // no such department
    });
    board.AddPendingMerge(1, 0, 102);
    const MergeBoard::SuggestionsAdded added = board.addSuggestions(stateFile);
    // Three suggestions: row 0 (department 1) is retargeted from 102 to 101, and departments 13
    // and 14 are appended.
    QCOMPARE(added.count, 3);
    QCOMPARE(added.lastRetargetedRow, 0);

    QCOMPARE(keysOf(board.rows()), (QList<qint32>{1, 13, 14}));
    QCOMPARE(board.rows().at(0).HID, 101); // re-targeted to the saved path
    QCOMPARE(board.rows().at(1).LEVEL, 2);
    QCOMPARE(board.rows().at(1).HID, 1001);
    QCOMPARE(board.rows().at(2).HID, 1001);
}

void TestMergeBoard::removeMergedDropsMergedDepartments()
{
    MergeBoard board(fOList, fTree);
    board.AddPendingMerge(1, 0, 101);
    board.AddPendingMerge(6, 0, 101);
    board.AddPendingMerge(13, 0, 102);

    // One flag per board row, in row order. Flagged rows leave the board, and their departments
    // leave fOList, which drops from four entries to two. original() then returns an entry with
    // key 0 for them.
    board.removeMerged({true, false, true});

    QCOMPARE(keysOf(board.rows()), QList<qint32>{6});
    QCOMPARE(fOList.size(), 2);
    QCOMPARE(board.original(1).key, 0);
    QCOMPARE(board.original(13).key, 0);
    QCOMPARE(keysOf(board.departmentsToMerge()), QList<qint32>{14});
    // A merged department cannot be put on the board again.
    QCOMPARE(board.AddPendingMerge(1, 0, 101), -1);
}

QTEST_GUILESS_MAIN(TestMergeBoard)
#include "tst_mergeboard.moc"
