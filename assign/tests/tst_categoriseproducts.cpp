/*
 * Runs the assignment window against the AssignFixture's copy of the database: init gives each
 * test a fresh registry, message recorder and fixture, and the test opens its own window. cleanup
 * resets them in reverse, the window first, since the fixture's destructor sets dm to null.
 * DragPlayer takes the window's drag hook and sends enter, move and drop or leave events to the
 * tree's viewport in place of the platform's drag loop. WhenLoadReaches and OnMessageShown change
 * the database in the middle of the load or while an error message is up, and DayEnd and
 * refuseCommitAssigning add triggers that make the tool's transactions fail when they start or
 * commit. Checks read the tree, the picker, the grid, the status line and the progress texts, and
 * read each product's L3DID back from the database.
 */
#include "AssignFixture.h"
#include "assign/DepartmentTree.h"
#include "assign/fm_categoriseProducts.h"
#include "controls/FL32StringGrid.h"
#include "controls/FLCustomCombobox.h"
#include "controls/fm_FLComboDropOut.h"
#include "gui/fm_progress.h"
#include "mergewindow/drag/DragObjects.h"
#include "testkit/MessageRecorder.h"
#include "testkit/ProgressTexts.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestLog.h"
#include "testkit/WidgetLookup.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

namespace {

using Window = TfmCategoriseProducts;

// What one played drag saw.
struct DragSeen
{
    // Copied from the drag object before any event is sent.
    QString data;
    QList<qint32> keys;
    // True when the drag object has a drag image.
    bool imageDrawn = false;
    // Whether the tree accepted the move event, which is what decides between a drop and a leave.
    bool moveAccepted = false;
    QString label; // lbDrag after the move
    // Stays false when the move was refused, as no drop is then sent.
    bool dropAccepted = false;
};

// Plays product drags in place of the platform's drag loop: enter, move and drop at one
// point of the tree's viewport, with the mime data of a drag object's drag.
class DragPlayer
{
public:
    explicit DragPlayer(Window &window) : fWindow(window)
    {
        // The hook captures this player, so it must outlive every drag it plays; the destructor
        // puts the previous hook back.
        fPrevious = Window::SetProductDragHook([this](TTextDragObject &drag) { play(drag); });
    }
    ~DragPlayer() { Window::SetProductDragHook(std::move(fPrevious)); }
    Q_DISABLE_COPY_MOVE(DragPlayer)

    // Where the next drag goes; without a target a drag is only started and ended.
    void aimAt(const QPoint &point) { fTarget = point; }
    // The node is scrolled into view first, so the centre of its rectangle lies inside the
    // viewport.
    void aimAt(QTreeWidgetItem *node)
    {
        child<QTreeWidget>(fWindow, "tv")->scrollToItem(node);
        aimAt(child<QTreeWidget>(fWindow, "tv")->visualItemRect(node).center());
    }
    // Runs just before the drop arrives.
    std::function<void()> beforeDrop;

    QList<DragSeen> drags;

private:
    // Called by the window's sgMouseDown while the drag object lives; nothing is sent to the tree
    // when no target was aimed at.
    void play(TTextDragObject &drag)
    {
        DragSeen seen;
        seen.data = drag.Data;
        seen.keys = drag.SIDList;
        seen.imageDrawn = !drag.GetDragImages().image().isNull();
        if (fTarget) {
            QMimeData mime;
            mime.setData(TDragControlObject::MimeType(), QByteArray());
            QWidget *viewport = child<QTreeWidget>(fWindow, "tv")->viewport();
            QDragEnterEvent enter(*fTarget, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            // The window's filter accepts a product drag on entry, so the move that follows
            // reaches tvDragOver.
            QApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(*fTarget, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            seen.moveAccepted = move.isAccepted();
            seen.label = child<QLabel>(fWindow, "lbDrag")->text();
            // Lets a test change the database between the move and the drop, as another user might
            // during a drag.
            if (beforeDrop)
                beforeDrop();
            // Let go where the drag was aimed; as the platforms do, a refused move ends in a
            // leave, and only an accepted one in a drop.
            QCursor::setPos(viewport->mapToGlobal(*fTarget));
            if (seen.moveAccepted) {
                QDropEvent drop(QPointF(*fTarget), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &drop);
                seen.dropAccepted = drop.isAccepted();
            } else {
                QDragLeaveEvent leave;
                // The window's leave handler clears the hint; sgEndDrag then puts the refusal back
                // from the cursor's position.
                QApplication::sendEvent(viewport, &leave);
            }
            // Each aim serves one drag; later presses only start and end a drag.
            fTarget.reset();
        } else {
            // A press without a drag is let go where it began, on the list.
            QWidget *list = child<TFL32StringGrid>(fWindow, "sg")->viewport();
            // Over the list the cursor is outside the tree's viewport, so refusalUnderCursor says
            // nothing and the status line stays empty.
            QCursor::setPos(list->mapToGlobal(list->rect().center()));
        }
        drags.append(seen);
    }

    Window &fWindow;
    Window::ProductDragHook fPrevious;
    std::optional<QPoint> fTarget;
};

// The assignment window among the top-level widgets, also while it is still being built.
Window *windowBeingBuilt()
{
    // While the window's constructor runs, the test has no pointer to it yet; it is found among
    // the top-level widgets because it has no parent.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<Window *>(widget))
            return w;
    }
    return nullptr;
}

// Counts nodes at every level, not only the top-level ones.
int nodeCount(QTreeWidget &tree)
{
    int nodes = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++nodes;
    return nodes;
}

// Runs an action once from inside the window's loading: at the first event the progress
// window gets while it shows `phase` and the tree holds `nodes` nodes at the top.
class WhenLoadReaches : public QObject
{
public:
    WhenLoadReaches(QString phase, int nodes, std::function<void()> action)
        : fPhase(std::move(phase)), fNodes(nodes), fAction(std::move(action))
    {
        // An application-wide filter sees the events of every object, those of the progress window
        // included.
        QApplication::instance()->installEventFilter(this);
    }
    ~WhenLoadReaches() override { QApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(WhenLoadReaches)

protected:
    // Acts on the first event of any widget in a progress window whose pLabel shows the phase
    // while the tree has the given number of top-level nodes. Always returns false, so no event is
    // taken away.
    bool eventFilter(QObject *watched, QEvent *) override
    {
        auto *form = watched->isWidgetType()
                         ? qobject_cast<TfmProgress *>(static_cast<QWidget *>(watched)->window())
                         : nullptr;
        const QLabel *label = form ? form->findChild<QLabel *>(QStringLiteral("pLabel")) : nullptr;
        if (!fAction || !label || label->text() != fPhase)
            return false;
        const Window *w = windowBeingBuilt();
        if (w && child<QTreeWidget>(*w, "tv")->topLevelItemCount() == fNodes)
            std::exchange(fAction, {})();
        return false;
    }

private:
    QString fPhase;
    int fNodes;
    std::function<void()> fAction;
};

// Runs an action whenever a message dialog shows, before the hook it replaces answers it
// (the user does something while reading the message).
class OnMessageShown
{
public:
    explicit OnMessageShown(std::function<void()> action) : fAction(std::move(action))
    {
        // The action runs first, then the hook that was there before answers the dialog; the
        // destructor puts that hook back.
        fPrevious = SetMessageDialogHook([this](TMessageForm &form) {
            fAction();
            return fPrevious(form);
        });
    }
    ~OnMessageShown() { SetMessageDialogHook(std::move(fPrevious)); }
    Q_DISABLE_COPY_MOVE(OnMessageShown)

private:
    std::function<void()> fAction;
    MessageDialogHook fPrevious;
};

// An attachment reads the database triggers when it connects: the tool connects again.
void reconnectTool(AssignFixture &fixture)
{
    // Closing and opening the module's connection makes the tool read triggers created after it
    // connected.
    fixture.module.conx.Close();
    fixture.module.conx.Open();
}

// Another attachment closing the store's day: while it holds its row, a database trigger
// refuses every transaction of any other attachment as it starts.
class DayEnd
{
public:
    // The table, the exception and the start trigger are created through the fixture's own
    // connection, then the tool reconnects to see the trigger.
    explicit DayEnd(AssignFixture &fixture) : fDatabase(fixture.database)
    {
        fDatabase.exec(QStringLiteral("create table TBL_TEST_DAY_END (ATT_ID integer)"));
        fDatabase.exec(QStringLiteral("create exception E_TEST_DAY_END 'The day is being closed'"));
        fDatabase.exec(QStringLiteral(
            "create trigger TRG_TEST_DAY_END active on transaction start as begin "
            "if (exists(select 1 from TBL_TEST_DAY_END where ATT_ID <> current_connection)) then "
            "exception E_TEST_DAY_END; end"));
        reconnectTool(fixture);
    }
    Q_DISABLE_COPY_MOVE(DayEnd)

    static QString message() { return QStringLiteral("The day is being closed"); }
    void begin()
    {
        // The row names the fixture's connection, so from now on only the tool's transactions are
        // refused as they start.
        fDatabase.exec(QStringLiteral("insert into TBL_TEST_DAY_END values (current_connection)"));
    }
    // Deleting the row ends the refusal for every connection.
    void end() { fDatabase.exec(QStringLiteral("delete from TBL_TEST_DAY_END")); }

private:
    TestDatabase &fDatabase;
};

// A database trigger refuses to commit any transaction that has given the product a
// level-3 department.
void refuseCommitAssigning(AssignFixture &fixture, qint32 sid)
{
    // The trigger runs at commit, so the update itself succeeds and only the commit fails, which
    // must roll back the whole transaction.
    fixture.database.exec(
        QStringLiteral("create exception E_TEST_COMMIT 'Product %1 must stay free'").arg(sid));
    fixture.database.exec(
        QStringLiteral("create trigger TRG_TEST_COMMIT active on transaction commit as begin "
                       "if (exists(select 1 from TBL_PRODUCTS where SID = %1 and L3DID > 0)) then "
                       "exception E_TEST_COMMIT; end")
            .arg(sid));
    reconnectTool(fixture);
}

} // namespace

class TestCategoriseProducts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsTreePickerAndProducts();
    void productsShowWhole();
    void loadShowsEachPhase();
    void loadErrorLeavesWhatWasLoaded();
    void level1LoadErrorLeavesThePickerWorking();
    void typingInThePickerListsTheDepartment();
    void pickingWithKeysAndMouse();
    void reloadSuspendsRedrawing();
    void failedReloadSaysSoAndEmptiesTheList();

    void dragOfSeveralProductsAssignsThemAll_data();
    void dragOfSeveralProductsAssignsThemAll();
    void keyboardAssignsTheSelectedProducts();
    void tabNeverMovesTheSelection();
    void dragText_data();
    void dragText();
    void dropsOutsideLevel3AreRefused_data();
    void dropsOutsideLevel3AreRefused();
    void failedDropChangesNothingAndStillRefreshes_data();
    void failedDropChangesNothingAndStillRefreshes();
    void failedRefreshAfterDropEmptiesTheList_data();
    void failedRefreshAfterDropEmptiesTheList();
    void lastFreeProductRemovesTheDepartment();
    void noDepartmentWithFreeProducts();

    void closeResult_data();
    void closeResult();
    void escapeKeepsTheWindowOpen();
    void treeMenuExpandsAndCollapses();

private:
    std::unique_ptr<Window> openWindow();
    QStringList gridColumn(const QString &column) const;
    QList<qint32> gridSids() const;
    // The products whose rows are selected, in grid order.
    QList<qint32> selectedSids() const;
    // Row of the grid (1 is the first data row) holding the product.
    int rowOf(qint32 sid) const;
    void pressRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton);
    void pickDepartment(const QString &typed);
    QTreeWidgetItem *node(int level, qint32 id) const;
    QTreeWidgetItem *level3Node(qint32 id) const { return node(2, id); }
    static bool progressShown();
    std::unique_ptr<TestLog> processLog;
    std::unique_ptr<AssignFixture> fixture;
    std::unique_ptr<RegistryFixture> registry;
    std::unique_ptr<MessageDialogRecorder> messages;
    std::unique_ptr<Window> window;
};

void TestCategoriseProducts::initTestCase()
{
    // Kept for the whole run; a test reads only the text logged after the mark it takes.
    processLog = std::make_unique<TestLog>();
}

void TestCategoriseProducts::cleanupTestCase()
{
    processLog.reset();
}

void TestCategoriseProducts::init()
{
    // init builds the registry, the recorder and the fixture; cleanup tears them down in the
    // opposite order.
    registry = std::make_unique<RegistryFixture>();
    messages = std::make_unique<MessageDialogRecorder>();
    fixture = std::make_unique<AssignFixture>();
}

void TestCategoriseProducts::cleanup()
{
    // The window goes first, while dm still points at the fixture's module.
    window.reset();
    fixture.reset();
    messages.reset();
    registry.reset();
}

std::unique_ptr<Window> TestCategoriseProducts::openWindow()
{
    // The fixture's clock fixes the six-month sales window the product list counts from.
    auto w = std::make_unique<Window>(nullptr, &AssignFixture::Now);
    w->show();
    // The window must be active for key clicks and focus changes to reach its widgets; a window
    // that does not become active only gives a warning.
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

QStringList TestCategoriseProducts::gridColumn(const QString &column) const
{
    QStringList texts;
    // Runs up to RowCount, so the blank row of an empty grid comes back as an empty text.
    for (int row = child<TFL32StringGrid>(*window, "sg")->FixedRows();
         row < child<TFL32StringGrid>(*window, "sg")->RowCount(); ++row)
        texts.append(child<TFL32StringGrid>(*window, "sg")->GetCell(column, row));
    return texts;
}

QList<qint32> TestCategoriseProducts::gridSids() const
{
    QList<qint32> sids;
    for (const QString &text : gridColumn(QStringLiteral("SID"))) {
        // Empty texts are skipped, so an emptied grid gives an empty list.
        if (!text.isEmpty())
            sids.append(text.toInt());
    }
    return sids;
}

QList<qint32> TestCategoriseProducts::selectedSids() const
{
    TFL32StringGrid *sg = child<TFL32StringGrid>(*window, "sg");
    QList<qint32> sids;
    for (int row = sg->FixedRows(); row < sg->RowCount(); ++row) {
        // The selection model counts rows without the fixed header rows.
        if (sg->selectionModel()->isRowSelected(row - sg->FixedRows()))
            sids.append(sg->GetCell(QStringLiteral("SID"), row).toInt());
    }
    return sids;
}

int TestCategoriseProducts::rowOf(qint32 sid) const
{
    return child<TFL32StringGrid>(*window, "sg")->FindRow(QStringLiteral("SID"), QString::number(sid));
}

void TestCategoriseProducts::pressRow(int row, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    TFL32StringGrid *sg = child<TFL32StringGrid>(*window, "sg");
    // Clicks the centre of the description cell; the press starts a drag, so a test installs a
    // DragPlayer before pressing.
    const QPoint at = sg->visualRect(sg->model()->index(row - sg->FixedRows(), 1)).center();
    QTest::mouseClick(sg->viewport(), button, modifiers, at);
}

void TestCategoriseProducts::pickDepartment(const QString &typed)
{
    QLineEdit *edit = child<TFLCustomCombobox>(*window, "cbDepartments")->edit();
    QTest::mouseClick(edit, Qt::LeftButton);
    // The whole text is selected so the typed letters replace it, and the picker follows what is
    // typed.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
}

// level counts from 0, as TreeLevel does: 0 is a department, 2 a level-3 department.
QTreeWidgetItem *TestCategoriseProducts::node(int level, qint32 id) const
{
    for (QTreeWidgetItemIterator it(child<QTreeWidget>(*window, "tv")); *it; ++it) {
        if (TreeLevel(*it) == level && NodeData(*it) && NodeData(*it)->ID == id)
            return *it;
    }
    return nullptr;
}

bool TestCategoriseProducts::progressShown()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(),
                       [](QWidget *w) { return qobject_cast<TfmProgress *>(w) && w->isVisible(); });
}

void TestCategoriseProducts::loadsTreePickerAndProducts()
{
    window = openWindow();
    QCOMPARE(window->windowTitle(), QStringLiteral("Assign Free Products"));
    QCOMPARE(child<QLabel>(*window, "Panel4")->text(),
             QStringLiteral("Free Products (%1 left)").arg(fixture->freeTotal()));
    QVERIFY(!progressShown());
    QVERIFY(messages->messages().isEmpty());

    // The tree: every department, collapsed, the first one current.
    const int departments =
        fixture->database.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID > 0"));
    QCOMPARE(child<QTreeWidget>(*window, "tv")->topLevelItemCount(), departments);
    QCOMPARE(child<QTreeWidget>(*window, "tv")->currentItem(),
             child<QTreeWidget>(*window, "tv")->topLevelItem(0));
    QCOMPARE(child<QTreeWidget>(*window, "tv")->topLevelItem(0)->text(0), QStringLiteral("0000 Tobacco"));
    for (QTreeWidgetItemIterator it(child<QTreeWidget>(*window, "tv")); *it; ++it)
        QVERIFY(!(*it)->isExpanded());
    QTreeWidgetItem *countlines = level3Node(AssignFixture::Level3);
    QVERIFY(countlines);
    QCOMPARE(countlines->text(0), QStringLiteral("20011 COUNTLINES"));
    QCOMPARE(NodeData(countlines->parent())->ID, 101);
    // An inactive sub-department is not loaded into the tree.
    QCOMPARE(node(1, 16), nullptr); // an inactive sub-department

    // The picker: departments with free products by code, the first one selected.
    const QStringList items = child<TFLCustomCombobox>(*window, "cbDepartments")->Items().toStringList();
    QCOMPARE(items.first(), QStringLiteral("4@Tobacco (10)"));
    QVERIFY(items.contains(QStringLiteral("12@Diesel (3)")));
    QCOMPARE(items.last(), QStringLiteral("901@Zulu Solo (1)"));
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), 4);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->edit()->text(),
             QStringLiteral("Tobacco (10)"));

    // The products of that department.
    QCOMPARE(gridSids().size(), 10);
    // The SID column is added with a width of 0, so it stays hidden.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->ColWidths(0), 0);
}

// The window opens as wide as its longest product needs, as far as the screen allows.
void TestCategoriseProducts::productsShowWhole()
{
    // As wide as a product's description can be: 40 of the widest letter.
    const QString longest(40, u'W');
    fixture->database.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, L3DID) "
                                          "values (4999, '%1', 4, null)")
                               .arg(longest));
    window = openWindow();
    const TFL32StringGrid &sg = *child<TFL32StringGrid>(*window, "sg");
    QVERIFY(gridColumn(QStringLiteral("DESCRIPTION")).contains(longest));
    const int column = sg.ColumnID(QStringLiteral("DESCRIPTION"));
    const QRect available = window->screen()->availableGeometry();
    // Four pixels of the column are left for cell padding. Failing that, the window must be as
    // wide as the screen allows, within 8 pixels.
    const bool whole =
        sg.horizontalHeader()->sectionSize(column) - 4 >= sg.fontMetrics().horizontalAdvance(longest);
    QVERIFY2(whole || window->width() >= available.width() - 8,
             qPrintable(QStringLiteral("%1 px wide, %2 in %3")
                            .arg(window->width())
                            .arg(sg.fontMetrics().horizontalAdvance(longest))
                            .arg(sg.horizontalHeader()->sectionSize(column))));
    // However wide it grows, the window must stay on the screen.
    QVERIFY(available.contains(window->frameGeometry()));
}

void TestCategoriseProducts::loadShowsEachPhase()
{
    // The window is still being built while the texts show: find it among the windows.
    const auto loaded = [] {
        const Window *w = windowBeingBuilt();
        return w ? QStringLiteral("%1 nodes, %2 rows")
                       .arg(nodeCount(*child<QTreeWidget>(*w, "tv")))
                       .arg(child<TFL32StringGrid>(*w, "sg")->RecordCount())
                 : QStringLiteral("no window");
    };
    const int departments =
        fixture->database.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID > 0"));
    const int subDepartments = fixture->database.count(
        QStringLiteral("select count(*) from TBL_SUB_DEPARTMENTS where IS_ACTIVE = 'Y'"));
    const int level3 = fixture->database.count(
        QStringLiteral("select count(*) from TBL_L3DEPARTMENTS where IS_ACTIVE = 'Y'"));
    const auto at = [](const char *text, int nodes) {
        return QStringLiteral("%1: %2 nodes, 0 rows").arg(QLatin1String(text)).arg(nodes);
    };

    ProgressTexts progress(loaded);
    window = openWindow();
    // "Loading Hierarchy 1" shows before any department is added; the grid has no rows during any
    // phase, as products load last.
    QCOMPARE(progress.seen, QStringList({at("Starting Up", 0), at("Loading Hierarchy 1", 0),
                                         at("Loading Hierarchy 2", departments),
                                         at("Loading Hierarchy 3", departments + subDepartments),
                                         at("Collapsing Tree", departments + subDepartments + level3),
                                         at("Reloading Products", departments + subDepartments + level3)}));
    QVERIFY(!progressShown());
    QCOMPARE(gridSids().size(), 10);
}

void TestCategoriseProducts::loadErrorLeavesWhatWasLoaded()
{
    // Renaming the level-3 table's DESCRIPTION column makes only the level-3 load fail.
    fixture->database.exec(QStringLiteral("alter table TBL_L3DEPARTMENTS alter column DESCRIPTION to DESCR"));
    ProgressTexts progress;
    window = openWindow();
    // The load stops in the phase that failed.
    QCOMPARE(progress.seen, QStringList({"Starting Up", "Loading Hierarchy 1", "Loading Hierarchy 2",
                                         "Loading Hierarchy 3"}));
    // A single error, naming the column the level-3 query could not find.
    QCOMPARE(messages->errors().size(), 1);
    QVERIFY2(messages->errors().first().contains(QStringLiteral("DESCRIPTION")),
             qPrintable(messages->errors().first()));
    QVERIFY(!progressShown());
    QVERIFY(node(1, 101));
    // Levels 1 and 2 remain, and products are never loaded since reloadProducts comes after the
    // failing phase.
    QCOMPARE(level3Node(AssignFixture::Level3), nullptr);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->Items().Count() > 0, true);
    QCOMPARE(gridSids(), QList<qint32>());
}

void TestCategoriseProducts::level1LoadErrorLeavesThePickerWorking()
{
    DayEnd dayEnd(*fixture);
    // The day's end starts while the third department loads, so the fourth one's count is
    // refused, and it is over once the user has read the message.
    WhenLoadReaches third(QStringLiteral("Loading Hierarchy 1"), 2, [&dayEnd] { dayEnd.begin(); });
    OnMessageShown readMessage([&dayEnd] { dayEnd.end(); });
    window = openWindow();

    QCOMPARE(messages->errors().size(), 1);
    QVERIFY2(messages->errors().first().contains(DayEnd::message()), qPrintable(messages->errors().first()));
    QVERIFY(!progressShown());
    // Three departments loaded, nothing below level 1.
    QCOMPARE(child<QTreeWidget>(*window, "tv")->topLevelItemCount(), 3);
    QCOMPARE(nodeCount(*child<QTreeWidget>(*window, "tv")), 3);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->Items().toStringList(),
             QStringList({"4@Tobacco (10)", "5@Newspapers & Magazines (12)", "1@Confectionery (27)"}));
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), 4);
    // reloadProducts never ran, so Panel4 still shows the caption buildProductPane gave it.
    QCOMPARE(child<QLabel>(*window, "Panel4")->text(), QStringLiteral("Free Products (5046 left)"));
    QCOMPARE(gridSids(), QList<qint32>());

    // Choosing a department still lists its products.
    QTest::mouseClick(child<TFLCustomCombobox>(*window, "cbDepartments")->button(), Qt::LeftButton);
    // Down in the drop-out list moves to the second item, Newspapers & Magazines, which lists its
    // 12 products.
    QTest::keyClick(child<BaseGrid>(*child<TFLCustomCombobox>(*window, "cbDepartments")->dropOut(), "sgData"),
                    Qt::Key_Down);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), 5);
    QCOMPARE(gridSids().size(), 12);
    QCOMPARE(child<QLabel>(*window, "Panel4")->text(),
             QStringLiteral("Free Products (%1 left)").arg(fixture->freeTotal()));
    // The working reload adds no error.
    QCOMPARE(messages->errors().size(), 1);
}

void TestCategoriseProducts::typingInThePickerListsTheDepartment()
{
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Bakery);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->edit()->text(),
             QStringLiteral("Zest Bakery (7)"));
    QCOMPARE(gridSids(), AssignFixture::BakeryOrder());
    QCOMPARE(gridColumn(QStringLiteral("SALES")), AssignFixture::BakerySales());
    // Product 9004 has no sales in the window, and the raw cell value tells that null apart from
    // an empty text.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->GetCell(QStringLiteral("SALES"), rowOf(9004), true),
             NullMarker);
}

void TestCategoriseProducts::pickingWithKeysAndMouse()
{
    window = openWindow();
    QTest::mouseClick(child<TFLCustomCombobox>(*window, "cbDepartments")->button(), Qt::LeftButton);
    TfmFLComboDropOut *list = child<TFLCustomCombobox>(*window, "cbDepartments")->dropOut();
    QVERIFY(list->isVisible());
    BaseGrid *items = child<BaseGrid>(*list, "sgData");

    QTest::keyClick(items, Qt::Key_Down);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), 5);
    QCOMPARE(gridSids().size(), 12);

    // With its fixed header row, grid row Count() - 1 holds the last but one item, Zest Bakery,
    // just before Zulu Solo.
    const int bakeryRow =
        child<TFLCustomCombobox>(*window, "cbDepartments")->Items().Count() - 1; // the last but one item
    const QPoint at = items->visualRect(items->model()->index(bakeryRow - items->FixedRows(), 1)).center();
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Bakery);
    QCOMPARE(gridSids(), AssignFixture::BakeryOrder());
    // A click on an item closes the drop-out list.
    QVERIFY(!list->isVisible());
}

void TestCategoriseProducts::reloadSuspendsRedrawing()
{
    window = openWindow();
    QList<bool> redrawDuringLoad;
    // Each model signal notes whether the grid could paint at that moment.
    auto note = [&] { redrawDuringLoad.append(child<TFL32StringGrid>(*window, "sg")->updatesEnabled()); };
    QAbstractItemModel *model = child<TFL32StringGrid>(*window, "sg")->model();
    connect(model, &QAbstractItemModel::modelReset, this, note);
    connect(model, &QAbstractItemModel::rowsInserted, this, note);
    connect(model, &QAbstractItemModel::dataChanged, this, note);
    pickDepartment(QStringLiteral("Zes"));
    QVERIFY(!redrawDuringLoad.isEmpty());
    // No change reached the grid while painting was on, and painting is on again after the reload.
    QVERIFY(!redrawDuringLoad.contains(true));
    QVERIFY(child<TFL32StringGrid>(*window, "sg")->updatesEnabled());
}

void TestCategoriseProducts::failedReloadSaysSoAndEmptiesTheList()
{
    window = openWindow();
    // Renaming the sales column makes the product query fail while the department list still
    // loads.
    fixture->database.exec(QStringLiteral("alter table TBL_SALES alter column SALES_QTY to QUANTITY"));
    pickDepartment(QStringLiteral("Zes"));
    // The picker still moves to the bakery although its products cannot be listed.
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Bakery);
    QCOMPARE(messages->errors().size(), 1);
    QVERIFY2(messages->errors().first().contains(QStringLiteral("SALES_QTY")),
             qPrintable(messages->errors().first()));
    QCOMPARE(gridSids(), QList<qint32>());
    QVERIFY(child<TFL32StringGrid>(*window, "sg")->updatesEnabled());
}

void TestCategoriseProducts::dragOfSeveralProductsAssignsThemAll_data()
{
    QTest::addColumn<Qt::MouseButton>("button");

    // The left button with Ctrl adds 9004 to the selection as the press starts the drag.
    QTest::newRow("left button, Ctrl adding the last product") << Qt::LeftButton;
    // The right button leaves the selection as it is and drags it all the same.
    QTest::newRow("right button on the selection") << Qt::RightButton;
}

void TestCategoriseProducts::dragOfSeveralProductsAssignsThemAll()
{
    QFETCH(Qt::MouseButton, button);
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    DragPlayer player(*window);
    const int freeBefore = fixture->freeTotal();
    ProgressTexts progress;

    pressRow(rowOf(9001));
    pressRow(rowOf(9006), Qt::ControlModifier);
    // For the right button the row is Ctrl+clicked first, as a right press does not change the
    // selection.
    if (button == Qt::RightButton)
        pressRow(rowOf(9004), Qt::ControlModifier);
    player.aimAt(level3Node(AssignFixture::Level3));
    pressRow(rowOf(9004), button == Qt::LeftButton ? Qt::ControlModifier : Qt::NoModifier, button);

    // Every press starts a drag: the two presses made before aiming go nowhere, and the aimed
    // press is the last.
    QCOMPARE(player.drags.size(), button == Qt::LeftButton ? 3 : 4);
    const DragSeen &drag = player.drags.last();
    // Keys follow the grid's order, which puts 9001 before 9006 and 9006 before 9004.
    QCOMPARE(drag.keys, QList<qint32>({9001, 9006, 9004})); // row order: 9001, 9006, 9004
    // Doughnut is product 9004, the current row when the drag starts.
    QCOMPARE(drag.data, QStringLiteral("Doughnut and 2 others"));
    QVERIFY(drag.imageDrawn);
    QVERIFY(drag.moveAccepted);
    QCOMPARE(drag.label, QStringLiteral("Assign Doughnut and 2 others to 20011 COUNTLINES"));
    QVERIFY(drag.dropAccepted);

    QCOMPARE(fixture->level3Of({9001, 9006, 9004}), QList<qint32>({1001, 1001, 1001}));
    // Products that were not dragged keep their null and zero values.
    QCOMPARE(fixture->level3Of({9002, 9003}), QList<qint32>({-99, 0}));
    QVERIFY(messages->messages().isEmpty());
    // The refresh after the drop shows no progress of its own.
    QCOMPARE(progress.seen, QStringList{QStringLiteral("Updating Products")});
    QVERIFY(!progressShown());

    // The refresh: the department stays picked with its new count and shorter list.
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Bakery);
    QVERIFY(child<TFLCustomCombobox>(*window, "cbDepartments")
                ->Items()
                .toStringList()
                .contains(QStringLiteral("900@Zest Bakery (4)")));
    // The four bakery products left, still best sellers first.
    QCOMPARE(gridSids(), QList<qint32>({9002, 9003, 9007, 9005}));
    QCOMPARE(child<QLabel>(*window, "Panel4")->text(),
             QStringLiteral("Free Products (%1 left)").arg(freeBefore - 3));
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(),
             QStringLiteral("Assigned 3 products to 20011 COUNTLINES."));
}

// Enter in the list (or "Assign to Selected") does what a drop on the tree's selected
// level-3 department does; with another node selected it says what is missing.
void TestCategoriseProducts::keyboardAssignsTheSelectedProducts()
{
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    // Each press runs through the player, not the platform's drag loop.
    DragPlayer player(*window); // the presses below start drags that go nowhere
    pressRow(rowOf(9001));
    pressRow(rowOf(9006), Qt::ControlModifier);
    const QList<qint32> before = fixture->level3Of({9001, 9006});

    // With a top-level department current, Enter is refused and the status line says why.
    child<QTreeWidget>(*window, "tv")->setCurrentItem(child<QTreeWidget>(*window, "tv")->topLevelItem(0));
    QTest::keyClick(child<TFL32StringGrid>(*window, "sg"), Qt::Key_Return);
    QCOMPARE(fixture->level3Of({9001, 9006}), before);
    QVERIFY(!child<QLabel>(*window, "lbDrag")->text().isEmpty());

    // With a level-3 department current, Enter assigns both selected products.
    child<QTreeWidget>(*window, "tv")->setCurrentItem(level3Node(AssignFixture::Level3));
    QTest::keyClick(child<TFL32StringGrid>(*window, "sg"), Qt::Key_Return);
    QCOMPARE(fixture->level3Of({9001, 9006}), QList<qint32>({1001, 1001}));
    QVERIFY(!gridSids().contains(9001) && !gridSids().contains(9006));
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(),
             QStringLiteral("Assigned 2 products to 20011 COUNTLINES."));
    QVERIFY(messages->messages().isEmpty());
    QVERIFY(child<QPushButton>(*window, "cmAssignSelected")->isVisible());
}

// Tab walks the window in screen order, never moves the selected product, and Enter then
// assigns that product alone and says so.
void TestCategoriseProducts::tabNeverMovesTheSelection()
{
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    DragPlayer player(*window); // the press below starts a drag that goes nowhere
    pressRow(rowOf(9002));
    TFL32StringGrid *sg = child<TFL32StringGrid>(*window, "sg");
    QTreeWidget *tv = child<QTreeWidget>(*window, "tv");
    tv->setCurrentItem(level3Node(AssignFixture::Level3));
    const QList<qint32> before = fixture->level3Of(AssignFixture::BakeryOrder());

    // The list ends with the tree again to check that Tab wraps round.
    const QList<QWidget *> expected{tv,
                                    child<TFLCustomCombobox>(*window, "cbDepartments")->edit(),
                                    sg,
                                    child<QPushButton>(*window, "cmAssignSelected"),
                                    child<QPushButton>(*window, "cmClose"),
                                    tv};
    tv->setFocus(Qt::MouseFocusReason);
    // Three rounds check that repeated focus moves never change the selection.
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected.at(i));
        }
        sg->setFocus(Qt::MouseFocusReason);
        // Shift+Tab leaves the grid for the picker's edit box.
        QTest::keyClick(sg, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), expected.at(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), sg);
        // Ctrl+Tab also leaves the grid, for the next widget in the tab order, the assign button.
        QTest::keyClick(sg, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), expected.at(3));
        QCOMPARE(selectedSids(), QList<qint32>{9002});
        tv->setFocus(Qt::MouseFocusReason);
    }
    QCOMPARE(fixture->level3Of(AssignFixture::BakeryOrder()), before);

    QTest::keyClick(sg, Qt::Key_Return);
    QList<qint32> after = before;
    // Only Bread Roll (9002) moves to the level-3 department; every other bakery product keeps its
    // value.
    after[AssignFixture::BakeryOrder().indexOf(9002)] = AssignFixture::Level3;
    QCOMPARE(fixture->level3Of(AssignFixture::BakeryOrder()), after);
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(),
             QStringLiteral("Assigned Bread Roll to 20011 COUNTLINES."));
}

void TestCategoriseProducts::dragText_data()
{
    // Rows Ctrl+clicked after the press on Bread Roll (9002).
    QTest::addColumn<QList<qint32>>("added"); // Ctrl+clicked after the first row
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<qint32>>("keys");

    QTest::newRow("one product") << QList<qint32>() << "Bread Roll" << QList<qint32>({9002});
    QTest::newRow("two products") << QList<qint32>({9003}) << "Carrot Cake and 1 other"
                                  << QList<qint32>({9002, 9003});
    // The keys come in grid order; the text names Hot Cross Bun (9007), the last row clicked and
    // so the current one.
    QTest::newRow("five products") << QList<qint32>({9003, 9005, 9006, 9007}) << "Hot Cross Bun and 4 others"
                                   << QList<qint32>({9002, 9003, 9007, 9006, 9005});
    // Ctrl+click on a selected row takes it out of the selection but makes it current.
    QTest::newRow("current row deselected")
        << QList<qint32>({9003, 9005, 9003}) << "Carrot Cake and 1 other" << QList<qint32>({9002, 9005});
}

void TestCategoriseProducts::dragText()
{
    QFETCH(QList<qint32>, added);
    QFETCH(QString, expected);
    QFETCH(QList<qint32>, keys);
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    DragPlayer player(*window);
    pressRow(rowOf(9002));
    for (const qint32 sid : added)
        pressRow(rowOf(sid), Qt::ControlModifier);
    QCOMPARE(player.drags.last().data, expected);
    QCOMPARE(player.drags.last().keys, keys);
    // Drags that were never aimed leave the status line empty.
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), QString());
}

void TestCategoriseProducts::dropsOutsideLevel3AreRefused_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("id");

    QTest::newRow("level-1 department") << 0 << 101;
    // Department 101 also has a sub-department with ID 101, one level down.
    QTest::newRow("sub-department") << 1 << 101;
    // Its parent sits at the top, not among the sub-departments, so it comes at the top too.
    QTest::newRow("level-3 department under a misplaced parent") << 0 << 9901;
    // A point below the last node, where itemAt finds no node.
    QTest::newRow("empty tree space") << -1 << 0;
}

void TestCategoriseProducts::dropsOutsideLevel3AreRefused()
{
    QFETCH(int, level);
    QFETCH(int, id);
    // A sub-department of the unlisted department 0 comes at the top.
    fixture->database.exec(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, "
                                          "DESCRIPTION) values (9900, 0, 99, 'Stray')"));
    fixture->database.exec(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION) "
                                          "values (9901, 9900, 9901, 'Stray Child')"));
    window = openWindow();
    QVERIFY(node(0, 9900));
    pickDepartment(QStringLiteral("Zes"));
    const QList<qint32> before = fixture->level3Of({9001, 9002, 9003, 9004, 9005, 9006, 9007});
    DragPlayer player(*window);
    if (level < 0) {
        // With the tree collapsed, the bottom of the viewport is empty space.
        child<QAction>(*window, "cmCollapseTree")->trigger();
        const QPoint below(20, child<QTreeWidget>(*window, "tv")->viewport()->height() - 5);
        QCOMPARE(child<QTreeWidget>(*window, "tv")->itemAt(below), nullptr);
        player.aimAt(below);
    } else {
        // Expanded so that the chosen node is shown and can be aimed at.
        child<QAction>(*window, "cmExpandTree")->trigger();
        QVERIFY(node(level, id));
        player.aimAt(node(level, id));
    }
    QTreeWidget *tv = child<QTreeWidget>(*window, "tv");
    QTreeWidgetItem *current = tv->currentItem();
    pressRow(rowOf(9002));

    // Over a node the hint says why it will not take the products, and stays after the drop;
    // over empty space there is nothing to explain.
    const QString hint =
        level < 0 ? QString()
                  : QStringLiteral(
                        "Products go to level-3 departments only: pick one in the tree (the third level).");
    QCOMPARE(player.drags.size(), 1);
    QVERIFY(!player.drags.first().moveAccepted);
    QCOMPARE(player.drags.first().label, hint);
    QVERIFY(!player.drags.first().dropAccepted);
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), hint);
    // Nothing is assigned, and the list, its selection and the tree's current node stay as they
    // were.
    QCOMPARE(fixture->level3Of({9001, 9002, 9003, 9004, 9005, 9006, 9007}), before);
    QCOMPARE(gridSids(), AssignFixture::BakeryOrder());
    QCOMPARE(selectedSids(), QList<qint32>{9002});
    QCOMPARE(tv->currentItem(), current);

    // Enter with that node selected says the same.
    if (level >= 0) {
        tv->setCurrentItem(node(level, id));
        // The hint is cleared first so that the check below sees the text that Enter wrote.
        child<QLabel>(*window, "lbDrag")->clear();
        QTest::keyClick(child<TFL32StringGrid>(*window, "sg"), Qt::Key_Return);
        QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), hint);
        QCOMPARE(fixture->level3Of({9001, 9002, 9003, 9004, 9005, 9006, 9007}), before);
    }
}

void TestCategoriseProducts::failedDropChangesNothingAndStillRefreshes_data()
{
    QTest::addColumn<QString>("refusedAt");
    QTest::addColumn<QString>("message");

    // Each row fails the assignment in another place: at the update of 9003, at commit, or as the
    // transaction starts.
    QTest::newRow("update of the second product") << "update"
                                                  << "Product 9003 is locked";
    QTest::newRow("commit") << "commit"
                            << "Product 9003 must stay free";
    QTest::newRow("start of the transaction") << "start" << DayEnd::message();
}

void TestCategoriseProducts::failedDropChangesNothingAndStillRefreshes()
{
    QFETCH(QString, refusedAt);
    QFETCH(QString, message);
    // Created in every case, so every row runs on a reconnected tool; the day's end only begins in
    // the "start" row.
    DayEnd dayEnd(*fixture);
    if (refusedAt == QLatin1String("update"))
        fixture->failUpdateOf(9003);
    else if (refusedAt == QLatin1String("commit"))
        refuseCommitAssigning(*fixture, 9003);
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    DragPlayer player(*window);
    // Another user adds a free product meanwhile; the refresh after the drop shows it.
    player.beforeDrop = [&] {
        fixture->database.exec(QStringLiteral(
            "insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID) values (9009, 'Jam Tart', 900)"));
        if (refusedAt == QLatin1String("start"))
            dayEnd.begin();
    };
    // A day's end is over once the user has read the message.
    OnMessageShown readMessage([&dayEnd] { dayEnd.end(); });
    pressRow(rowOf(9002));
    player.aimAt(level3Node(AssignFixture::Level3));
    ProgressTexts progress;
    // Only log text written from here on is searched for the message.
    const qsizetype logged = processLog->text().size();
    pressRow(rowOf(9003), Qt::ControlModifier);

    QCOMPARE(player.drags.last().keys, QList<qint32>({9002, 9003}));
    QCOMPARE(messages->errors().size(), 1);
    QVERIFY2(messages->errors().first().contains(message), qPrintable(messages->errors().first()));
    QVERIFY2(processLog->text().mid(logged).contains(message), qPrintable(processLog->text().mid(logged)));
    QCOMPARE(fixture->level3Of({9002, 9003}), QList<qint32>({-99, 0}));
    // The failed transaction is rolled back: neither product changes and no transaction is left
    // open.
    QVERIFY(!dm->conx.InTransaction());
    QCOMPARE(progress.seen, QStringList{QStringLiteral("Updating Products")});
    QVERIFY(!progressShown());
    QVERIFY(gridSids().contains(9009));
    // The seven bakery products plus Jam Tart, added by another user during the drag.
    QCOMPARE(gridSids().size(), 8);
    QVERIFY(child<TFLCustomCombobox>(*window, "cbDepartments")
                ->Items()
                .toStringList()
                .contains(QStringLiteral("900@Zest Bakery (8)")));
}

void TestCategoriseProducts::failedRefreshAfterDropEmptiesTheList_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("bakeryItem");

    // A broken product query: the picker is rebuilt and counts six bakery products, but the list
    // cannot load.
    QTest::newRow("product list") << "TBL_SALES"
                                  << "SALES_QTY"
                                  << "900@Zest Bakery (6)";
    // The picker keeps the items it had.
    QTest::newRow("department list") << "TBL_DEPARTMENTS"
                                     << "L1CODE"
                                     << "900@Zest Bakery (7)";
}

void TestCategoriseProducts::failedRefreshAfterDropEmptiesTheList()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, bakeryItem);
    window = openWindow();
    pickDepartment(QStringLiteral("Zes"));
    DragPlayer player(*window);
    const auto rename = [&](const QString &from, const QString &to) {
        fixture->database.exec(QStringLiteral("alter table %1 alter column %2 to %3").arg(table, from, to));
    };
    // The update does not read the column; the refresh after it does.
    player.beforeDrop = [&] { rename(column, column + QStringLiteral("_OLD")); };
    player.aimAt(level3Node(AssignFixture::Level3));
    pressRow(rowOf(9002));

    QCOMPARE(fixture->level3Of({9002}), QList<qint32>({AssignFixture::Level3}));
    QCOMPARE(messages->errors().size(), 1);
    QVERIFY2(messages->errors().first().contains(column), qPrintable(messages->errors().first()));
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Bakery);
    QVERIFY(child<TFLCustomCombobox>(*window, "cbDepartments")->Items().toStringList().contains(bakeryItem));
    // The product just assigned is not offered for another drag.
    QCOMPARE(gridSids(), QList<qint32>());
    QVERIFY(child<TFL32StringGrid>(*window, "sg")->updatesEnabled());

    // The window goes on once the column is back.
    rename(column + QStringLiteral("_OLD"), column);
    pickDepartment(QStringLiteral("Zul"));
    QCOMPARE(gridSids(), QList<qint32>({AssignFixture::SoloProduct}));
    QCOMPARE(messages->errors().size(), 1);
}

void TestCategoriseProducts::lastFreeProductRemovesTheDepartment()
{
    window = openWindow();
    pickDepartment(QStringLiteral("Zul"));
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), AssignFixture::Solo);
    DragPlayer player(*window);
    player.aimAt(level3Node(AssignFixture::Level3));
    // Zulu Solo's only free product is dragged, so its department leaves the picker.
    pressRow(rowOf(AssignFixture::SoloProduct));

    QCOMPARE(fixture->level3Of({AssignFixture::SoloProduct}), QList<qint32>({AssignFixture::Level3}));
    QVERIFY(!child<TFLCustomCombobox>(*window, "cbDepartments")
                 ->Items()
                 .toStringList()
                 .contains(QStringLiteral("901@Zulu Solo (1)")));
    // The refresh falls back to the first item, Tobacco, and lists its products.
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), 4);
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->edit()->text(),
             QStringLiteral("Tobacco (10)"));
    QCOMPARE(gridSids().size(), 10);
}

void TestCategoriseProducts::noDepartmentWithFreeProducts()
{
    fixture->assignEverything();
    window = openWindow();
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->Items().Count(), 0);
    // With no items nothing is selected, and SelectedID gives -1.
    QCOMPARE(child<TFLCustomCombobox>(*window, "cbDepartments")->SelectedID(), -1);
    QCOMPARE(gridSids(), QList<qint32>());
    QCOMPARE(child<QLabel>(*window, "Panel4")->text(), QStringLiteral("Free Products (0 left)"));
    QVERIFY(messages->messages().isEmpty());

    // Pressing the empty list drags nothing.
    DragPlayer player(*window);
    // The blank row carries no SID, so no drag starts and the hook is never called.
    pressRow(1);
    QVERIFY(player.drags.isEmpty());
}

void TestCategoriseProducts::closeResult_data()
{
    QTest::addColumn<bool>("everythingAssigned");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");

    // Close gives Cancel (2) while free products remain and OK (1) once none are left; the title
    // bar always gives Cancel.
    QTest::newRow("Close, products left") << false << "button" << 2;
    QTest::newRow("Close, none left") << true << "button" << 1;
    QTest::newRow("title bar, none left") << true << "title bar" << 2;
}

void TestCategoriseProducts::closeResult()
{
    QFETCH(bool, everythingAssigned);
    QFETCH(QString, how);
    QFETCH(int, expected);
    window = openWindow();
    // Assigned after the window opened: the Close button reads the count from the database when it
    // is clicked.
    if (everythingAssigned)
        fixture->assignEverything();
    if (how == QLatin1String("button"))
        QTest::mouseClick(child<QPushButton>(*window, "cmClose"), Qt::LeftButton);
    else
        window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), expected);
}

void TestCategoriseProducts::escapeKeepsTheWindowOpen()
{
    window = openWindow();
    // Escape is sent to the picker's edit box and to the grid, and the window stays open after
    // both.
    QTest::keyClick(child<TFLCustomCombobox>(*window, "cbDepartments")->edit(), Qt::Key_Escape);
    QTest::keyClick(child<TFL32StringGrid>(*window, "sg"), Qt::Key_Escape);
    QVERIFY(window->isVisible());
}

void TestCategoriseProducts::treeMenuExpandsAndCollapses()
{
    window = openWindow();
    QTreeWidgetItem *countlines = level3Node(AssignFixture::Level3);
    child<QAction>(*window, "cmExpandTree")->trigger();
    QVERIFY(countlines->parent()->isExpanded() && countlines->parent()->parent()->isExpanded());
    child<QAction>(*window, "cmCollapseTree")->trigger();
    QVERIFY(!countlines->parent()->isExpanded() && !countlines->parent()->parent()->isExpanded());
    // The tree's menu holds just the expand and collapse actions.
    QCOMPARE(child<QMenu>(*window, "PopupMenu1")->actions().size(), 2);
}

QTEST_MAIN(TestCategoriseProducts)
#include "tst_categoriseproducts.moc"
