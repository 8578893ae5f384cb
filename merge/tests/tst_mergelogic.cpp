// The merge logic that needs no database: the tree's lookups, the list entries, the
// state file and the suggestions made from it.
#include "merge/DepartmentEntry.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyTree.h"
#include "merge/JournalKeys.h"
#include "merge/MergeStateFile.h"
#include "merge/MergeSuggestions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <limits>

namespace {

// 0001 DRINKS
//   0003 SOFT DRINKS
//     0012 COLA          (L3DID 300)
//   0004 BEER
//     0012 LAGER         (L3DID 301: the same level-3 code under another parent)
// 0002 FOOD
//   0005 BREAD
HierarchyTree sampleTree()
{
    // Each node is added after its parent. The second argument is the parent's key one depth up,
    // and the braces hold the node's key and then its numeric code, as the FindNodeIdByCode checks
    // confirm. COLA and LAGER both get code 12, so only their parents tell them apart.
    HierarchyTree tree;
    tree.addNode(0, 0, {10, 1}, QStringLiteral("0001"), QStringLiteral("DRINKS"));
    tree.addNode(0, 0, {20, 2}, QStringLiteral("0002"), QStringLiteral("FOOD"));
    tree.addNode(1, 10, {100, 3}, QStringLiteral("3"), QStringLiteral("SOFT DRINKS"));
    tree.addNode(1, 10, {101, 4}, QStringLiteral("4"), QStringLiteral("BEER"));
    tree.addNode(1, 20, {200, 5}, QStringLiteral("5"), QStringLiteral("BREAD"));
    tree.addNode(2, 100, {300, 12}, QStringLiteral("12"), QStringLiteral("COLA"));
    tree.addNode(2, 101, {301, 12}, QStringLiteral("12"), QStringLiteral("LAGER"));
    return tree;
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot with a _data partner runs once per
// row that the partner adds, fetching columns by name.
class TestMergeLogic : public QObject
{
    Q_OBJECT

private slots:
    void treeRefusesOrphans();
    void nodePaths_data();
    void nodePaths();
    void findNodeIdByCodeTakesTreeOrder();
    void targetComesFromTheTreeNotFromCodes();
    void parseAppliedPath_data();
    void parseAppliedPath();
    void departmentEntries_data();
    void departmentEntries();
    void storedDescription_data();
    void storedDescription();
    void stateFileKeepsDescriptionsAsTyped();
    void stateFileSkipsKeysItCannotHold();
    void stateFileIsWrittenWithNoMerges();
    void stateFileRecordsTriggers();
    void stateFileTriggersBelongToTheirDatabase();
    void suggestions();
    void suggestionsWithoutFile();
    void journalKeysReadBack_data();
    void journalKeysReadBack();
};

void TestMergeLogic::treeRefusesOrphans()
{
    HierarchyTree tree = sampleTree();
    // Key 99 is no depth-0 node, so addNode returns false and adds nothing.
    QVERIFY(!tree.addNode(1, 99, {400, 7}, QStringLiteral("7"), QStringLiteral("NO PARENT")));
    // A level-2 key is no level-1 parent.
    QVERIFY(!tree.addNode(2, 10, {401, 7}, QStringLiteral("7"), QStringLiteral("WRONG DEPTH")));
    // Only the seven nodes from sampleTree remain: neither refused call left a partial node
    // behind.
    QCOMPARE(tree.nodes().size(), 7);
    // findNode returns -1 rather than a key for an absent node, so callers must check for a
    // negative result.
    QCOMPARE(tree.findNode(1, 400), -1);

    // Parents always come before their children, so a tree view can be built in one pass.
    for (const HierarchyNode &node : tree.nodes()) {
        // Roots have no parent to check. For the others, node.parent is used as an index into
        // nodes(), not as a key.
        if (node.depth > 0)
            QCOMPARE(tree.nodes().at(node.parent).depth, node.depth - 1);
    }
}

// The display form joins "code description" pairs with " >> ", and the code form joins codes with
// "-". Codes show as four digits even where the text given to addNode was "4". Both forms are
// empty when nothing is found.
void TestMergeLogic::nodePaths_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("codes");

    QTest::newRow("department") << 0 << 10 << "0001 DRINKS"
                                << "0001";
    QTest::newRow("sub-department") << 1 << 101 << "0001 DRINKS >> 0004 BEER"
                                    << "0001-0004";
    QTest::newRow("level 3") << 2 << 301 << "0001 DRINKS >> 0004 BEER >> 0012 LAGER"
                             << "0001-0004-0012";
    // Key 10 exists only at depth 0, so looking it up at depth 1 finds nothing: lookups are made
    // within one depth.
    QTest::newRow("key at another depth") << 1 << 10 << ""
                                          << "";
    QTest::newRow("no such key") << 2 << 999 << ""
                                 << "";
}

void TestMergeLogic::nodePaths()
{
    QFETCH(int, depth);
    QFETCH(int, key);
    QFETCH(QString, display);
    QFETCH(QString, codes);
    const HierarchyTree tree = sampleTree();
    // The third argument chooses the form: true gives the display path, false the code path.
    QCOMPARE(tree.GetNodePath(depth, key, true), display);
    QCOMPARE(tree.GetNodePath(depth, key, false), codes);
}

// FindNodeIdByCode(depth, code) returns the key of the first node with that code at that depth in
// tree order, and 0 when there is none.
void TestMergeLogic::findNodeIdByCodeTakesTreeOrder()
{
    HierarchyTree tree = sampleTree();
    // Both COLA (300) and LAGER (301) carry code 12 at depth 2. COLA sits under SOFT DRINKS, which
    // comes before BEER, so 300 wins.
    QCOMPARE(tree.FindNodeIdByCode(2, 12), 300);
    QCOMPARE(tree.FindNodeIdByCode(1, 5), 200);
    QCOMPARE(tree.FindNodeIdByCode(0, 2), 20);
    // Code 12 exists only at depth 2, so the depth-1 search returns 0.
    QCOMPARE(tree.FindNodeIdByCode(1, 12), 0);
    // A zero code also gives 0, the same result as a missing node.
    QCOMPARE(tree.FindNodeIdByCode(0, 0), 0);

    // Insertion order differs from tree order: a level-3 node added last under the first
    // sub-department still comes first in the tree.
    HierarchyTree reordered;
    reordered.addNode(0, 0, {1, 1}, QStringLiteral("1"), QStringLiteral("A"));
    reordered.addNode(1, 1, {11, 1}, QStringLiteral("1"), QStringLiteral("A1"));
    reordered.addNode(1, 1, {12, 2}, QStringLiteral("2"), QStringLiteral("A2"));
    reordered.addNode(2, 12, {121, 9}, QStringLiteral("9"), QStringLiteral("UNDER A2"));
    reordered.addNode(2, 11, {111, 9}, QStringLiteral("9"), QStringLiteral("UNDER A1"));
    // UNDER A2 was added first, but A1 precedes A2 in the tree, so the search reaches 111 before
    // 121.
    QCOMPARE(reordered.FindNodeIdByCode(2, 9), 111);
}

// targetOf(depth, key) fills department, subDepartment and level3 by walking up from the given
// node.
void TestMergeLogic::targetComesFromTheTreeNotFromCodes()
{
    const HierarchyTree tree = sampleTree();
    // LAGER shares its code with COLA; looking it up by code would give COLA's keys.
    const MergeTarget lager = tree.targetOf(2, 301);
    QCOMPARE(lager.department, 10);
    QCOMPARE(lager.subDepartment, 101);
    QCOMPARE(lager.level3, 301);

    // For a depth-1 node, subDepartment is the node itself (200), department is its parent (20),
    // and level3 stays 0.
    const MergeTarget bread = tree.targetOf(1, 200);
    QCOMPARE(bread.department, 20);
    QCOMPARE(bread.subDepartment, 200);
    QCOMPARE(bread.level3, 0);

    // A key that is not in the tree leaves the target zeroed.
    const MergeTarget missing = tree.targetOf(0, 12345);
    QCOMPARE(missing.department, 0);
}

// ParseAppliedPath splits a dash-separated code path. Depth is the index of the last code it
// accepts, and code is that code's value. Invalid input gives -1 for both.
void TestMergeLogic::parseAppliedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qint64>("code");

    QTest::newRow("level 3") << "0001-0003-0012" << 2 << qint64(12);
    QTest::newRow("department") << "0001" << 0 << qint64(1);
    // A zero code ends the parse. Here "0001-0000-0012" stops after "0001", giving depth 0 and
    // code 1, and the trailing 0012 is dropped.
    QTest::newRow("zero in the middle") << "0001-0000-0012" << 0 << qint64(1);
    // A zero in the first place leaves nothing accepted, so the path is invalid.
    QTest::newRow("leading zero code") << "0000-0003" << -1 << qint64(-1);
    QTest::newRow("empty") << "" << -1 << qint64(-1);
    QTest::newRow("not a number") << "ab-0003" << -1 << qint64(-1);
    // Codes wider than four digits are accepted as they stand.
    QTest::newRow("long code") << "12345-67890" << 1 << qint64(67890);
}

void TestMergeLogic::parseAppliedPath()
{
    QFETCH(QString, path);
    QFETCH(int, depth);
    QFETCH(qint64, code);
    const AppliedPath parsed = ParseAppliedPath(path);
    QCOMPARE(parsed.depth, depth);
    QCOMPARE(parsed.code, code);
    // In every row, isValid() agrees with a non-negative depth.
    QCOMPARE(parsed.isValid(), depth >= 0);
}

// Entries take the form "key=code@description". The code is padded to four digits, an empty code
// becomes "0000", and longer codes are kept whole.
void TestMergeLogic::departmentEntries_data()
{
    QTest::addColumn<QString>("codeText");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("code");

    QTest::newRow("plain") << "12"
                           << "TOBACCO"
                           << "7=0012@TOBACCO"
                           << "0012";
    QTest::newRow("null code") << ""
                               << "MISC"
                               << "7=0000@MISC"
                               << "0000";
    QTest::newRow("long code") << "123456"
                               << "BIG"
                               << "7=123456@BIG"
                               << "123456";
    // Parsing splits at the first "=" and then the first "@", so later "@" or "=" characters stay
    // in the description.
    QTest::newRow("at sign") << "3"
                             << "NUTS @ BOLTS"
                             << "7=0003@NUTS @ BOLTS"
                             << "0003";
    QTest::newRow("equals and ampersand") << "3"
                                          << "A=B & C"
                                          << "7=0003@A=B & C"
                                          << "0003";
}

void TestMergeLogic::departmentEntries()
{
    QFETCH(QString, codeText);
    QFETCH(QString, description);
    QFETCH(QString, entry);
    QFETCH(QString, code);
    // This checks a round trip: the built entry parses back to key 7, the padded code and the
    // unchanged description.
    QCOMPARE(makeDepartmentEntry(7, codeText, description), entry);
    const DepartmentEntry parsed = parseDepartmentEntry(entry);
    QCOMPARE(parsed.key, 7);
    QCOMPARE(parsed.code, code);
    QCOMPARE(parsed.description, description);
}

// storedDescription upper-cases the text, non-ASCII letters included, and then keeps at most 30
// characters.
void TestMergeLogic::storedDescription_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("stored");

    QTest::newRow("short") << "Soft drinks"
                           << "SOFT DRINKS";
    // A 31-character input loses its last character, the "4".
    QTest::newRow("31 characters") << "abcdefghijklmnopqrstuvwxyz01234"
                                   << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    QTest::newRow("non-ASCII") << QStringLiteral("Crème brûlée & Çay")
                               << QStringLiteral("CRÈME BRÛLÉE & ÇAY");
    // Upper-casing comes before the cut. Twenty "ß" become forty "S", and thirty of them are kept.
    QTest::newRow("lengthening upper case")
        << QStringLiteral("ßßßßßßßßßßßßßßßßßßßß") << QStringLiteral("SSSSSSSSSSSSSSSSSSSSSSSSSSSSSS");
    // The limit counts code points. 29 letters plus the emoji make 30, so its surrogate pair stays
    // whole even though the result is 31 UTF-16 units.
    QTest::newRow("no split pair") << QString(29, u'a') + QStringLiteral("\U0001F37A")
                                   << QString(29, u'A') + QStringLiteral("\U0001F37A");
}

void TestMergeLogic::storedDescription()
{
    QFETCH(QString, description);
    QFETCH(QString, stored);
    QCOMPARE(HierarchyForcing::storedDescription(description), stored);
}

// The state file keeps each applied merge under [APPLIED] as a description key with a code path
// value. Quotes, ampersands and non-ASCII text must read back unchanged.
void TestMergeLogic::stateFileKeepsDescriptionsAsTyped()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    const QString quoted = QStringLiteral("Joe's \"Best\" Coffee");
    const QString foreign = QStringLiteral("Pâtisserie Ærø");
    file.recordApplied({{QStringLiteral("Fish & Chips"), QStringLiteral("0001")},
                        {QStringLiteral("Nuts @ Bolts"), QStringLiteral("0001-0003")},
                        {quoted, QStringLiteral("0001-0003-0012")},
                        {foreign, QStringLiteral("0002")}});
    // A later run replaces a key's value (keys match without regard to case) and keeps order.
    file.recordApplied({{QStringLiteral("FISH & CHIPS"), QStringLiteral("0002-0005")}});

    // A fresh MergeStateFile on the same name shows that the values come from disk, not from the
    // first object.
    const QList<AppliedMerge> merges = MergeStateFile(file.fileName()).appliedMerges();
    QCOMPARE(merges.size(), 4);
    QCOMPARE(merges.at(0).description, QStringLiteral("Fish & Chips"));
    QCOMPARE(merges.at(0).codePath, QStringLiteral("0002-0005"));
    QCOMPARE(merges.at(1).description, QStringLiteral("Nuts @ Bolts"));
    QCOMPARE(merges.at(2).description, quoted);
    QCOMPARE(merges.at(2).codePath, QStringLiteral("0001-0003-0012"));
    QCOMPARE(merges.at(3).description, foreign);

    QFile raw(file.fileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(raw.readAll()).contains(QStringLiteral("[APPLIED]")));
}

void TestMergeLogic::stateFileSkipsKeysItCannotHold()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    // "=" would split the key, "[" would start a section: either would spoil the file.
    file.recordApplied({{QStringLiteral("BUY 1=2"), QStringLiteral("0001")},
                        {QStringLiteral("[OLD] STOCK"), QStringLiteral("0001")},
                        {QStringLiteral("TOBACCO"), QStringLiteral("0002")}});
    const QList<AppliedMerge> merges = file.appliedMerges();
    QCOMPARE(merges.size(), 1);
    QCOMPARE(merges.at(0).description, QStringLiteral("TOBACCO"));
}

void TestMergeLogic::stateFileIsWrittenWithNoMerges()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    QVERIFY(!QFile::exists(file.fileName()));
    // Even an empty list creates the file.
    file.recordApplied({});
    QVERIFY(QFile::exists(file.fileName()));

    const MergeStateFile unwritable(dir.filePath(QStringLiteral("missing/folder/tool.ini")));
    // recordApplied does not create missing folders; it throws std::runtime_error instead.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, unwritable.recordApplied({}));
}

void TestMergeLogic::stateFileRecordsTriggers()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    // A DatabaseIdentity pairs a file name with a second string, and a record matches only when
    // both fields match.
    const DatabaseIdentity north{QStringLiteral("/shops/north/fl32.fdb"),
                                 QStringLiteral("2023-05-01 10:00:00.0000")};
    file.recordApplied({{QStringLiteral("TOBACCO"), QStringLiteral("0002")}});
    // Names that differ only by case stay apart.
    const QStringList names = {QStringLiteral("TRG_A"), QStringLiteral("trg_a"), QStringLiteral("TRG \"Q\"")};
    file.recordSwitchedOffTriggers(names, north);
    // Names come back in recorded order and compare case-sensitively, so "TRG_A" and "trg_a" are
    // both kept, along with the quoted name.
    QCOMPARE(file.switchedOffTriggers(north), names);
    file.clearSwitchedOffTriggers(north);
    QVERIFY(file.switchedOffTriggers(north).isEmpty());
    // Clearing the triggers leaves the [APPLIED] records in the same file untouched.
    QCOMPARE(file.appliedMerges().size(), 1);

    // Recording no names leaves no section behind, not an empty one naming a database.
    file.recordSwitchedOffTriggers(names, north);
    // An empty list removes the database's trigger record. The raw text check proves no
    // SWITCHED_OFF_TRIGGERS section remains.
    file.recordSwitchedOffTriggers({}, north);
    QFile text(dir.filePath(QStringLiteral("tool.ini")));
    QVERIFY(text.open(QIODevice::ReadOnly));
    QVERIFY(!text.readAll().contains("SWITCHED_OFF_TRIGGERS"));
    QCOMPARE(file.appliedMerges().size(), 1);
}

void TestMergeLogic::stateFileTriggersBelongToTheirDatabase()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    const DatabaseIdentity north{QStringLiteral("/shops/north/fl32.fdb"),
                                 QStringLiteral("2023-05-01 10:00:00.0000")};
    const DatabaseIdentity south{QStringLiteral("/shops/south/fl32.fdb"),
                                 QStringLiteral("2023-05-01 10:00:00.0000")};
    // The same path on an engineer's laptop, another installation.
    const DatabaseIdentity northCopy{north.fileName, QStringLiteral("2024-01-09 08:30:00.0000")};
    const QStringList northNames = {QStringLiteral("TRG_SALES_BU")};
    const QStringList southNames = {QStringLiteral("TRG_SALES_BU"), QStringLiteral("TRG_DEPARTMENTS_AUDIT")};
    file.recordSwitchedOffTriggers(northNames, north);
    // A run on another database keeps the first one's record.
    file.recordSwitchedOffTriggers(southNames, south);
    QCOMPARE(file.switchedOffTriggers(north), northNames);
    QCOMPARE(file.switchedOffTriggers(south), southNames);
    QVERIFY(file.switchedOffTriggers(northCopy).isEmpty());
    // With no argument, names from every database are returned in the order they were recorded.
    // TRG_SALES_BU appears twice because each database keeps its own entry.
    QCOMPARE(file.switchedOffTriggers(), northNames + southNames);

    // Ending one run clears only its own record.
    file.clearSwitchedOffTriggers(south);
    QCOMPARE(file.switchedOffTriggers(north), northNames);
    // Clearing with northCopy removes nothing, because the path alone does not match north's
    // record.
    file.clearSwitchedOffTriggers(northCopy);
    QCOMPARE(file.switchedOffTriggers(north), northNames);
}

// Each applied description is matched, ignoring case, against list entries. The last code of its
// path is resolved at its depth through FindNodeIdByCode. Fizzy: depth 2, code 12, so COLA (300).
// Loaves: depth 1, code 5, so BREAD (200). Unknown has no entry. Nowhere's code 77 is not in the
// tree. "Bad path" is invalid. That leaves three proposals.
void TestMergeLogic::suggestions()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("tool.ini")));
    file.recordApplied(
        {{QStringLiteral("Fizzy"), QStringLiteral("0009-0009-0012")}, // parents' codes are not compared
         {QStringLiteral("Loaves"), QStringLiteral("0002-0005")},
         {QStringLiteral("Unknown"), QStringLiteral("0001")},
         {QStringLiteral("Nowhere"), QStringLiteral("0001-0077")},
         {QStringLiteral("Bad path"), QStringLiteral("0000-0003")}});
    const QStringList fOList = {QStringLiteral("5=0000@Loaves"), QStringLiteral("6=0001@Fizzy"),
                                QStringLiteral("7=0002@FIZZY"), QStringLiteral("8=0003@Nowhere")};

    const QList<PendingMerge> proposed = MergeSuggestions(file, fOList, sampleTree());
    QCOMPARE(proposed.size(), 3);
    // File order first; both departments that the key names.
    QCOMPARE(proposed.at(0).DID, 6);
    QCOMPARE(proposed.at(0).LEVEL, 2);
    QCOMPARE(proposed.at(0).HID, 300);
    QCOMPARE(proposed.at(0).HIERARCHY, QStringLiteral("0001 DRINKS >> 0003 SOFT DRINKS >> 0012 COLA"));
    QCOMPARE(proposed.at(1).DID, 7);
    // DEPARTMENT keeps the list entry's own spelling, not the description from the state file.
    QCOMPARE(proposed.at(1).DEPARTMENT, QStringLiteral("FIZZY"));
    QCOMPARE(proposed.at(2).DID, 5);
    QCOMPARE(proposed.at(2).LEVEL, 1);
    QCOMPARE(proposed.at(2).HID, 200);
}

void TestMergeLogic::suggestionsWithoutFile()
{
    QTemporaryDir dir;
    const MergeStateFile file(dir.filePath(QStringLiteral("none.ini")));
    // With no state file there are no suggestions, and reading does not create the file.
    QVERIFY(MergeSuggestions(file, {QStringLiteral("5=0000@Loaves")}, sampleTree()).isEmpty());
    QVERIFY(!QFile::exists(file.fileName()));
}

// The rows cover no keys, one key, unsorted keys, and negative and extreme 64-bit values.
void TestMergeLogic::journalKeysReadBack_data()
{
    QTest::addColumn<QList<qint64>>("keys");
    QTest::newRow("none") << QList<qint64>{};
    QTest::newRow("one") << QList<qint64>{7};
    QTest::newRow("scattered, unsorted") << QList<qint64>{900001, 3, 127, 128, 16384, 42};
    QTest::newRow("negative and the extremes")
        << QList<qint64>{-5, 0, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -1};
}

void TestMergeLogic::journalKeysReadBack()
{
    QFETCH(QList<qint64>, keys);
    QList<qint64> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // The expected list is sorted, so the packed form does not keep input order.
    QCOMPARE(UnpackKeys(PackKeys(keys)), sorted);
}

// This main runs the tests without a GUI application. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMergeLogic)
#include "tst_mergelogic.moc"
