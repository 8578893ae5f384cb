/*
 * Lets the user give free products, those with no level-3 department, a level-3 department: rows
 * of the product grid are dragged onto the hierarchy tree, or Enter or "Assign to Selected" sends
 * them to the tree's current node. The constructor builds the widgets, FormCreate fills the tree
 * level by level, the department picker and the grid through fAssignment, and widenToContent then
 * sizes the window to what was loaded. Picking a department reloads the grid; a press on the grid
 * starts a drag whose tree events come through eventFilter to tvDragOver and tvDragDrop, and
 * sgEndDrag finishes it. fDragObject exists only while a drag runs, and fDropAnswer carries the
 * status text from the drop handlers to sgEndDrag, which writes it to lbDrag.
 */
#include "fm_categoriseProducts.h"

#include "DepartmentTree.h"
#include "controls/FL32StringGrid.h"
#include "controls/FLCustomCombobox.h"
#include "core/CountText.h"
#include "core/ErrorReport.h"
#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "gui/AdvDialogs.h"
#include "gui/FormDesign.h"
#include "gui/ScreenFit.h"
#include "gui/TextFit.h"
#include "gui/fm_progress.h"
#include "mergewindow/drag/AutoScrollTimer.h"
#include "mergewindow/drag/DragObjects.h"
#include "mergewindow/drag/TreeDrop.h"

#include <QAction>
#include <QCursor>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <exception>

namespace {

// Shared by every window of the process; while it is empty, sgMouseDown runs the platform's drag
// loop instead.
TfmCategoriseProducts::ProductDragHook s_dragHook;

// Keeps the picker quiet while its items are rebuilt, also when the rebuild fails.
class ChangeHandlerDetached
{
public:
    // The destructor reattaches this handler, not whatever the picker held before, so callers must
    // pass the handler the picker really uses.
    ChangeHandlerDetached(TFLCustomCombobox *combo, TChangeEvent handler)
        : fCombo(combo), fHandler(std::move(handler))
    {
        fCombo->setOnChanged(nullptr);
    }
    // Also runs while an exception unwinds, so a load that fails halfway still leaves the picker
    // reloading products on later picks.
    ~ChangeHandlerDetached() { fCombo->setOnChanged(fHandler); }
    Q_DISABLE_COPY_MOVE(ChangeHandlerDetached)

private:
    TFLCustomCombobox *fCombo;
    TChangeEvent fHandler;
};

// Suspends painting of a widget; the end repaints it whole, also after an error.
class RedrawSuspended
{
public:
    explicit RedrawSuspended(QAbstractScrollArea *view) : fView(view) { fView->setUpdatesEnabled(false); }
    ~RedrawSuspended()
    {
        fView->setUpdatesEnabled(true);
        // An item view paints its rows in the viewport, so the frame and the viewport are each
        // repainted.
        fView->update();
        fView->viewport()->update();
    }
    Q_DISABLE_COPY_MOVE(RedrawSuspended)

private:
    QAbstractScrollArea *fView;
};

// The field names handed to FillFromDS each time the product query is read into the grid.
const QStringList ProductFields{QStringLiteral("SID"), QStringLiteral("DESCRIPTION"), QStringLiteral("QTY")};

// What a refused drop and Enter on the wrong node both say.
const QString Level3Only =
    QStringLiteral("Products go to level-3 departments only: pick one in the tree (the third level).");

// After a failed reload the list may still show products that are no longer free or that
// belong to another department; none of them may be dragged again.
void emptyProductList(TFL32StringGrid &sg)
{
    // Two rows leave the header and one blank data row; selectedProducts skips that row because
    // its SID cell is empty.
    sg.setRowCount(2);
    sg.ClearNormalCells();
}

} // namespace

// The widgets must exist before FormCreate fills them, and widenToContent measures the texts that
// were loaded, so the order matters. fAssignment works on the global data module, which must
// already be set.
TfmCategoriseProducts::TfmCategoriseProducts(QWidget *parent, ProductAssignment::Clock clock)
    : QDialog(parent), fAssignment(*dm, std::move(clock))
{
    buildDesign();
    FormCreate();
    widenToContent();
}

TfmCategoriseProducts::~TfmCategoriseProducts() = default;

// The previous hook is returned so that a caller can put it back when it is done.
TfmCategoriseProducts::ProductDragHook TfmCategoriseProducts::SetProductDragHook(ProductDragHook hook)
{
    return std::exchange(s_dragHook, std::move(hook));
}

void TfmCategoriseProducts::buildDesign()
{
    setObjectName(QStringLiteral("fmCategoriseProducts"));
    setWindowTitle(QStringLiteral("Assign Free Products"));
    setFont(SegoeUi(11));
    resize(700, 741);
    KeepOpenOnEscape(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel5 =
        CaptionPanel("Panel5", QStringLiteral("Assign Local Products to Hierarchy Departments"), 41, this);
    layout->addWidget(Panel5);

    Panel6 = new QFrame(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto *columns = new QHBoxLayout(Panel6);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    buildTreePane();
    buildProductPane();
    columns->addWidget(pnH, 1);
    columns->addWidget(pnO, 1);
    layout->addWidget(Panel6, 1);

    buildBottomPanel();
    layout->addWidget(Panel7);
    // As the eye reads the window: the tree, the picker and the products beside it, then the
    // buttons below from left to right.
    setTabOrder(tv, cbDepartments->edit());
    setTabOrder(cbDepartments->edit(), sg);
    setTabOrder(sg, cmAssignSelected);
    setTabOrder(cmAssignSelected, cmClose);
    PressButtonsOnEnter(this);
    CenterOnScreen(this);
}

void TfmCategoriseProducts::buildTreePane()
{
    pnH = new QFrame(Panel6);
    pnH->setObjectName(QStringLiteral("pnH"));
    auto *layout = new QVBoxLayout(pnH);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel2 = CaptionPanel("Panel2", QStringLiteral("Hierarchy Departments"), 41, pnH);
    layout->addWidget(Panel2);

    tv = CreateHierarchyTree(pnH, this);
    auto *margins = new QVBoxLayout;
    margins->setContentsMargins(3, 3, 3, 3);
    margins->addWidget(tv);
    layout->addLayout(margins, 1);

    // The two actions are connected to the slots that expand or collapse the whole tree.
    const TreeMenu treeMenu = CreateTreeMenu(tv, this);
    PopupMenu1 = treeMenu.menu;
    cmExpandTree = treeMenu.expandAll;
    cmCollapseTree = treeMenu.collapseAll;
    connect(cmExpandTree, &QAction::triggered, this, &TfmCategoriseProducts::cmExpandTreeClick);
    connect(cmCollapseTree, &QAction::triggered, this, &TfmCategoriseProducts::cmCollapseTreeClick);
}

void TfmCategoriseProducts::buildProductPane()
{
    pnO = new QFrame(Panel6);
    pnO->setObjectName(QStringLiteral("pnO"));
    auto *layout = new QVBoxLayout(pnO);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel4 = CaptionPanel("Panel4", QStringLiteral("Free Products (5046 left)"), 41, pnO);
    layout->addWidget(Panel4);

    LMDSimplePanel1 = new QFrame(pnO);
    LMDSimplePanel1->setObjectName(QStringLiteral("LMDSimplePanel1"));
    LMDSimplePanel1->setFixedHeight(39);
    LMDSimplePanel1->setAutoFillBackground(true);
    QPalette silver = LMDSimplePanel1->palette();
    silver.setColor(QPalette::Window, QColor(192, 192, 192));
    silver.setColor(QPalette::WindowText, Qt::black);
    LMDSimplePanel1->setPalette(silver);
    LMDSimpleLabel1 = new QLabel(QStringLiteral("Department:"), LMDSimplePanel1);
    LMDSimpleLabel1->setObjectName(QStringLiteral("LMDSimpleLabel1"));
    LMDSimpleLabel1->move(24, 11);
    LMDSimpleLabel1->adjustSize();
    cbDepartments = new TFLCustomCombobox(LMDSimplePanel1);
    cbDepartments->setObjectName(QStringLiteral("cbDepartments"));
    // A wider stand-in font must not push the label against the box.
    const int comboLeft = qMax(99, LMDSimpleLabel1->geometry().right() + 7);
    // For example, a label ending at x 95 gives comboLeft = max(99, 102) = 102 and a width of 297
    // - 102 = 195, so the box's right edge stays at 297 whatever the label's width.
    cbDepartments->setGeometry(comboLeft, 8, 297 - comboLeft, 20);
    cbDepartments->setCaption(QString());
    cbDepartments->setShowFooter(false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    cbDepartments->setEditFont(tahoma);
    cbDepartments->setOnChanged({this, &TfmCategoriseProducts::cbDepartmentsChanged});
    layout->addWidget(LMDSimplePanel1);

    sg = new TFL32StringGrid(pnO);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setColor(Qt::white);
    sg->setFrameShape(QFrame::NoFrame);
    sg->Columns().BeginUpdate();
    sg->Columns().Clear();
    sg->AddColumn(QStringLiteral("SID"), QStringLiteral("SID"), ctText, taLeftJustify, taLeftJustify, 0,
                  false, false);
    sg->AddColumn(QStringLiteral("DESCRIPTION"), QStringLiteral("Product"), ctText, taLeftJustify,
                  taLeftJustify, 291, false, false);
    sg->AddColumn(QStringLiteral("SALES"), QStringLiteral("Sales"), ctNumber, taRightJustify, taCenter, 48,
                  true, false);
    sg->Columns().EndUpdate();
    sg->FitColumnsToText(false);
    sg->setDefaultRowHeight(20);
    sg->setRowHeights(0, 20);
    sg->setFlexibleColumn(1);
    sg->setStretchColumn(1);
    // With DisjunctRowSelect, Ctrl+click builds a selection with gaps; selectedProducts walks it
    // through GetFirstKey and GetNextKey.
    sg->setOptions(sg->Options() | BaseGrid::goRowSelect | BaseGrid::goRangeSelect);
    BaseGrid::TMouseActions actions = sg->MouseActions();
    actions.DisjunctRowSelect = true;
    sg->setMouseActions(actions);
    sg->setShowHint(false);
    // Every cell's text is painted black, whatever its selection or focus state.
    sg->OnGetCellColor = [](const BaseGrid &, int, int, BaseGrid::GridDrawState, QBrush &, QFont &,
                            QColor &aFontColor) { aFontColor = Qt::black; };
    // Any mouse button starts a drag, since the button is ignored; a right press leaves the
    // selection as it is and drags it.
    sg->OnMouseDown = [this](BaseGrid &, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { sgMouseDown(); };
    // The filter turns Enter in the grid into an assignment; see eventFilter.
    sg->installEventFilter(this);
    layout->addWidget(sg, 1);
}

void TfmCategoriseProducts::buildBottomPanel()
{
    Panel7 = new QFrame(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedHeight(80);
    lbDrag = new QLabel(Panel7);
    lbDrag->setObjectName(QStringLiteral("lbDrag"));
    lbDrag->setGeometry(57, 11, 585, 20);
    lbDrag->setAlignment(Qt::AlignCenter);
    lbDrag->setTextFormat(Qt::PlainText);
    cmClose = new QPushButton(QStringLiteral("Close"), Panel7);
    cmClose->setObjectName(QStringLiteral("cmClose"));
    cmClose->setGeometry(387, 41, 110, 25);
    cmClose->setFont(SegoeUi(13));
    cmClose->setAutoDefault(false);
    connect(cmClose, &QPushButton::clicked, this, &TfmCategoriseProducts::cmCloseClick);
    cmAssignSelected = new QPushButton(QStringLiteral("Assign to Selected"), Panel7);
    cmAssignSelected->setObjectName(QStringLiteral("cmAssignSelected"));
    cmAssignSelected->setFont(SegoeUi(13));
    cmAssignSelected->setAutoDefault(false);
    // Mirrors "Close" about the middle, as the merge window's two buttons stand.
    const int assignWidth = qMax(110, ButtonWidthForText(cmAssignSelected));
    // With the minimum width of 110 the button spans 203 to 313 and Close spans 387 to 497, each
    // 37 pixels from 350, the middle of the 700-pixel window; a wider text grows the button to the
    // left.
    cmAssignSelected->setGeometry(313 - assignWidth, 41, assignWidth, 25);
    connect(cmAssignSelected, &QPushButton::clicked, this, &TfmCategoriseProducts::cmAssignSelectedClick);
}

void TfmCategoriseProducts::FormCreate()
{
    // The grid is emptied before loading, so a load that fails before reloadProducts opens with no
    // products.
    sg->setRowCount(2);
    sg->ClearNormalCells();
    try {
        ShowProgress(QStringLiteral("Starting Up"));
        loadDepartments();
        ShowProgress(QStringLiteral("Loading Hierarchy 2"));
        // Sub-departments go under the level-1 nodes and level 3 under them, so each level needs
        // the one above already in the tree, where FindParentNode looks for parents.
        loadLevel(2);
        ShowProgress(QStringLiteral("Loading Hierarchy 3"));
        loadLevel(3);
        ShowProgress(QStringLiteral("Collapsing Tree"));
        tv->collapseAll();
        // The first department becomes current, as the keyboard assignment reads the tree's
        // current node.
        tv->setCurrentItem(tv->topLevelItem(0));
        ShowProgress(QStringLiteral("Reloading Products"));
        // Lists the products of the department that adding the picker's items selected.
        reloadProducts();
        CloseProgress();
    } catch (...) {
        // The window opens with what was loaded; a progress window left behind would
        // only hide it.
        CloseProgress();
        ReportError(std::current_exception());
    }
}

void TfmCategoriseProducts::widenToContent()
{
    const int description = sg->ColumnID(QStringLiteral("DESCRIPTION"));
    QStringList products;
    // Starts at FixedRows, so the header row is not measured.
    for (int row = sg->FixedRows(); row < sg->RowCount(); ++row)
        products.append(sg->Cells(description, row));
    int tree = 0;
    for (QTreeWidgetItemIterator it(tv); *it; ++it) {
        int depth = 1;
        // A top-level node has depth 1 and each ancestor adds one, so a level-3 node has depth 3;
        // with an indentation of 20 and a text of 120 pixels it needs 180.
        for (const QTreeWidgetItem *parent = (*it)->parent(); parent; parent = parent->parent())
            ++depth;
        tree = qMax(tree, depth * tv->indentation() + tv->fontMetrics().horizontalAdvance((*it)->text(0)));
    }
    // The tree sits in a margin of 3 a side; its rows pad their text, and a scroll bar may come.
    tree += 6 + 2 * tv->frameWidth() + tv->verticalScrollBar()->sizeHint().width() + 8;
    // The tree pane and the product pane share the width equally, so the window needs twice the
    // wider of the two.
    const int wanted = 2 * qMax(tree, sg->WidthForTexts(description, products, sg->font()));
    // Only a width greater than the current one is asked for.
    if (wanted > width())
        FitToScreen(this, QSize(wanted, height()));
}

void TfmCategoriseProducts::loadDepartments()
{
    // The phase text is shown here rather than in FormCreate, before SetProgressMax gets the
    // department count.
    ShowProgress(QStringLiteral("Loading Hierarchy 1"));
    // Adding items selects the first one; no product reload may run for that yet.
    ChangeHandlerDetached quiet(cbDepartments, {this, &TfmCategoriseProducts::cbDepartmentsChanged});
    fAssignment.walkDepartments(&SetProgressMax, [this](const DepartmentRecord &record, int freeProducts) {
        StepProgress();
        AddDepartmentNode(*tv, nullptr, record);
        // Only departments with at least one free product become picker items; the tests expect
        // items such as "4@Tobacco (10)".
        if (freeProducts > 0)
            cbDepartments->Items().Add(
                ProductAssignment::departmentItem(record.Data.ID, record.Description, freeProducts));
    });
}

void TfmCategoriseProducts::loadLevel(int level)
{
    // The node found for one record is handed back to FindParentNode along with the next record.
    // tv's level index is zero-based, so level - 2 is the level holding the parents, 1 for level-3
    // records.
    QTreeWidgetItem *previousParent = nullptr;
    fAssignment.walkLevel(level, &SetProgressMax, [&](const DepartmentRecord &record) {
        StepProgress();
        previousParent = FindParentNode(*tv, level - 2, record.ParentID, previousParent);
        // A parent that is not found gives nullptr, and the node is added at the top like a
        // level-1 department.
        AddDepartmentNode(*tv, previousParent, record);
    });
}

void TfmCategoriseProducts::reloadProducts()
{
    // Painting resumes when the function ends, also when the query fails.
    RedrawSuspended suspended(sg);
    // The total is read before the list is opened, so a failing product query leaves an already
    // updated count.
    Panel4->setText(QStringLiteral("Free Products (%1 left)").arg(fAssignment.freeProductTotal()));
    // The product query runs on the data module's shared q1, which FillFromDS reads and which is
    // closed right after.
    fAssignment.openProductList(cbDepartments->SelectedID());
    sg->FillFromDS(dm->q1, ProductFields, {}, false, true);
    dm->q1.Close();
}

void TfmCategoriseProducts::cbDepartmentsChanged(QObject *)
{
    try {
        // Reached through the picker's change handler whenever the user picks another department.
        reloadProducts();
    } catch (...) {
        // The picker would swallow the error and leave the previous department's
        // products under the new name.
        emptyProductList(*sg);
        ReportError(std::current_exception());
    }
}

void TfmCategoriseProducts::refresh()
{
    // The selection is kept by department ID, as the items are rebuilt with new counts.
    const int selected = cbDepartments->SelectedID();
    {
        ChangeHandlerDetached quiet(cbDepartments, {this, &TfmCategoriseProducts::cbDepartmentsChanged});
        const QStringList items = fAssignment.departmentItems();
        cbDepartments->Items().Clear();
        for (const QString &item : items)
            cbDepartments->Items().Add(item);
        // Selected while detached, so that the list below is loaded once.
        cbDepartments->setSelectedID(selected);
        // A department whose last free product was just assigned is no longer in the list; the
        // first item is picked instead.
        if (cbDepartments->SelectedID() == -1)
            cbDepartments->SelectFirst();
    }
    // Outside the block, so the handler is attached again before this single, explicit reload.
    reloadProducts();
}

void TfmCategoriseProducts::cmCloseClick()
{
    // Stays Cancel if the total cannot be read: the error is shown and the window still closes.
    int result = ResultCancel;
    try {
        if (fAssignment.freeProductTotal() == 0)
            result = ResultOK;
    } catch (...) {
        ReportError(std::current_exception());
    }
    done(result);
}

// QDialog's own reject gives 0; the title bar's close and Esc give ResultCancel (2) instead.
void TfmCategoriseProducts::reject()
{
    done(ResultCancel);
}

void TfmCategoriseProducts::cmExpandTreeClick()
{
    tv->expandAll();
}

void TfmCategoriseProducts::cmCollapseTreeClick()
{
    tv->collapseAll();
}

void TfmCategoriseProducts::sgMouseDown()
{
    // A press starts the drag at once; it ends when the button is let go.
    if (fDragObject || !sgStartDrag())
        return;
    if (s_dragHook)
        s_dragHook(*fDragObject);
    else
        fDragObject->Execute(Qt::MoveAction);
    // Runs after either path, once the drag has been played out.
    sgEndDrag();
}

QList<qint32> TfmCategoriseProducts::selectedProducts() const
{
    QList<qint32> keys;
    QString key;
    // GetFirstKey and GetNextKey give the row of each selected key in turn; a row of zero or less
    // ends the walk.
    for (int row = sg->GetFirstKey(QStringLiteral("SID"), key); row > 0; row = sg->GetNextKey(key)) {
        // The spare row of an empty list carries no product.
        if (!key.isEmpty())
            keys.append(static_cast<qint32>(TextToInt(key, 0)));
    }
    return keys;
}

// The keyboard's way to do what a drop does: the selected products onto the level-3
// department selected in the tree.
void TfmCategoriseProducts::cmAssignSelectedClick()
{
    const QTreeWidgetItem *node = tv->currentItem();
    // TreeLevel counts from 0, so 2 is the third level; a node without data cannot be assigned to.
    // dropTargetAt tests the same.
    if (!node || TreeLevel(node) != 2 || !NodeData(node)) {
        lbDrag->setText(Level3Only);
        return;
    }
    const QList<qint32> keys = selectedProducts();
    if (keys.isEmpty()) {
        lbDrag->setText(QStringLiteral("Select the products to assign in the list."));
        return;
    }
    // An empty result clears the status line when the assignment failed and was reported.
    lbDrag->setText(assignAndRefresh(keys, node));
}

QString TfmCategoriseProducts::assignAndRefresh(const QList<qint32> &keys, const QTreeWidgetItem *node)
{
    // Named before the list is reloaded without them.
    const QString products =
        keys.size() == 1 ? sg->GetCell(QStringLiteral("DESCRIPTION"),
                                       sg->FindRow(QStringLiteral("SID"), QString::number(keys.first())))
                         : CountText(keys.size(), QStringLiteral("product"), QStringLiteral("products"));
    // The refresh runs even after a failed assignment, so the list and the picker show what the
    // database now holds, changes of other users included.
    const bool assigned = assignProducts(keys, NodeData(node)->ID);
    try {
        refresh();
    } catch (...) {
        // Whatever the list still shows may be out of date, so it is emptied rather than dragged
        // from again.
        emptyProductList(*sg);
        ReportError(std::current_exception());
    }
    // For example "Assigned Bread Roll to 20011 COUNTLINES." for one product, or "Assigned 3
    // products to 20011 COUNTLINES." for three.
    return assigned ? QStringLiteral("Assigned %1 to %2.").arg(products, node->text(0)) : QString();
}

bool TfmCategoriseProducts::sgStartDrag()
{
    const QList<qint32> keys = selectedProducts();
    if (keys.isEmpty())
        return false;

    fDragObject = TTextDragObject::CreateWithHotSpot(sg, 20, 10);
    // Row -1 gives the text of the current row; the tests expect that product's name even after
    // Ctrl+click has taken it out of the selection.
    fDragObject->Data = sg->GetCell(QStringLiteral("DESCRIPTION"), -1);
    fDragObject->SIDList = keys;
    // One key gives the description alone, two give "Bread Roll and 1 other", five give "Bread
    // Roll and 4 others".
    if (keys.size() > 2)
        fDragObject->Data += QStringLiteral(" and %1 others").arg(keys.size() - 1);
    else if (keys.size() == 2)
        fDragObject->Data += QStringLiteral(" and 1 other");
    TAutoScrollTimer::Create(tv);
    return true;
}

void TfmCategoriseProducts::sgEndDrag()
{
    // A platform ends a drag let go over a node that refused it with a leave, not a drop.
    if (fDropAnswer.isEmpty())
        fDropAnswer = refusalUnderCursor();
    // Destroying the drag object ends isProductDrag for any event that arrives later.
    fDragObject.reset();
    // std::exchange also clears fDropAnswer for the next drag.
    lbDrag->setText(std::exchange(fDropAnswer, QString()));
}

bool TfmCategoriseProducts::isProductDrag(const QDropEvent *event) const
{
    // A drag counts only while this window's drag object lives and the event carries the drag
    // object's MIME type.
    return fDragObject && event->mimeData() && event->mimeData()->hasFormat(TDragControlObject::MimeType());
}

QTreeWidgetItem *TfmCategoriseProducts::dropTargetAt(const QPoint &pos) const
{
    QTreeWidgetItem *node = tv->itemAt(pos);
    return node && TreeLevel(node) == 2 && NodeData(node) ? node : nullptr;
}

// Over another node the drop is refused: the hint says so, and stays once the products are
// let go there.
QString TfmCategoriseProducts::refusalAt(const QDropEvent *event) const
{
    // Called only once dropTargetAt found no target: over a node the refusal is explained, over
    // empty space or for another drag nothing is said.
    return isProductDrag(event) && tv->itemAt(event->position().toPoint()) ? Level3Only : QString();
}

QString TfmCategoriseProducts::refusalUnderCursor() const
{
    // The cursor is mapped into viewport coordinates, the space itemAt works in.
    const QPoint pos = tv->viewport()->mapFromGlobal(QCursor::pos());
    if (!tv->viewport()->rect().contains(pos) || !tv->itemAt(pos) || dropTargetAt(pos))
        return {};
    return Level3Only;
}

void TfmCategoriseProducts::tvDragOver(QDragMoveEvent *event)
{
    // Over a valid target the move is accepted and the status line previews the assignment.
    QTreeWidgetItem *node = isProductDrag(event) ? dropTargetAt(event->position().toPoint()) : nullptr;
    if (!node) {
        fDropAnswer = refusalAt(event);
        lbDrag->setText(fDropAnswer);
        // An ignored move refuses the drop there; the platform then ends the drag with a leave.
        event->ignore();
        return;
    }
    fDropAnswer.clear();
    lbDrag->setText(QStringLiteral("Assign ") + fDragObject->Data + QStringLiteral(" to ") + node->text(0));
    // Move matches the action the drag object's Execute offers.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TfmCategoriseProducts::tvDragDrop(QDropEvent *event)
{
    QTreeWidgetItem *node = isProductDrag(event) ? dropTargetAt(event->position().toPoint()) : nullptr;
    if (!node) {
        fDropAnswer = refusalAt(event);
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The status line is not written here: sgEndDrag shows fDropAnswer once the drag loop returns.
    fDropAnswer = assignAndRefresh(fDragObject->SIDList, node);
}

bool TfmCategoriseProducts::assignProducts(const QList<qint32> &keys, qint32 level3Id)
{
    try {
        ShowProgress(QStringLiteral("Updating Products"));
        // One progress step per product, taken through StepProgress as fAssignment updates each
        // one.
        SetProgressMax(static_cast<int>(keys.size()));
        fAssignment.assignProducts(keys, level3Id, &StepProgress);
        CloseProgress();
        return true;
    } catch (...) {
        // The progress window is closed before the error is shown, so it cannot cover the message.
        CloseProgress();
        ReportError(std::current_exception());
        return false;
    }
}

bool TfmCategoriseProducts::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sg && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmAssignSelectedClick();
            // Returning true keeps the grid from handling the key itself, so Enter assigns instead
            // of moving the current row.
            return true;
        }
    }
    if (watched != tv->viewport())
        return QDialog::eventFilter(watched, event);
    // The tree must take a product drag in to hear of its moves over other nodes.
    const auto over = [this](QDragMoveEvent *drag) {
        tvDragOver(drag);
        if (drag->type() == QEvent::DragEnter && isProductDrag(drag))
            drag->accept();
    };
    // The handlers answer moves and entries, leaves and drops. A leave clears the answer and the
    // hint, and sgEndDrag then works the refusal out from where the cursor stands.
    const TreeDropHandlers handlers{over,
                                    [this] {
                                        fDropAnswer.clear();
                                        lbDrag->clear();
                                    },
                                    [this](QDropEvent *drop) { tvDragDrop(drop); }};
    // Events that dispatchTreeDrop does not take go on to QDialog's filter.
    return dispatchTreeDrop(event, handlers) || QDialog::eventFilter(watched, event);
}
