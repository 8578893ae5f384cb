// The merge window's real widgets on copies of the demo database.
#include "MergeWindowFixture.h"

#include "controls/FL32StringGrid.h"
#include "gui/fm_progress.h"
#include "merge/DatabaseIdentity.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/TriggerSwitch.h"
#include "mergewindow/drag/DragObjects.h"
#include "mergewindow/fm_mergeDepartments.h"
#include "mergewindow/fm_mergePreview.h"
#include "testkit/ProgressTexts.h"
#include "testkit/RecordingReporter.h"
#include "testkit/WidgetLookup.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <algorithm>

namespace {

// Demo keys: store departments 3 Grocery (department defaults, like its target 103, so
// its merge fails), 6 "Crème & Café", 7 "Dairy & Chilled", 10 Household; hierarchy
// department 101 (code 20) with sub-department 101 (2001) and level-3 department 1001
// (20011); 102 (code 21); 103 (code 23).
constexpr int grocery = 3;
// Demo department keys used across the tests; they name the department buttons, for example
// cm_0006.
constexpr int cremeCafe = 6;
constexpr int dairy = 7;
constexpr int household = 10;

// Departments with a sub-department that has a level-3 department.
const QString hierarchyKeys = QStringLiteral("select distinct l1.DEPT_ID from TBL_DEPARTMENTS l1 join "
                                             "TBL_SUB_DEPARTMENTS l2 on l2.DEPT_ID = l1.DEPT_ID "
                                             "join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT");

// The grid's columns in the order gridRow returns them, so mid(2, 2) gives LEVEL and HID and at(4)
// gives the hierarchy path.
const QStringList gridColumns{QStringLiteral("DID"), QStringLiteral("DEPARTMENT"), QStringLiteral("LEVEL"),
                              QStringLiteral("HID"), QStringLiteral("HIERARCHY")};

// QTreeWidgetItemIterator also visits collapsed children, so this lists every node in pre-order.
// The const_cast is needed only because the iterator takes a non-const tree.
QList<QTreeWidgetItem *> allNodes(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
        nodes.append(*it);
    return nodes;
}

// Both depth and ID must match, because keys repeat across levels: the demo has hierarchy
// department 101 and sub-department 101.
QTreeWidgetItem *nodeOf(const TfmMergeDepartments &window, int depth, qint32 id)
{
    for (QTreeWidgetItem *node : allNodes(child<QTreeWidget>(window, "tv"))) {
        if (TfmMergeDepartments::NodeDepth(node) == depth && TfmMergeDepartments::NodeData(node).ID == id)
            return node;
    }
    return nullptr;
}

// In the order the scroll box shows them.
QList<QPushButton *> departmentButtons(const TfmMergeDepartments &window)
{
    // Only visible buttons count, so a department whose button was hidden or removed after a drop
    // drops out of the list.
    QList<QPushButton *> buttons;
    const QLayout *layout = child<QScrollArea>(window, "sbO")->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        if (button && button->isVisible())
            buttons.append(button);
    }
    return buttons;
}

QStringList buttonNames(const TfmMergeDepartments &window)
{
    QStringList names;
    for (const QPushButton *button : departmentButtons(window))
        names.append(button->objectName());
    return names;
}

// One button per original department, by code and description.
QStringList expectedButtonNames(TestDatabase &db)
{
    QStringList names;
    for (const QVariantList &row :
         db.rows(QStringLiteral("select DEPT_ID from TBL_DEPARTMENTS where DEPT_ID > 0 and "
                                "DEPT_ID not in (%1) order by L1CODE, DESCRIPTION")
                     .arg(hierarchyKeys)))
        names.append(QStringLiteral("cm_%1").arg(row.at(0).toInt(), 4, 10, QLatin1Char('0')));
    return names;
}

// Looks for a visible progress window among all top-level widgets, since it is not a child of the
// merge window.
bool progressShown()
{
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const TfmProgress *>(widget) && widget->isVisible())
            return true;
    }
    return false;
}

QStringList gridRow(const TfmMergeDepartments &window, int row)
{
    QStringList cells;
    for (const QString &column : gridColumns)
        cells.append(child<TFL32StringGrid>(window, "sg")->GetCell(column, row, true));
    return cells;
}

// Reads DID from the first non-fixed row to the end. An empty board keeps one blank row, which
// reads as 0, so "nothing pending" is {0}.
QList<qint32> gridKeys(const TfmMergeDepartments &window)
{
    QList<qint32> keys;
    for (int row = child<TFL32StringGrid>(window, "sg")->FixedRows();
         row < child<TFL32StringGrid>(window, "sg")->RowCount(); ++row)
        keys.append(qint32(child<TFL32StringGrid>(window, "sg")->CellAsInt(QStringLiteral("DID"), row, -1)));
    return keys;
}

QPoint centreOf(TfmMergeDepartments &window, QTreeWidgetItem *node)
{
    // Collapsed ancestors hide the node and leave it no rectangle, so every ancestor is expanded
    // and the node scrolled into view before its centre is taken.
    for (QTreeWidgetItem *parent = node->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    child<QTreeWidget>(window, "tv")->scrollToItem(node);
    return child<QTreeWidget>(window, "tv")->visualItemRect(node).center();
}

// A drag that enters the tree, moves to the point and drops there, as Qt delivers it to
// the viewport. Returns whether the drop was accepted; hint gets lbDrag's text after the move.
bool dropAt(TfmMergeDepartments &window, const QPoint &point, const QMimeData &mimeData,
            QString *hint = nullptr)
{
    // The events go straight to the viewport, where the tree handles drags, without a real drag
    // loop.
    QWidget *viewport = child<QTreeWidget>(window, "tv")->viewport();
    QDragEnterEvent enter(point, Qt::MoveAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::MoveAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    // Read between the move and the drop, because after a drop the hint is cleared
    // (dropRecordsPendingMerge checks it is empty).
    if (hint)
        *hint = child<QLabel>(window, "lbDrag")->text();
    QDropEvent drop(point, Qt::MoveAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    // Whether the window accepted the drop is what a refused drop turns false.
    return drop.isAccepted();
}

bool dropDepartment(TfmMergeDepartments &window, qint32 key, int depth, qint32 id, QString *hint = nullptr)
{
    QTreeWidgetItem *node = nodeOf(window, depth, id);
    // A missing node yields false, so the caller's QVERIFY fails instead of dereferencing null.
    if (!node)
        return false;
    // The window's own MIME data for the key, owned here and freed after the drop.
    const std::unique_ptr<QMimeData> mimeData(TfmMergeDepartments::departmentMimeData(key));
    return dropAt(window, centreOf(window, node), *mimeData, hint);
}

// Runs a step while the drag of a department button is under way: the drag's QDrag is
// created as a child of the button. Offscreen, a drag then ends at once without a drop,
// as a cancelled one does.
class DuringDrag : public QObject
{
public:
    explicit DuringDrag(std::function<void()> step) : fStep(std::move(step)) {}
    int drags() const { return fDrags; }

protected:
    // Every child added to the watched button counts as one drag and runs the step at once, while
    // the drag is being set up. Returning false lets the event go on as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            ++fDrags;
            fStep();
        }
        return false;
    }

private:
    std::function<void()> fStep;
    int fDrags = 0;
};

// Presses the button as the user does to drag it; the drag starts once the press has
// been delivered.
void pressToDrag(QPushButton *button)
{
    // processEvents delivers the press, which starts the drag, before the release is sent.
    QTest::mousePress(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseRelease(button, Qt::LeftButton);
}

} // namespace

class TestMergeWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingForcesAndLoads();
    void progressTexts();
    void repairsInterruptedRun();
    void loadingStepFails_data();
    void loadingStepFails();
    void nodesWithoutParentStayOut();
    void findParentNodeFromHint();
    void dropRecordsPendingMerge();
    void refusedDrops_data();
    void refusedDrops();
    void cancelledDrag_data();
    void cancelledDrag();
    void sameDescriptionsMergeTheirOwnDepartment();
    void deleteRows();
    void addSuggestions();
    void suggestByName();
    void preflightBeforeForcing_data();
    void preflightBeforeForcing();
    void preflightBeforeApplying();
    void keyboardMerge();
    void enterInTheTreeMergesThePickedDepartment();
    void tabFollowsTheScreen();
    void tabLeavesTheGrid_data();
    void tabLeavesTheGrid();
    void growingWindowGivesTheGridTheRoom();
    void gridShowsTargetsWhole();
    void dragImageLeavesTheNodeInView();
    void applyChanges();
    void failedDepartmentStaysAndIsRetried();
    void unwritableStateFile();
    void noSafetyCopyChangesNothing();
    void inputHeldWhileApplying();
    void closeResult_data();
    void closeResult();
    void escapeKeepsPendingMerges();
    void expandAndCollapse();
    void previewThenBackChangesNothing();
    void runSaysWhatHappened();
    void summaryFitsTheScreenAndOpensItsFiles();
    void summarySaysWhenNothingOpensItsFiles();
    void onlyMadeMergesAreRecorded();
    void defaultsClashCanKeepTheTargetDefaults();
    void everyActionSetsTheStatusLine();
    void forcingSaysWhatItChanged();
    void closeAsksBeforePendingMergesGo();

private:
    std::unique_ptr<TfmMergeDepartments> openWindow();
    QList<QVariantList> departmentTables();

    // Created once for the whole run, so log checks with contains see text from earlier tests as
    // well.
    std::unique_ptr<TestLog> fLog;
    // Rebuilt for every test, which installs fresh preview and summary answers and a fresh message
    // recorder.
    std::unique_ptr<MergeWindowFixture> f;
};

void TestMergeWindow::initTestCase()
{
    fLog = std::make_unique<TestLog>();
}

void TestMergeWindow::init()
{
    f = std::make_unique<MergeWindowFixture>();
}

void TestMergeWindow::cleanup()
{
    // Closes any progress window left open before the fixture and its hooks go away.
    CloseProgress();
    f.reset();
}

std::unique_ptr<TfmMergeDepartments> TestMergeWindow::openWindow()
{
    // The window takes the fixture's state file name, so each test reads and writes its own merge
    // records.
    auto window = std::make_unique<TfmMergeDepartments>(nullptr, f->stateFileName());
    window->show();
    // Only warns, because the offscreen platform may not report exposure while the widgets still
    // work.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("merge window not exposed");
    return window;
}

// A snapshot of all three department levels, each ordered by key, for comparing "nothing changed"
// before and after.
QList<QVariantList> TestMergeWindow::departmentTables()
{
    QList<QVariantList> rows =
        f->check.rows(QStringLiteral("select DEPT_ID, L1CODE, DESCRIPTION from TBL_DEPARTMENTS order by 1"));
    rows += f->check.rows(
        QStringLiteral("select SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION from TBL_SUB_DEPARTMENTS order by 1"));
    rows += f->check.rows(
        QStringLiteral("select L3DID, L2DID, L3CODE, DESCRIPTION from TBL_L3DEPARTMENTS order by 1"));
    return rows;
}

void TestMergeWindow::openingForcesAndLoads()
{
    // Code 22 is absent in the demo until opening the window forces it in, and afterwards exactly
    // one department has it.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where L1CODE = 22")), 0);
    auto window = openWindow();
    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().join(u'\n')));
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where L1CODE = 22")), 1);

    // Top level: the hierarchy departments; below them each node under its own parent.
    QCOMPARE(child<QTreeWidget>(*window, "tv")->topLevelItemCount(),
             f->check.count(QStringLiteral("select count(*) from (%1)").arg(hierarchyKeys)));
    int level3 = 0;
    for (const QTreeWidgetItem *node : allNodes(child<QTreeWidget>(*window, "tv"))) {
        const int depth = TfmMergeDepartments::NodeDepth(node);
        const TNodeData data = TfmMergeDepartments::NodeData(node);
        // Every node starts collapsed; depth 0 has no parent to check, and deeper nodes must sit
        // under the node the database names as parent.
        QVERIFY(!node->isExpanded());
        if (depth == 0)
            continue;
        const QString parentSql =
            depth == 1 ? QStringLiteral("select DEPT_ID from TBL_SUB_DEPARTMENTS where SUB_DEPT = %1")
                       : QStringLiteral("select L2DID from TBL_L3DEPARTMENTS where L3DID = %1");
        QCOMPARE(f->check.scalar(parentSql.arg(data.ID)).toInt(),
                 TfmMergeDepartments::NodeData(node->parent()).ID);
        level3 += depth == 2;
    }
    QVERIFY(level3 > 0);
    const QTreeWidgetItem *countlines = nodeOf(*window, 2, 1001);
    QVERIFY(countlines);
    QCOMPARE(countlines->text(0), QStringLiteral("20011 COUNTLINES"));
    QCOMPARE(TfmMergeDepartments::NodeData(countlines).Code, 20011);
    QCOMPARE(child<QTreeWidget>(*window, "tv")->currentItem(),
             child<QTreeWidget>(*window, "tv")->topLevelItem(0));

    const QStringList expected = expectedButtonNames(f->check);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(buttonNames(*window), expected);
    const auto *creme =
        child<QScrollArea>(*window, "sbO")->findChild<QPushButton *>(QStringLiteral("cm_0006"));
    QVERIFY(creme);
    // A single ampersand in a button text marks a mnemonic, so the button doubles it to show
    // "Crème & Café" literally.
    QCOMPARE(creme->text(), QStringLiteral("Crème && Café"));
    // One fixed header row plus the one blank row of an empty board.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});

    // A second opening finds everything by code.
    const QList<QVariantList> afterFirst = departmentTables();
    window.reset();
    window = openWindow();
    // The second opening creates nothing new, so all three tables match the first opening's
    // snapshot exactly.
    QCOMPARE(departmentTables(), afterFirst);
    QCOMPARE(buttonNames(*window), expected);
}

void TestMergeWindow::progressTexts()
{
    RegistryFixture traced;
    // A debug level of 1 makes the progress texts reach the log.
    traced.setDword(registry::Root::LocalMachine, QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 1);
    auto window = openWindow();

    const QString log = fLog->text();
    qsizetype at = 0;
    for (const char *text :
         {"Starting Up", "Forcing Departments", "Loading Level 1", "Loading Level 2", "Loading Hierarchy 1",
          "Loading Hierarchy 2", "Loading Hierarchy 3", "Collapsing Tree", "Reloading Buttons"}) {
        // Searching on from the last match checks both that each step was logged and that the
        // steps came in this order.
        at = log.indexOf(QLatin1String(text), at);
        QVERIFY2(at >= 0, text);
    }
    QVERIFY(!progressShown());
}

void TestMergeWindow::repairsInterruptedRun()
{
    // A run that ended before switching its triggers back on.
    {
        const MergeStateFile stateFile(f->stateFileName());
        RecordingReporter reporter;
        RunRecord run(f->tool, stateFile, QStringLiteral("tarvik-merge"));
        run.begin(reporter);
        TriggerSwitch(f->tool, stateFile, run.id()).SetAllTriggers(false);
    }

    auto window = openWindow();

    // coalesce turns an unset inactive flag into 0, so 0 means the trigger is active again after
    // opening repaired it.
    QCOMPARE(f->check
                 .scalar(QStringLiteral("select coalesce(rdb$TRIGGER_INACTIVE, 0) from rdb$TRIGGERS "
                                        "where rdb$TRIGGER_NAME = 'TRG_SALES_BU'"))
                 .toInt(),
             0);
    QVERIFY(MergeStateFile(f->stateFileName()).switchedOffTriggers().isEmpty());
    QVERIFY(f->messages.errors().isEmpty());
}

void TestMergeWindow::loadingStepFails_data()
{
    QTest::addColumn<QStringList>("statements"); // what the database lacks
    QTest::addColumn<QStringList>("errors");     // a text of each error shown, in order
    QTest::addColumn<int>("depth");              // the deepest depth of the tree, -1 for none
    QTest::addColumn<bool>("buttons");

    // Columns that pass the check made before forcing but fail when read.
    const auto failingColumn = [](const QString &table, const QString &column, const QString &value) {
        return QStringList{
            QStringLiteral("alter table %1 drop %2").arg(table, column),
            QStringLiteral("alter table %1 add %2 computed by (case when 1 / 0 = 0 then %3 end)")
                .arg(table, column, value)};
    };
    const QString divide = QStringLiteral("divide by zero");
    QTest::newRow("wholesaler hierarchy")
        << failingColumn(QStringLiteral("TBL_WHS_HIERARCHY"), QStringLiteral("L5"), QStringLiteral("1"))
        << QStringList{divide} << 2 << true;
    // The index and the check constraints are dropped first, since they refer to the columns being
    // replaced.
    QTest::newRow("department code column")
        << (QStringList{QStringLiteral("drop index IX_DEPARTMENTS_L1CODE")} +
            failingColumn(QStringLiteral("TBL_DEPARTMENTS"), QStringLiteral("L1CODE"), QStringLiteral("1")))
        << QStringList{divide, divide} << -1 << false;
    QTest::newRow("sub-department active flag")
        << (QStringList{QStringLiteral("alter table TBL_SUB_DEPARTMENTS drop constraint "
                                       "CK_SUB_DEPARTMENTS_ACTIVE")} +
            failingColumn(QStringLiteral("TBL_SUB_DEPARTMENTS"), QStringLiteral("IS_ACTIVE"),
                          QStringLiteral("'Y'")))
        << QStringList{divide} << 0 << true;
    QTest::newRow("level-3 active flag")
        << (QStringList{QStringLiteral("alter table TBL_L3DEPARTMENTS drop constraint "
                                       "CK_L3DEPARTMENTS_ACTIVE")} +
            failingColumn(QStringLiteral("TBL_L3DEPARTMENTS"), QStringLiteral("IS_ACTIVE"),
                          QStringLiteral("'Y'")))
        << QStringList{divide} << 1 << true;
}

void TestMergeWindow::loadingStepFails()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, errors);
    QFETCH(int, depth);
    QFETCH(bool, buttons);
    for (const QString &statement : statements)
        f->check.exec(statement);

    auto window = openWindow();

    QCOMPARE(f->messages.errors().size(), errors.size());
    // Errors are matched in order, each by the expected substring.
    for (int i = 0; i < errors.size(); ++i)
        QVERIFY2(f->messages.errors().at(i).contains(errors.at(i)), qPrintable(f->messages.errors().at(i)));
    QVERIFY(window->isVisible());
    QVERIFY(!progressShown());
    QCOMPARE(gridKeys(*window), QList<qint32>{0});

    // The tree as far as it loaded: every level up to the failing one, complete.
    QList<int> depths;
    for (const QTreeWidgetItem *node : allNodes(child<QTreeWidget>(*window, "tv"))) {
        if (!depths.contains(TfmMergeDepartments::NodeDepth(node)))
            depths.append(TfmMergeDepartments::NodeDepth(node));
    }
    // Sorting the distinct depths and comparing them with 0..depth checks that the levels which
    // loaded are consecutive from the top; a depth of -1 expects no nodes at all.
    std::sort(depths.begin(), depths.end());
    QList<int> expectedDepths;
    for (int d = 0; d <= depth; ++d)
        expectedDepths.append(d);
    QCOMPARE(depths, expectedDepths);
    if (depth >= 0)
        QCOMPARE(child<QTreeWidget>(*window, "tv")->topLevelItemCount(),
                 f->check.count(QStringLiteral("select count(*) from (%1)").arg(hierarchyKeys)));
    QCOMPARE(buttonNames(*window), buttons ? expectedButtonNames(f->check) : QStringList());

    // And it works with what it has.
    if (buttons) {
        QVERIFY(dropDepartment(*window, household, 0, 102));
        QCOMPARE(gridKeys(*window), QList<qint32>{household});
    }
}

void TestMergeWindow::nodesWithoutParentStayOut()
{
    // An active sub-department without a code under a hierarchy department, with an
    // active level-3 department: neither has a place in the tree.
    f->check.exec(
        QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, IS_ACTIVE) "
                       "values (9001, 101, 0, 'Loose Sweets', 'Y')"));
    f->check.exec(
        QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, IS_ACTIVE) "
                       "values (9001, 9001, 77, 'Jelly Beans', 'Y')"));
    auto window = openWindow();

    for (const QTreeWidgetItem *node : allNodes(child<QTreeWidget>(*window, "tv"))) {
        QVERIFY(!node->text(0).contains(QLatin1String("Loose Sweets")));
        QVERIFY(!node->text(0).contains(QLatin1String("Jelly Beans")));
    }
    QVERIFY(!nodeOf(*window, 2, 9001));
    QVERIFY(!nodeOf(*window, 0, 9001));
    // The skipped node is still named in the log.
    QVERIFY(fLog->text().contains(QLatin1String("Jelly Beans")));
}

void TestMergeWindow::findParentNodeFromHint()
{
    auto window = openWindow();
    QTreeWidget *tv = child<QTreeWidget>(*window, "tv");
    QVERIFY(tv->topLevelItemCount() > 2);
    QTreeWidgetItem *first = tv->topLevelItem(0);
    QTreeWidgetItem *last = tv->topLevelItem(tv->topLevelItemCount() - 1);
    const qint32 firstKey = TfmMergeDepartments::NodeData(first).ID;
    const qint32 lastKey = TfmMergeDepartments::NodeData(last).ID;

    // The third argument is where the search starts: from the last node it wraps round to find the
    // first, and from the first node it finds itself.
    QCOMPARE(window->FindParentNode(firstKey, 0, nullptr), first);
    QCOMPARE(window->FindParentNode(lastKey, 0, first), last);
    QCOMPARE(window->FindParentNode(firstKey, 0, last), first); // wraps round to the start
    QCOMPARE(window->FindParentNode(firstKey, 0, first), first);
    QCOMPARE(window->FindParentNode(1001, 2, last), nodeOf(*window, 2, 1001));
    // 1001 exists only at depth 2, so asking at depth 0 finds nothing.
    QCOMPARE(window->FindParentNode(1001, 0, nullptr), nullptr); // not at that depth
    QCOMPARE(window->FindParentNode(999999, 0, first), nullptr);
}

void TestMergeWindow::dropRecordsPendingMerge()
{
    auto window = openWindow();
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0006")));

    QString hint;
    QVERIFY(dropDepartment(*window, cremeCafe, 2, 1001, &hint));
    QCOMPARE(hint, QStringLiteral("Merge Crème & Café into 20011 COUNTLINES"));
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), QString());
    // The first drop fills the blank row instead of adding one, so the count stays at 2.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2); // the empty row filled first
    QCOMPARE(
        gridRow(*window, 1),
        (QStringList{
            QStringLiteral("6"), QStringLiteral("Crème & Café"), QStringLiteral("2"), QStringLiteral("1001"),
            QStringLiteral("0020 CONFECTIONERY, SNACKS AND BISC >> 2001 CHOCOLATE >> 20011 COUNTLINES")}));
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0006")));

    // The same department again: its row is re-targeted.
    QVERIFY(dropDepartment(*window, cremeCafe, 0, 102));
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2);
    QCOMPARE(gridRow(*window, 1).mid(2, 2), (QStringList{QStringLiteral("0"), QStringLiteral("102")}));

    QVERIFY(dropDepartment(*window, dairy, 1, 101));
    QCOMPARE(gridKeys(*window), (QList<qint32>{cremeCafe, dairy}));
    QCOMPARE(gridRow(*window, 2).mid(2, 3),
             (QStringList{QStringLiteral("1"), QStringLiteral("101"),
                          QStringLiteral("0020 CONFECTIONERY, SNACKS AND BISC >> 2001 CHOCOLATE")}));
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0007")));
}

void TestMergeWindow::refusedDrops_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("empty space of the tree") << QStringLiteral("space");
    QTest::newRow("drag of another process") << QStringLiteral("foreign");
    QTest::newRow("hierarchy department") << QStringLiteral("hierarchy");
    QTest::newRow("text") << QStringLiteral("text");
}

void TestMergeWindow::refusedDrops()
{
    QFETCH(QString, what);
    auto window = openWindow();
    QTreeWidgetItem *node = nodeOf(*window, 0, 102);
    QPoint point = centreOf(*window, node);
    std::unique_ptr<QMimeData> mimeData(TfmMergeDepartments::departmentMimeData(household));
    if (what == QLatin1String("space")) {
        child<QTreeWidget>(*window, "tv")->collapseAll();
        // With the tree collapsed, a point two pixels above the viewport's bottom lies below every
        // item; the QVERIFY makes sure of that.
        point = QPoint(5, child<QTreeWidget>(*window, "tv")->viewport()->height() - 2);
        QVERIFY(!child<QTreeWidget>(*window, "tv")->itemAt(point));
    } else if (what == QLatin1String("foreign")) {
        // The payload reads "process id:key"; one above this process's id makes it look like a
        // drag from another program.
        mimeData->setData(TDragControlObject::MimeType(),
                          QByteArray::number(QCoreApplication::applicationPid() + 1) + ":" +
                              QByteArray::number(household));
    } else if (what == QLatin1String("hierarchy")) {
        // 101 is a hierarchy department, which has no button and cannot be dragged onto another
        // node.
        mimeData.reset(TfmMergeDepartments::departmentMimeData(101));
    } else {
        mimeData = std::make_unique<QMimeData>();
        mimeData->setText(QStringLiteral("10"));
    }

    QString hint;
    // Every case is refused with no hint, no pending row and the department's button still in
    // place.
    QVERIFY(!dropAt(*window, point, *mimeData, &hint));
    QCOMPARE(hint, QString());
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0010")));
}

void TestMergeWindow::cancelledDrag_data()
{
    QTest::addColumn<QString>("path"); // where the cursor goes before the drag ends
    QTest::addColumn<QString>("hintAtEnd");

    QTest::newRow("leaves the tree") << QStringLiteral("leave") << QString();
    QTest::newRow("moves off the nodes") << QStringLiteral("space") << QString();
    QTest::newRow("ends over a node")
        << QStringLiteral("node") << QStringLiteral("Merge Household into 0021 SOFT DRINKS & WATER");
}

void TestMergeWindow::cancelledDrag()
{
    QFETCH(QString, path);
    QFETCH(QString, hintAtEnd);
    auto window = openWindow();
    child<QTreeWidget>(*window, "tv")->collapseAll();
    QWidget *viewport = child<QTreeWidget>(*window, "tv")->viewport();
    const QPoint overNode = centreOf(*window, nodeOf(*window, 0, 102));
    const QPoint space(5, viewport->height() - 2);
    QVERIFY(!child<QTreeWidget>(*window, "tv")->itemAt(space));
    QPushButton *button =
        child<QScrollArea>(*window, "sbO")->findChild<QPushButton *>(QStringLiteral("cm_0010"));
    QVERIFY(button);

    // The cursor comes over a node, then goes its way; the drag ends without a drop.
    QString hintOverNode;
    QString hintBeforeEnd;
    // Runs inside the drag, once the QDrag has been created: first the cursor passes over a node,
    // then it leaves, moves to empty space, or stays.
    DuringDrag duringDrag([&] {
        const std::unique_ptr<QMimeData> mimeData(TfmMergeDepartments::departmentMimeData(household));
        QDragEnterEvent enter(overNode, Qt::MoveAction, mimeData.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(overNode, Qt::MoveAction, mimeData.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        hintOverNode = child<QLabel>(*window, "lbDrag")->text();
        if (path == QLatin1String("leave")) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(viewport, &leave);
        } else if (path == QLatin1String("space")) {
            QDragMoveEvent away(space, Qt::MoveAction, mimeData.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &away);
        }
        hintBeforeEnd = child<QLabel>(*window, "lbDrag")->text();
    });
    // Watching the button catches the QDrag being added as its child.
    button->installEventFilter(&duringDrag);
    pressToDrag(button);

    // Offscreen, the drag ends without a drop, so exactly one drag has run.
    QCOMPARE(duringDrag.drags(), 1);
    QCOMPARE(hintOverNode, QStringLiteral("Merge Household into 0021 SOFT DRINKS & WATER"));
    QCOMPARE(hintBeforeEnd, hintAtEnd);
    // The drop's hint goes; the press picked the department for the keyboard, which says so.
    const QString picked =
        QStringLiteral("Merge Household into 0022 TOBACCO: Enter or \"Merge into Selected\".");
    // After the drag, the label shows the pick for the keyboard: the pressed department and the
    // tree's current node.
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), picked);
    QVERIFY(!TDragControlObject::DragInProgress());
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0010")));

    // The drag object went with the drag: the button can be dragged again.
    pressToDrag(button);
    QCOMPARE(duringDrag.drags(), 2);
    QCOMPARE(child<QLabel>(*window, "lbDrag")->text(), picked);

    // A quick second press, which arrives as a double click, grabs it too.
    QTest::mousePress(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QMouseEvent secondPress(QEvent::MouseButtonDblClick, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &secondPress);
    QCoreApplication::processEvents();
    QTest::mouseRelease(button, Qt::LeftButton);
    // The plain press and the double-click press each start a drag, bringing the total from 2 to
    // 4.
    QCOMPARE(duringDrag.drags(), 4);
}

void TestMergeWindow::sameDescriptionsMergeTheirOwnDepartment()
{
    // Two departments with the same description must each get a button, ordered by code (40 before
    // 41), and each must be merged on its own.
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (301, 40, 'Lottery')"));
    f->check.exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (302, 41, 'Lottery')"));
    auto window = openWindow();
    const QStringList names = buttonNames(*window);
    QVERIFY(names.indexOf(QStringLiteral("cm_0301")) < names.indexOf(QStringLiteral("cm_0302")));

    QVERIFY(dropDepartment(*window, 301, 0, 102));
    QCOMPARE(gridKeys(*window), QList<qint32>{301});
    // The other 'Lottery' stays available, since pending rows are told apart by key, not by name.
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0302")));
    QVERIFY(dropDepartment(*window, 302, 0, 101));
    QCOMPARE(gridKeys(*window), (QList<qint32>{301, 302}));
    QCOMPARE(gridRow(*window, 1).at(3), QStringLiteral("102"));
    QCOMPARE(gridRow(*window, 2).at(3), QStringLiteral("101"));
}

void TestMergeWindow::deleteRows()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, cremeCafe, 0, 102));
    // Button1 removes the selected pending row; deleting the only row leaves the blank row, five
    // empty cells.
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2);
    QCOMPARE(gridRow(*window, 1), QStringList(5, QString()));
    QVERIFY(!window->board().hasPending());
    // The button comes back at once, and the status line says so.
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0006")));
    QCOMPARE(buttonNames(*window), expectedButtonNames(f->check));
    QCOMPARE(child<QLabel>(*window, "lbStatus")->text(),
             QStringLiteral("Crème & Café is no longer pending; its button is back."));
    // With nothing left to delete, the click changes nothing and the status line says nothing is
    // selected.
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton); // nothing left to delete
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2);
    QCOMPARE(child<QLabel>(*window, "lbStatus")->text(), QStringLiteral("No pending merge is selected."));

    QVERIFY(dropDepartment(*window, dairy, 0, 102));
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0006")));
    QVERIFY(dropDepartment(*window, cremeCafe, 0, 102));
    // GotoCell(1, 2) selects row 2, the Crème & Café row, which the following drop must not move.
    child<TFL32StringGrid>(*window, "sg")->GotoCell(1, 2);
    // A new row leaves the selection, and so what "Delete" removes, where it was.
    QVERIFY(dropDepartment(*window, household, 0, 101));
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->Row(), 2);
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    // The delete removed Crème & Café from row 2, leaving Dairy and Household in order.
    QCOMPARE(gridKeys(*window), (QList<qint32>{dairy, household}));
}

void TestMergeWindow::addSuggestions()
{
    auto window = openWindow();
    // No state file: nothing proposed, but the buttons are rebuilt.
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    // No state file yet: the click proposes nothing, but rebuilding the buttons brings back
    // Household's, whose row was just deleted.
    QTest::mouseClick(child<QPushButton>(*window, "cmAddSuggestions"), Qt::LeftButton);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QVERIFY(buttonNames(*window).contains(QStringLiteral("cm_0010")));
    QVERIFY(f->messages.messages().isEmpty());
    QVERIFY(child<QLabel>(*window, "lbStatus")->text().startsWith(QStringLiteral("No suggestions")));

    // Records applied merges by description and code path, with the levels' codes joined by '-';
    // 'Unknown Department' matches no department and is skipped.
    MergeStateFile(f->stateFileName())
        .recordApplied({{QStringLiteral("Crème & Café"), QStringLiteral("0020-2001-20011")},
                        {QStringLiteral("Household"), QStringLiteral("0021")},
                        {QStringLiteral("Unknown Department"), QStringLiteral("0021")}});
    QVERIFY(dropDepartment(*window, household, 0, 101));
    QVERIFY(dropDepartment(*window, dairy, 0, 101));
    child<TFL32StringGrid>(*window, "sg")->GotoCell(1, 2);
    QTest::mouseClick(child<QPushButton>(*window, "cmAddSuggestions"), Qt::LeftButton);
    // Household was pending under 101 and is re-targeted to 102 as recorded, Dairy keeps its row,
    // and Crème & Café is added at depth 2 under 1001.
    QCOMPARE(gridKeys(*window), (QList<qint32>{household, dairy, cremeCafe}));
    QCOMPARE(gridRow(*window, 1).mid(2, 2), (QStringList{QStringLiteral("0"), QStringLiteral("102")}));
    QCOMPARE(gridRow(*window, 3).mid(2, 2), (QStringList{QStringLiteral("2"), QStringLiteral("1001")}));
    // The selection moves from row 2 to the row the suggestions re-targeted.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->Row(), 1); // the re-targeted row
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0006")));
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0010")));
    QVERIFY(!child<QLabel>(*window, "lbStatus")->text().startsWith(QStringLiteral("No suggestions")));
}

// Enter on a focused department button, or "Merge into Selected", records what a drop on the
// selected node records; the focus moves on to the next department.
void TestMergeWindow::keyboardMerge()
{
    auto window = openWindow();
    QTreeWidgetItem *countlines = nodeOf(*window, 2, 1001);
    centreOf(*window, countlines);
    child<QTreeWidget>(*window, "tv")->setCurrentItem(countlines);

    QPushButton *creme =
        child<QScrollArea>(*window, "sbO")->findChild<QPushButton *>(QStringLiteral("cm_0006"));
    QVERIFY(creme);
    const QList<QPushButton *> before = departmentButtons(*window);
    // The button after Crème & Café in screen order, which should take the focus once Crème & Café
    // is merged.
    const QString next = before.at(before.indexOf(creme) + 1)->objectName();
    // Undoing the doubled ampersand gives the description as the grid shows it.
    const QString nextDescription =
        before.at(before.indexOf(creme) + 1)->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    creme->setFocus(Qt::TabFocusReason);
    QTest::keyClick(creme, Qt::Key_Return);
    QCOMPARE(
        gridRow(*window, 1),
        (QStringList{
            QStringLiteral("6"), QStringLiteral("Crème & Café"), QStringLiteral("2"), QStringLiteral("1001"),
            QStringLiteral("0020 CONFECTIONERY, SNACKS AND BISC >> 2001 CHOCOLATE >> 20011 COUNTLINES")}));
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0006")));
    QCOMPARE(QApplication::focusWidget()->objectName(), next);

    // The focused department by the button, into a sub-department.
    QTreeWidgetItem *chocolate = nodeOf(*window, 1, 101);
    child<QTreeWidget>(*window, "tv")->setCurrentItem(chocolate);
    // With the focus now on the next button, "Merge into Selected" merges that department into the
    // current node, sub-department 101 at depth 1.
    QTest::mouseClick(child<QPushButton>(*window, "cmMergeSelected"), Qt::LeftButton);
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 3);
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->GetCell(QStringLiteral("DEPARTMENT"), 2),
             nextDescription);
    QCOMPARE(gridRow(*window, 2).mid(2, 2), (QStringList{QStringLiteral("1"), QStringLiteral("101")}));
    QVERIFY(!buttonNames(*window).contains(next));
    QVERIFY(f->messages.messages().isEmpty());
}

// The department picked with Tab (or a click) and the tree's node show above the pending
// merges; Enter in the tree merges exactly that, and the next department is picked.
void TestMergeWindow::enterInTheTreeMergesThePickedDepartment()
{
    auto window = openWindow();
    QTreeWidget *tv = child<QTreeWidget>(*window, "tv");
    QLabel *pick = child<QLabel>(*window, "lbDrag");
    QPushButton *creme =
        child<QScrollArea>(*window, "sbO")->findChild<QPushButton *>(QStringLiteral("cm_0006"));
    QVERIFY(creme);
    const QList<QPushButton *> before = departmentButtons(*window);
    const QString nextDescription =
        before.at(before.indexOf(creme) + 1)->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    creme->setFocus(Qt::TabFocusReason);
    // Going back to the tree keeps Crème & Café as the picked department, so Enter in the tree
    // merges it.
    tv->setFocus(Qt::BacktabFocusReason);
    QTreeWidgetItem *countlines = nodeOf(*window, 2, 1001);
    centreOf(*window, countlines);
    tv->setCurrentItem(countlines);
    QCOMPARE(pick->text(), QStringLiteral("Merge Crème & Café into 20011 COUNTLINES: Enter or \"Merge into "
                                          "Selected\"."));

    QTest::keyClick(tv, Qt::Key_Return);
    QCOMPARE(gridKeys(*window), QList<qint32>{6});
    QCOMPARE(gridRow(*window, 1).mid(2, 2), (QStringList{QStringLiteral("2"), QStringLiteral("1001")}));
    // The focus stays in the tree, and the next department along becomes the pick for the same
    // node.
    QCOMPARE(QApplication::focusWidget(), tv);
    QCOMPARE(pick->text(), QStringLiteral("Merge %1 into 20011 COUNTLINES: Enter or \"Merge into Selected\".")
                               .arg(nextDescription));
    QVERIFY(f->messages.messages().isEmpty());
}

// Tab walks the window as it reads: tree, department buttons, the pending merges, their
// buttons, "Apply Changes", "Close", and round to the tree; Shift+Tab walks it back.
void TestMergeWindow::tabFollowsTheScreen()
{
    auto window = openWindow();
    // The window must be active for Tab to move focus the way it does for a user.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QStringList expected{QStringLiteral("tv")};
    expected += buttonNames(*window);
    // After the department buttons: the grid, the four buttons beside it, "Apply Changes",
    // "Close", then round to the tree.
    expected += {QStringLiteral("sg"),
                 QStringLiteral("cmMergeSelected"),
                 QStringLiteral("Button1"),
                 QStringLiteral("cmAddSuggestions"),
                 QStringLiteral("cmSuggestByName"),
                 QStringLiteral("cmConfirm"),
                 QStringLiteral("cmClose"),
                 QStringLiteral("tv")};
    child<QTreeWidget>(*window, "tv")->setFocus(Qt::MouseFocusReason);
    const QList<qint32> pending = gridKeys(*window);

    QStringList forward{QApplication::focusWidget()->objectName()};
    // Presses Tab until as many names are collected as expected, so a wrong order shows up in the
    // comparison, not as an endless loop.
    while (forward.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(forward, expected);

    QStringList backward{QApplication::focusWidget()->objectName()};
    while (backward.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.append(QApplication::focusWidget()->objectName());
    }
    // The expected list reversed is the Shift+Tab order.
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(backward, expected);
    // Walking changed nothing.
    QCOMPARE(gridKeys(*window), pending);
}

void TestMergeWindow::tabLeavesTheGrid_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("next");

    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << QStringLiteral("cmMergeSelected");
    // An empty name stands for the last department button, filled in by the test once the buttons
    // exist.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QString();
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier)
                              << QStringLiteral("cmMergeSelected");
}

// From any row of the pending merges, Tab and its variants leave the grid at once, and the
// selected row stays selected.
void TestMergeWindow::tabLeavesTheGrid()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, next);
    auto window = openWindow();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QVERIFY(dropDepartment(*window, dairy, 0, 101));
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    // Shift+Tab goes back to the last department button.
    if (next.isEmpty())
        next = buttonNames(*window).constLast();
    TFL32StringGrid *sg = child<TFL32StringGrid>(*window, "sg");
    // Tries every pending row: the key must leave the grid at once and leave that row the only
    // selected one.
    for (int row = sg->FixedRows(); row < sg->RowCount(); ++row) {
        sg->setFocus(Qt::MouseFocusReason);
        sg->setRow(row);
        QTest::keyClick(sg, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QCOMPARE(sg->Row(), row);
        QCOMPARE(sg->selectionModel()->selectedRows().size(), 1);
        // The selection model's rows start after the fixed rows, hence the offset.
        QCOMPARE(sg->selectionModel()->selectedRows().at(0).row(), row - sg->FixedRows());
    }
}

void TestMergeWindow::growingWindowGivesTheGridTheRoom()
{
    auto window = openWindow();
    QCOMPARE(child<QWidget>(*window, "Panel7")->height(), 237);
    const QRect grid = child<TFL32StringGrid>(*window, "sg")->geometry();
    const int openedWidth = window->width();
    window->resize(1100, 900);
    QTRY_COMPARE(child<QWidget>(*window, "Panel7")->width(), 1100);
    // Panel7 takes a third of the height beyond 741: at 900 high that is 237 + 159 / 3 = 290.
    QCOMPARE(child<QWidget>(*window, "Panel7")->height(), 237 + (900 - 741) / 3);
    // The grid takes all of the added width.
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->width(), grid.width() + 1100 - openedWidth);
    QVERIFY(child<TFL32StringGrid>(*window, "sg")->height() > grid.height());
    // The halves share the width; the buttons stay at the grid's right and centred below it.
    QVERIFY(qAbs(child<QWidget>(*window, "pnH")->width() - child<QWidget>(*window, "pnO")->width()) <= 1);
    QVERIFY(child<QWidget>(*window, "pnO")->geometry().right() >= 1100 - 4);
    QCOMPARE(child<QPushButton>(*window, "Button1")->x(),
             child<TFL32StringGrid>(*window, "sg")->geometry().right() + 16);
    // At 1100 wide, "Apply Changes" ends 37 px left of x = 550 and "Close" starts 37 px right of
    // it, so the pair is centred at half the width.
    QCOMPARE(child<QPushButton>(*window, "cmConfirm")->geometry().right() + 1 + 37, 550);
    QCOMPARE(child<QPushButton>(*window, "cmClose")->x(), 550 + 37);
    QVERIFY(child<QPushButton>(*window, "cmClose")->geometry().bottom() <
            child<QWidget>(*window, "Panel7")->height());
}

// The window opens as wide as the longest target needs, as far as the screen allows, and
// the grid shows the department and the target of a pending merge whole.
void TestMergeWindow::gridShowsTargetsWhole()
{
    auto window = openWindow();
    const auto pathOf = [](const QTreeWidgetItem *node) {
        QStringList parts;
        for (; node; node = node->parent())
            parts.prepend(node->text(0));
        return parts.join(QStringLiteral(" >> "));
    };
    const TFL32StringGrid &sg = *child<TFL32StringGrid>(*window, "sg");
    const QTreeWidgetItem *longest = nullptr;
    // Picks the node whose full path is widest in the grid's font, which the demo has at depth 2.
    for (const QTreeWidgetItem *node : allNodes(child<QTreeWidget>(*window, "tv")))
        if (!longest || sg.fontMetrics().horizontalAdvance(pathOf(node)) >
                            sg.fontMetrics().horizontalAdvance(pathOf(longest)))
            longest = node;
    QVERIFY(longest && TfmMergeDepartments::NodeDepth(longest) == 2);
    QVERIFY(dropDepartment(*window, household, 2, TfmMergeDepartments::NodeData(longest).ID));

    const int row = sg.FindRow(QStringLiteral("DID"), QString::number(household));
    QCOMPARE(sg.GetCell(QStringLiteral("HIERARCHY"), row), pathOf(longest));
    const QRect available = window->screen()->availableGeometry();
    for (const QString &name : {QStringLiteral("DEPARTMENT"), QStringLiteral("HIERARCHY")}) {
        const int column = sg.ColumnID(name);
        const QString text = sg.Cells(column, row);
        const bool whole =
            sg.horizontalHeader()->sectionSize(column) - 4 >= sg.fontMetrics().horizontalAdvance(text);
        QVERIFY2(whole || window->width() >= available.width() - 8,
                 qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(window->width())));
    }
    QVERIFY(available.contains(window->frameGeometry()));
}

// The drag image hangs below the cursor, so that the node a department would go into stays
// readable, wherever in the row the cursor is.
void TestMergeWindow::dragImageLeavesTheNodeInView()
{
    auto window = openWindow();
    const QTreeWidget *tree = child<QTreeWidget>(*window, "tv");
    QTreeWidgetItem *node = nodeOf(*window, 0, 102);
    centreOf(*window, node);
    const QRect row = tree->visualItemRect(node);
    QPushButton *button =
        child<QScrollArea>(*window, "sbO")->findChild<QPushButton *>(QStringLiteral("cm_0010"));
    QVERIFY(button);

    QPointer<QObject> dragged;
    // The QDrag is the button's newest child when ChildAdded fires; QPointer notices if it is
    // deleted before it is read.
    DuringDrag duringDrag([&] { dragged = button->children().constLast(); });
    button->installEventFilter(&duringDrag);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QCoreApplication::processEvents();
    // Image and hot spot are read before the release, while the drag object still exists.
    const QPointer<QDrag> drag = qobject_cast<QDrag *>(dragged.data());
    QVERIFY(drag);
    const QPixmap image = drag->pixmap();
    const QPoint hotSpot = drag->hotSpot();
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!image.isNull());

    // The cursor at the row's centre and at its top edge: placed at cursor minus hot spot, the
    // image must cover the row in neither case.
    for (const QPoint &cursor : {row.center(), QPoint(row.center().x(), row.top())}) {
        const QRect placed(cursor - hotSpot, image.deviceIndependentSize().toSize());
        QVERIFY2(!placed.intersects(row), qPrintable(QStringLiteral("image at %1,%2 over the row at %3,%4")
                                                         .arg(placed.x())
                                                         .arg(placed.y())
                                                         .arg(row.x())
                                                         .arg(row.y())));
    }
}

void TestMergeWindow::suggestByName()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102)); // chosen by hand: kept as it is
    QTest::mouseClick(child<QPushButton>(*window, "cmSuggestByName"), Qt::LeftButton);
    QVERIFY(f->messages.messages().isEmpty());
    QCOMPARE(child<QPushButton>(*window, "cmSuggestByName")->size(),
             child<QPushButton>(*window, "cmAddSuggestions")->size());

    TFL32StringGrid &sg = *child<TFL32StringGrid>(*window, "sg");
    const auto rowOf = [&sg](qint32 key) { return sg.FindRow(QStringLiteral("DID"), QString::number(key)); };
    // GetCellColor fills the brush passed in; white is the value to expect when the grid leaves it
    // alone.
    const auto background = [&sg](int row) {
        QBrush brush(Qt::white);
        QFont font;
        QColor color;
        sg.GetCellColor(1, row, {}, brush, font, color);
        return brush.color();
    };
    // Each at its node's own depth; the demo's store departments 1 Confectionery and
    // 3 Grocery match a sub-department (weakly) and a department.
    const int confectionery = rowOf(1);
    const int groceryRow = rowOf(grocery);
    QCOMPARE(gridRow(*window, groceryRow).mid(2, 3),
             (QStringList{QStringLiteral("0"), QStringLiteral("103"), QStringLiteral("0023 GROCERY")}));
    // Confectionery, key 1, matches a sub-department, so its row is at LEVEL 1.
    QCOMPARE(gridRow(*window, confectionery).mid(2, 1), QStringList{QStringLiteral("1")});
    // Grocery's name matches, but its defaults clash with the target's: marked, with the
    // reason and what to do.
    QVERIFY2(sg.GetGridHint(1, groceryRow)
                 .startsWith(
                     QStringLiteral("Grocery\nSuggested by name: 100 % alike\nWill fail as things stand: ")),
             qPrintable(sg.GetGridHint(1, groceryRow)));
    QVERIFY(sg.GetGridHint(1, groceryRow).contains(QLatin1String("Keep the target's defaults")));
    const QString status = child<QLabel>(*window, "lbStatus")->text();
    // The count of failing suggestions is worded without "(s)".
    QVERIFY2(
        status.endsWith(QStringLiteral(" suggested by name. 1 of them will fail as things stand (in red; the "
                                       "row's hint says why).")),
        qPrintable(status));
    QVERIFY(!status.contains(QLatin1String("(s)")));
    QCOMPARE(sg.GetGridHint(4, confectionery),
             gridRow(*window, confectionery).at(4) + QStringLiteral("\nSuggested by name: 67 % alike"));
    QCOMPARE(sg.GetGridHint(1, rowOf(household)), QStringLiteral("Household"));
    QCOMPARE(gridRow(*window, rowOf(household)).mid(2, 2),
             (QStringList{QStringLiteral("0"), QStringLiteral("102")}));
    // The weak one is tinted, the one that will fail in red on pink.
    QCOMPARE(background(groceryRow), QColor(0xFF, 0xE4, 0xE1));
    QVERIFY(background(confectionery) != QColor(Qt::white));
    for (int row = 1; row < sg.RowCount(); ++row) {
        QVERIFY(!buttonNames(*window).contains(
            QStringLiteral("cm_%1").arg(gridKeys(*window).at(row - 1), 4, 10, QLatin1Char('0'))));
    }

    // Re-targeted by a drop, the row is the user's choice.
    QVERIFY(dropDepartment(*window, 1, 0, 101));
    QCOMPARE(sg.GetGridHint(1, confectionery), QStringLiteral("Confectionery"));
    QCOMPARE(background(confectionery), QColor(Qt::white));

    // Nothing more to propose: said so, nothing changes.
    const QList<qint32> keys = gridKeys(*window);
    // A second "Suggest by Name" finds nothing left to propose and leaves the keys as they were.
    QTest::mouseClick(child<QPushButton>(*window, "cmSuggestByName"), Qt::LeftButton);
    QCOMPARE(gridKeys(*window), keys);
    QVERIFY(f->messages.messages().isEmpty());
    QVERIFY(child<QLabel>(*window, "lbStatus")->text().startsWith(QStringLiteral("No suggestions: ")));
}

void TestMergeWindow::preflightBeforeForcing_data()
{
    QTest::addColumn<QStringList>("statements"); // what the database lacks
    QTest::addColumn<QStringList>("problems");   // each named in the one message

    const QString table = QStringLiteral("Table TBL_VOIDS is missing.");
    const QString column = QStringLiteral("Column TBL_DEPARTMENTS.EXPENSE_NOMINAL is missing.");
    const QString generator = QStringLiteral("Generator GEN_L3DID is missing.");
    // Each list makes the database lack one thing the check looks for.
    const QStringList dropTable{QStringLiteral("drop table TBL_VOIDS")};
    const QStringList dropColumn{QStringLiteral("alter table TBL_DEPARTMENTS drop EXPENSE_NOMINAL")};
    // The trigger goes first, since it uses the generator.
    const QStringList dropGenerator{QStringLiteral("drop trigger TRG_L3DEPARTMENTS_BI"),
                                    QStringLiteral("drop sequence GEN_L3DID")};
    QTest::newRow("table") << dropTable << QStringList{table};
    QTest::newRow("column") << dropColumn << QStringList{column};
    QTest::newRow("generator") << dropGenerator << QStringList{generator};
    QTest::newRow("all at once") << dropTable + dropColumn + dropGenerator
                                 << QStringList{table, column, generator};
    // A column that exists but has the wrong type or length is reported with its actual type and
    // what it must hold.
    QTest::newRow("text where a number belongs")
        << QStringList{QStringLiteral("alter table TBL_WHS_HIERARCHY drop L7"),
                       QStringLiteral("alter table TBL_WHS_HIERARCHY add L7 varchar(10)")}
        << QStringList{
               QStringLiteral("Column TBL_WHS_HIERARCHY.L7 is VARCHAR(10); it must hold a whole number.")};
    QTest::newRow("description too short to hold a wholesaler's")
        << QStringList{QStringLiteral("alter table TBL_L3DEPARTMENTS drop DESCRIPTION"),
                       QStringLiteral("alter table TBL_L3DEPARTMENTS add DESCRIPTION varchar(20)")}
        << QStringList{
               QStringLiteral("Column TBL_L3DEPARTMENTS.DESCRIPTION is VARCHAR(20); it must hold text "
                              "of at least 30 characters.")};
    QTest::newRow("department key")
        << QStringList{QStringLiteral("alter table TBL_L3DEPARTMENTS drop constraint PK_L3DEPARTMENTS")}
        << QStringList{
               QStringLiteral("Table TBL_L3DEPARTMENTS has no primary or unique key on L3DID alone.")};
}

void TestMergeWindow::preflightBeforeForcing()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, problems);
    for (const QString &statement : statements)
        f->check.exec(statement);
    const QList<QVariantList> before = departmentTables();

    // Constructed without being shown, because the check runs before anything is forced.
    TfmMergeDepartments window(nullptr, f->stateFileName());

    QCOMPARE(f->messages.errors().size(), 1);
    const QString message = f->messages.errors().constFirst();
    // One line per problem after the message's first line, so the newline count equals the number
    // of problems.
    QCOMPARE(message.count(u'\n'), problems.size());
    for (const QString &problem : problems) {
        QVERIFY2(message.contains(problem), qPrintable(message));
        QVERIFY(fLog->text().contains(problem));
    }
    QCOMPARE(departmentTables(), before); // nothing forced
    QVERIFY(!progressShown());
    QVERIFY(window.preflightFailed());
    // exec returns 2 without showing the window.
    QCOMPARE(window.exec(), 2); // not shown: the checklist's step stays open
    QVERIFY(!window.isVisible());
}

void TestMergeWindow::preflightBeforeApplying()
{
    auto window = openWindow();
    QVERIFY(f->messages.messages().isEmpty());
    QVERIFY(dropDepartment(*window, household, 0, 102));
    // The table disappears after opening, so only the check run by "Apply Changes" can catch it.
    f->check.exec(QStringLiteral("drop table TBL_SHOPSCAN"));

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    QCOMPARE(f->messages.errors().size(), 1);
    QVERIFY2(f->messages.errors().constFirst().contains(QStringLiteral("Table TBL_SHOPSCAN is missing.")),
             qPrintable(f->messages.errors().constFirst()));
    QCOMPARE(gridKeys(*window), QList<qint32>{household}); // still pending
    QCOMPARE(f->check.count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             1);
    // The state file does not exist, which shows the run was stopped before it began.
    QVERIFY(!QFile::exists(f->stateFileName())); // not even recorded: the run never began
    QVERIFY(window->isEnabled());
}

void TestMergeWindow::applyChanges()
{
    // Crème & Café's products, captured before the merge moves them.
    const QList<QVariantList> cremeProducts =
        f->check.rows(QStringLiteral("select SID from TBL_PRODUCTS where DEPT_ID = 6 order by SID"));
    QVERIFY(!cremeProducts.isEmpty());
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QVERIFY(dropDepartment(*window, cremeCafe, 2, 1001));

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().join(u'\n')));
    QCOMPARE(child<TFL32StringGrid>(*window, "sg")->RowCount(), 2);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (6, 10)")),
             0);
    for (const QVariantList &product : cremeProducts)
        QCOMPARE(
            f->check.rows(QStringLiteral("select DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS where SID = %1")
                              .arg(product.at(0).toInt())),
            (QList<QVariantList>{{101, 101, 1001}}));
    const QList<AppliedMerge> applied = MergeStateFile(f->stateFileName()).appliedMerges();
    // One record for each merged row, in grid order, with the target's code path.
    QCOMPARE(applied.size(), 2);
    QCOMPARE(applied.at(0).description, QStringLiteral("Household"));
    QCOMPARE(applied.at(0).codePath, QStringLiteral("0021"));
    QCOMPARE(applied.at(1).codePath, QStringLiteral("0020-2001-20011"));

    // Merged departments are gone: no button comes back for them, and no suggestion.
    QTest::mouseClick(child<QPushButton>(*window, "cmAddSuggestions"), Qt::LeftButton);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0006")));
    QVERIFY(!buttonNames(*window).contains(QStringLiteral("cm_0010")));
}

void TestMergeWindow::failedDepartmentStaysAndIsRetried()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    QVERIFY(dropDepartment(*window, household, 0, 102));

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    // Listed in the progress window while the run went on, never asked about.
    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().join(u'\n')));
    // The failing row is listed in the progress window, not raised as a message box, and its
    // reason comes from the database's key violation.
    QCOMPARE(ProgressFailures().size(), 1);
    QVERIFY(ProgressFailures().first().contains(QLatin1String("PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive));
    QCOMPARE(gridKeys(*window), QList<qint32>{grocery});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 3")), 1);
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 10")), 0);
    QVERIFY(window->isVisible());

    // Once the clash is gone, the next run merges the row that was left, and only that one.
    f->check.exec(QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = 103"));
    f->messages.clear();
    ProgressTexts progress;
    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().join(u'\n')));
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 3")), 0);
    // The progress texts that have a second line; all 30 must belong to Grocery, showing that only
    // the remaining row ran again.
    const QStringList repointed = progress.seen.filter(QStringLiteral("\n"));
    QCOMPARE(repointed.size(), 30);
    for (const QString &text : repointed)
        QVERIFY2(text.startsWith(QStringLiteral("Grocery\n")), qPrintable(text));
}

void TestMergeWindow::unwritableStateFile()
{
    // A folder where the state file belongs.
    QVERIFY(QDir().mkdir(f->stateFileName()));
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QVERIFY(dropDepartment(*window, cremeCafe, 2, 1001));
    const QList<QVariantList> departments = departmentTables();
    const QString products = QStringLiteral(
        "select SID, DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS where DEPT_ID in (6, 10) order by 1");
    const QList<QVariantList> productsBefore = f->check.rows(products);

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    // The failure is reported once before anything changes: tables and products are as before, and
    // the rows remain pending.
    QCOMPARE(f->messages.errors().size(), 1);
    const QString error = f->messages.errors().at(0);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write the file ") + f->stateFileName()),
             qPrintable(error));
    QVERIFY(fLog->text().contains(error));
    QCOMPARE(departmentTables(), departments);
    QCOMPARE(f->check.rows(products), productsBefore);
    QCOMPARE(gridKeys(*window), (QList<qint32>{household, cremeCafe}));
    QVERIFY(!progressShown());
    QVERIFY(window->isVisible());
    QVERIFY(!window->applying());
    QVERIFY(child<QPushButton>(*window, "cmConfirm")->isEnabled());

    // Once the file can be written, the same rows go through.
    QVERIFY(QDir().rmdir(f->stateFileName()));
    f->messages.clear();
    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);
    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().join(u'\n')));
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (6, 10)")),
             0);
}

// A file where the copies' folder belongs, once the window is open: the question's default
// "No" ends the run before anything changes; once the folder can be made, the copy goes there and the run
// merges.
void TestMergeWindow::noSafetyCopyChangesNothing()
{
    const QString backups = QFileInfo(f->check.path()).dir().filePath(QStringLiteral("backups"));
    // Opening the window made its own copy before the forcing step.
    auto window = openWindow();
    QDir(backups).removeRecursively();
    // A plain file at the folder's path stops the safety copy from being made.
    QFile blocker(backups);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(dropDepartment(*window, household, 0, 102));
    const QList<QVariantList> departments = departmentTables();
    const QString triggers = QStringLiteral(
        "select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and rdb$TRIGGER_INACTIVE = 1");
    const int inactive = f->check.count(triggers);

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    // The only message is the question about going on without a copy; the recorder's default
    // answer stops the run.
    QCOMPARE(f->messages.messages().size(), 1);
    QVERIFY2(f->messages.messages().at(0).text.contains(QLatin1String("Go on without a safety copy?")),
             qPrintable(f->messages.messages().at(0).text));
    QCOMPARE(departmentTables(), departments);
    // No trigger was switched off.
    QCOMPARE(f->check.count(triggers), inactive);
    QVERIFY(!QFile::exists(f->stateFileName()));
    QCOMPARE(gridKeys(*window), QList<qint32>{household});
    QVERIFY(!progressShown());
    QVERIFY(child<QPushButton>(*window, "cmConfirm")->isEnabled());

    QVERIFY(QFile::remove(backups));
    f->messages.clear();
    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);
    // Only the run's summary: no question about the copy this time.
    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().value(0)));
    // No question this time, one summary, and exactly one copy in the folder.
    QCOMPARE(f->messages.messages().size(), 0);
    QCOMPARE(f->summary.shown, 1);
    QCOMPARE(QDir(backups).entryList(QDir::Files).size(), 1);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
}

void TestMergeWindow::inputHeldWhileApplying()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    QVERIFY(dropDepartment(*window, household, 0, 102));
    child<TFL32StringGrid>(*window, "sg")->GotoCell(1, 1);

    // Runs from the progress window's event processing, in the middle of the run: every
    // way in is tried, and what the window looked like is checked afterwards.
    bool ranDuringApply = false;
    bool confirmEnabled = true;
    bool treeEnabled = true;
    bool progressWasShown = false;
    bool dropAccepted = true;
    // A zero timer fires from the event processing the progress window does mid-run. The state is
    // captured inside, because everything is enabled again once the run ends.
    QTimer::singleShot(0, window.get(), [&] {
        ranDuringApply = window->applying();
        confirmEnabled = child<QPushButton>(*window, "cmConfirm")->isEnabled();
        treeEnabled = child<QTreeWidget>(*window, "tv")->isEnabled();
        progressWasShown = progressShown();

        child<QPushButton>(*window, "cmConfirm")->click();
        child<QPushButton>(*window, "Button1")->click();
        child<QPushButton>(*window, "cmAddSuggestions")->click();
        child<QPushButton>(*window, "cmClose")->click();
        window->reject();
        // The drop during the run must be refused.
        dropAccepted = dropDepartment(*window, dairy, 0, 101);
    });
    child<QPushButton>(*window, "cmConfirm")->click();

    QVERIFY(ranDuringApply);
    QVERIFY(!confirmEnabled);
    QVERIFY(!treeEnabled);
    QVERIFY(progressWasShown);
    QVERIFY(!dropAccepted);
    QVERIFY(!window->applying());
    QVERIFY(window->isVisible());
    // One run: one failure listed, the failed row kept, nothing added or deleted meanwhile.
    QVERIFY(f->messages.errors().isEmpty());
    QCOMPARE(ProgressFailures().size(), 1);
    QCOMPARE(gridKeys(*window), QList<qint32>{grocery});
    // Household still merged, and Grocery's failure is the only one, so the clicks during the run
    // started nothing and deleted nothing.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 10")), 0);
    QVERIFY(child<QPushButton>(*window, "cmConfirm")->isEnabled());
    QVERIFY(child<QTreeWidget>(*window, "tv")->isEnabled());
}

void TestMergeWindow::closeResult_data()
{
    QTest::addColumn<QList<int>>("drops"); // departments dropped onto 102 or 103 before the run
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("dropAfter");
    QTest::addColumn<bool>("byTitleBar");
    QTest::addColumn<bool>("triggersLeftOff"); // switching them on at the end of the run fails
    QTest::addColumn<int>("result");

    QTest::newRow("nothing applied") << QList<int>{household} << false << false << false << false << 2;
    // Result 1 only when everything pending was applied and nothing is left; every other row
    // expects 2, including a close by the title bar.
    QTest::newRow("all merged") << QList<int>{household} << true << false << false << false << 1;
    QTest::newRow("run without pending merges") << QList<int>{} << true << false << false << false << 1;
    QTest::newRow("failed merge left")
        << QList<int>{grocery, household} << true << false << false << false << 2;
    QTest::newRow("new pending merge") << QList<int>{household} << true << true << false << false << 2;
    QTest::newRow("title bar") << QList<int>{household} << true << false << true << false << 2;
    // All merged, but the store runs without its triggers until the window repairs them.
    QTest::newRow("triggers left off") << QList<int>{household} << true << false << false << true << 2;
}

void TestMergeWindow::closeResult()
{
    QFETCH(QList<int>, drops);
    QFETCH(bool, apply);
    QFETCH(bool, dropAfter);
    QFETCH(bool, byTitleBar);
    QFETCH(bool, triggersLeftOff);
    QFETCH(int, result);
    auto window = openWindow();
    for (const int key : drops)
        QVERIFY(dropDepartment(*window, key, 0, key == grocery ? 103 : 102));
    const QObject duringRun;
    // Once the run has switched the triggers off: the safety copy before it lets events through too.
    std::function<void()> beginOnceTriggersAreOff = [&] {
        if (MergeStateFile(f->stateFileName()).switchedOffTriggers(DatabaseIdentity::of(f->tool)).isEmpty())
            QTimer::singleShot(0, &duringRun, beginOnceTriggersAreOff);
        else
            beginTriggerChange(f->check, QStringLiteral("TRG_SALES_BU"));
    };
    if (triggersLeftOff) {
        // A one-second lock timeout makes the end-of-run switch fail quickly instead of waiting
        // for the lock.
        f->tool.conx.setLockTimeout(1);
        QTimer::singleShot(0, &duringRun, beginOnceTriggersAreOff);
    }
    if (apply)
        QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);
    if (triggersLeftOff) {
        // Releases the held change; the run reported one error, and no row is pending after it.
        f->check.connection().Rollback();
        QCOMPARE(f->messages.errors().size(), 1);
        QVERIFY(!window->board().hasPending());
    }
    if (dropAfter)
        QVERIFY(dropDepartment(*window, dairy, 0, 102));

    f->messages.answerYes = true; // to throwing pending merges away
    // Clears the result so that the close must set it itself.
    window->setResult(0);
    if (byTitleBar)
        QVERIFY(window->close());
    else
        QTest::mouseClick(child<QPushButton>(*window, "cmClose"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), result);
}

void TestMergeWindow::escapeKeepsPendingMerges()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102));
    // Escape in the grid keeps the window open and the row pending.
    QTest::keyClick(child<TFL32StringGrid>(*window, "sg"), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(gridKeys(*window), QList<qint32>{household});
}

void TestMergeWindow::expandAndCollapse()
{
    auto window = openWindow();
    const QList<QTreeWidgetItem *> nodes = allNodes(child<QTreeWidget>(*window, "tv"));
    child<QAction>(*window, "cmExpandTree")->trigger();
    for (const QTreeWidgetItem *node : nodes)
        QVERIFY(node->isExpanded() || node->childCount() == 0);
    child<QAction>(*window, "cmCollapseTree")->trigger();
    for (const QTreeWidgetItem *node : nodes)
        QVERIFY(!node->isExpanded());
}

void TestMergeWindow::previewThenBackChangesNothing()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    const QList<QVariantList> departments = departmentTables();
    // The preview answer clicks "Back to the Board".
    f->preview.apply = false;

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    // The only caption recorded shows that the preview was shown once.
    QCOMPARE(f->preview.captions, QStringList{QStringLiteral("Apply 2 Merges")});
    QCOMPARE(departmentTables(), departments);
    QCOMPARE(gridKeys(*window), (QList<qint32>{household, grocery}));
    // Going back leaves nothing recorded in the state file.
    QVERIFY(!QFile::exists(f->stateFileName()));
    QVERIFY(f->messages.messages().isEmpty());
    QVERIFY(child<QPushButton>(*window, "cmConfirm")->isEnabled());
    QVERIFY(!window->applying());

    // What the preview window showed: Household merges, Grocery's defaults clash.
    TfmMergePreview form(f->preview.previews.at(0));
    QCOMPARE(child<QTreeWidget>(form, "tvPreview")->topLevelItemCount(), 2);
    QVERIFY(child<QTreeWidget>(form, "tvPreview")
                ->topLevelItem(0)
                ->text(0)
                .startsWith(QStringLiteral("Household")));
    const QTreeWidgetItem *groceryItem = child<QTreeWidget>(form, "tvPreview")->topLevelItem(1);
    QVERIFY(groceryItem->text(0).startsWith(QStringLiteral("Grocery")));
    // The department item names its target with the same path as the grid's HIERARCHY cell.
    QVERIFY(groceryItem->text(0).contains(gridRow(*window, 2).at(4)));
    QVERIFY2(groceryItem->child(0)->text(0).startsWith(QStringLiteral("Will fail: ")),
             qPrintable(groceryItem->child(0)->text(0)));
    QVERIFY(groceryItem->child(0)->text(0).contains(QLatin1String("TBL_DEPT_DEFAULTS")));
    QVERIFY(child<QLabel>(form, "lbSummary")->text().contains(QLatin1String("1 merge will fail")));
    // The top-level count is the department's re-pointed total in the system locale's format.
    QCOMPARE(child<QTreeWidget>(form, "tvPreview")->topLevelItem(0)->text(1),
             QLocale::system().toString(f->preview.previews.at(0).departments.at(0).repointedTotal()));
    QTest::mouseClick(child<QPushButton>(form, "cmBack"), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestMergeWindow::runSaysWhatHappened()
{
    QHash<QString, QString> lastSummary; // by object name, and results by department
    // Collects the three labels by object name and each result by department name into one hash.
    f->summary.seen = [&](TfmMergeSummary &form) {
        for (const char *name : {"lbSummary", "lbReport", "lbSafetyCopy"})
            lastSummary.insert(QLatin1String(name), child<QLabel>(form, name)->text());
        const QTreeWidget *list = child<QTreeWidget>(form, "tvResults");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lastSummary.insert(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
    };
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    QVERIFY(dropDepartment(*window, household, 0, 102));
    const QString groceryTarget = gridRow(*window, 1).at(4);

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    QVERIFY(f->messages.errors().isEmpty());
    QCOMPARE(ProgressFailures().size(), 1);
    const QString error = ProgressFailures().at(0);
    // The failure names the department, the target and the clashing table, says nothing was
    // changed, and ends with the database's message.
    QVERIFY2(error.startsWith(QStringLiteral("\"Grocery\" was not merged into ") + groceryTarget +
                              QStringLiteral(": both it and the target have a row in TBL_DEPT_DEFAULTS")),
             qPrintable(error));
    QVERIFY(error.contains(
        QLatin1String("Nothing of \"Grocery\" was changed.\n\nviolation of PRIMARY or UNIQUE KEY")));
    QVERIFY(fLog->text().contains(error));

    // The summary window: each department with its result and reason, the report and the
    // safety copy named.
    QCOMPARE(f->summary.shown, 1);
    QCOMPARE(lastSummary.value(QStringLiteral("lbSummary")),
             QStringLiteral("1 of 2 departments merged, 1 failed."));
    QVERIFY2(lastSummary.value(QStringLiteral("Grocery"))
                 .startsWith(QStringLiteral("Not merged: both it and the target")),
             qPrintable(lastSummary.value(QStringLiteral("Grocery"))));
    QVERIFY(lastSummary.value(QStringLiteral("Household")).startsWith(QStringLiteral("Merged into ")));
    const QString report = lastSummary.value(QStringLiteral("lbReport"));
    QVERIFY2(report.startsWith(QStringLiteral("Report: ")) && report.endsWith(QStringLiteral(".html")),
             qPrintable(report));
    // mid(8) strips "Report: " to leave the path, which must exist; mid(13) below strips "Safety
    // copy: ".
    QVERIFY(QFile::exists(report.mid(8)));
    QVERIFY2(lastSummary.value(QStringLiteral("lbSafetyCopy")).startsWith(QStringLiteral("Safety copy: ")),
             qPrintable(lastSummary.value(QStringLiteral("lbSafetyCopy"))));
    QVERIFY(QFile::exists(lastSummary.value(QStringLiteral("lbSafetyCopy")).mid(13)));
    QVERIFY(fLog->text().contains(QStringLiteral("1 of 2 departments merged, 1 failed.")));

    // The failed row stays, in red, with the reason as its hint.
    QCOMPARE(gridKeys(*window), QList<qint32>{grocery});
    QVERIFY(child<TFL32StringGrid>(*window, "sg")
                ->GetGridHint(1, 1)
                .startsWith(QStringLiteral("Not merged: both it and the target")));
    QBrush brush;
    QFont font;
    QColor colour;
    child<TFL32StringGrid>(*window, "sg")->GetCellColor(1, 1, {}, brush, font, colour);
    // The failed grid row uses the same red as the summary.
    QCOMPARE(colour, QColor(0xB0, 0x00, 0x00));

    // Re-targeted, the row loses its mark.
    QVERIFY(dropDepartment(*window, grocery, 0, 102));
    // After a re-target, the hint no longer starts with the failure.
    QVERIFY(
        child<TFL32StringGrid>(*window, "sg")->GetGridHint(1, 1).isEmpty() ||
        !child<TFL32StringGrid>(*window, "sg")->GetGridHint(1, 1).startsWith(QStringLiteral("Not merged")));
}

namespace {

// Takes the URLs the desktop would open, in place of the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Routes every file URL given to QDesktopServices::openUrl to the open slot, for the
    // recorder's lifetime.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    Q_DISABLE_COPY_MOVE(UrlRecorder)
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Thirty departments and more: the summary stays on the screen, its list scrolls, each
// reason reads whole, and the buttons open the report and show the safety copy's folder.
void TestMergeWindow::summaryFitsTheScreenAndOpensItsFiles()
{
    const QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("merge-report-2026-12-13-101500.html"));
    const QString copy = folder.filePath(QStringLiteral("backups/demo-20261213-101500.fdb"));
    // The copy's folder is created so that "Show Folder" is enabled.
    QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
    MergeRunSummary run{{}, report, QString(), copy};
    for (int i = 1; i <= 40; ++i) {
        DepartmentResult result;
        result.DID = i;
        result.DEPARTMENT = QStringLiteral("Department %1").arg(i);
        result.HIERARCHY = QStringLiteral("0024 CHILLED & FROZEN READY MEALS >> 2401 READY MEALS");
        result.attempted = true;
        // Departments 10, 20, 30 and 40 fail, giving 36 merged and 4 failed.
        result.merged = i % 10 != 0;
        if (!result.merged)
            result.failure = MergeFailure::fromException(
                std::runtime_error("both it and the target have a row in TBL_DEPT_DEFAULTS (\"Department "
                                   "Defaults\") with the same "
                                   "key, and the unique key PK_DEPT_DEFAULTS allows only one"));
        run.results.append(result);
    }
    TfmMergeSummary form(run);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    QVERIFY2(screen.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1 outside %2")
                            .arg(QVariant(form.frameGeometry()).toString(), QVariant(screen).toString())));
    QCOMPARE(child<QLabel>(form, "lbSummary")->text(),
             QStringLiteral("36 of 40 departments merged, 4 failed."));
    QTreeWidget *list = child<QTreeWidget>(form, "tvResults");
    QCOMPARE(list->topLevelItemCount(), 40);
    QVERIFY(list->verticalScrollBar()->isVisible());
    QVERIFY(child<QPushButton>(form, "cmOK")->isVisible());
    QVERIFY(form.rect().contains(child<QPushButton>(form, "cmOK")->geometry()));
    // The failure's reason wraps onto more lines instead of ending in "…".
    QTreeWidgetItem *failed = list->topLevelItem(9);
    QVERIFY(failed->text(1).endsWith(QStringLiteral("allows only one.")));
    const QRect lines = list->fontMetrics().boundingRect(
        QRect(0, 0, list->header()->sectionSize(1) - 12, 1000), Qt::TextWordWrap, failed->text(1));
    QVERIFY(lines.height() >= 2 * list->fontMetrics().lineSpacing());
    QVERIFY(list->visualItemRect(failed).height() >= lines.height());

    UrlRecorder desktop;
    QTest::mouseClick(child<QPushButton>(form, "cmOpenReport"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(form, "cmShowSafetyCopy"), Qt::LeftButton);
    // The report file itself, then the copy's folder, in the order clicked.
    QCOMPARE(desktop.opened,
             (QList<QUrl>{QUrl::fromLocalFile(report), QUrl::fromLocalFile(QFileInfo(copy).absolutePath())}));
    QVERIFY(f->messages.messages().isEmpty());
    // Enter goes to "OK", the default.
    QTest::keyClick(&form, Qt::Key_Return);
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

// Where nothing opens the report or shows the folder (the test platform opens nothing), the
// buttons say so and name the file.
void TestMergeWindow::summarySaysWhenNothingOpensItsFiles()
{
    const QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("merge-report-2026-12-13-101500.html"));
    // The copy lies directly in the temporary folder, which exists, so "Show Folder" is enabled.
    const QString copy = folder.filePath(QStringLiteral("demo-20261213-101500.fdb"));
    TfmMergeSummary form(MergeRunSummary{{}, report, QString(), copy});
    QTest::mouseClick(child<QPushButton>(form, "cmOpenReport"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(form, "cmShowSafetyCopy"), Qt::LeftButton);
    // Each button, failing, shows an error naming the path in native separators.
    QCOMPARE(f->messages.errors(),
             (QStringList{QStringLiteral("No program on this computer opened the report. It is saved as %1.")
                              .arg(QDir::toNativeSeparators(report)),
                          QStringLiteral("No program on this computer showed the folder %1.")
                              .arg(QDir::toNativeSeparators(QFileInfo(copy).absolutePath()))}));
}

// A failed merge is not recorded as applied: "Add Suggestions" would repeat it in every
// later store.
void TestMergeWindow::onlyMadeMergesAreRecorded()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    QVERIFY(dropDepartment(*window, household, 0, 102));
    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);
    // Grocery failed, so only its row stays pending.
    QCOMPARE(gridKeys(*window), QList<qint32>{grocery});

    QStringList recorded;
    for (const AppliedMerge &merge : MergeStateFile(f->stateFileName()).appliedMerges())
        recorded.append(merge.description);
    QCOMPARE(recorded, QStringList{QStringLiteral("Household")});

    // The next opening suggests nothing: Household is gone, Grocery was never merged.
    f->messages.answerYes = true;
    window.reset();
    window = openWindow();
    // Household is gone and Grocery was never recorded, so there is nothing to suggest.
    QTest::mouseClick(child<QPushButton>(*window, "cmAddSuggestions"), Qt::LeftButton);
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
}

// Grocery and its target both have default settings. The preview says so in full, with what
// to do, and offers to keep the target's defaults; ticked with the keyboard, the merge goes
// through, and the report says what was chosen.
void TestMergeWindow::defaultsClashCanKeepTheTargetDefaults()
{
    const QString targetDefaults = QStringLiteral("select * from TBL_DEPT_DEFAULTS where DEPT_ID = 103");
    const QList<QVariantList> kept = f->check.rows(targetDefaults);
    QVERIFY(!kept.isEmpty());
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, grocery, 0, 103));
    bool offered = false;
    f->preview.before = [&](TfmMergePreview &form) {
        // Shown so that the item rectangles are real for the measuring below.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeWidget *tree = child<QTreeWidget>(form, "tvPreview");
        QTreeWidgetItem *grocery = tree->topLevelItem(0);
        const QTreeWidgetItem *problem = grocery->child(0);
        QVERIFY2(
            problem->text(0).contains(QLatin1String("Merge it into another hierarchy department, or tick "
                                                    "\"Keep the target's defaults\"")),
            qPrintable(problem->text(0)));
        // Wrapped whole, not cut at "…".
        const QRect lines =
            tree->fontMetrics().boundingRect(QRect(0, 0, tree->visualItemRect(problem).width() - 12, 1000),
                                             Qt::TextWordWrap, problem->text(0));
        QVERIFY(tree->visualItemRect(problem).height() >= lines.height());
        // The choice comes right after the problem.
        QTreeWidgetItem *choice = grocery->child(1);
        QVERIFY(choice->text(0).startsWith(QStringLiteral("Keep the target's defaults")));
        QCOMPARE(choice->checkState(0), Qt::Unchecked);
        tree->setFocus();
        tree->setCurrentItem(choice);
        // Space toggles the current item's check box.
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(choice->checkState(0), Qt::Checked);
        offered = true;
    };
    QString summary;
    f->summary.seen = [&](TfmMergeSummary &form) {
        summary = child<QTreeWidget>(form, "tvResults")->topLevelItem(0)->text(1);
    };

    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);

    QVERIFY(offered);
    QVERIFY2(f->messages.errors().isEmpty(), qPrintable(f->messages.errors().value(0)));
    QCOMPARE(gridKeys(*window), QList<qint32>{0});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = 3")), 0);
    // The target's defaults rows are unchanged.
    QCOMPARE(f->check.rows(targetDefaults), kept);
    QVERIFY2(summary.contains(QLatin1String("the target kept its default settings")), qPrintable(summary));
}

// Each action says what it did, and no older line stays behind it.
void TestMergeWindow::everyActionSetsTheStatusLine()
{
    auto window = openWindow();
    QLabel *status = child<QLabel>(*window, "lbStatus");
    QTest::mouseClick(child<QPushButton>(*window, "cmAddSuggestions"), Qt::LeftButton);
    QVERIFY(status->text().startsWith(QStringLiteral("No suggestions: ")));

    QTest::mouseClick(child<QPushButton>(*window, "cmSuggestByName"), Qt::LeftButton);
    QVERIFY2(status->text().contains(QLatin1String(" suggested by name.")), qPrintable(status->text()));
    QVERIFY(!status->text().contains(QLatin1String("(s)")));

    QVERIFY(dropDepartment(*window, household, 0, 102));
    QVERIFY2(status->text().startsWith(QStringLiteral("Household into ")), qPrintable(status->text()));

    // The suggestions that will fail go; the rest are applied.
    TFL32StringGrid *sg = child<TFL32StringGrid>(*window, "sg");
    // Grocery's suggestion will fail, so its row is removed before the run.
    sg->setRow(sg->FindRow(QStringLiteral("DID"), QString::number(grocery)));
    QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    QVERIFY(status->text().startsWith(QStringLiteral("Grocery is no longer pending")));
    const int pending = int(window->board().rows().size());
    QTest::mouseClick(child<QPushButton>(*window, "cmConfirm"), Qt::LeftButton);
    // Every remaining row merges, so the status line begins with the same number twice.
    QVERIFY2(status->text().startsWith(QStringLiteral("%1 of %1 departments merged").arg(pending)),
             qPrintable(status->text()));
}

void TestMergeWindow::forcingSaysWhatItChanged()
{
    // One count of all three department levels.
    const QString departments =
        QStringLiteral("select (select count(*) from TBL_DEPARTMENTS) + (select count(*) "
                       "from TBL_SUB_DEPARTMENTS) + (select count(*) from TBL_L3DEPARTMENTS) "
                       "from rdb$database");
    const int before = f->check.count(departments);
    const QDir backups(QFileInfo(f->check.path()).dir().filePath(QStringLiteral("backups")));
    const QStringList copiesBefore = backups.entryList(QDir::Files);
    auto window = openWindow();
    // Opening must create departments.
    const int created = f->check.count(departments) - before;
    QVERIFY(created > 0);
    // A safety copy came first, holding the store as it was, and the forcing line names it.
    QStringList copies = backups.entryList(QDir::Files);
    // The new copy is the one name the folder did not have before.
    for (const QString &old : copiesBefore)
        copies.removeOne(old);
    QCOMPARE(copies.size(), 1);
    QVERIFY2(
        child<QLabel>(*window, "lbForcing")
            ->text()
            .endsWith(
                QStringLiteral("The safety copy %1 holds the store as it was before.").arg(copies.first())),
        qPrintable(child<QLabel>(*window, "lbForcing")->text()));
    {
        TestDatabase copy(backups.filePath(copies.first()));
        // The copy holds the count from before forcing.
        QCOMPARE(copy.count(departments), before);
    }
    QVERIFY(!child<QLabel>(*window, "lbForcing")->isHidden());
    QVERIFY2(child<QLabel>(*window, "lbForcing")
                 ->text()
                 .startsWith(QStringLiteral("Opening the window created %1 departments").arg(created)),
             qPrintable(child<QLabel>(*window, "lbForcing")->text()));
    QVERIFY(fLog->text().contains(child<QLabel>(*window, "lbForcing")->text()));
    window.reset();

    // The second opening finds everything and says nothing.
    auto again = openWindow();
    // A second opening forces nothing, so the label stays hidden and empty.
    QVERIFY(child<QLabel>(*again, "lbForcing")->isHidden());
    QVERIFY(child<QLabel>(*again, "lbForcing")->text().isEmpty());
}

void TestMergeWindow::closeAsksBeforePendingMergesGo()
{
    auto window = openWindow();
    QVERIFY(dropDepartment(*window, household, 0, 102));

    QTest::mouseClick(child<QPushButton>(*window, "cmClose"), Qt::LeftButton);
    // The title-bar close asks as the button did; both "No" answers make two messages.
    QVERIFY(!window->close()); // the title bar asks alike
    QVERIFY(window->isVisible());
    QCOMPARE(gridKeys(*window), QList<qint32>{household});
    QCOMPARE(f->messages.messages().size(), 2);
    QVERIFY(f->messages.messages().at(0).text.startsWith(QStringLiteral("1 merge is pending")));

    f->messages.answerYes = true;
    QTest::mouseClick(child<QPushButton>(*window, "cmClose"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    // With the pending merge thrown away by "Yes", the window closes with result 2.
    QCOMPARE(window->result(), 2);
}

// Runs every private slot of TestMergeWindow in declaration order, with init and cleanup around
// each.
QTEST_MAIN(TestMergeWindow)
#include "tst_mergewindow.moc"
