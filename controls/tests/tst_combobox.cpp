/*
 * Qt Test cases for TFLCustomCombobox, a lookup combobox whose items are lines of the form
 * ID@text@extra fields. Its drop-out window shows the items in a grid, and the selection is tied
 * to that grid's current row. ComboForm places the combobox on a window next to a second text box,
 * and EventLog counts OnChanged and OnEnterPressed calls. The slots check how items fill the grid,
 * how IDs and rows are found from IDs, texts and positions, when a rebuild reselects and reports a
 * change, incremental search as the user types, Enter handling, focus loss, and the control's
 * looks and caption.
 */
#include "ComboFixture.h"
#include "testkit/WidgetLookup.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

class TestCombobox : public QObject
{
    Q_OBJECT

private slots:
    void itemsFillTheList_data();
    void itemsFillTheList();
    void itemsAssignedFromPlainLines();
    void selectedIDFindsTheItem_data();
    void selectedIDFindsTheItem();
    void rowSelectors();
    void idFromText_data();
    void idFromText();
    void selectedTag();
    void everyRebuildSelectsTheFirstItem();
    void incrementalSearch_data();
    void incrementalSearch();
    void enterPressed_data();
    void enterPressed();
    void enterDoesNotPressTheDefaultButton();
    void focusLossTakesTheCurrentRow();
    void properties();
};

void TestCombobox::itemsFillTheList_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QList<int>>("extraWidths");
    QTest::addColumn<bool>("gridShown");

    // Plain lines with no @ take their position as the ID: 0, 1, and so on.
    QTest::newRow("plain lines are numbered")
        << QStringList{"red", "green"} << QList<QStringList>{{"0", "red"}, {"1", "green"}}
        << QList<int>{0, 0, 0} << true;
    QTest::newRow("ID and text") << QStringList{"5@Alpha", "7@Beta"}
                                 << QList<QStringList>{{"5", "Alpha"}, {"7", "Beta"}} << QList<int>{0, 0, 0}
                                 << true;
    // Fields after the text fill columns 2 onward. Each extra column that is used gets width 54,
    // and each unused one gets 0.
    QTest::newRow("text cut at @") << QStringList{"3@Tea@Coffee"}
                                   << QList<QStringList>{{"3", "Tea", "Coffee"}} << QList<int>{54, 0, 0}
                                   << true;
    // Only three extra fields are kept. The w is dropped, column 5 stays empty, and columns 2 to 4
    // each widen to 54.
    QTest::newRow("three extra fields at most")
        << QStringList{"1@A@x@y@z@w", "2@B"} << QList<QStringList>{{"1", "A", "x", "y", "z", ""}, {"2", "B"}}
        << QList<int>{54, 54, 54} << true;
    QTest::newRow("non-numeric ID kept as text")
        << QStringList{"x@Odd"} << QList<QStringList>{{"x", "Odd"}} << QList<int>{0, 0, 0} << true;
    // An empty ID in the first item leaves the grid hidden, even though a later item has a numeric
    // ID.
    QTest::newRow("empty first ID hides the grid")
        << QStringList{"@Nothing", "4@Four"} << QList<QStringList>{{"", "Nothing"}, {"4", "Four"}}
        << QList<int>{0, 0, 0} << false;
}

void TestCombobox::itemsFillTheList()
{
    QFETCH(QStringList, items);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QList<int>, extraWidths);
    QFETCH(bool, gridShown);

    ComboForm f(items);
    BaseGrid *grid = f.grid();
    // The grid has one row per item plus the hidden header row 0. rows[r].value(c) gives an empty
    // string past the last field a row has.
    QCOMPARE(grid->RowCount(), rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 6; ++c)
            QCOMPARE(grid->Cells(c, r + 1), rows[r].value(c));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(grid->ColWidths(2 + i), extraWidths[i]);
    QCOMPARE(!grid->isHidden(), gridShown);
    QCOMPARE(child<QLabel>(*f.dropOut(), "LMDSimpleLabel1")->text(), QStringLiteral("No items to select"));

    // Extra columns keep their width when later items have fewer fields.
    f.combo->setItems({QStringLiteral("plain")});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(grid->ColWidths(2 + i), extraWidths[i]);
}

void TestCombobox::itemsAssignedFromPlainLines()
{
    // setItems replaces the old list and rewrites each plain line as position@text, with object 0
    // for every item.
    ComboForm f({QStringLiteral("9@old")});
    f.combo->setItems({QStringLiteral("red"), QStringLiteral("green")});
    QCOMPARE(f.combo->Items().toStringList(), (QStringList{"0@red", "1@green"}));
    QCOMPARE(f.combo->Items().Objects(1), 0);
    // Unlike Items().Add, which selects the first item, setItems leaves SelectedID at -1 and
    // SelectedText empty until SelectFirst is called.
    QCOMPARE(f.combo->SelectedID(), -1);
    QCOMPARE(f.edit()->text(), QStringLiteral("red")); // shown, not selected
    QCOMPARE(f.combo->SelectedText(), QString());
    f.combo->SelectFirst();
    QCOMPARE(f.combo->SelectedID(), 0);
    QCOMPARE(f.combo->SelectedText(), QStringLiteral("red"));
}

void TestCombobox::selectedIDFindsTheItem_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("writes");
    QTest::addColumn<int>("expectedID");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedRow");

    const QStringList alphaBeta{"5@Alpha", "7@Beta"};
    QTest::newRow("second item") << alphaBeta << QList<int>{7} << 7 << "Beta" << 2;
    QTest::newRow("back to the first") << alphaBeta << QList<int>{7, 5} << 5 << "Alpha" << 1;
    // An unknown ID reads back as -1, while the text and the grid row stay on the previous item.
    QTest::newRow("unknown ID shows the current row") << alphaBeta << QList<int>{7, 9} << -1 << "Beta" << 2;
    QTest::newRow("unknown ID at the start") << alphaBeta << QList<int>{9} << -1 << "Alpha" << 1;
    // With equal IDs the later row is taken, so ID 1 lands on row 2, which holds B.
    QTest::newRow("last of equal IDs wins")
        << QStringList{"1@A", "1@B", "2@C"} << QList<int>{1} << 1 << "B" << 2;
    // A non-numeric ID counts as 0, so setSelectedID(0) finds x@Odd.
    QTest::newRow("non-numeric ID reads as 0")
        << QStringList{"5@Alpha", "x@Odd"} << QList<int>{0} << 0 << "Odd" << 2;
}

void TestCombobox::selectedIDFindsTheItem()
{
    QFETCH(QStringList, items);
    QFETCH(QList<int>, writes);
    QFETCH(int, expectedID);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedRow);

    ComboForm f(items);
    for (int id : writes)
        f.combo->setSelectedID(id);
    QCOMPARE(f.combo->SelectedID(), expectedID);
    QCOMPARE(f.edit()->text(), expectedText);
    // The grid row is the item's position plus one, because row 0 is the header.
    QCOMPARE(f.grid()->Row(), expectedRow);
}

void TestCombobox::rowSelectors()
{
    ComboForm f({"5@Alpha", "7@Beta", "9@Gamma"});
    f.combo->SelectLast();
    QCOMPARE(f.combo->SelectedID(), 9);
    QCOMPARE(f.edit()->text(), QStringLiteral("Gamma"));
    f.combo->SelectFirst();
    QCOMPARE(f.combo->SelectedID(), 5);
    f.combo->setItemIdx(2);
    QCOMPARE(f.combo->SelectedID(), 7);
    QCOMPARE(f.edit()->text(), QStringLiteral("Beta"));
    // Row 0 is the hidden header: its ID reads as 0, which no item has.
    f.combo->setItemIdx(0);
    QCOMPARE(f.combo->SelectedID(), -1);
    QCOMPARE(f.edit()->text(), QStringLiteral("Beta"));

    // With no items, SelectFirst selects nothing and leaves the text empty.
    ComboForm empty;
    empty.combo->SelectFirst();
    QCOMPARE(empty.combo->SelectedID(), -1);
    QCOMPARE(empty.edit()->text(), QString());
}

void TestCombobox::idFromText_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    // plain has no @, so its ID is its position, 4. x@Odd has an ID that is not a number.
    const QStringList items{"5@Alpha", "8@alpha", "7@Beta", "x@Odd", "plain"};
    QTest::newRow("case ignored") << items << "BETA" << 7;
    // Two items match ALPHA when case is ignored, and the first one, ID 5, wins. This differs from
    // setSelectedID, where the last of equal IDs wins.
    QTest::newRow("first of equal texts") << items << "ALPHA" << 5;
    // The whole text must match, so a prefix finds nothing.
    QTest::newRow("prefix is no match") << items << "Alp" << -1;
    QTest::newRow("unknown") << items << "Gamma" << -1;
    QTest::newRow("non-numeric ID reads as 0") << items << "odd" << 0;
    QTest::newRow("plain line: its position") << items << "Plain" << 4;
}

void TestCombobox::idFromText()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(int, expected);

    ComboForm f(items);
    QCOMPARE(f.combo->IDFromText(text), expected);
}

void TestCombobox::selectedTag()
{
    ComboForm f;
    // The second argument to Add is the item's object. SelectedTag returns it for the selected
    // item, and -1 when no item is selected.
    f.combo->Items().Add(QStringLiteral("5@Alpha"), 50);
    f.combo->Items().Add(QStringLiteral("7@Beta"), 70);
    f.combo->Items().Add(QStringLiteral("green"), 20); // a plain line: ID 2
    f.combo->setSelectedID(7);
    QCOMPARE(f.combo->SelectedTag(), 70);
    f.combo->setSelectedID(2);
    QCOMPARE(f.combo->SelectedID(), 2);
    QCOMPARE(f.combo->SelectedTag(), 20);
    f.combo->setSelectedID(9);
    QCOMPARE(f.combo->SelectedTag(), -1);
}

void TestCombobox::everyRebuildSelectsTheFirstItem()
{
    ComboForm f;
    EventLog log;
    // OnChanged is set before any item exists, so every change caused by the rebuilds below is
    // counted.
    f.combo->setOnChanged({&log, &EventLog::changed});

    // Adding to an empty list rebuilds the grid and selects the first item. OnChanged is raised
    // once, with the combobox as its sender.
    f.combo->Items().Add(QStringLiteral("1@A"));
    QCOMPARE(f.combo->SelectedID(), 1);
    QCOMPARE(f.edit()->text(), QStringLiteral("A"));
    QCOMPARE(log.changes, 1);
    QCOMPARE(log.lastSender, f.combo);

    // Row 1 keeps its item: no change to report.
    f.combo->Items().Add(QStringLiteral("2@B"));
    QCOMPARE(f.combo->SelectedID(), 1);
    QCOMPARE(log.changes, 1);

    f.combo->setSelectedID(2);
    QCOMPARE(log.changes, 2);
    // After ID 2 is selected, the next Add rebuilds the list and goes back to row 1. The selection
    // changes to ID 1, and OnChanged fires a third time.
    f.combo->Items().Add(QStringLiteral("3@C"));
    QCOMPARE(f.grid()->Row(), 1);
    QCOMPARE(f.combo->SelectedID(), 1);
    QCOMPARE(f.edit()->text(), QStringLiteral("A"));
    QCOMPARE(log.changes, 3);

    // Detached while items are added, as the assignment window does.
    ComboForm quiet;
    quiet.combo->setOnChanged(nullptr);
    quiet.combo->Items().Add(QStringLiteral("1@A"));
    quiet.combo->setOnChanged({&log, &EventLog::changed});
    // The handler is attached again only after the first Add. The second Add keeps row 1's item,
    // so the count stays at 3.
    quiet.combo->Items().Add(QStringLiteral("2@B"));
    QCOMPARE(log.changes, 3);
    QCOMPARE(quiet.combo->SelectedID(), 1);

    // Emptied: nothing is selected any more.
    quiet.combo->Items().Clear();
    QCOMPARE(quiet.combo->SelectedID(), -1);
    QCOMPARE(quiet.combo->SelectedText(), QString());
}

void TestCombobox::incrementalSearch_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedSelection");
    QTest::addColumn<int>("expectedID");
    QTest::addColumn<int>("expectedChanges");

    const QStringList alphaBeta{"5@Alpha", "7@Beta"};
    // Typing completes to the first item whose text starts with the typed letters. The completed
    // tail is left selected, so the next key replaces it.
    QTest::newRow("first letter") << alphaBeta << "b"
                                  << "Beta"
                                  << "eta" << 7 << 1;
    QTest::newRow("second letter") << alphaBeta << "be"
                                   << "Beta"
                                   << "ta" << 7 << 1;
    // When the longer text matches nothing, the x is dropped and the earlier completion to Beta
    // stays.
    QTest::newRow("no match: completes what was there") << alphaBeta << "bex"
                                                        << "Beta"
                                                        << "ta" << 7 << 1;
    QTest::newRow("case ignored") << alphaBeta << "AL"
                                  << "Alpha"
                                  << "pha" << 5 << 1;
    QTest::newRow("whole text typed") << alphaBeta << "beta"
                                      << "Beta"
                                      << "" << 7 << 1;
    // No item starts with q. The typed letter stays with nothing selected, no change is reported,
    // and SelectedID keeps 5, the first item selected when the list was built.
    QTest::newRow("nothing to complete") << alphaBeta << "q"
                                         << "q"
                                         << "" << 5 << 0;
    // Extra fields are searched as well. c matches Coffee in item 3's column 2, and the box shows
    // that field.
    QTest::newRow("extra column searched too") << QStringList{"4@Milk", "3@Tea@Coffee"} << "c"
                                               << "Coffee"
                                               << "offee" << 3 << 1;
}

void TestCombobox::incrementalSearch()
{
    QFETCH(QStringList, items);
    QFETCH(QString, typed);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedSelection);
    QFETCH(int, expectedID);
    QFETCH(int, expectedChanges);

    ComboForm f(items);
    EventLog log;
    f.combo->setOnChanged({&log, &EventLog::changed});
    f.edit()->selectAll(); // as on entering the text box
    QTest::keyClicks(f.edit(), typed);

    QCOMPARE(f.edit()->text(), expectedText);
    QCOMPARE(f.edit()->selectedText(), expectedSelection);
    if (!expectedSelection.isEmpty()) // the completed tail
        QCOMPARE(f.edit()->selectionStart(), expectedText.size() - expectedSelection.size());
    QCOMPARE(f.combo->SelectedID(), expectedID);
    QCOMPARE(log.changes, expectedChanges);
}

void TestCombobox::enterPressed_data()
{
    QTest::addColumn<int>("handler");
    QTest::addColumn<int>("expectedCalls");

    // Chooses which pair of handlers to install. The choice goes through the data table as an int.
    enum
    {
        None,
        OtherMethod,
        SameMethod,
        SameCallable,
        OtherCallable
    };
    QTest::newRow("no handler") << int(None) << 0;
    QTest::newRow("its own method") << int(OtherMethod) << 1;
    // OnEnterPressed set to the very method that serves as OnChanged counts as no handler, so
    // Enter calls nothing.
    QTest::newRow("the OnChanged method") << int(SameMethod) << 0;
    // Two copies of one callable also count as the same handler and are not called.
    QTest::newRow("a copy of the OnChanged callable") << int(SameCallable) << 0;
    // A separate lambda, even with the same body, is a different handler and is called once.
    QTest::newRow("another callable") << int(OtherCallable) << 1;
}

void TestCombobox::enterPressed()
{
    QFETCH(int, handler);
    QFETCH(int, expectedCalls);

    ComboForm f({"5@Alpha", "7@Beta"});
    EventLog log;
    int callableCalls = 0;
    const TNotifyEvent callable([&callableCalls](QObject *) { ++callableCalls; });
    // The cases follow the order of the enum, which is local to enterPressed_data: 1 is its own
    // method, 2 the same method, 3 the same callable, 4 another callable.
    switch (handler) {
    case 1:
        f.combo->setOnChanged({&log, &EventLog::changed});
        f.combo->setOnEnterPressed({&log, &EventLog::enterPressed});
        break;
    case 2:
        f.combo->setOnChanged({&log, &EventLog::changed});
        f.combo->setOnEnterPressed({&log, &EventLog::changed});
        break;
    case 3:
        f.combo->setOnChanged(callable);
        f.combo->setOnEnterPressed(callable);
        break;
    case 4:
        f.combo->setOnChanged(callable);
        f.combo->setOnEnterPressed([&callableCalls](QObject *) { ++callableCalls; });
        break;
    default:
        f.combo->setOnChanged({&log, &EventLog::changed});
    }
    QTest::keyClick(f.edit(), Qt::Key_Return);
    // Summing every counter means any handler call counts, whichever handler it reached.
    QCOMPARE(log.enters + log.changes + callableCalls, expectedCalls);
    if (expectedCalls > 0 && handler == 1)
        QCOMPARE(log.lastSender, f.combo);
    // Enter leaves the text on the first item.
    QCOMPARE(f.edit()->text(), QStringLiteral("Alpha"));
}

void TestCombobox::enterDoesNotPressTheDefaultButton()
{
    // A dialog with a default button. Enter in the combobox's text box must reach OnEnterPressed
    // only, and must not accept the dialog.
    QDialog dialog;
    auto *combo = new TFLCustomCombobox(&dialog);
    combo->setItems({QStringLiteral("one")});
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    EventLog log;
    combo->setOnEnterPressed({&log, &EventLog::enterPressed});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    combo->edit()->setFocus();

    QTest::keyClick(combo->edit(), Qt::Key_Return);
    QCOMPARE(log.enters, 1);
    QVERIFY(dialog.isVisible());
    // result() stays 0 because accept() was never called.
    QCOMPARE(dialog.result(), 0);
}

void TestCombobox::focusLossTakesTheCurrentRow()
{
    ComboForm f({"5@Alpha", "7@Beta"});
    QVERIFY(f.showActive());
    // Focus starts in the other box. setSelectedID(9) with an unknown ID leaves the grid on Beta's
    // row while SelectedID reads -1.
    f.other->setFocus();
    f.combo->setSelectedID(7);
    f.combo->setSelectedID(9);
    QCOMPARE(f.combo->SelectedID(), -1);

    // Entering the box selects its text. Leaving it takes the ID from the grid's current row,
    // which brings back 7 and clears the text selection.
    f.edit()->setFocus();
    QVERIFY(f.edit()->hasSelectedText()); // selected on entry
    f.other->setFocus();
    QCOMPARE(f.combo->SelectedID(), 7);
    QVERIFY(!f.edit()->hasSelectedText());

    // An emptied list has no row to take an ID from.
    f.combo->Items().Clear();
    f.edit()->setFocus();
    f.other->setFocus();
    QCOMPARE(f.combo->SelectedID(), -1);
}

void TestCombobox::properties()
{
    ComboForm f({"5@Alpha", "7@Beta"});

    // Fixed looks: the control is 20 high, with a 20-wide down-arrow button and a Tahoma font in
    // the text box.
    QCOMPARE(f.combo->height(), 20);
    QCOMPARE(f.combo->button()->arrowType(), Qt::DownArrow);
    QCOMPARE(f.combo->button()->width(), 20);
    QCOMPARE(f.edit()->font().family(), QStringLiteral("Tahoma"));

    // Disabling turns off the text box and the button and gives the text box the Midlight colour
    // as its background. Enabling restores the Base colour.
    f.combo->setEnabled(false);
    QVERIFY(!f.combo->enabled());
    QVERIFY(!f.edit()->isEnabled());
    QVERIFY(!f.combo->button()->isEnabled());
    QVERIFY(f.combo->isEnabled()); // the panel itself stays enabled
    QCOMPARE(f.edit()->palette().color(QPalette::Base), f.combo->palette().color(QPalette::Midlight));
    f.combo->setEnabled(true);
    QVERIFY(f.edit()->isEnabled());
    QVERIFY(f.combo->button()->isEnabled());
    QCOMPARE(f.edit()->palette().color(QPalette::Base), f.combo->palette().color(QPalette::Base));

    QFont font(QStringLiteral("Courier"));
    font.setPixelSize(15);
    // setEditFont reaches the text box, its pixel size included.
    f.combo->setEditFont(font);
    QCOMPARE(f.combo->EditFont(), font);
    QCOMPARE(f.edit()->font().pixelSize(), 15);

    f.combo->setCaption(QStringLiteral("Departments"));
    QCOMPARE(f.combo->Caption(), QStringLiteral("Departments"));
    const TfmFLComboDropOut *dropOut = f.dropOut();
    QCOMPARE(child<QLabel>(*dropOut, "lbCaption")->text(), QStringLiteral("Departments"));
    const int imageWidth = child<QLabel>(*dropOut, "Image1")->width();
    // The caption label is centred in the width to the right of the image. With image width w, its
    // x is w plus half of what remains after w and the label's own width.
    QCOMPARE(child<QLabel>(*dropOut, "lbCaption")->x(),
             imageWidth +
                 (dropOut->width() - imageWidth - child<QLabel>(*dropOut, "lbCaption")->width()) / 2);

    // A new list window takes the caption given before it existed.
    ComboForm g;
    g.combo->setCaption(QStringLiteral("Suppliers of fruit"));
    g.combo->setItems({QStringLiteral("x")});
    QCOMPARE(child<QLabel>(*g.dropOut(), "lbCaption")->text(), QStringLiteral("Suppliers of fruit"));
}

// Creates the application object and runs every private slot, which needs widgets for the form,
// dialog and key events.
QTEST_MAIN(TestCombobox)
#include "tst_combobox.moc"
