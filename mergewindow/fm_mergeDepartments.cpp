// The merge window: its layout and what happens when it is created.
#include "mergewindow/fm_mergeDepartments.h"

#include "controls/FL32StringGrid.h"
#include "core/ErrorReport.h"
#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"
#include "gui/AdvDialogs.h"
#include "gui/FormDesign.h"
#include "gui/ScreenFit.h"
#include "gui/TextFit.h"
#include "gui/fm_progress.h"
#include "merge/ForcedStore.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/NameMatcher.h"
#include "merge/PreflightCheck.h"
#include "merge/RunRepair.h"
#include "mergewindow/drag/DragObjects.h"
#include "safety/SafetyCopy.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// The role under which each tree item keeps its TNodeData; NodeData reads it back from there.
constexpr int NodeDataRole = Qt::UserRole;
// The pale tint for rows whose name suggestion scored under NameMatcher::WeakScore.
const QColor WeakSuggestionColor(0xFF, 0xEE, 0xC2);

// Not auto-default, so giving this button focus inside the dialog does not make it the button that
// Enter presses by default.
QPushButton *commandButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// One half of the middle: its caption on top and, below it, what content makes of the
// rest of the height.
QWidget *sidePanel(const char *name, const char *captionName, const QString &caption, QWidget *parent,
                   QLabel *&captionPanel, const std::function<QWidget *(QWidget *panel)> &content)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(3, 0, 3, 3);
    column->setSpacing(3);
    // captionPanel hands the 41-pixel caption back to the caller, which keeps it in a member.
    captionPanel = CaptionPanel(captionName, caption, 41, panel);
    column->addWidget(captionPanel);
    // Stretch 1 gives all height below the caption to the content.
    column->addWidget(content(panel), 1);
    return panel;
}

} // namespace

// createComponents builds every widget that FormCreate fills, so it must run first; the state file
// is kept for RepairAfterConnect.
TfmMergeDepartments::TfmMergeDepartments(QWidget *parent, const QString &stateFileName)
    : QDialog(parent), fStateFile(stateFileName)
{
    createComponents();
    FormCreate();
}

TfmMergeDepartments::~TfmMergeDepartments() = default;

int TfmMergeDepartments::exec()
{
    // A failed preflight check ends the window before it is shown: exec returns 2, distinct from
    // QDialog's Rejected 0 and Accepted 1, so the caller can tell the cases apart.
    return fPreflightFailed ? 2 : QDialog::exec();
}

void TfmMergeDepartments::createComponents()
{
    setObjectName(QStringLiteral("fmMergeDepartments"));
    setWindowTitle(QStringLiteral("Merge Departments"));
    setFont(SegoeUi(11));
    resize(DesignedSize);
    KeepOpenOnEscape(this);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    Panel5 = CaptionPanel("Panel5", QStringLiteral("Merge Original Departments into Hierarchy Departments"),
                          41, this);
    form->addWidget(Panel5);

    // Hidden until showForcingLine reports what the forcing step did.
    lbForcing = new QLabel(this);
    lbForcing->setObjectName(QStringLiteral("lbForcing"));
    lbForcing->setTextFormat(Qt::PlainText);
    lbForcing->setWordWrap(true);
    lbForcing->setContentsMargins(6, 2, 6, 2);
    lbForcing->hide();
    form->addWidget(lbForcing);

    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *middle = new QHBoxLayout(Panel6);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    // Stretch 1 gives the middle all the height that the caption, the forcing line and the fixed
    // bottom panel leave.
    form->addWidget(Panel6, 1);

    // The content lambda assigns tv as a side effect, so tv is set once sidePanel returns and the
    // lines below can use it.
    pnH = sidePanel("pnH", "Panel2", QStringLiteral("Hierarchy Departments"), Panel6, Panel2,
                    [this](QWidget *panel) { return tv = CreateHierarchyTree(panel, this); });
    // The two halves share what the window is wide.
    middle->addWidget(pnH, 1);
    middle->addSpacing(10);
    // Enter in the tree merges the picked department there, as "Merge into Selected" does.
    tv->installEventFilter(this);
    connect(tv, &QTreeWidget::currentItemChanged, this, &TfmMergeDepartments::showKeyboardPick);

    pnO = sidePanel("pnO", "Panel4", QStringLiteral("Original Departments"), Panel6, Panel4,
                    [this](QWidget *panel) {
                        sbO = new QScrollArea(panel);
                        sbO->setObjectName(QStringLiteral("sbO"));
                        sbO->setFrameShape(QFrame::NoFrame);
                        // Tab goes to its buttons, not to the box around them.
                        sbO->setFocusPolicy(Qt::NoFocus);
                        // Resizable, so the button column takes the scroll area's full width.
                        sbO->setWidgetResizable(true);
                        auto *buttons = new QWidget;
                        buttons->setObjectName(QStringLiteral("sbOButtons"));
                        fButtonLayout = new QVBoxLayout(buttons);
                        fButtonLayout->setContentsMargins(0, 0, 0, 0);
                        fButtonLayout->setSpacing(0);
                        // The trailing stretch keeps the department buttons packed at the top;
                        // ReloadButtons and orderTabs count on it staying the layout's last item.
                        fButtonLayout->addStretch(1);
                        sbO->setWidget(buttons);
                        return sbO;
                    });
    middle->addWidget(pnO, 1);

    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    // resizeEvent raises this height for windows taller than designed.
    Panel7->setFixedHeight(BottomPanelHeight);
    Panel7->installEventFilter(this);
    form->addWidget(Panel7);

    lbDrag = new QLabel(Panel7);
    lbDrag->setObjectName(QStringLiteral("lbDrag"));
    lbDrag->setAlignment(Qt::AlignCenter);
    lbDrag->setTextFormat(Qt::PlainText);
    // The grid must exist before placeBottomPanel and widenToContent size it.
    createGrid();
    cmMergeSelected = commandButton("cmMergeSelected", QStringLiteral("Merge into Selected"), Panel7);
    Button1 = commandButton("Button1", QStringLiteral("Delete"), Panel7);
    cmAddSuggestions = commandButton("cmAddSuggestions", QStringLiteral("Add Suggestions"), Panel7);
    cmSuggestByName = commandButton("cmSuggestByName", QStringLiteral("Suggest by Name"), Panel7);
    cmConfirm = commandButton("cmConfirm", QStringLiteral("Apply Changes"), Panel7);
    cmConfirm->setFont(SegoeUi(13));
    cmClose = commandButton("cmClose", QStringLiteral("Close"), Panel7);
    cmClose->setFont(SegoeUi(13));
    lbStatus = new QLabel(Panel7);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setTextFormat(Qt::PlainText);
    // Places everything at Panel7's present size; sideButtonWidth needs the four side buttons
    // created above.
    placeBottomPanel();

    // The tree's context menu and its two actions come back in one struct; only the actions are
    // connected below.
    const TreeMenu treeMenu = CreateTreeMenu(tv, this);
    PopupMenu1 = treeMenu.menu;
    cmExpandTree = treeMenu.expandAll;
    cmCollapseTree = treeMenu.collapseAll;

    connect(cmMergeSelected, &QPushButton::clicked, this, &TfmMergeDepartments::cmMergeSelectedClick);
    connect(Button1, &QPushButton::clicked, this, &TfmMergeDepartments::Button1Click);
    connect(cmAddSuggestions, &QPushButton::clicked, this, &TfmMergeDepartments::cmAddSuggestionsClick);
    connect(cmSuggestByName, &QPushButton::clicked, this, &TfmMergeDepartments::cmSuggestByNameClick);
    connect(cmConfirm, &QPushButton::clicked, this, &TfmMergeDepartments::cmConfirmClick);
    connect(cmClose, &QPushButton::clicked, this, &TfmMergeDepartments::cmCloseClick);
    connect(cmExpandTree, &QAction::triggered, this, &TfmMergeDepartments::cmExpandTreeClick);
    connect(cmCollapseTree, &QAction::triggered, this, &TfmMergeDepartments::cmCollapseTreeClick);
    PressButtonsOnEnter(this);
    CenterOnScreen(this);
}

// The design's places at the designed size; a larger window gives the grid the room and
// keeps the buttons at the grid's right and centred below it. Buttons are at least as wide
// as their captions in whatever font stands in for Segoe UI.
int TfmMergeDepartments::sideButtonWidth() const
{
    // 99 pixels is the floor; one caption wider than that widens all four side buttons alike, so
    // they stay a single even column.
    int sideWidth = 99;
    for (const QPushButton *button : {cmMergeSelected, Button1, cmAddSuggestions, cmSuggestByName})
        sideWidth = qMax(sideWidth, ButtonWidthForText(button));
    return sideWidth;
}

void TfmMergeDepartments::placeBottomPanel()
{
    // Each place is measured from Panel7's edges. At width 700 with side buttons 99 wide, sideLeft
    // = 700 - 33 - 99 = 568, so the buttons end 33 pixels from the right and the grid runs from 16
    // to 568 - GridRightGap.
    const int width = Panel7->width();
    const int height = Panel7->height();
    const int sideWidth = sideButtonWidth();
    const int sideLeft = width - 33 - sideWidth;
    // lbDrag keeps 57 pixels clear on each side.
    lbDrag->setGeometry(57, 11, width - 114, 16);
    // The grid starts at 40 and ends at height - 60, leaving the bottom strip to the status line
    // and the two main buttons.
    sg->setGeometry(16, 40, sideLeft - GridRightGap, height - 100);
    // The side buttons are 25 tall at a pitch of 31 pixels: 41, 72, 103 and 134.
    cmMergeSelected->setGeometry(sideLeft, 41, sideWidth, 25);
    Button1->setGeometry(sideLeft, 72, sideWidth, 25);
    cmAddSuggestions->setGeometry(sideLeft, 103, sideWidth, 25);
    cmSuggestByName->setGeometry(sideLeft, 134, sideWidth, 25);
    // The status line starts one pixel below the grid's bottom edge.
    lbStatus->setGeometry(16, height - 59, sideLeft - 31, 17);
    const int confirmWidth = qMax(110, ButtonWidthForText(cmConfirm));
    const int closeWidth = qMax(110, ButtonWidthForText(cmClose));
    // Apply Changes ends 37 pixels left of the centre and Close starts 37 right of it; at width
    // 700, Apply ends at 313 and Close starts at 387.
    cmConfirm->setGeometry(width / 2 - 37 - confirmWidth, height - 39, confirmWidth, 25);
    cmClose->setGeometry(width / 2 + 37, height - 39, closeWidth, 25);
}

void TfmMergeDepartments::widenToContent()
{
    // Measured in bold, as the active cell shows.
    QFont active = sg->font();
    active.setBold(true);
    // Only the DEPARTMENT column is grown here, and its width only ever increases.
    TAdvColumn &department = sg->Columns().Items(sg->ColumnID(QStringLiteral("DEPARTMENT")));
    for (const DepartmentEntry &entry : fBoard.departmentsToMerge())
        department.setWidth(qMax(department.Width(), sg->CellWidthForText(entry.description, active)));
    QStringList targets;
    for (const HierarchyNode &node : fTree.nodes())
        targets.append(fTree.GetNodePath(node.depth, node.data.ID, true));
    const int grid = sg->WidthForTexts(sg->ColumnID(QStringLiteral("HIERARCHY")), targets, active);
    // The grid runs from its left margin to the side buttons, with a gap before them.
    const int wanted = 16 + grid + GridRightGap + 33 + sideButtonWidth();
    // The window only ever widens here; its height is passed on unchanged.
    if (wanted > width())
        FitToScreen(this, QSize(wanted, height()));
}

void TfmMergeDepartments::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A third of any height beyond the design goes to the pending merges.
    Panel7->setFixedHeight(BottomPanelHeight + qMax(0, height() - DesignedSize.height()) / 3);
}

void TfmMergeDepartments::createGrid()
{
    sg = new TFL32StringGrid(Panel7);
    sg->setObjectName(QStringLiteral("sg"));
    // The designed geometry; placeBottomPanel replaces it.
    sg->setGeometry(16, 40, 537, 137);
    // One header row, so data rows start at index 1, which confidenceAt and failureOfRow subtract.
    sg->setFixedRows(1);
    sg->setDefaultRowHeight(20);
    sg->setRowHeights(0, 20);
    sg->setOptions(sg->Options() | BaseGrid::goRowSelect);
    QFont cellFont(QStringLiteral("Tahoma"));
    cellFont.setPixelSize(11);
    sg->setFont(cellFont);
    sg->horizontalHeader()->setFont(SegoeUi(11));
    sg->setShowHint(true);
    sg->setGridLineColor(QColor(0xF0, 0xED, 0xEC));
    // A long target path keeps its ends: the top level and the department merged into.
    sg->setTextElideMode(Qt::ElideMiddle);

    // Columns are added in this order, so column 4, the stretch column below, is HIERARCHY.
    sg->Columns().Clear();
    sg->AddColumn(QStringLiteral("DID"), QStringLiteral("DID"), ctNumber, taLeftJustify, taLeftJustify, 48,
                  false, false);
    sg->AddColumn(QStringLiteral("DEPARTMENT"), QStringLiteral("Department"), ctText, taLeftJustify,
                  taLeftJustify, 120, true, false);
    sg->AddColumn(QStringLiteral("LEVEL"), QStringLiteral("LEVEL"), ctNumber, taLeftJustify, taLeftJustify,
                  48, false, false);
    sg->AddColumn(QStringLiteral("HID"), QStringLiteral("HID"), ctNumber, taLeftJustify, taLeftJustify, 48,
                  false, false);
    sg->AddColumn(QStringLiteral("HIERARCHY"), QStringLiteral("Merge Into..."), ctText, taLeftJustify,
                  taLeftJustify, 120, true, false);
    // Every column is painted in the palette's Base colour.
    const QColor window = sg->palette().color(QPalette::Base);
    for (int column = 0; column < sg->Columns().Count(); ++column)
        sg->Columns().Items(column).setColor(window);
    sg->setStretchColumn(4);
    sg->FitColumnsToText(false);
    // The callbacks forward to members, so the grid asks the form for each cell's colours and
    // hint.
    sg->OnGetCellColor = [this](const BaseGrid &sender, int aRow, int aCol, BaseGrid::GridDrawState aState,
                                QBrush &aBrush, QFont &aFont, QColor &aFontColor) {
        sgGetCellColor(sender, aRow, aCol, aState, aBrush, aFont, aFontColor);
    };
    sg->OnGridHint = [this](const BaseGrid &sender, int aCol, int aRow, QString &hintStr) {
        sgGridHint(sender, aCol, aRow, hintStr);
    };
}

int TfmMergeDepartments::confidenceAt(const BaseGrid &sender, int aRow) const
{
    // Grid row 1 maps to board row 0; the header and rows past the board's end give -1, which
    // callers read as no suggestion.
    const int row = aRow - sender.FixedRows();
    return row >= 0 && row < fBoard.rows().size() ? fBoard.rows().at(row).confidence : -1;
}

// Data rows in black, the active cell in bold; weak name suggestions tinted for a second look,
// a row whose merge failed, or will fail as things stand, in red on pink.
void TfmMergeDepartments::sgGetCellColor(const BaseGrid &sender, int aRow, int,
                                         BaseGrid::GridDrawState aState, QBrush &aBrush, QFont &aFont,
                                         QColor &aFontColor) const
{
    // Header rows keep the grid's own colours.
    if (aRow < sender.FixedRows())
        return;
    aFontColor = Qt::black;
    if (aState.testFlag(BaseGrid::gdFocused))
        aFont.setBold(true);
    // A recorded or a predicted failure paints the row, and the return below means the weak tint
    // is never reached for such a row.
    const QString failure = failureOfRow(aRow);
    if (!failure.isEmpty() || !failureOfRow(aRow, fPredictedFailures).isEmpty()) {
        // A selected row keeps the selection's colours, which are readable on each other.
        if (!aState.testFlag(BaseGrid::gdSelected)) {
            aFontColor = QColor(0xB0, 0x00, 0x00);
            aBrush = QColor(0xFF, 0xE4, 0xE1);
        }
        return;
    }
    const int confidence = confidenceAt(sender, aRow);
    // WeakScore is a fraction while confidence is a percentage, hence the factor of 100; a
    // negative confidence means no suggestion and is never tinted.
    if (confidence >= 0 && confidence < qRound(NameMatcher::WeakScore * 100) &&
        !aState.testFlag(BaseGrid::gdSelected))
        aBrush = WeakSuggestionColor;
}

void TfmMergeDepartments::sgGridHint(const BaseGrid &sender, int aCol, int aRow, QString &hintStr) const
{
    const QString failure = failureOfRow(aRow);
    // A recorded failure replaces the whole hint.
    if (!failure.isEmpty()) {
        hintStr = QStringLiteral("Not merged: ") + failure + u'.';
        return;
    }
    const int confidence = confidenceAt(sender, aRow);
    // Otherwise a suggestion puts its score under the cell's text.
    if (confidence >= 0)
        hintStr =
            sender.Cells(aCol, aRow) + QStringLiteral("\nSuggested by name: %1 % alike").arg(confidence);
    // A predicted failure is appended to the suggestion line or to the bare cell text; with
    // neither, hintStr keeps what it came in with.
    if (const QString predicted = failureOfRow(aRow, fPredictedFailures); !predicted.isEmpty())
        hintStr = (hintStr.isEmpty() ? sender.Cells(aCol, aRow) : hintStr) +
                  QStringLiteral("\nWill fail as things stand: ") + predicted + u'.';
}

QString TfmMergeDepartments::failureOfRow(int aRow) const
{
    return failureOfRow(aRow, fFailures);
}

QString TfmMergeDepartments::failureOfRow(int aRow, const QHash<qint32, QString> &failures) const
{
    // Failures are keyed by the pending row's DID; the header, rows past the board and DIDs
    // without an entry give an empty string, meaning no failure.
    const int row = aRow - sg->FixedRows();
    const QList<PendingMerge> &rows = fBoard.rows();
    return row >= 0 && row < rows.size() ? failures.value(rows.at(row).DID) : QString();
}

void TfmMergeDepartments::FormCreate()
{
    // One header row and one empty data row, with the cursor on its Department cell, before
    // anything is loaded.
    sg->setRowCount(2);
    sg->ClearNormalCells();
    sg->GotoCell(sg->ColumnID(QStringLiteral("DEPARTMENT")), 1);
    loadHierarchy();
    // After a failed preflight nothing more is filled, and exec then returns 2 without showing the
    // window.
    if (fPreflightFailed)
        return;
    // The tree and the buttons are filled from what loadHierarchy read, then the window widens to
    // fit them.
    fillTree();
    ShowProgress(QStringLiteral("Reloading Buttons"));
    ReloadButtons();
    CloseProgress();
    widenToContent();
}

// For errors that end a step of the window, which then goes on with what it has.
void TfmMergeDepartments::reportError(const std::exception &error)
{
    // Closes the progress window and the shared q1 query before the message box appears.
    CloseProgress();
    dm->q1.Close();
    LogDebug(ExceptionText(error), 0);
    ShowErrorBox(ExceptionText(error));
}

void TfmMergeDepartments::loadHierarchy()
{
    ShowProgress(QStringLiteral("Starting Up"));
    // A run cut short left triggers switched off; the forcing step needs them back.
    RepairAfterConnect(*dm, fStateFile, fReporter);
    // A database that lacks what the merge needs is left as it is, and the window not shown.
    fPreflightFailed = !PreflightCheck(*dm).run(fReporter);
    if (fPreflightFailed)
        return;
    try {
        // Forcing runs before loading, so the tree and lists show the hierarchy as forced;
        // forceHierarchy reports its own errors, so the load still runs after them.
        forceHierarchy();
        HierarchyLoader(*dm, fReporter).loadAll(fOList, fHList, fTree);
    } catch (const std::exception &error) {
        reportError(error);
    }
}

void TfmMergeDepartments::forceHierarchy()
{
    // The forcing step is the tool's first change to the store: when it is going to change
    // anything, a safety copy comes first, so that putting the copy back gives the store as
    // it was before the tool touched it.
    ForcingResult predicted;
    try {
        // Run with a body that does nothing, this only tells what forcing would change; that
        // result decides whether a safety copy is needed.
        predicted = WithForcedHierarchy(*dm, fReporter, [] {});
    } catch (const std::exception &error) {
        // Rolled back: the forcing step would fail the same way, so it is left out.
        reportError(error);
        return;
    }
    QString copy;
    // No copy is attempted when nothing is predicted to change, and copy then stays empty.
    if (predicted.changedAnything() && !MakeSafetyCopy(*dm, fReporter, nullptr, &copy)) {
        LogDebug(QStringLiteral("Forcing step left out: no safety copy"), 0);
        // Without the copy the forcing itself is not run, and the line says so.
        showForcingLine(QStringLiteral("The wholesaler hierarchy was not forced: no safety copy was made."),
                        QString());
        return;
    }
    CloseProgress();
    // The real forcing run; when it changes nothing, no line is shown.
    const ForcingResult forced = HierarchyForcing(*dm, fReporter).run();
    if (!forced.changedAnything())
        return;
    QString line = forced.summary();
    // An empty copy here means the prediction needed none, yet forcing still changed something.
    if (!copy.isEmpty())
        line += QStringLiteral(" The safety copy %1 holds the store as it was before.")
                    .arg(QFileInfo(copy).fileName());
    else
        line += QStringLiteral(" No safety copy was made first.");
    LogDebug(line + u'\n' + forced.details(), 0);
    // The label shows only the copy's file name, while the tooltip holds the details plus the
    // copy's full path on its own line.
    showForcingLine(line, forced.details() + (copy.isEmpty() ? QString() : u'\n' + copy));
}

void TfmMergeDepartments::showForcingLine(const QString &line, const QString &details)
{
    lbForcing->setText(line);
    lbForcing->setToolTip(details);
    lbForcing->show();
}

void TfmMergeDepartments::fillTree()
{
    // Updates stay off while items are added; the scope guard turns them back on however the
    // function leaves, exceptions included.
    tv->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([this] { tv->setUpdatesEnabled(true); });
    QTreeWidgetItem *hint = nullptr;
    int hintDepth = 0;
    const QList<HierarchyNode> &nodes = fTree.nodes();
    for (const HierarchyNode &node : nodes) {
        // node.parent indexes into this same list, and a child is attached only under an item that
        // is already in the tree.
        auto *item = new QTreeWidgetItem(QStringList{node.text});
        item->setData(0, NodeDataRole, QVariant::fromValue(node.data));
        if (node.depth == 0) {
            tv->addTopLevelItem(item);
            continue;
        }
        // Each level arrives ordered by parent, so each search starts at the last parent.
        if (node.depth - 1 != hintDepth)
            hint = nullptr;
        hintDepth = node.depth - 1;
        hint = FindParentNode(nodes.at(node.parent).data.ID, hintDepth, hint);
        // A node whose parent is not found is dropped, not made top level.
        if (hint)
            hint->addChild(item);
        else
            delete item;
    }

    ShowProgress(QStringLiteral("Collapsing Tree"));
    tv->collapseAll();
    // The first top-level item becomes current, so the tree opens with a pick; an empty tree gets
    // none.
    if (tv->topLevelItemCount() > 0)
        tv->setCurrentItem(tv->topLevelItem(0));
}

TNodeData TfmMergeDepartments::NodeData(const QTreeWidgetItem *node)
{
    // A null item gives a default TNodeData.
    return node ? node->data(0, NodeDataRole).value<TNodeData>() : TNodeData();
}

int TfmMergeDepartments::NodeDepth(const QTreeWidgetItem *node)
{
    // Counts ancestors: a top-level item has depth 0, its child 1.
    int depth = 0;
    for (const QTreeWidgetItem *parent = node ? node->parent() : nullptr; parent; parent = parent->parent())
        ++depth;
    return depth;
}

QTreeWidgetItem *TfmMergeDepartments::FindParentNode(qint32 aKey, int aDepth, QTreeWidgetItem *aHint) const
{
    // Both the ID and the depth must match, so an item with the same ID at another depth is passed
    // over.
    const auto matches = [aKey, aDepth](const QTreeWidgetItem *node) {
        return NodeData(node).ID == aKey && NodeDepth(node) == aDepth;
    };
    // The first pass runs from the hint to the end of the tree and the second from the top up to
    // the hint, so items after the last parent found are tried first.
    for (QTreeWidgetItemIterator it = aHint ? QTreeWidgetItemIterator(aHint) : QTreeWidgetItemIterator(tv);
         *it; ++it) {
        if (matches(*it))
            return *it;
    }
    for (QTreeWidgetItemIterator it(tv); *it && *it != aHint; ++it) {
        if (matches(*it))
            return *it;
    }
    return nullptr;
}

void TfmMergeDepartments::ReloadButtons()
{
    // Painting is held off while the buttons are replaced; the guard resumes it and repaints once.
    sbO->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([this] {
        sbO->setUpdatesEnabled(true);
        sbO->update();
    });
    // Takes items from the front until only the trailing stretch is left, deleting each button and
    // its layout item.
    while (fButtonLayout->count() > 1) {
        QLayoutItem *item = fButtonLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (const DepartmentEntry &department : fBoard.departmentsToMerge()) {
        QString caption = department.description;
        // A single & would mark a mnemonic in a button caption, so it is doubled to show
        // literally, as in Fish & Chips.
        caption.replace(u'&', QStringLiteral("&&"));
        auto *button = new QPushButton(caption);
        button->setObjectName(QStringLiteral("cm_") +
                              PadLeft(QString::number(department.key), 4, u'0', false));
        // The department key travels on the button as a property, for code that gets only the
        // button.
        button->setProperty(DepartmentKeyProperty, department.key);
        button->setAutoDefault(false);
        button->installEventFilter(this);
        // Inserted just before the stretch, so the buttons keep the order of departmentsToMerge.
        fButtonLayout->insertWidget(fButtonLayout->count() - 1, button);
        button->show();
    }
    // The new buttons need their place in the tab chain.
    orderTabs();
    // The picked button went with the others.
    showKeyboardPick();
}

// As the eye reads the window: the tree, the department buttons beside it, the pending
// merges below, their buttons, then "Apply Changes" and "Close". New buttons would come last.
void TfmMergeDepartments::orderTabs()
{
    // count - 1 leaves out the trailing stretch, which has no widget.
    QList<QWidget *> chain{tv};
    for (int i = 0; i < fButtonLayout->count() - 1; ++i)
        chain.append(fButtonLayout->itemAt(i)->widget());
    chain += {sg, cmMergeSelected, Button1, cmAddSuggestions, cmSuggestByName, cmConfirm, cmClose};
    // Each setTabOrder links one widget to the next, so the chain is set pair by pair from tv to
    // cmClose.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}
