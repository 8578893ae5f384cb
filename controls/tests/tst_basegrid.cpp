/*
 * Qt Test cases for BaseGrid, a table widget addressed as (column, row). While FixedRows is 1, row
 * 0 is the header row, so grid row r is model row r-1. The slots cover cell storage and the
 * OnGetDisplText display hook, the header row, the lowest row count allowed, the current cell
 * across inserts and removals, batching between BeginUpdate and EndUpdate, the OnSelectCell guard,
 * mouse handling and row selection, sorting by style, hit testing, check boxes and zero-width
 * columns. Slots that click or type first show the grid and wait until it is exposed, because
 * visualRect and mouse events need a viewport that has been laid out.
 */
#include "controls/BaseGrid.h"
#include "testkit/Wine.h"

#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

class TestBaseGrid : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale to UK English. Number and date texts in the sort rows are then read
    // under one fixed locale, whatever the machine's own settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void cellsAreStoredAndShownThroughTheDisplayQuery();
    void headerRowIsRowZero();
    void rowCountKeepsOneDataRow();
    void currentCellKeepsItsIndexWhenRowsChange();
    void updateModeTellsTheViewOnceAndKeepsState();
    void selectCellGuardsEveryMove();
    void rightClickLeavesTheSelection();
    void disjointRowSelection();
    void sortByStyle_data();
    void sortByStyle();
    void mouseToCellFindsWhatCellRectShows();
    void checkBoxToggles();
    void zeroWidthColumnStaysNavigable();

private:
    // Sets the row count to the fixed rows plus exactly one data row per text, then writes the
    // texts down one column, starting at the first data row.
    static void fillColumn(BaseGrid &grid, int column, const QStringList &texts)
    {
        grid.setRowCount(grid.FixedRows() + int(texts.size()));
        for (int i = 0; i < texts.size(); ++i)
            grid.setCells(column, grid.FixedRows() + i, texts[i]);
    }
    // Reads the stored texts of every data row below the fixed rows through GridCells, so the
    // OnGetDisplText hook does not touch them.
    static QStringList column(const BaseGrid &grid, int aCol)
    {
        QStringList texts;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
            texts << grid.GridCells(aCol, r);
        return texts;
    }
};

void TestBaseGrid::cellsAreStoredAndShownThroughTheDisplayQuery()
{
    BaseGrid grid;
    grid.setColCount(2);
    grid.setRowCount(3);
    // The hook upper-cases data rows only. Row 0, the header, passes through unchanged.
    grid.OnGetDisplText = [](const BaseGrid &, int, int aRow, QString &value) {
        if (aRow > 0)
            value = value.toUpper();
    };
    grid.setCells(1, 2, QStringLiteral("abc"));
    // GridCells returns the stored text. Cells and the model's DisplayRole both return the text
    // after the hook has run; model index (1,1) is grid cell column 1, row 2.
    QCOMPARE(grid.GridCells(1, 2), QStringLiteral("abc"));
    QCOMPARE(grid.Cells(1, 2), QStringLiteral("ABC"));
    QCOMPARE(grid.model()->data(grid.model()->index(1, 1), Qt::DisplayRole).toString(),
             QStringLiteral("ABC"));
    // Out of range: nothing to read, nothing written.
    grid.setCells(5, 1, QStringLiteral("x"));
    QCOMPARE(grid.GridCells(5, 1), QString());
    QCOMPARE(grid.GridCells(0, 7), QString());

    // ClearNormalCells empties the data cells.
    grid.ClearNormalCells();
    QCOMPARE(grid.GridCells(1, 2), QString());
}

void TestBaseGrid::headerRowIsRowZero()
{
    BaseGrid grid;
    grid.setColCount(2);
    grid.setColumnHeaders({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("B"));
    // Writing cell (0,0) changes the header text, so the header row and ColumnHeaders share one
    // store. The next check shows the clear leaves it in place.
    grid.setCells(0, 0, QStringLiteral("First"));
    QCOMPARE(grid.ColumnHeaders(), QStringList({QStringLiteral("First"), QStringLiteral("B")}));
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("First"));
    grid.ClearNormalCells();
    QCOMPARE(grid.Cells(0, 0), QStringLiteral("First"));

    // A height of 0 for row 0 hides the horizontal header view, and any other height shows it
    // again.
    grid.setRowHeights(0, 0);
    QVERIFY(grid.horizontalHeader()->isHidden());
    grid.setRowHeights(0, 20);
    QVERIFY(!grid.horizontalHeader()->isHidden());
    QCOMPARE(grid.RowHeights(0), 20);

    // With no fixed rows, the former header becomes an ordinary data row. There are now two rows,
    // First stays in cell (0,0), and the header view stays hidden.
    grid.setFixedRows(0);
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(grid.GridCells(0, 0), QStringLiteral("First"));
    QVERIFY(grid.horizontalHeader()->isHidden());
}

void TestBaseGrid::rowCountKeepsOneDataRow()
{
    BaseGrid grid;
    // The row count never drops below two, the header plus one data row, whether it is set
    // directly or rows are removed past the end.
    grid.setRowCount(0);
    QCOMPARE(grid.RowCount(), 2);
    grid.setRowCount(5);
    grid.RemoveRows(1, 10);
    QCOMPARE(grid.RowCount(), 2);
    grid.AddRow();
    QCOMPARE(grid.RowCount(), 3);
}

void TestBaseGrid::currentCellKeepsItsIndexWhenRowsChange()
{
    BaseGrid grid;
    grid.setColCount(2);
    fillColumn(grid, 0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
    grid.setRow(3);
    QCOMPARE(grid.Row(), 3);
    // Inserting two rows at row 1 pushes c down to row 5, but Row keeps the value 3, which now
    // holds a. The current cell follows its index, not its content, and model row 2 matches grid
    // row 3.
    grid.InsertRows(1, 2);
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(grid.currentIndex().row(), 2);
    QCOMPARE(
        column(grid, 0),
        QStringList(
            {{}, {}, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    // From row 6, removing rows 5 and 6 leaves rows up to 4. The current row is clamped to the
    // last row left, and that row shows as selected.
    grid.setRow(6);
    grid.RemoveRows(5, 2);
    QCOMPARE(grid.Row(), 4); // the last row left
    QVERIFY(grid.SelectedCells(0, 4));
}

void TestBaseGrid::updateModeTellsTheViewOnceAndKeepsState()
{
    BaseGrid grid;
    grid.setColCount(3);
    grid.setColWidths(1, 0);
    grid.setColWidths(2, 33);
    QSignalSpy inserted(grid.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(grid.model(), &QAbstractItemModel::modelReset);

    // Update mode nests. Two BeginUpdate calls need two EndUpdate calls, and painting stays off
    // until the outer EndUpdate.
    grid.BeginUpdate();
    grid.BeginUpdate();
    QVERIFY(!grid.updatesEnabled());
    // Each pass writes into the last row and then appends a new one. The row count goes from 2 to
    // 102, and row 100 ends up holding 99.
    for (int i = 0; i < 100; ++i) {
        grid.setCells(0, grid.RowCount() - 1, QString::number(i));
        grid.AddRow();
    }
    grid.setRow(50);
    grid.EndUpdate();
    QVERIFY(!grid.updatesEnabled());
    // The inner EndUpdate tells the view nothing yet.
    QCOMPARE(reset.count(), 0);
    grid.EndUpdate();

    QVERIFY(grid.updatesEnabled());
    // The view gets a single model reset instead of one rowsInserted per row. The current row, the
    // selection and the column widths, the zero width included, all come through the reset.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(grid.RowCount(), 102);
    QCOMPARE(grid.Row(), 50);
    QCOMPARE(grid.currentIndex().row(), 49);
    QVERIFY(grid.RowSelect(50) || grid.SelectedCells(0, 50));
    QCOMPARE(grid.horizontalHeader()->sectionSize(1), 0);
    QCOMPARE(grid.horizontalHeader()->sectionSize(2), 33);
    QCOMPARE(grid.GridCells(0, 100), QStringLiteral("99"));
}

void TestBaseGrid::selectCellGuardsEveryMove()
{
    BaseGrid grid;
    grid.setColCount(3);
    grid.setRowCount(5);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<QPair<int, int>> asked;
    // Records every (column, row) the grid asks about, and refuses any move into column 1.
    grid.OnSelectCell = [&asked](BaseGrid &, int aCol, int aRow, bool &canSelect) {
        asked.append({aCol, aRow});
        canSelect = aCol != 1;
    };

    // setCol(1) is refused, so Col stays 0. setRow(3) is allowed, and the guard is asked about the
    // cell that would result, (0,3).
    grid.setCol(1);
    QCOMPARE(grid.Col(), 0);
    grid.setRow(3);
    QCOMPARE(grid.Row(), 3);
    QCOMPARE(asked.last(), qMakePair(0, 3));

    // The Right arrow asks about (1,3), is refused, and leaves the cursor where it was.
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.Col(), 0);
    QCOMPARE(asked.last(), qMakePair(1, 3));

    // Model index (0,2) is grid column 2, row 1. The guard allows it, so the click moves there.
    const QRect cell = grid.visualRect(grid.model()->index(0, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(grid.Row(), 1);
    // Model index (2,1) is grid column 1, row 3. The guard refuses it, so the click changes
    // nothing.
    const QRect refused = grid.visualRect(grid.model()->index(2, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, refused.center());
    QCOMPARE(grid.Col(), 2);
    QCOMPARE(grid.Row(), 1);
}

void TestBaseGrid::rightClickLeavesTheSelection()
{
    BaseGrid grid;
    grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    grid.setRowCount(5);
    grid.resize(300, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    int downs = 0;
    // Counts right-button presses. The handler must run while the press leaves the current row at
    // 2 and does not select the clicked row 4.
    grid.OnMouseDown = [&downs](BaseGrid &, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        downs += button == Qt::RightButton;
    };
    grid.setRow(2);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {},
                      grid.visualRect(grid.model()->index(3, 0)).center());
    QCOMPARE(grid.Row(), 2);
    QVERIFY(!grid.RowSelect(4));
    QCOMPARE(downs, 1);
}

void TestBaseGrid::disjointRowSelection()
{
    BaseGrid grid;
    grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    BaseGrid::TMouseActions actions = grid.MouseActions();
    actions.DisjunctRowSelect = true;
    grid.setMouseActions(actions);
    grid.setColCount(2);
    grid.setRowCount(6);
    grid.resize(300, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    // Gives the centre of a grid row in column 1, using model row aRow-1 because row 0 is the
    // header.
    auto rowCentre = [&grid](int aRow) { return grid.visualRect(grid.model()->index(aRow - 1, 1)).center(); };
    // A plain click selects row 2. Ctrl-clicks add rows 4 and 5, and a second Ctrl-click on row 4
    // takes it out again.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(4));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(5));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(4));
    QVERIFY(grid.RowSelect(2));
    QVERIFY(!grid.RowSelect(4));
    QVERIFY(grid.RowSelect(5));
    QVERIFY(!grid.RowSelect(1));

    // A rebuild in update mode keeps the selected rows.
    grid.BeginUpdate();
    grid.AddRow();
    grid.EndUpdate();
    QVERIFY(grid.RowSelect(2));
    QVERIFY(grid.RowSelect(5));

    grid.ClearRowSelect();
    QVERIFY(!grid.RowSelect(2));
    QVERIFY(!grid.RowSelect(5));
}

void TestBaseGrid::sortByStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("numeric") << int(BaseGrid::ssNumeric) << int(BaseGrid::sdAscending)
                             << QStringList{"10", "9", "-1", "100"} << QStringList{"-1", "9", "10", "100"};
    // Parentheses mark a negative amount and thousands separators are ignored, so (5.00) sorts
    // lowest and 1,234.50 highest.
    QTest::newRow("financial") << int(BaseGrid::ssFinancial) << int(BaseGrid::sdAscending)
                               << QStringList{"1,234.50", "(5.00)", "99.00"}
                               << QStringList{"(5.00)", "99.00", "1,234.50"};
    // The day comes first, so 02/01/2020 (2 January) sorts before 01/02/2020 (1 February).
    QTest::newRow("date") << int(BaseGrid::ssShortDateEU) << int(BaseGrid::sdAscending)
                          << QStringList{"02/01/2020", "31/12/2019", "01/02/2020"}
                          << QStringList{"31/12/2019", "02/01/2020", "01/02/2020"};
    QTest::newRow("no case") << int(BaseGrid::ssAnsiAlphaNoCase) << int(BaseGrid::sdAscending)
                             << QStringList{"beta", "Alpha", "alpha", "Gamma"}
                             << QStringList{"Alpha", "alpha", "beta", "Gamma"};
    // Case counts here: capitals sort before small letters, so B comes before a.
    QTest::newRow("case") << int(BaseGrid::ssAlphabetic) << int(BaseGrid::sdAscending)
                          << QStringList{"b", "B", "a"} << QStringList{"B", "a", "b"};
    // When every text is a number, automatic style compares numbers, so descending order gives 10,
    // 2, 1.
    QTest::newRow("automatic numbers") << int(BaseGrid::ssAutomatic) << int(BaseGrid::sdDescending)
                                       << QStringList{"2", "10", "1"} << QStringList{"10", "2", "1"};
    // With a letter among the texts, automatic style compares as text, giving 10, 2, b.
    QTest::newRow("automatic text") << int(BaseGrid::ssAutomatic) << int(BaseGrid::sdAscending)
                                    << QStringList{"2", "b", "10"} << QStringList{"10", "2", "b"};
}

void TestBaseGrid::sortByStyle()
{
    QFETCH(int, style);
    QFETCH(int, direction);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sorted);
    // Both sort through the system's collation keys.
    const bool collated =
        style == int(BaseGrid::ssAnsiAlphaNoCase) || qstrcmp(QTest::currentDataTag(), "automatic text") == 0;
    if (RunningUnderWine() && collated)
        QSKIP("Wine's collation keys are not Windows's: letters before digits, and case ties not kept");

    BaseGrid grid;
    grid.setColCount(2);
    fillColumn(grid, 1, texts);
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.setCells(0, r, texts[r - 1]); // the rows move whole
    // OnGetFormat hands back the sort style. Here every column gets the style of the current data
    // row.
    grid.OnGetFormat = [style](const BaseGrid &, int, BaseGrid::TSortStyle &aStyle) {
        aStyle = BaseGrid::TSortStyle(style);
    };
    BaseGrid::TSortSettings settings;
    settings.Column = 1;
    settings.Direction = BaseGrid::TSortDirection(direction);
    grid.setSortSettings(settings);
    // QSort orders the data rows by column 1. Column 0 holds copies of the same texts, so finding
    // the same order there shows that whole rows moved, not just the sort column.
    grid.QSort();
    QCOMPARE(column(grid, 1), sorted);
    QCOMPARE(column(grid, 0), sorted);
}

void TestBaseGrid::mouseToCellFindsWhatCellRectShows()
{
    BaseGrid grid;
    grid.setColCount(3);
    grid.setRowCount(10);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The outputs start at -2, so a call that left them untouched would fail the checks.
    int aCol = -2, aRow = -2;
    const QRect cell = grid.CellRect(2, 4);
    QVERIFY(cell.isValid());
    // MouseToCell reverses CellRect: the centre of cell (2,4) maps back to column 2, row 4.
    grid.MouseToCell(cell.center().x(), cell.center().y(), aCol, aRow);
    QCOMPARE(aCol, 2);
    QCOMPARE(aRow, 4);
    const QRect header = grid.CellRect(1, 0);
    // Row 0 is the 20-pixel header, and it can be hit like any other cell.
    QCOMPARE(header.height(), 20);
    grid.MouseToCell(header.center().x(), header.center().y(), aCol, aRow);
    QCOMPARE(aCol, 1);
    QCOMPARE(aRow, 0);
    // A point that lies in no cell gives -1 for both the column and the row.
    grid.MouseToCell(390, 290, aCol, aRow);
    QCOMPARE(aCol, -1);
    QCOMPARE(aRow, -1);
}

void TestBaseGrid::checkBoxToggles()
{
    BaseGrid grid;
    // With no fixed rows, grid row r is model row r, so the check box at (1,1) is clicked through
    // model index (1,1).
    grid.setFixedRows(0);
    grid.setColCount(2);
    grid.setRowCount(2);
    grid.resize(300, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.AddCheckBox(1, 1, false);
    QVERIFY(grid.HasCheckBox(1, 1));
    QVERIFY(!grid.HasCheckBox(1, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(grid.model()->index(1, 1)).center());
    QVERIFY(grid.GetCheckBoxState(1, 1));
    // Space on the current cell, which the click made (1,1), toggles the box back.
    QTest::keyClick(&grid, Qt::Key_Space);
    QVERIFY(!grid.GetCheckBoxState(1, 1));
    // Inserting a row above carries the check box down with its cell to row 2.
    grid.InsertRows(0, 1);
    QVERIFY(grid.HasCheckBox(1, 2));
    // ClearNormalCells removes check boxes as well as texts.
    grid.ClearNormalCells();
    QVERIFY(!grid.HasCheckBox(1, 2));
}

// Like the grid it stands for, a column of width 0 is only narrow, not gone:
// derived grids decide whether it may be entered.
void TestBaseGrid::zeroWidthColumnStaysNavigable()
{
    BaseGrid grid;
    grid.setColCount(3);
    grid.setColWidths(1, 0);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCol(0);
    // The Right arrow from column 0 lands in column 1, the zero-width column, instead of skipping
    // it, and the column keeps its width of 0.
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.Col(), 1);
    QCOMPARE(grid.ColWidths(1), 0);
}

// Creates the application object and runs every private slot in turn. A widget application is
// needed because the tests create and show widgets.
QTEST_MAIN(TestBaseGrid)
#include "tst_basegrid.moc"
