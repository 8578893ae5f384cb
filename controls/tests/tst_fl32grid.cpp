/*
 * Checks TFL32StringGrid with no dataset behind it. It covers stored text against the display form
 * for each column type, cell access by column name, and what an unknown name does. It also covers
 * the typed readers, finding and scrolling to rows, keys of selected rows, which cells keys and
 * mouse may reach, adding and removing data rows, and how a flexible column fills the width.
 * Finally it checks the alignment, colours, hints, sort styles and images that each column drives.
 * initTestCase fixes a UK default locale, so the expected thousands separators and day-first dates
 * hold. Tests that need painting, focus or geometry first show the widget through show().
 */
#include "controls/FL32StringGrid.h"

#include "testkit/MessageRecorder.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

// The grid without a dataset: display conversion, access by name, selection rules,
// row building and the column-driven display settings.
class TestFL32Grid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void creationSettings();
    void displayConversion_data();
    void displayConversion();
    void unknownColumnNames();
    void typedReaders();
    void findRowComparesDisplayTexts();
    void scrollToRow();
    void keysOfADisjointSelection();
    void skipRule_data();
    void skipRule();
    void tabLeavesAListGrid_data();
    void tabLeavesAListGrid();
    void focusedCellMarkedWhileFocusIsElsewhere();
    void rightClickSelectsTheRowAlone();
    void buildingRowsAndColumns();
    void adjustFillsTheWidth();
    void columnDrivenSettings();
    void sortFormatByType_data();
    void sortFormatByType();
    void imageCellsShowTheirImage();

private:
    // Columns SID (text), NAME (text), QTY (number), AMOUNT (float), DAY (date).
    static void addStandardColumns(TFL32StringGrid &grid)
    {
        // SID has selection off. Header alignments differ from cell alignments for NAME, QTY and
        // DAY, so the tests can tell which one is used.
        grid.Columns().Clear();
        grid.AddColumn("SID", "Key", ctText, taLeftJustify, taLeftJustify, 40, false, false);
        grid.AddColumn("NAME", "Name", ctText, taLeftJustify, taCenter, 100, true, false);
        grid.AddColumn("QTY", "Qty", ctNumber, taRightJustify, taCenter, 50, true, false);
        grid.AddColumn("AMOUNT", "Amount", ctFloat, taRightJustify, taRightJustify, 70, true, false);
        grid.AddColumn("DAY", "Day", ctDate, taCenter, taLeftJustify, 70, true, false);
    }
    static void show(QWidget &widget)
    {
        // A fixed size makes geometry-based checks repeatable. Waiting for exposure lets
        // visualRect, painting and key handling work.
        widget.resize(500, 300);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
};

void TestFL32Grid::creationSettings()
{
    // A newly built grid has one column and no image list or search form. It uses row height 20,
    // no sort column, a wheel that scrolls by 16, and tabs and hints on.
    TFL32StringGrid grid;
    QCOMPARE(grid.DefaultRowHeight(), 20);
    QCOMPARE(grid.SortSettings().Column, -1);
    QVERIFY(!grid.SortSettings().Show);
    QVERIFY(!grid.SortSettings().Full);
    QVERIFY(grid.Options().testFlag(BaseGrid::goTabs));
    QVERIFY(!grid.Options().testFlag(BaseGrid::goDrawFocusSelected));
    QVERIFY(grid.ShowHint());
    QCOMPARE(grid.FlexibleColumn(), 0);
    QCOMPARE(grid.MouseActions().WheelAction, BaseGrid::waScroll);
    QCOMPARE(grid.MouseActions().WheelIncrement, 16);
    QCOMPARE(grid.Columns().Count(), 1);
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.ImageList(), nullptr);
    QCOMPARE(grid.SearchForm(), nullptr);
}

void TestFL32Grid::displayConversion_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");

    // The null marker shows as an empty text in every column type.
    for (int type : {ctText, ctFloat, ctImage, ctNumber, ctDate})
        QTest::addRow("null marker, type %d", type) << type << NullMarker << "";

    QTest::newRow("text") << int(ctText) << "Abc 1,5"
                          << "Abc 1,5";
    QTest::newRow("image") << int(ctImage) << "3"
                           << "3";
    QTest::newRow("float") << int(ctFloat) << "1234.5"
                           << "1,234.50";
    // Floats show two decimals with thousands separators, rounding half up: 12.345 becomes 12.35.
    QTest::newRow("float rounds half up at the cent") << int(ctFloat) << "12.345"
                                                      << "12.35";
    QTest::newRow("float negative") << int(ctFloat) << "-1234567.891"
                                    << "-1,234,567.89";
    // A number in brackets reads as negative. Empty or non-numeric text shows 0.00.
    QTest::newRow("float brackets") << int(ctFloat) << "(5)"
                                    << "-5.00";
    QTest::newRow("float empty") << int(ctFloat) << ""
                                 << "0.00";
    QTest::newRow("float not a number") << int(ctFloat) << "abc"
                                        << "0.00";
    QTest::newRow("number") << int(ctNumber) << "42"
                            << "42";
    QTest::newRow("number negative") << int(ctNumber) << "-7"
                                     << "-7";
    // Number columns show whole numbers only. Leading zeros are dropped, and decimals or thousands
    // separators give 0.
    QTest::newRow("number leading zeros") << int(ctNumber) << "007"
                                          << "7";
    QTest::newRow("number empty") << int(ctNumber) << ""
                                  << "0";
    QTest::newRow("number decimals") << int(ctNumber) << "4.5"
                                     << "0";
    QTest::newRow("number thousands") << int(ctNumber) << "1,000"
                                      << "0";
    QTest::newRow("date iso") << int(ctDate) << "2019-06-26"
                              << "26/06/2019";
    // ISO, dotted and slashed dates are all read and shown day-first with slashes.
    QTest::newRow("date dotted") << int(ctDate) << "26.06.2019"
                                 << "26/06/2019";
    QTest::newRow("date slashes") << int(ctDate) << "26/06/2019"
                                  << "26/06/2019";
    QTest::newRow("date first shown") << int(ctDate) << "1980-01-01"
                                      << "01/01/1980";
    // Dates before 1980, unreadable text and empty text all show nothing.
    QTest::newRow("date before 1980") << int(ctDate) << "1979-12-31"
                                      << "";
    QTest::newRow("date unreadable") << int(ctDate) << "soon"
                                     << "";
    QTest::newRow("date empty") << int(ctDate) << ""
                                << "";
}

void TestFL32Grid::displayConversion()
{
    QFETCH(int, type);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    TFL32StringGrid grid;
    // Naming the column C lets GetCell and SetCell reach it by name.
    grid.Columns().Items(0).setDBColumn(QStringLiteral("C"));
    grid.Columns().Items(0).setColumnType(TAdvColumnType(type));
    // The header caption is set to the null marker to show that row 0 is never converted.
    grid.Columns().Items(0).setCaption(NullMarker); // the header row is never converted
    grid.SetCell(QStringLiteral("C"), stored, 1);
    QCOMPARE(grid.Cells(0, 1), shown);
    // false asks GetCell for the display form, and true asks for the stored text.
    QCOMPARE(grid.GetCell(QStringLiteral("C"), 1, false), shown);
    QCOMPARE(grid.GetCell(QStringLiteral("C"), 1, true), stored);
    QCOMPARE(grid.Cells(0, 0), NullMarker);
}

void TestFL32Grid::unknownColumnNames()
{
    MessageDialogRecorder recorder;
    TFL32StringGrid grid;
    grid.setObjectName(QStringLiteral("sg"));
    addStandardColumns(grid);
    grid.setRowCount(3);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("kept"), 2);

    // ColumnID with true returns -1 without any message. The accessors below each report one error
    // that names the grid's object name.
    QCOMPARE(grid.ColumnID(QStringLiteral("NOPE"), true), -1);
    QVERIFY(recorder.messages().isEmpty());

    QCOMPARE(grid.GetCell(QStringLiteral("NOPE"), 1, false), QString());
    QCOMPARE(recorder.errors(), QStringList{QStringLiteral("Column name NOPE: no such column in grid sg.")});
    // The typed readers return the caller's default for an unknown column.
    QCOMPARE(grid.CellAsInt(QStringLiteral("NOPE"), 1, -5, false), -5);
    QCOMPARE(grid.CellAsFloat(QStringLiteral("NOPE"), 1, 3.5), 3.5);
    // Writing to an unknown column changes no cell.
    grid.SetCell(QStringLiteral("NOPE"), QStringLiteral("x"), 2);
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 2), QStringLiteral("kept"));
    QCOMPARE(grid.FindRow(QStringLiteral("NOPE"), QStringLiteral("kept")), -1);
    QCOMPARE(grid.GetColumnSum(QStringLiteral("NOPE")), 0.0);
    grid.setRow(2);
    // A failed ScrollToRow moves the current row back to 1.
    QVERIFY(!grid.ScrollToRow(QStringLiteral("NOPE"), QStringLiteral("kept")));
    QCOMPARE(grid.Row(), 1);
    // Column throws EListError after its message is reported.
    QVERIFY_THROWS_EXCEPTION(EListError, grid.Column(QStringLiteral("NOPE")));
    // There are eight messages in all, one each from GetCell, CellAsInt, CellAsFloat, SetCell,
    // FindRow, GetColumnSum, ScrollToRow and Column.
    QCOMPARE(recorder.errors().size(), 8);
    // Column names are matched without regard to case.
    QCOMPARE(grid.Column(QStringLiteral("qty")).Caption(), QStringLiteral("Qty"));
    QCOMPARE(grid.ColumnName(3), QStringLiteral("AMOUNT"));
}

void TestFL32Grid::typedReaders()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    grid.setRowCount(2);
    // An empty number cell shows 0, so it never reads as the default.
    QCOMPARE(grid.CellAsInt(QStringLiteral("QTY"), 1, -1, false), 0);
    // true reads the stored text, which is empty here, so the default comes back.
    QCOMPARE(grid.CellAsInt(QStringLiteral("QTY"), 1, -1, true), -1);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("abc"), 1);
    QCOMPARE(grid.CellAsInt(QStringLiteral("NAME"), 1, -1, false), -1);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("4294967297"), 1);
    QCOMPARE(grid.CellAsInt(QStringLiteral("NAME"), 1, -1, false), 4294967297LL);
    // 4294967297 is 2^32 + 1. CellAsInt returns it whole, and CellAsInt32 gives 1.
    QCOMPARE(grid.CellAsInt32(QStringLiteral("NAME"), 1, -1), 1);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("(12.5)"), 1);
    // Brackets read as a minus sign, as in the float display.
    QCOMPARE(grid.CellAsFloat(QStringLiteral("NAME"), 1, 9), -12.5);
    grid.SetCell(QStringLiteral("NAME"), QString(), 1);
    QCOMPARE(grid.CellAsFloat(QStringLiteral("NAME"), 1, 9), 9.0);
    // An empty date cell gives the default.
    QCOMPARE(grid.CellAsDate(QStringLiteral("DAY"), 1, 7), 7.0);
    grid.SetCell(QStringLiteral("DAY"), QStringLiteral("1980-01-02"), 1);
    QCOMPARE(grid.CellAsDate(QStringLiteral("DAY"), 1, 7), 29222.0);
    // A negative row is the current row.
    grid.SetCell(QStringLiteral("SID"), QStringLiteral("S1"));
    QCOMPARE(grid.GetCell(QStringLiteral("SID"), 1), QStringLiteral("S1"));
}

void TestFL32Grid::findRowComparesDisplayTexts()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    grid.setRowCount(4);
    grid.SetCell(QStringLiteral("AMOUNT"), QStringLiteral("1234.5"), 3);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("Milk"), 2);
    // FindRow compares display texts, so the stored 1234.5 matches only 1,234.50.
    QCOMPARE(grid.FindRow(QStringLiteral("AMOUNT"), QStringLiteral("1,234.50")), 3);
    QCOMPARE(grid.FindRow(QStringLiteral("AMOUNT"), QStringLiteral("1234.5")), -1);
    QCOMPARE(grid.FindRow(QStringLiteral("name"), QStringLiteral("Milk")), 2);
    // Column names ignore case, but values are compared exactly.
    QCOMPARE(grid.FindRow(QStringLiteral("NAME"), QStringLiteral("milk")), -1);
    // The empty AMOUNT in row 1 shows 0.00, so row 1 is found first.
    QCOMPARE(grid.FindRow(QStringLiteral("AMOUNT"), QStringLiteral("0.00")), 1);
    // Empty cells add 0 to the sum.
    QCOMPARE(grid.GetColumnSum(QStringLiteral("AMOUNT")), 1234.5);
}

void TestFL32Grid::scrollToRow()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    grid.setRowCount(200);
    grid.SetCell(QStringLiteral("SID"), QStringLiteral("K150"), 150);
    show(grid);
    QList<int> selected;
    // Records every cell the grid asks the event about. The last pair is the cell that was finally
    // selected.
    grid.OnSelectCell = [&selected](BaseGrid &, int aCol, int aRow, bool &) { selected << aCol << aRow; };

    QVERIFY(grid.ScrollToRow(QStringLiteral("SID"), QStringLiteral("K150")));
    QCOMPARE(grid.Row(), 150);
    QCOMPARE(grid.Col(), 1); // the first column that may be selected
    // SID cannot be selected, so the cell chosen is column 1 of row 150.
    QCOMPARE(selected.mid(selected.size() - 2), (QList<int>{1, 150}));
    // Model rows leave out the header, so grid row 150 is model row 149. It must be scrolled into
    // view.
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(149, 0)).center()));

    // A value that is not found returns false and puts the current row back at 1.
    QVERIFY(!grid.ScrollToRow(QStringLiteral("SID"), QStringLiteral("K999")));
    QCOMPARE(grid.Row(), 1);
}

void TestFL32Grid::keysOfADisjointSelection()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    // SID becomes a number column, so the stored 0010 is read as the key 10.
    grid.Columns().Items(0).setColumnType(ctNumber);
    grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    BaseGrid::TMouseActions actions = grid.MouseActions();
    actions.DisjunctRowSelect = true;
    grid.setMouseActions(actions);
    grid.setRowCount(5);
    for (int r = 1; r < 5; ++r)
        grid.SetCell(QStringLiteral("SID"), QStringLiteral("00%1").arg(r * 10), r);
    // Rows are selected out of order. The keys still come back in row order, 1 then 3.
    grid.ClearRowSelect();
    grid.setRowSelect(3, true);
    grid.setRowSelect(1, true);

    QString key = QStringLiteral("unchanged");
    QCOMPARE(grid.GetFirstKey(QStringLiteral("SID"), key), 1);
    QCOMPARE(key, QStringLiteral("10")); // the display text of a number column
    QCOMPARE(grid.GetNextKey(key), 3);
    QCOMPARE(key, QStringLiteral("30"));
    // Past the last selected row, GetNextKey returns -1 and leaves the key as it was, on every
    // later call too.
    QCOMPARE(grid.GetNextKey(key), -1);
    QCOMPARE(key, QStringLiteral("30"));
    QCOMPARE(grid.GetNextKey(key), -1);

    // A single selected cell counts for its row too.
    grid.setOptions(grid.Options() & ~BaseGrid::GridOptions(BaseGrid::goRowSelect));
    grid.ClearRowSelect();
    // Model index (1,2) is grid row 2, column 2.
    grid.selectionModel()->select(grid.model()->index(1, 2), QItemSelectionModel::Select);
    QCOMPARE(grid.GetFirstKey(QStringLiteral("SID"), key), 2);
    QCOMPARE(grid.GetNextKey(key), -1);
}

// Columns: 0 selectable, 1 not selectable, 2 zero width, 3 selectable, 4 not selectable.
void TestFL32Grid::skipRule_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("rowSelect");
    QTest::addColumn<int>("refusedByEvent");
    QTest::addColumn<int>("expected");

    // Right from column 0 skips column 1, which cannot be selected, and column 2, which has zero
    // width, and lands on 3.
    QTest::newRow("right over both") << 0 << int(Qt::Key_Right) << false << -1 << 3;
    QTest::newRow("left over both") << 3 << int(Qt::Key_Left) << false << -1 << 0;
    // Column 4 cannot be selected and nothing lies beyond it, so the current cell stays on 3.
    QTest::newRow("right with none beyond") << 3 << int(Qt::Key_Right) << false << -1 << 3;
    // When OnSelectCell refuses column 3, the move stops and column 0 stays current. The grid does
    // not look further.
    QTest::newRow("base grid refuses the target") << 0 << int(Qt::Key_Right) << false << 3 << 0;
    QTest::newRow("tab skips too") << 0 << int(Qt::Key_Tab) << false << -1 << 3;
    // With row selection, the column rules do not apply, so Right moves to column 1.
    QTest::newRow("row selection allows all") << 0 << int(Qt::Key_Right) << true << -1 << 1;
}

void TestFL32Grid::skipRule()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(bool, rowSelect);
    QFETCH(int, refusedByEvent);
    QFETCH(int, expected);

    TFL32StringGrid grid;
    grid.Columns().Clear();
    grid.AddColumn("A", "A", ctText, taLeftJustify, taLeftJustify, 50, true, false);
    grid.AddColumn("B", "B", ctText, taLeftJustify, taLeftJustify, 50, false, false);
    grid.AddColumn("C", "C", ctText, taLeftJustify, taLeftJustify, 0, true, false);
    grid.AddColumn("D", "D", ctText, taLeftJustify, taLeftJustify, 50, true, false);
    grid.AddColumn("E", "E", ctText, taLeftJustify, taLeftJustify, 50, false, false);
    if (rowSelect)
        grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    // Tab walks cells only in a grid the user types into.
    if (key == Qt::Key_Tab)
        grid.setOptions(grid.Options() | BaseGrid::goEditing);
    grid.setRowCount(3);
    show(grid);
    // Checks that the start column was really taken before the key is pressed.
    grid.setCol(start);
    QCOMPARE(grid.Col(), start);
    // -1 matches no column, so the event then refuses nothing.
    grid.OnSelectCell = [refusedByEvent](BaseGrid &, int aCol, int, bool &canSelect) {
        canSelect = aCol != refusedByEvent;
    };
    QTest::keyClick(&grid, Qt::Key(key));
    QCOMPARE(grid.Col(), expected);
    QCOMPARE(grid.Row(), 1);

    // Refused cells in another row change nothing.
    if (!rowSelect) {
        grid.setRow(2);
        QCOMPARE(grid.Row(), grid.Col() == 1 || grid.Col() == 2 ? 1 : 2);
    }
}

void TestFL32Grid::tabLeavesAListGrid_data()
{
    QTest::addColumn<bool>("stringGrid"); // the data-bound grid, else the base grid
    QTest::addColumn<bool>("rowSelect");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("forward");

    for (const bool stringGrid : {true, false}) {
        for (const bool rowSelect : {true, false}) {
            const QByteArray kind =
                QByteArray(stringGrid ? "string grid" : "base grid") + (rowSelect ? ", rows" : ", cells");
            // Each grid and selection kind is tried with Tab, Shift+Tab, Ctrl+Tab and
            // Ctrl+Shift+Tab.
            QTest::newRow(kind + ", Tab") << stringGrid << rowSelect << int(Qt::Key_Tab) << 0 << true;
            QTest::newRow(kind + ", Shift+Tab")
                << stringGrid << rowSelect << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false;
            QTest::newRow(kind + ", Ctrl+Tab")
                << stringGrid << rowSelect << int(Qt::Key_Tab) << int(Qt::ControlModifier) << true;
            QTest::newRow(kind + ", Ctrl+Shift+Tab") << stringGrid << rowSelect << int(Qt::Key_Backtab)
                                                     << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        }
    }
}

// A list grid between two controls: Tab and its variants move the focus on, from any cell,
// and leave the current cell and the selection as they were.
void TestFL32Grid::tabLeavesAListGrid()
{
    QFETCH(bool, stringGrid);
    QFETCH(bool, rowSelect);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, forward);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    BaseGrid *grid = stringGrid ? new TFL32StringGrid(&window) : new BaseGrid(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    if (auto *columns = qobject_cast<TFL32StringGrid *>(grid)) {
        columns->Columns().Clear();
        for (const char *name : {"A", "B", "C"})
            columns->AddColumn(name, name, ctText, taLeftJustify, taLeftJustify, 50, true, false);
    } else {
        // The base grid has no column list, so the columns are made by count.
        grid->setColCount(3);
    }
    grid->setRowCount(4);
    grid->setFixedRows(1);
    if (rowSelect)
        grid->setOptions(grid->Options() | BaseGrid::goRowSelect);
    show(window);
    // Walks all six data cells, three columns by two rows, and gives the focus back to the grid
    // before each key press.
    for (int cell = 0; cell < 6; ++cell) {
        grid->setFocus();
        grid->setCol(cell % 3);
        grid->setRow(1 + cell / 3);
        const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
        QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), forward ? after : before);
        QCOMPARE(grid->Col(), cell % 3);
        QCOMPARE(grid->Row(), 1 + cell / 3);
        // Focus must leave without the key moving the current cell or changing the selection.
        QCOMPARE(grid->selectionModel()->selectedIndexes(), selected);
    }
}

// The find window takes the focus when it finds a cell: the cell must still show where it is.
void TestFL32Grid::focusedCellMarkedWhileFocusIsElsewhere()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new TFL32StringGrid(&window);
    auto *elsewhere = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(elsewhere);
    addStandardColumns(*grid);
    grid->setRowCount(3);
    show(window);
    // The window must be active, so that clicking the line edit really takes the focus from the
    // grid.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    grid->setFocus();
    grid->GotoCell(2, 2);
    const auto brushOfFoundCell = [grid] {
        QBrush brush(Qt::white);
        QFont font;
        QColor colour;
        // Asks for the colour of the current cell as if it were drawn focused and selected.
        grid->GetCellColor(2, 2, BaseGrid::gdFocused | BaseGrid::gdSelected, brush, font, colour);
        return brush.color();
    };
    // While the grid has focus, the current cell is not painted in the selection colour.
    QVERIFY(brushOfFoundCell() != grid->SelectionColor());
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    QVERIFY(!grid->hasFocus());
    // Once the focus is elsewhere, the same cell is painted in the selection colour.
    QCOMPARE(brushOfFoundCell(), grid->SelectionColor());
}

void TestFL32Grid::rightClickSelectsTheRowAlone()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    grid.setOptions(grid.Options() | BaseGrid::goRowSelect);
    BaseGrid::TMouseActions actions = grid.MouseActions();
    actions.DisjunctRowSelect = true;
    grid.setMouseActions(actions);
    grid.setRowCount(7);
    show(grid);
    auto centre = [&grid](int aCol, int aRow) {
        // Grid rows count the header row and model rows do not, so the model row is one less.
        return grid.visualRect(grid.model()->index(aRow - 1, aCol)).center();
    };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, 2));
    // A Ctrl-click adds row 3 to row 2, because disjoint row selection is on.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(1, 3));

    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(1, 3)); // already selected
    QVERIFY(grid.RowSelect(2) && grid.RowSelect(3));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(0, 5)); // column 0: left alone
    QVERIFY(!grid.RowSelect(5));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(2, 1)); // first data row: left alone
    QVERIFY(!grid.RowSelect(1));

    // A right-click on an unselected cell that can be selected makes that row the only selection
    // and the current row.
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(2, 5));
    QCOMPARE(grid.Row(), 5);
    QVERIFY(grid.RowSelect(5));
    QVERIFY(!grid.RowSelect(2));
    QVERIFY(!grid.RowSelect(3));
    // The disjoint selection setting is still on after the right-click.
    QVERIFY(grid.MouseActions().DisjunctRowSelect);
}

void TestFL32Grid::buildingRowsAndColumns()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    // Column returns the stored column settings. AddColumn also sets the grid's column count,
    // widths and header captions.
    const TAdvColumn &qty = grid.Column(QStringLiteral("QTY"));
    QCOMPARE(qty.Caption(), QStringLiteral("Qty"));
    QCOMPARE(qty.ColumnType(), ctNumber);
    QCOMPARE(qty.Alignment(), taRightJustify);
    QCOMPARE(qty.HeaderAlign(), taCenter);
    QCOMPARE(qty.Width(), 50);
    QVERIFY(qty.CanSelect());
    QCOMPARE(grid.ColCount(), 5);
    QCOMPARE(grid.ColWidths(2), 50);
    QCOMPARE(grid.Cells(2, 0), QStringLiteral("Qty"));

    QCOMPARE(grid.RecordCount(), 0);
    // false appends after the existing empty data row. The hash is dropped from "#S1", and the new
    // row becomes current at the first column that can be selected.
    grid.AddDataRow({QStringLiteral("#S1"), QStringLiteral("One")}, false);
    QCOMPARE(grid.RowCount(), 3); // after the empty data row
    QCOMPARE(grid.GetCell(QStringLiteral("SID"), 2), QStringLiteral("S1"));
    QCOMPARE(grid.Row(), 2);
    QCOMPARE(grid.Col(), 1);
    // true inserts at row 1 and makes it current. The counted rows are Zero, the blank row and
    // One.
    grid.AddDataRow({QStringLiteral("S0"), QStringLiteral("#Zero")}, true);
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 1), QStringLiteral("Zero"));
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 3), QStringLiteral("One"));
    QCOMPARE(grid.Row(), 1);
    QCOMPARE(grid.RecordCount(), 3);

    // Removing row 1 moves One up to row 2.
    grid.RemoveDataRow(1);
    QCOMPARE(grid.RowCount(), 3);
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 2), QStringLiteral("One"));
    grid.setRow(2);
    // With no row given, the current row is removed. Only the blank row is left, which counts as
    // no records.
    grid.RemoveDataRow();
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(grid.RecordCount(), 0);
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("last"), 1);
    // The grid always keeps one data row, so removing the last one clears its cells.
    grid.RemoveDataRow(1);
    QCOMPARE(grid.RowCount(), 2); // the only data row is cleared, not removed
    QCOMPARE(grid.GetCell(QStringLiteral("NAME"), 1), QString());

    // A number column in front makes the grid look never empty.
    grid.Columns().Items(0).setColumnType(ctNumber);
    // An empty number cell shows 0, so the one blank row now counts as a record.
    QCOMPARE(grid.RecordCount(), 1);
}

void TestFL32Grid::adjustFillsTheWidth()
{
    TFL32StringGrid grid;
    grid.Columns().Clear();
    grid.AddColumn("A", "A", ctText, taLeftJustify, taLeftJustify, 50, true, false);
    grid.AddColumn("B", "B", ctText, taLeftJustify, taLeftJustify, 100, true, false);
    grid.resize(400, 300);
    grid.setFlexibleColumn(1);
    grid.Adjust();
    // The flexible column takes the spare width minus 4: 100 + (400 - 150) - 4 = 346.
    QCOMPARE(grid.ColWidths(1), 100 + (400 - 150) - 4);

    grid.setRowCount(100); // more rows than fit: room for the scroll bar
    grid.setColWidths(1, 100);
    grid.Adjust();
    // Rows that do not fit call for a vertical scroll bar, which takes another 20: 326.
    QCOMPARE(grid.ColWidths(1), 100 + (400 - 150) - 20 - 4);

    grid.resize(100, 300);
    grid.Columns().Items(1).setMinSize(30);
    grid.Adjust();
    // At width 100 the sum would fall below zero, so the column's minimum of 30 is used.
    QCOMPARE(grid.ColWidths(1), 30);

    grid.setFlexibleColumn(-1);
    grid.setColWidths(1, 77);
    // Without a flexible column, Adjust leaves the widths alone.
    grid.Adjust();
    QCOMPARE(grid.ColWidths(1), 77);
}

void TestFL32Grid::columnDrivenSettings()
{
    TFL32StringGrid grid;
    addStandardColumns(grid);
    grid.setRowCount(3);
    TAdvColumn &name = grid.Columns().Items(1);
    name.setHint(QStringLiteral("The name"));
    name.setColor(QColor(1, 2, 3));
    grid.SetCell(QStringLiteral("NAME"), QStringLiteral("Milk"), 1);
    grid.SetCell(QStringLiteral("QTY"), QStringLiteral("5"), 1);

    Qt::Alignment align;
    // Row 0 uses the header alignment (centred for QTY), and data rows use the cell alignment
    // (right).
    grid.GetCellAlignment(2, 0, align);
    QCOMPARE(align, Qt::AlignHCenter);
    grid.GetCellAlignment(2, 1, align);
    QCOMPARE(align, Qt::AlignRight);
    // The event has the last word on alignment.
    grid.OnGetAlignment = [](const BaseGrid &, int, int, Qt::Alignment &hAlign) { hAlign = Qt::AlignLeft; };
    grid.GetCellAlignment(2, 1, align);
    QCOMPARE(align, Qt::AlignLeft);

    QBrush brush(Qt::white);
    QFont font;
    QColor fontColor;
    // An unselected cell takes the column's colour. A selected one takes the grid's selection
    // colour.
    grid.GetCellColor(1, 1, {}, brush, font, fontColor);
    QCOMPARE(brush.color(), QColor(1, 2, 3));
    grid.GetCellColor(1, 1, BaseGrid::gdSelected, brush, font, fontColor);
    QCOMPARE(brush.color(), grid.SelectionColor());
    grid.OnGetCellColor = [](const BaseGrid &, int aRow, int, BaseGrid::GridDrawState, QBrush &aBrush,
                             QFont &, QColor &) {
        if (aRow == 2)
            aBrush = QColor(Qt::yellow);
    };
    // OnGetCellColor runs last, so its colour wins even for a selected cell.
    grid.GetCellColor(1, 2, BaseGrid::gdSelected, brush, font, fontColor);
    QCOMPARE(brush.color(), QColor(Qt::yellow));

    // A header cell's hint is the column hint. A data cell's hint is its text, and the model's
    // tooltip gives the same.
    QCOMPARE(grid.GetGridHint(1, 0), QStringLiteral("The name"));
    QCOMPARE(grid.GetGridHint(1, 1), QStringLiteral("Milk"));
    QCOMPARE(grid.model()->data(grid.model()->index(0, 1), Qt::ToolTipRole).toString(),
             QStringLiteral("Milk"));
    name.setShowHint(false);
    QCOMPARE(grid.GetGridHint(1, 1), QString());
    grid.OnGridHint = [](const BaseGrid &, int, int aRow, QString &hint) {
        hint = aRow == 1 ? "   " : "Own";
    };
    // A hint of blanks from the event counts as no hint.
    QCOMPARE(grid.GetGridHint(1, 1), QString());
    QCOMPARE(grid.GetGridHint(1, 2), QStringLiteral("Own"));
    grid.OnGridHint = nullptr;
    grid.setShowHint(false);
    // With the grid's hints off, the model gives no tooltip.
    QVERIFY(grid.model()->data(grid.model()->index(0, 2), Qt::ToolTipRole).isNull());

    TAdvColumn &image = grid.Columns().Items(0);
    image.setColumnType(ctImage);
    image.setImageAssgnments({QStringLiteral("~:0:#"), QStringLiteral("X:1:Locked")});
    grid.SetCell(QStringLiteral("SID"), QStringLiteral("X"), 1);
    grid.SetCell(QStringLiteral("SID"), QStringLiteral("Y"), 2);
    // An image column uses the text of the assignment that matches the cell's value as its hint. A
    // value with no match shows its own text.
    QCOMPARE(grid.GetGridHint(0, 1), QStringLiteral("Locked"));
    QCOMPARE(grid.GetGridHint(0, 2), QStringLiteral("Y"));
}

void TestFL32Grid::sortFormatByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("style");
    // Each column type maps to its own sort style, and an image column sorts as text.
    QTest::newRow("text") << int(ctText) << int(BaseGrid::ssAnsiAlphaNoCase);
    QTest::newRow("float") << int(ctFloat) << int(BaseGrid::ssFinancial);
    QTest::newRow("image") << int(ctImage) << int(BaseGrid::ssAnsiAlphaNoCase);
    QTest::newRow("number") << int(ctNumber) << int(BaseGrid::ssNumeric);
    QTest::newRow("date") << int(ctDate) << int(BaseGrid::ssShortDateEU);
}

void TestFL32Grid::sortFormatByType()
{
    QFETCH(int, type);
    QFETCH(int, style);
    TFL32StringGrid grid;
    grid.Columns().Items(0).setColumnType(TAdvColumnType(type));
    BaseGrid::TSortStyle answer = BaseGrid::ssAutomatic;
    grid.GetFormat(0, answer);
    QCOMPARE(int(answer), style);
    // A style chosen by the event stays.
    grid.OnGetFormat = [](const BaseGrid &, int, BaseGrid::TSortStyle &aStyle) {
        aStyle = BaseGrid::ssAlphabetic;
    };
    answer = BaseGrid::ssAutomatic;
    grid.GetFormat(0, answer);
    QCOMPARE(answer, BaseGrid::ssAlphabetic);
}

void TestFL32Grid::imageCellsShowTheirImage()
{
    TFL32StringGrid grid;
    grid.Columns().Items(0).setColumnType(ctImage);
    grid.Columns().Items(0).setWidth(40);
    // The cell holding 1 is assigned the only image in the list. The cell holding 2 has no
    // assignment.
    grid.Columns().Items(0).setImageAssgnments({QStringLiteral("1:0")});
    grid.Columns().Items(0).setCanSelect(true);
    QPixmap red(8, 8);
    red.fill(Qt::red);
    const QList<QPixmap> images{red};
    // The grid is handed a pointer to the list, so images must outlive the grid's painting.
    grid.setImageList(&images);
    grid.setRowCount(3);
    grid.setCells(0, 1, QStringLiteral("1"));
    grid.setCells(0, 2, QStringLiteral("2"));
    grid.setRow(2);
    show(grid);

    const QImage shot = grid.viewport()->grab().toImage();
    const QPoint withImage = grid.visualRect(grid.model()->index(0, 0)).center();
    const QPoint without = grid.visualRect(grid.model()->index(1, 0)).center();
    // grab gives device pixels, so the logical point is scaled by the device pixel ratio.
    QCOMPARE(shot.pixelColor(withImage * shot.devicePixelRatio()), QColor(Qt::red));
    QVERIFY(shot.pixelColor(without * shot.devicePixelRatio()) != QColor(Qt::red));
}

QTEST_MAIN(TestFL32Grid)
#include "tst_fl32grid.moc"
