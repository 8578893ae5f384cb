// Mouse events go through the window system's path, so that the open list sees clicks
// elsewhere as a user's clicks would reach it.
#define QTEST_QPA_MOUSE_HANDLING
#include "ComboFixture.h"

#include "gui/Contrast.h"
#include "testkit/WidgetLookup.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <stdexcept>

namespace {

// Builds count items as "<id>@<text>", the id being ten times the 1-based position and the text
// the pattern with %1 filled in. For example, numberedItems(2) gives "10@Item 1" and "20@Item 2",
// and a count of zero gives an empty list.
QStringList numberedItems(int count, const QString &text = QStringLiteral("Item %1"))
{
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items << QStringLiteral("%1@").arg(i * 10) + text.arg(i);
    return items;
}

} // namespace

// Each slot builds its own ComboForm on the stack, so no state carries over from one test to the
// next.
class TestComboDropOut : public QObject
{
    Q_OBJECT

private slots:
    void heightFollowsTheItemCount_data();
    void heightFollowsTheItemCount();
    void widthFollowsTheTexts_data();
    void widthFollowsTheTexts();
    void opensBelowTheControlRightAligned();
    void desktopKeysOpenTheList_data();
    void desktopKeysOpenTheList();
    void clickingAnItemPicksIt();
    void pressMoveAndReleasePicksTheLastRow();
    void arrowKeysMoveTheSelection();
    void enterClosesWithTheCurrentItem();
    void typingInTheListSearchesInTheTextBox();
    void deleteTypesNothing();
    void backspaceInTheList_data();
    void backspaceInTheList();
    void hidesWhenTheUserLeavesIt();
    void emptyListSaysSo();
    void failingChangeHandlerIsSwallowed();
    void currentRowInReadableSelectionColours();
    void controlDestroyedWhileOpen();

private:
    // Every test that needs the list open calls this first. The wait for exposure matters because
    // later clicks, key presses and grabs need the popup mapped on screen, not only marked
    // visible.
    static void open(ComboForm &f)
    {
        QVERIFY(f.showActive());
        QTest::mouseClick(f.combo->button(), Qt::LeftButton);
        QVERIFY(f.dropOut()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(f.dropOut()));
    }
    // Where the user's keys go: to the open list's focus widget.
    static void typeKey(Qt::Key key)
    {
        // A key sent with no target widget is routed by QTest to the active popup's focus widget.
        // These two checks pin down that a popup is active and that its focus widget is sgData, so
        // the key lands where a user's key would.
        QVERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->focusWidget()->objectName(), QStringLiteral("sgData"));
        QTest::keyClick(static_cast<QWidget *>(nullptr), key);
    }
    // Maps a grid row to the centre of its cell in column 1, shifting by FixedRows to reach the
    // model row. With one fixed row, grid row 3 is model row 2.
    static QPoint rowCentre(const BaseGrid *grid, int aRow)
    {
        return grid->visualRect(grid->model()->index(aRow - grid->FixedRows(), 1)).center();
    }
};

// Going by these rows, the height grows by 17 per item from two to nine (2→34, 3→51, 9→153). It
// never falls below 32, so zero and one item share the minimum. It is capped at 160, so ten items
// give 160 rather than 170.
void TestComboDropOut::heightFollowsTheItemCount_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("footer");
    QTest::addColumn<int>("rowsHeight"); // the height above the base allowance

    QTest::newRow("none: the minimum") << 0 << false << 32;
    QTest::newRow("one: the minimum") << 1 << false << 32;
    QTest::newRow("two") << 2 << false << 34;
    QTest::newRow("three") << 3 << false << 51;
    QTest::newRow("nine") << 9 << false << 153;
    QTest::newRow("ten: the maximum") << 10 << false << 160;
    QTest::newRow("twenty: the maximum") << 20 << false << 160;
    QTest::newRow("three with footer") << 3 << true << 51;
    QTest::newRow("none with footer: the footer stays hidden") << 0 << true << 32;
}

void TestComboDropOut::heightFollowsTheItemCount()
{
    QFETCH(int, items);
    QFETCH(bool, footer);
    QFETCH(int, rowsHeight);

    ComboForm f;
    f.combo->setItems(numberedItems(items));
    f.combo->setShowFooter(footer);
    // The footer shows only when it is requested and there is at least one item. The "none with
    // footer" row therefore keeps base at FrameAllowance alone, without the extra 30.
    const bool footerShown = footer && items > 0;
    QCOMPARE(!child<QFrame>(*f.dropOut(), "pnFooter")->isHidden(), footerShown);
    const int base = TfmFLComboDropOut::FrameAllowance + (footerShown ? 30 : 0);
    QCOMPARE(f.dropOut()->height(), base + rowsHeight);

    // The height holds when shown, and every row fits up to the maximum.
    open(f);
    QCOMPARE(f.dropOut()->height(), base + rowsHeight);
    // Only up to ten items must every row be visible. Above that the height is capped and the list
    // scrolls instead.
    if (items > 0 && items <= 10)
        QVERIFY(f.grid()->VisibleRowCount() >= items);
}

void TestComboDropOut::widthFollowsTheTexts_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("comboWidth");
    QTest::addColumn<int>("extraColumns");
    QTest::addColumn<bool>("scrolls");

    // The rows pick which term of the width formula wins. A wide control (198) sets the width. A
    // narrow one (40) lets the widest text win. Eighty W's hit MaxWidth. "3@Tea@Coffee" carries a
    // second text field and so gets one extra column. Twenty items exceed the ten visible rows and
    // need the scroll bar.
    QTest::newRow("short texts: the control's width") << numberedItems(3) << 198 << 0 << false;
    QTest::newRow("narrow control: the widest text")
        << numberedItems(3, "A longer text %1") << 40 << 0 << false;
    QTest::newRow("very long text: capped") << QStringList{"1@" + QString(80, 'W')} << 40 << 0 << false;
    QTest::newRow("extra column") << QStringList{"3@Tea@Coffee"} << 40 << 1 << false;
    QTest::newRow("many items: room for the scroll bar")
        << numberedItems(20, "Item number %1") << 40 << 0 << true;
}

void TestComboDropOut::widthFollowsTheTexts()
{
    QFETCH(QStringList, items);
    QFETCH(int, comboWidth);
    QFETCH(int, extraColumns);
    QFETCH(bool, scrolls);

    ComboForm f(items);
    f.combo->resize(comboWidth, 20);
    const BaseGrid *grid = f.grid();
    const QFontMetrics metrics(grid->font());
    int widest = 0;
    // Starts at row 1 to skip the fixed row. Column 1 holds each item's text.
    for (int row = 1; row < grid->RowCount(); ++row)
        widest = qMax(widest, metrics.horizontalAdvance(grid->Cells(1, row)));
    const int scrollBar =
        scrolls ? f.dropOut()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) : 0;
    // The content width is the widest text plus ExtraColumnWidth per extra column, plus the scroll
    // bar when it scrolls, plus FrameAllowance. That sum is capped at MaxWidth before it is
    // compared with the control's width. A control wider than MaxWidth therefore still sets the
    // width.
    const int expectedWidth =
        qMax(comboWidth, qMin(widest + extraColumns * TfmFLComboDropOut::ExtraColumnWidth + scrollBar +
                                  TfmFLComboDropOut::FrameAllowance,
                              TfmFLComboDropOut::MaxWidth));

    // Opening three times, with a hide in between, checks that the width and the column layout
    // come out the same on every reopening.
    for (int opening = 0; opening < 3; ++opening) {
        open(f);
        QCOMPARE(f.dropOut()->width(), expectedWidth);
        QCOMPARE(grid->verticalScrollBar()->isVisible(), scrolls);
        // Column 1 takes what the other columns and the scroll bar leave.
        const int column1 =
            expectedWidth - 2 - extraColumns * TfmFLComboDropOut::ExtraColumnWidth - scrollBar;
        // Column 1 never drops below MinColumn1Width, even when the expected width leaves less.
        QCOMPARE(grid->ColWidths(1), qMax(TfmFLComboDropOut::MinColumn1Width, column1));
        f.dropOut()->hide();
    }
}

void TestComboDropOut::opensBelowTheControlRightAligned()
{
    // Long texts on a 60 px control make the list wider than the control. Only then does right
    // alignment give a different position from left alignment.
    ComboForm f(numberedItems(3, "A rather long text %1"));
    f.combo->resize(60, 20);
    open(f);
    const TfmFLComboDropOut *dropOut = f.dropOut();
    QVERIFY(dropOut->width() > f.combo->width());
    // The list's left edge sits at the control's right edge minus the list's width, and its top at
    // the control's bottom, both mapped to global coordinates.
    QCOMPARE(dropOut->pos(),
             f.combo->mapToGlobal(QPoint(f.combo->width() - dropOut->width(), f.combo->height())));
    QVERIFY(f.edit()->hasFocus() || f.grid()->hasFocus());
}

void TestComboDropOut::desktopKeysOpenTheList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
}

// Each data row presses its key in the text box with the list closed. Opening also puts the first
// item's text into the text box.
void TestComboDropOut::desktopKeysOpenTheList()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ComboForm f({"5@Alpha", "7@Beta"});
    QVERIFY(f.showActive());
    QCOMPARE(f.combo->button()->arrowType(), Qt::DownArrow);
    f.edit()->setFocus();
    QTest::keyClick(f.edit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(f.dropOut() && f.dropOut()->isVisible());
    QCOMPARE(f.edit()->text(), QStringLiteral("Alpha"));
}

void TestComboDropOut::clickingAnItemPicksIt()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    EventLog log;
    f.combo->setOnChanged({&log, &EventLog::changed});
    open(f);
    BaseGrid *grid = f.grid();

    // The pick happens on the press: OnChanged fires, the text and SelectedID follow at once, and
    // the list stays open.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 3));
    QCOMPARE(log.changes, 1);
    QCOMPARE(f.edit()->text(), QStringLiteral("Gamma"));
    QCOMPARE(f.combo->SelectedID(), 9);
    QVERIFY(f.dropOut()->isVisible());

    // The release over the same row only closes the list. There is no second change, and the text
    // box gets the focus back with its whole text selected. The focus check is retried rather than
    // expected at once.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 3));
    QVERIFY(!f.dropOut()->isVisible());
    QCOMPARE(log.changes, 1);
    QCOMPARE(f.combo->SelectedID(), 9);
    QCOMPARE(f.edit()->text(), QStringLiteral("Gamma"));
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("Gamma"));
    QTRY_VERIFY(f.edit()->hasFocus());
    QCOMPARE(f.combo->SelectedText(), QStringLiteral("Gamma"));
}

void TestComboDropOut::pressMoveAndReleasePicksTheLastRow()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    EventLog log;
    f.combo->setOnChanged({&log, &EventLog::changed});
    open(f);
    BaseGrid *grid = f.grid();

    // The press lands on Alpha, which is already selected, so it adds no change.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 1));
    for (const int row : {2, 3}) {
        const QPoint at = rowCentre(grid, row);
        // Each move carries no triggering button but reports the left button as held, as during a
        // drag. It is sent straight to the viewport.
        QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
    }
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 3));

    QVERIFY(!f.dropOut()->isVisible());
    QCOMPARE(f.edit()->text(), QStringLiteral("Gamma"));
    QCOMPARE(f.combo->SelectedID(), 9);
    QCOMPARE(log.changes, 2); // Beta, then Gamma; Alpha was already selected
}

void TestComboDropOut::arrowKeysMoveTheSelection()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    EventLog log;
    f.combo->setOnChanged({&log, &EventLog::changed});
    open(f);

    const QList<QPair<Qt::Key, int>> moves{{Qt::Key_Down, 7}, {Qt::Key_Down, 9}, {Qt::Key_Up, 7}};
    int expectedChanges = 0;
    // Each arrow key moves the selection while the list stays open and fires OnChanged exactly
    // once. Down gives 7, Down again gives 9, and Up goes back to 7.
    for (const auto &[key, id] : moves) {
        typeKey(key);
        QCOMPARE(f.combo->SelectedID(), id);
        QCOMPARE(log.changes, ++expectedChanges);
    }
    QCOMPARE(f.edit()->text(), QStringLiteral("Beta"));
    QVERIFY(f.dropOut()->isVisible());
}

void TestComboDropOut::enterClosesWithTheCurrentItem()
{
    ComboForm f({"5@Alpha", "7@Beta"});
    open(f);
    // Down moves to Beta. Return then closes the list, keeping that row and selecting the whole
    // text.
    typeKey(Qt::Key_Down);
    typeKey(Qt::Key_Return);
    QVERIFY(!f.dropOut()->isVisible());
    QCOMPARE(f.combo->SelectedID(), 7);
    QCOMPARE(f.edit()->text(), QStringLiteral("Beta"));
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("Beta"));
}

void TestComboDropOut::typingInTheListSearchesInTheTextBox()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    open(f);
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("Alpha"));

    typeKey(Qt::Key_G); // typed into the text box, replacing the selection
    // The text box completes G to Gamma and selects the completed tail. The grid follows to row 3,
    // the third item under the one fixed row. The comparison is retried because the typed text may
    // arrive after the key event.
    QTRY_COMPARE(f.edit()->text(), QStringLiteral("Gamma"));
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("amma"));
    QCOMPARE(f.combo->SelectedID(), 9);
    QCOMPARE(f.grid()->Row(), 3);
    QVERIFY(f.dropOut()->isVisible());
}

void TestComboDropOut::deleteTypesNothing()
{
    ComboForm f({"5@Alpha", "7@Beta"});
    open(f);
    // As the keyboard layouts of X11 and Wayland report it: with a control character.
    QTest::sendKeyEvent(QTest::Click, QApplication::activePopupWidget()->focusWidget(), Qt::Key_Delete,
                        QStringLiteral("\x7f"), Qt::NoModifier);
    // Gives any character event the key might produce the chance to reach the text box before the
    // checks.
    QCoreApplication::processEvents(); // where a character would be typed
    QCOMPARE(f.edit()->text(), QStringLiteral("Alpha"));
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("Alpha"));
    QCOMPARE(f.combo->SelectedID(), 5);
    QVERIFY(f.dropOut()->isVisible());
}

void TestComboDropOut::backspaceInTheList_data()
{
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("expected");

    // The text box holds "Alpha". With no selection, backspace removes the last character.
    // Otherwise it removes the selection and the character before it, if there is one. Start 2
    // length 3 ("pha") plus "l" leaves "A". Start 1 length 2 ("lp") plus "A" leaves "ha". Start 0
    // length 2 ("Al") has nothing before it and leaves "pha".
    QTest::newRow("nothing selected: last character") << -1 << 0 << "Alph";
    QTest::newRow("completion and the last typed character") << 2 << 3 << "A";
    QTest::newRow("selection inside") << 1 << 2 << "ha";
    QTest::newRow("selection at the start") << 0 << 2 << "pha";
}

void TestComboDropOut::backspaceInTheList()
{
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, expected);

    ComboForm f({"5@Alpha", "7@Beta"});
    open(f);
    if (selectionStart < 0)
        f.edit()->deselect();
    else
        f.edit()->setSelection(selectionStart, selectionLength);
    typeKey(Qt::Key_Backspace);
    QCOMPARE(f.edit()->text(), expected);
    QVERIFY(f.dropOut()->isVisible());
}

void TestComboDropOut::hidesWhenTheUserLeavesIt()
{
    ComboForm f({"5@Alpha", "7@Beta"});

    // A click elsewhere.
    open(f);
    // (5, 280) on the form lies outside the open list. It reaches the list through the window
    // system path set up at the top of the file.
    QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 280));
    QTRY_VERIFY(!f.dropOut()->isVisible());
    QTRY_VERIFY(f.edit()->hasFocus());
    QCOMPARE(f.edit()->selectedText(), QStringLiteral("Alpha"));

    // The focus taken away by the program. The window stays the active one, as it does
    // on desktops where a popup takes no activation.
    open(f);
    // Making the form the active window first means the focus change, not a change of active
    // window, is what closes the list.
    QApplication::setActiveWindow(&f);
    f.other->setFocus();
    QVERIFY(!f.dropOut()->isVisible());

    // Escape.
    open(f);
    typeKey(Qt::Key_Escape);
    QVERIFY(!f.dropOut()->isVisible());
    QCOMPARE(f.combo->SelectedID(), 5);

    // The button again: closes without opening anew. (Where the system passes such a
    // click on, the list keeps it from reaching the button.)
    open(f);
    // This click on the button closes the list. It must not reopen it, and the list is left with
    // WA_NoMouseReplay set.
    QTest::mouseClick(f.combo->button(), Qt::LeftButton);
    QTRY_VERIFY(!f.dropOut()->isVisible());
    QVERIFY(f.dropOut()->testAttribute(Qt::WA_NoMouseReplay));
    open(f);
    // A click elsewhere clears WA_NoMouseReplay again, so the attribute is set only when the
    // closing click was on the button.
    QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 280));
    QTRY_VERIFY(!f.dropOut()->isVisible());
    QVERIFY(!f.dropOut()->testAttribute(Qt::WA_NoMouseReplay));
}

void TestComboDropOut::emptyListSaysSo()
{
    ComboForm f({"@No key", "5@Alpha"});
    // With these items the grid is hidden and the label is shown in its place.
    open(f);
    QVERIFY(f.grid()->isHidden());
    QVERIFY(child<QLabel>(*f.dropOut(), "LMDSimpleLabel1")->isVisible());

    // The panel behind the missing grid closes the list.
    QTest::mouseClick(child<QFrame>(*f.dropOut(), "LMDSimplePanel1"), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!f.dropOut()->isVisible());

    // Setting an item shows the grid, and clearing the items through Items() hides it again. The
    // grid's visibility follows the item list itself, not only the opening of the list.
    f.combo->setItems({QStringLiteral("Alpha")});
    QVERIFY(!f.grid()->isHidden());
    f.combo->Items().Clear();
    QVERIFY(f.grid()->isHidden());
}

void TestComboDropOut::failingChangeHandlerIsSwallowed()
{
    ComboForm f({"5@Alpha", "7@Beta"});
    int calls = 0;
    f.combo->setOnChanged([&calls](QObject *) {
        ++calls;
        throw std::runtime_error("reload failed");
    });
    open(f);
    BaseGrid *grid = f.grid();
    // The click is a press and a release. The throwing handler runs once, and the exception does
    // not escape the event. The new selection still applies and the list still closes.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(grid, 2));
    QCOMPARE(calls, 1);
    QCOMPARE(f.combo->SelectedID(), 7);
    QCOMPARE(f.edit()->text(), QStringLiteral("Beta"));
    QVERIFY(!f.dropOut()->isVisible());
}

void TestComboDropOut::currentRowInReadableSelectionColours()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    f.combo->setSelectedID(7);
    open(f);
    BaseGrid *grid = f.grid();
    // The viewport is grabbed once. All colours below are read from this image, not from the live
    // widget.
    const QImage image = grid->viewport()->grab().toImage();
    const auto colourAt = [&](int aRow) {
        const QRect cell = grid->visualRect(grid->model()->index(aRow - 1, 1));
        return image.pixelColor(cell.left() + 1, cell.top() + 1);
    };
    // A pixel just inside the top-left corner of the current row's column-1 cell, in Beta's row 2,
    // must be the palette's Highlight colour.
    QCOMPARE(colourAt(2), grid->palette().color(QPalette::Highlight));
    // The text on it: its darkest pixel against the selection colour.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    double best = 1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            best = qMax(best, ContrastRatio(image.pixelColor(x, y), colourAt(2)));
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
    // The rows that are not current keep the Base colour.
    QCOMPARE(colourAt(1), grid->palette().color(QPalette::Base));
    QCOMPARE(colourAt(3), grid->palette().color(QPalette::Base));
}

void TestComboDropOut::controlDestroyedWhileOpen()
{
    ComboForm f({"5@Alpha", "7@Beta"});
    EventLog log;
    f.combo->setOnChanged({&log, &EventLog::changed});
    open(f);
    QPointer<TfmFLComboDropOut> dropOut = f.dropOut();
    // Deleting the control while the list is open must also destroy the list (the QPointer goes
    // null) and end the popup, without firing OnChanged.
    delete f.combo;
    f.combo = nullptr;
    QVERIFY(dropOut.isNull());
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(log.changes, 0);
}

QTEST_MAIN(TestComboDropOut)
#include "tst_combodropout.moc"
