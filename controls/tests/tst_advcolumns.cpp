/*
 * Qt Test cases for TAdvColumns, the column collection that keeps a BaseGrid's column count,
 * widths and header texts in step with its items. Each slot builds its own collection, with a grid
 * as owner or with none, and checks one area: the defaults of a new item, ItemID lookup by name,
 * the image and hint rules read from assignment lines, which item changes reach the grid, deferral
 * between BeginUpdate and EndUpdate, Assign, and range errors. Each data-driven slot pairs a _data
 * method that adds rows with the slot of the same name, which reads them back through QFETCH in
 * the same column order.
 */
#include "controls/AdvColumns.h"
#include "controls/BaseGrid.h"
#include "core/uUtils.h"

#include <QTest>

#include <memory>

// Each private slot runs as one test, in the order declared. A slot ending in _data feeds rows to
// the slot of the same name without that suffix.
class TestAdvColumns : public QObject
{
    Q_OBJECT

private slots:
    void newItemDefaults();
    void itemIdIgnoresCaseOfAsciiLetters_data();
    void itemIdIgnoresCaseOfAsciiLetters();
    void imageIndexAndHint_data();
    void imageIndexAndHint();
    void updateKeepsTheGridInStep();
    void updateBlockDefersTheUpdate();
    void assignCopiesAllButShowHintAndTag();
    void itemsOutOfRangeRaise();
};

void TestAdvColumns::newItemDefaults()
{
    BaseGrid grid;
    // The grid's colour is set before the collection exists. The check further down then shows
    // that the first item takes its colour from the owning grid.
    grid.setColor(QColor(10, 20, 30));
    TAdvColumns columns(&grid);
    // A new collection is not empty: it starts with one item, and that item already appears in the
    // grid as a column 64 wide, headed by the item's caption.
    QCOMPARE(columns.Count(), 1);
    QCOMPARE(columns.GetOwner(), &grid);
    const TAdvColumn &column = columns.Items(0);
    QCOMPARE(column.Caption(), QStringLiteral("TAdvColumn"));
    QCOMPARE(column.DBColumn(), QString());
    QCOMPARE(column.Width(), 64);
    QCOMPARE(column.Color(), QColor(10, 20, 30));
    QCOMPARE(column.ColumnType(), ctText);
    QCOMPARE(column.Alignment(), taLeftJustify);
    QCOMPARE(column.HeaderAlign(), taLeftJustify);
    QVERIFY(column.ShowHint());
    QVERIFY(!column.CanSelect());
    QVERIFY(!column.CanEdit());
    QCOMPARE(column.MinSize(), 0);
    QCOMPARE(column.Tag(), 0);
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.ColWidths(0), 64);
    QCOMPARE(grid.ColumnHeaders(), QStringList{QStringLiteral("TAdvColumn")});
}

void TestAdvColumns::itemIdIgnoresCaseOfAsciiLetters_data()
{
    QTest::addColumn<QString>("dbColumn");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("expected");

    QTest::newRow("same") << "DESCRIPTION"
                          << "Product"
                          << "DESCRIPTION" << 1;
    QTest::newRow("lower") << "DESCRIPTION"
                           << "Product"
                           << "description" << 1;
    QTest::newRow("mixed") << "DESCRIPTION"
                           << "Product"
                           << "DeScRiPtIoN" << 1;
    // The caption is used for lookup only while the DB column name is empty. With a name set,
    // asking for the caption finds nothing.
    QTest::newRow("caption not used while a name is set") << "DESCRIPTION"
                                                          << "Product"
                                                          << "Product" << -1;
    QTest::newRow("caption when no name") << ""
                                          << "Product"
                                          << "PRODUCT" << 1;
    // With neither a name nor a caption, the lookup falls back to the class name, matched without
    // regard to case.
    QTest::newRow("class name when neither") << ""
                                             << ""
                                             << "tadvcolumn" << 1;
    // Only a to z fold. The accented capital and the accented small letter stay different, so this
    // lookup fails although the rest of the text matches.
    QTest::newRow("only a to z fold")
        << QString::fromUtf8("STRASSE\u00C9") << "x" << QString::fromUtf8("strasse\u00E9") << -1;
    QTest::newRow("unknown") << "DESCRIPTION"
                             << "Product"
                             << "QTY" << -1;
}

void TestAdvColumns::itemIdIgnoresCaseOfAsciiLetters()
{
    QFETCH(QString, dbColumn);
    QFETCH(QString, caption);
    QFETCH(QString, asked);
    QFETCH(int, expected);

    // Item 0 is named SID, so any match the test finds must be item 1, the item added below. That
    // is why the expected values are only 1 or -1.
    TAdvColumns columns(nullptr);
    columns.Items(0).setDBColumn(QStringLiteral("SID"));
    TAdvColumn &column = columns.Add();
    column.setCaption(caption);
    column.setDBColumn(dbColumn);
    // ItemID returns the index of the matching item, or -1 when no item matches.
    QCOMPARE(columns.ItemID(asked), expected);
}

void TestAdvColumns::imageIndexAndHint_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("image");
    QTest::addColumn<QString>("hint");

    // Each line holds a cell value, an image index and an optional hint, separated by colons. A
    // line starting with ~ matches any non-empty cell. Here it comes first, so a cell of 0 gets
    // image 2 from it instead of image 1 from the exact line.
    const QStringList anyFirst{QStringLiteral("~:2"), QStringLiteral("0:1")};
    QTest::newRow("~ first, empty") << anyFirst << "" << -1 << "";
    QTest::newRow("~ first, 0") << anyFirst << "0" << 2 << "";
    QTest::newRow("~ first, other") << anyFirst << "x" << 2 << "";

    const QStringList exactAndOwn{QStringLiteral("1:3:Locked"), QStringLiteral("~:4:#")};
    QTest::newRow("exact line") << exactAndOwn << "1" << 3 << "Locked";
    // In a ~ line, a hint of # stands for the cell's own text, so cell 7 gets the hint 7.
    QTest::newRow("own text") << exactAndOwn << "7" << 4 << "7";
    QTest::newRow("empty cell") << exactAndOwn << "" << -1 << "";

    const QStringList exactLast{QStringLiteral("~:5:Any"), QStringLiteral("A:6:Exact")};
    // For cell A both lines match. The image comes from the first matching line (5), while the
    // hint comes from the last matching line (Exact).
    QTest::newRow("exact wins the hint, first line the image") << exactLast << "A" << 5 << "Exact";
    const QStringList twoAny{QStringLiteral("~:1:First"), QStringLiteral("~:2:Second")};
    QTest::newRow("first ~ image, last ~ hint") << twoAny << "z" << 1 << "Second";
    // In an exact line, # is kept as a literal hint.
    QTest::newRow("exact hash stays") << QStringList{QStringLiteral("B:1:#")} << "B" << 1 << "#";
    // The line matches, but its index is not a number, so the image index reads as 0 rather than
    // -1.
    QTest::newRow("index not a number") << QStringList{QStringLiteral("C:x:Hint")} << "C" << 0 << "Hint";
    QTest::newRow("case matters") << QStringList{QStringLiteral("a:1:Low")} << "A" << -1 << "";
    QTest::newRow("no lines") << QStringList() << "A" << -1 << "";
}

void TestAdvColumns::imageIndexAndHint()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, cell);
    QFETCH(int, image);
    QFETCH(QString, hint);

    TAdvColumns columns(nullptr);
    columns.Items(0).setImageAssgnments(lines);
    // A comma delimiter is pushed before the lookups and checked after them. The test fails if
    // reading the lines leaves some other delimiter current.
    PushDelimiter(QStringLiteral(",")); // the caller's delimiter must survive
    QCOMPARE(columns.Items(0).GetImageIndex(cell), image);
    QCOMPARE(columns.Items(0).GetCellHint(cell), hint);
    QCOMPARE(CurrentDelimiter(), QStringLiteral(","));
    // Pops the comma, so each data row starts from the delimiter the test began with.
    PopDelimiter();
}

void TestAdvColumns::updateKeepsTheGridInStep()
{
    BaseGrid grid;
    TAdvColumns columns(&grid);
    TAdvColumn &second = columns.Add();
    second.setCaption(QStringLiteral("Second"));
    second.setWidth(120);
    QCOMPARE(grid.ColCount(), 2);
    QCOMPARE(grid.ColumnHeaders(), (QStringList{QStringLiteral("TAdvColumn"), QStringLiteral("Second")}));
    QCOMPARE(grid.ColWidths(1), 120);

    // A grid width set directly snaps back whenever any item signals a change.
    grid.setColWidths(0, 5);
    grid.setColWidths(1, 7);
    second.setColor(Qt::red); // no signal
    QCOMPARE(grid.ColWidths(0), 5);
    // setHint does signal a change. The update that follows rewrites every column width from its
    // item, so both widths return to 64 and 120.
    columns.Items(0).setHint(QStringLiteral("h"));
    QCOMPARE(grid.ColWidths(0), 64);
    QCOMPARE(grid.ColWidths(1), 120);

    second.setDBColumn(QStringLiteral("NAME")); // no signal either
    grid.setColWidths(1, 7);
    QCOMPARE(grid.ColWidths(1), 7);
    // setWidth signals a change, so the grid takes 30 from the item.
    second.setWidth(30);
    QCOMPARE(grid.ColWidths(1), 30);

    // Deleting item 0 removes its grid column, and the remaining item becomes column 0.
    columns.Delete(0);
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.ColumnHeaders(), QStringList{QStringLiteral("Second")});
    // Clear leaves no items and no grid columns at all, unlike a new collection, which starts with
    // one item.
    columns.Clear();
    QCOMPARE(grid.ColCount(), 0);
}

void TestAdvColumns::updateBlockDefersTheUpdate()
{
    BaseGrid grid;
    TAdvColumns columns(&grid);
    // Between BeginUpdate and EndUpdate, item changes are held back. The grid keeps 1 column at
    // width 64 until EndUpdate applies the added item and the width 10 together.
    columns.BeginUpdate();
    columns.Add().setCaption(QStringLiteral("B"));
    columns.Items(0).setWidth(10);
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.ColWidths(0), 64);
    columns.EndUpdate();
    QCOMPARE(grid.ColCount(), 2);
    QCOMPARE(grid.ColWidths(0), 10);
    // Row 0 of the grid is the header row, where the new item's caption lands.
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("B"));
}

void TestAdvColumns::assignCopiesAllButShowHintAndTag()
{
    TAdvColumns columns(nullptr);
    TAdvColumn &source = columns.Items(0);
    source.setCaption(QStringLiteral("Cap"));
    source.setDBColumn(QStringLiteral("DB"));
    source.setWidth(11);
    source.setAlignment(taRightJustify);
    source.setHeaderAlign(taCenter);
    source.setColor(Qt::green);
    source.setCanEdit(true);
    source.setCanSelect(true);
    source.setColumnType(ctImage);
    source.setImageAssgnments({QStringLiteral("1:2:x")});
    source.setHint(QStringLiteral("hint"));
    // ShowHint and Tag are moved away from their defaults so that the copy below can show they are
    // not carried over.
    source.setShowHint(false);
    source.setMinSize(9);
    source.setTag(5);

    // The target is held in a unique_ptr so that it can be destroyed partway through the test.
    auto target = std::make_unique<TAdvColumns>(nullptr);
    target->Items(0).Assign(source);
    const TAdvColumn &copy = target->Items(0);
    QCOMPARE(copy.Caption(), QStringLiteral("Cap"));
    QCOMPARE(copy.DBColumn(), QStringLiteral("DB"));
    QCOMPARE(copy.Width(), 11);
    QCOMPARE(copy.Alignment(), taRightJustify);
    QCOMPARE(copy.HeaderAlign(), taCenter);
    QCOMPARE(copy.Color(), QColor(Qt::green));
    QVERIFY(copy.CanEdit());
    QVERIFY(copy.CanSelect());
    QCOMPARE(copy.ColumnType(), ctImage);
    QCOMPARE(copy.Hint(), QStringLiteral("hint"));
    QCOMPARE(copy.MinSize(), 9);
    // ShowHint and Tag keep the target's defaults, true and 0, and not the source's values.
    QVERIFY(copy.ShowHint());
    QCOMPARE(copy.Tag(), 0);

    // Separate lists: changing one leaves the other, and both can go.
    source.setImageAssgnments({QStringLiteral("9:9")});
    QCOMPARE(copy.ImageAssgnments(), QStringList{QStringLiteral("1:2:x")});
    // The source's own assignment list must stay usable after the copy is destroyed.
    target.reset();
    QCOMPARE(source.GetImageIndex(QStringLiteral("9")), 9);

    // A whole collection copies item by item.
    BaseGrid grid;
    TAdvColumns gridColumns(&grid);
    // Assigning into a collection owned by a grid also pushes the copied width, 11, into that
    // grid.
    gridColumns.Assign(columns);
    QCOMPARE(gridColumns.Count(), 1);
    QCOMPARE(gridColumns.Items(0).DBColumn(), QStringLiteral("DB"));
    QCOMPARE(grid.ColWidths(0), 11);
}

void TestAdvColumns::itemsOutOfRangeRaise()
{
    TAdvColumns columns(nullptr);
    // Items and Delete raise EListError for any index outside 0 to Count()-1. This collection has
    // exactly one item, so only index 0 is valid.
    QVERIFY_THROWS_EXCEPTION(EListError, columns.Items(1));
    QVERIFY_THROWS_EXCEPTION(EListError, columns.Items(-1));
    QVERIFY_THROWS_EXCEPTION(EListError, columns.Delete(3));
    try {
        columns.Items(4);
    } catch (const EListError &error) {
        // The message carries the bad index in parentheses.
        QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("List index out of bounds (4)"));
    }
}

QTEST_MAIN(TestAdvColumns)
#include "tst_advcolumns.moc"
