/*
 * Drives the grid's find window through its real controls. Each test builds a fresh form holding a
 * seven-column grid with four data rows and opens the window with F3 on the grid. It then sets the
 * window's check boxes and text, calls Find, or clicks and types. Results are read back from the
 * grid's current cell, and MessageDialogRecorder captures message boxes so that outcomes where
 * nothing is found can be counted. The tests cover search order and column rules, the options
 * panel, placement beside the found row, focus and closing, and the window's one-per-grid
 * lifetime.
 */
#include "controls/FL32StringGrid.h"

#include "testkit/MessageRecorder.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

// The find window driven through its real controls on a grid in a form.
class TestSearchForm : public QObject
{
    Q_OBJECT

private slots:
    // Fixes number formatting to UK English so the amount 1234.5 is displayed with a comma group
    // separator, which the "amount as shown" case depends on.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void init();
    void cleanup();

    void search_data();
    void search();
    void enterFindsTheNextAndTypingSearchesFromTheTop();
    void columnListAndSelectedColumns();
    void optionsPanel();
    void placedBesideTheRowFound_data();
    void placedBesideTheRowFound();
    void typingAfterF3ReachesTheSearchBoxAndEscCloses();
    void oneWindowPerGridUntilClosed();
    void draggedByItsSurface();

private:
    // Opens the window as a user would, with F3 on the grid. It returns null unless the grid
    // reports a window and that window becomes exposed, so callers can QVERIFY the result.
    TSearchForm *openWindow()
    {
        QTest::keyClick(fGrid, Qt::Key_F3);
        TSearchForm *window = fGrid->SearchForm();
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Owns the form and, through Qt parenting, the grid and the find window; resetting it in
    // cleanup destroys them all so each test starts fresh.
    std::unique_ptr<QWidget> fForm;
    // Not owned here; it is deleted together with fForm.
    TFL32StringGrid *fGrid = nullptr;
};

void TestSearchForm::init()
{
    fForm = std::make_unique<QWidget>();
    fForm->resize(700, 400);
    fGrid = new TFL32StringGrid(fForm.get());
    fGrid->setObjectName(QStringLiteral("sg"));
    fGrid->setGeometry(10, 10, 560, 300);
    fGrid->Columns().Clear();
    // Of these columns, only NAME, CODE and AMOUNT appear in the window's column list and are
    // searched; SID, DAY, IMG and NARROW are skipped, as columnListAndSelectedColumns and the
    // skipped-columns case check.
    fGrid->AddColumn("SID", "Key", ctText, taLeftJustify, taLeftJustify, 0, false, false);
    fGrid->AddColumn("NAME", "Name", ctText, taLeftJustify, taLeftJustify, 100, true, false);
    fGrid->AddColumn("CODE", "Code", ctNumber, taLeftJustify, taLeftJustify, 50, true, false);
    fGrid->AddColumn("AMOUNT", "Amount", ctFloat, taLeftJustify, taLeftJustify, 80, true, false);
    fGrid->AddColumn("DAY", "Day", ctDate, taLeftJustify, taLeftJustify, 80, true, false);
    fGrid->AddColumn("IMG", "Image", ctImage, taLeftJustify, taLeftJustify, 30, true, false);
    fGrid->AddColumn("NARROW", "Narrow", ctText, taLeftJustify, taLeftJustify, 10, true, false);
    // Row 4 places "apple" only in skipped columns and a date in DAY, so a search for "apple" past
    // row 3 must find nothing.
    const QList<QStringList> rows{
        {"", "Apple pie", "12", "5"},
        {"", "Banana", "7", "1234.5"},
        {"", "apple", "120", "0"},
        {"apple", "Kiwi", "3", "99", "2019-06-26", "apple", "apple"},
    };
    // Row 0 is kept for the headers, so data rows are 1 to 4 and each test's row number is the
    // list index plus one.
    fGrid->setRowCount(1 + int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            fGrid->setCells(c, r + 1, rows[r][c]);
    fForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(fForm.get()));
}

void TestSearchForm::cleanup()
{
    fForm.reset();
}

void TestSearchForm::search_data()
{
    QTest::addColumn<bool>("rowSelect");
    QTest::addColumn<bool>("findNext");
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("startCol");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("foundRow"); // -1: not found
    QTest::addColumn<int>("foundCol");

    // Starting at row 1, column 1 ("Apple pie"), find-next passes over the current cell; CODE "12"
    // and AMOUNT "5" hold no apple, so the next hit is row 3's "apple".
    QTest::newRow("next: after the current cell")
        << false << true << 1 << 1 << "apple" << false << false << 3 << 1;
    QTest::newRow("next: rest of the row first")
        << false << true << 1 << 1 << "12" << false << false << 1 << 2;
    QTest::newRow("next: from the last column")
        << false << true << 1 << 6 << "apple" << false << false << 3 << 1;
    // With row selection, find-next moves on to the next row, so row 1's "12" is passed over and
    // row 3's "120" is found as a substring.
    QTest::newRow("next with row selection: next row")
        << true << true << 1 << 1 << "12" << false << false << 3 << 2;
    // Searching from the top ignores the current cell at row 3 and returns the first match, "Apple
    // pie" in row 1, because matching is case-insensitive by default.
    QTest::newRow("from the top: first selectable cell")
        << false << false << 3 << 3 << "apple" << false << false << 1 << 1;
    QTest::newRow("from the top with row selection")
        << true << false << 4 << 1 << "apple" << false << false << 1 << 1;
    QTest::newRow("last row") << false << true << 3 << 1 << "KIWI" << false << false << 4 << 1;
    // 1234.5 is matched against its displayed text, which under the UK locale begins "1,234",
    // while the stored digits "1234" match nothing.
    QTest::newRow("amount as shown") << false << false << 1 << 1 << "1,234" << false << false << 2 << 3;
    QTest::newRow("amount as stored") << false << false << 1 << 1 << "1234" << false << false << -1 << -1;
    QTest::newRow("numbers as shown") << false << true << 2 << 1 << "12" << false << false << 3 << 2;
    // From row 3, the only later "apple" cells are row 4's SID, IMG and NARROW, and none of these
    // is searched.
    QTest::newRow("date, image, narrow and hidden columns are skipped")
        << false << true << 3 << 1 << "apple" << false << false << -1 << -1;
    QTest::newRow("date text") << false << false << 1 << 1 << "2019" << false << false << -1 << -1;
    QTest::newRow("match case") << false << false << 1 << 1 << "apple" << true << false << 3 << 1;
    // Whole-expression matching rejects "Apple pie" and accepts row 3's "apple" regardless of
    // case; adding match case leaves no match.
    QTest::newRow("whole expression") << false << false << 1 << 1 << "APPLE" << false << true << 3 << 1;
    QTest::newRow("whole expression, match case")
        << false << false << 1 << 1 << "APPLE" << true << true << -1 << -1;
    QTest::newRow("nothing further") << false << true << 3 << 1 << "banana" << false << false << -1 << -1;
}

void TestSearchForm::search()
{
    QFETCH(bool, rowSelect);
    QFETCH(bool, findNext);
    QFETCH(int, startRow);
    QFETCH(int, startCol);
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, whole);
    QFETCH(int, foundRow);
    QFETCH(int, foundCol);

    MessageDialogRecorder recorder;
    if (rowSelect)
        fGrid->setOptions(fGrid->Options() | BaseGrid::goRowSelect);
    fGrid->GotoCell(startCol, startRow);
    QCOMPARE(fGrid->Row(), startRow);
    TSearchForm *window = openWindow();
    QVERIFY(window);
    child<QCheckBox>(*window, "cbMatchCase")->setChecked(matchCase);
    child<QCheckBox>(*window, "cbFullExpression")->setChecked(whole);
    child<QLineEdit>(*window, "ebFindText")->setText(text);
    window->Find(findNext);

    // A hit must move the current cell and raise no message.
    if (foundRow >= 0) {
        QCOMPARE(fGrid->Row(), foundRow);
        QCOMPARE(fGrid->Col(), foundCol);
        QVERIFY(recorder.messages().isEmpty());
        return;
    }
    // A failed find-next reports exactly once and leaves the cell where it was; a failed search
    // from the top stays silent.
    if (findNext) {
        QCOMPARE(recorder.messages().size(), 1);
        QCOMPARE(recorder.messages().first().kind, TMessageForm::Kind::Information);
        QCOMPARE(recorder.messages().first().text, QStringLiteral("No further occurrences found."));
        QCOMPARE(fGrid->Row(), startRow); // the grid stays where the search started
    } else {
        QVERIFY(recorder.messages().isEmpty());
    }
}

void TestSearchForm::enterFindsTheNextAndTypingSearchesFromTheTop()
{
    MessageDialogRecorder recorder;
    fGrid->GotoCell(1, 3);
    TSearchForm *window = openWindow();
    QLineEdit *edit = child<QLineEdit>(*window, "ebFindText");
    // Typing runs a search from the top, so the grid jumps from row 3 to row 1's "Apple pie".
    QTest::keyClicks(edit, QStringLiteral("apple"));
    QCOMPARE(fGrid->Row(), 1);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(fGrid->Row(), 3);
    // A second Return finds nothing after row 3, so the grid stays put and one message is
    // recorded.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(fGrid->Row(), 3);
    QCOMPARE(recorder.messages().size(), 1);

    // An empty text searches nothing and says nothing.
    edit->clear();
    QTest::mouseClick(child<QPushButton>(*window, "cmFindNext"), Qt::LeftButton);
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(fGrid->Row(), 3);
}

void TestSearchForm::columnListAndSelectedColumns()
{
    TSearchForm *window = openWindow();
    BaseGrid *columns = child<BaseGrid>(*window, "sgCols");
    QVERIFY(columns);
    // The column list has no header row. Column 0 holds the field name in a zero-width column,
    // column 1 the title, and column 2 an 18-pixel check box, with one row per searchable column.
    QCOMPARE(columns->FixedRows(), 0);
    QCOMPARE(columns->RowCount(), 3);
    QCOMPARE(columns->Cells(0, 0), QStringLiteral("NAME"));
    QCOMPARE(columns->Cells(1, 1), QStringLiteral("Code"));
    QCOMPARE(columns->Cells(0, 2), QStringLiteral("AMOUNT"));
    QCOMPARE(columns->ColWidths(0), 0);
    QCOMPARE(columns->ColWidths(2), 18);
    for (int r = 0; r < 3; ++r)
        QVERIFY(columns->HasCheckBox(2, r) && !columns->GetCheckBoxState(2, r));
    // The list stays disabled until the selected-columns box is checked, and is disabled again
    // when that box is unchecked.
    QVERIFY(!columns->isEnabled());

    QCheckBox *selectedOnly = child<QCheckBox>(*window, "cbSelectedCols");
    selectedOnly->setChecked(true);
    QVERIFY(columns->isEnabled());
    // With only CODE searched, "apple" finds nothing, and "7" lands on Banana's code at row 2,
    // column 2.
    columns->SetCheckBoxState(2, 1, true); // CODE only
    child<QLineEdit>(*window, "ebFindText")->setText(QStringLiteral("apple"));
    window->Find(false);
    QCOMPARE(fGrid->Row(), 1); // nothing found: the search started from the top
    QCOMPARE(fGrid->Col(), 1);
    child<QLineEdit>(*window, "ebFindText")->setText(QStringLiteral("7"));
    window->Find(false);
    QCOMPARE(fGrid->Row(), 2);
    QCOMPARE(fGrid->Col(), 2);
    selectedOnly->setChecked(false);
    QVERIFY(!columns->isEnabled());
}

void TestSearchForm::optionsPanel()
{
    TSearchForm *window = openWindow();
    QPushButton *options = child<QPushButton>(*window, "cmOptions");
    QWidget *panel = child<QWidget>(*window, "pnOptions");
    // Collapsed, the window measures 306 by 107; the options button expands it to 218 high and
    // flips the arrows in its text.
    QCOMPARE(window->size(), QSize(306, 107));
    QVERIFY(panel->isHidden());
    QCOMPARE(options->text(), QStringLiteral("Options >>"));
    QTest::mouseClick(options, Qt::LeftButton);
    QCOMPARE(window->size(), QSize(306, 218));
    QVERIFY(panel->isVisible());
    QCOMPARE(options->text(), QStringLiteral("<< Options"));
    QTest::mouseClick(options, Qt::LeftButton);
    QCOMPARE(window->height(), 107);
    QVERIFY(panel->isHidden());
}

void TestSearchForm::placedBesideTheRowFound_data()
{
    QTest::addColumn<int>("gridWidth");
    QTest::newRow("room beside the grid") << 300;
    QTest::newRow("grid reaching the screen's right edge") << 560;
}

void TestSearchForm::placedBesideTheRowFound()
{
    QFETCH(int, gridWidth);
    // With the form at the origin and row 250 far below the visible rows, Find must scroll the
    // grid so that the found cell lies inside it.
    fForm->move(0, 0);
    fGrid->resize(gridWidth, fGrid->height());
    fGrid->setRowCount(300);
    fGrid->setCells(1, 250, QStringLiteral("far down"));
    TSearchForm *window = openWindow();
    child<QLineEdit>(*window, "ebFindText")->setText(QStringLiteral("far down"));
    window->Find(false);
    QCOMPARE(fGrid->Row(), 250);
    const QRect cell = fGrid->CellRect(1, 250);
    QVERIFY(fGrid->rect().contains(cell.center()));
    const QLabel *marker = child<QLabel>(*window, "Image1");
    // The marker label's vertical centre must be within one pixel of the found row's centre, with
    // both values taken in global coordinates.
    const int markerCentre = window->mapToGlobal(marker->geometry().center()).y();
    const int rowCentre = fGrid->mapToGlobal(cell.topLeft()).y() + fGrid->RowHeights(250) / 2;
    QVERIFY2(qAbs(markerCentre - rowCentre) <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(markerCentre).arg(rowCentre)));
    // Overlapping the grid's right edge a little, but never leaving the screen.
    const int screenRight = fGrid->screen()->availableGeometry().right() + 1;
    // The expected x is the grid's global right edge minus 10, moved left only as far as needed to
    // keep the window's right edge within the screen's available area.
    const int beside = fGrid->mapToGlobal(QPoint(fGrid->width(), 0)).x() - 10;
    QCOMPARE(window->x(), qMin(beside, screenRight - window->width()));
    QVERIFY(fGrid->screen()->availableGeometry().contains(window->frameGeometry()));
}

void TestSearchForm::typingAfterF3ReachesTheSearchBoxAndEscCloses()
{
    TSearchForm *window = openWindow();
    QVERIFY(window);
    QLineEdit *findText = child<QLineEdit>(*window, "ebFindText");
    // Focus reaches the find box through the event loop, so QTRY_COMPARE retries until it arrives;
    // keys then go to whatever has focus, as a user's would.
    QTRY_COMPARE(QApplication::focusWidget(), findText);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Kiwi"));
    QCOMPARE(findText->text(), QStringLiteral("Kiwi"));
    QCOMPARE(fGrid->Row(), 4);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Esc closes the window, and the grid's reference clears once events are processed, hence the
    // retrying compare.
    QTRY_COMPARE(fGrid->SearchForm(), nullptr);
}

void TestSearchForm::oneWindowPerGridUntilClosed()
{
    TSearchForm *first = openWindow();
    QVERIFY(first);
    // The window's parent is the grid's form, not the grid itself.
    QCOMPARE(first->parentWidget(), fForm.get());
    QVERIFY(first->isVisible());
    // A plain title, as the window list shows it: no leading blank.
    QCOMPARE(first->windowTitle(), QStringLiteral("Find Text"));
    QTest::mouseClick(child<QPushButton>(*first, "cmOptions"), Qt::LeftButton);
    child<QCheckBox>(*first, "cbSelectedCols")->setChecked(true);
    // Hiding keeps the window alive, so F3 returns the same object and shows it again.
    first->hide();
    QCOMPARE(openWindow(), first);
    QVERIFY(first->isVisible());

    // Closing drops the window; the next F3 builds a new one with defaults: collapsed, selected
    // columns off, and no column checked.
    QTest::mouseClick(child<QPushButton>(*first, "cmClose"), Qt::LeftButton);
    QTRY_COMPARE(fGrid->SearchForm(), nullptr);
    TSearchForm *second = openWindow();
    QVERIFY(second);
    QCOMPARE(second->height(), 107);
    QVERIFY(!child<QCheckBox>(*second, "cbSelectedCols")->isChecked());
    BaseGrid *columns = child<BaseGrid>(*second, "sgCols");
    for (int r = 0; r < columns->RowCount(); ++r)
        QVERIFY(!columns->GetCheckBoxState(2, r));
}

void TestSearchForm::draggedByItsSurface()
{
    TSearchForm *window = openWindow();
    const QPoint start = window->pos();
    QWidget *strip = child<QWidget>(*window, "LMDSimplePanel1");
    // The press lands 60 pixels left of the strip's centre, with the strip's geometry used as
    // window coordinates. A move of 30,20 must shift the window by exactly that amount.
    const QPoint grip = strip->geometry().center() + QPoint(-60, 0);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window, grip + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(30, 20));
    QCOMPARE(window->pos(), start + QPoint(30, 20));
}

// Supplies a main that creates the QApplication the widgets and screen queries need, then runs
// every private slot as a test.
QTEST_MAIN(TestSearchForm)
#include "tst_searchform.moc"
