/*
 * A popup list under a combo's text box. Its grid holds item texts in column 1 and their ids in
 * column 0, with the other columns hidden at zero width, between optional header and footer
 * strips. Showing the list sizes it and gives the grid the focus; typed keys are passed on to the
 * combo's text box. Moving through the rows copies the row's text and id into the combo and calls
 * the combo's change handler. A click on a row, Enter, Escape, a release on the panel or focus
 * leaving the window hides the list, and hiding returns the focus to the text box with its text
 * selected. AdjustHeight fits the height to the row count within limits.
 */
#include "controls/fm_FLComboDropOut.h"

#include "controls/BaseGrid.h"
#include "controls/FLCustomCombobox.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"
#include "gui/Contrast.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Height of the header and footer strips; the height calculations subtract or add it for each
// strip shown.
constexpr int panelHeight = 30;
// One pixel of panel on each side of the grid, counted by gridFreeWidth.
constexpr int gridSideMargin = 1;

} // namespace

// The list's grid: a plain string grid whose cells the window paints itself.
class TfmFLComboDropOut::ListGrid : public BaseGrid
{
public:
    ListGrid(const TfmFLComboDropOut &window, QWidget *parent) : BaseGrid(parent), fWindow(window) {}

    // Cells are painted by the window's sgDataDrawCell; the grid adds only a one-pixel bottom line
    // in its grid-line colour.
    void DrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect, GridDrawState) const override
    {
        // save/restore keeps the pen and font set for the cell out of the grid's other painting.
        painter.save();
        fWindow.sgDataDrawCell(painter, aCol, aRow, rect);
        painter.setPen(GridLineColor());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.restore();
    }

private:
    const TfmFLComboDropOut &fWindow;
};

TfmFLComboDropOut::TfmFLComboDropOut(QWidget *AOwner, TFLCustomCombobox *aCustomCombo)
    : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint), fMyCombo(aCustomCombo)
{
    setObjectName(QStringLiteral("fmFLComboDropOut"));
    setWindowTitle(QStringLiteral("fmFLComboDropOut"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // Initial size; FormCreate derives column 1's width from it, and SetSize and AdjustHeight
    // change it later.
    resize(116, 251);
    buildDesign();
    FormCreate();
}

TfmFLComboDropOut::~TfmFLComboDropOut()
{
    // Destroying the children moves the focus; this window is no longer one to react to it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TfmFLComboDropOut::buildDesign()
{
    auto *windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSizeConstraint(QLayout::SetNoConstraint); // the window sizes itself
    pnBackground = new QFrame(this);
    pnBackground->setObjectName(QStringLiteral("pnBackground"));
    windowLayout->addWidget(pnBackground);

    auto *panels = new QVBoxLayout(pnBackground);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(0);

    pnHeader = new QFrame(pnBackground);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    pnHeader->setFixedHeight(panelHeight);
    Image1 = new QLabel(pnHeader);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 6, 24, 24);
    lbCaption = new QLabel(QStringLiteral("Suppliers"), pnHeader);
    lbCaption->setObjectName(QStringLiteral("lbCaption"));
    lbCaption->setGeometry(24, 8, 77, 15);
    QFont bold = font();
    bold.setBold(true);
    lbCaption->setFont(bold);
    // Starts hidden; gridNeedsScrollBar and AdjustHeight count it only when shown.
    pnHeader->hide();
    panels->addWidget(pnHeader);

    LMDSimplePanel1 = new QFrame(pnBackground);
    LMDSimplePanel1->setObjectName(QStringLiteral("LMDSimplePanel1"));
    // A mouse release on this panel, outside the grid, hides the list through eventFilter.
    LMDSimplePanel1->installEventFilter(this);
    LMDSimpleLabel1 = new QLabel(QStringLiteral("No items to select"), LMDSimplePanel1);
    LMDSimpleLabel1->setObjectName(QStringLiteral("LMDSimpleLabel1"));
    LMDSimpleLabel1->setFont(bold);
    // Created before the grid, which later fills the same panel, so the grid covers this label
    // while it is shown.
    LMDSimpleLabel1->move(75, 10);
    LMDSimpleLabel1->adjustSize();
    panels->addWidget(LMDSimplePanel1, 1);

    sgData = new ListGrid(*this, LMDSimplePanel1);
    sgData->setObjectName(QStringLiteral("sgData"));
    sgData->setFrameShape(QFrame::NoFrame);
    sgData->setMinimumSize(1, 1);
    sgData->setColCount(6);
    // Row 0 is a fixed row that FormCreate makes 0 high, so the items start at row 1.
    sgData->setFixedRows(1);
    sgData->setDefaultRowHeight(16);
    sgData->setOptions(BaseGrid::goRowSelect | BaseGrid::goHorzLine);
    // No horizontal scrolling: SetSize fits column 1 to the window's width instead.
    sgData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgData->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgData->setShowHint(false);
    sgData->OnSelectCell = [this](BaseGrid &, int aCol, int aRow, bool &canSelect) {
        sgDataSelectCell(aCol, aRow, canSelect);
    };
    sgData->OnMouseUp = [this](BaseGrid &, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        sgDataMouseUp(x, y);
    };
    sgData->installEventFilter(this);
    auto *gridLayout = new QHBoxLayout(LMDSimplePanel1);
    gridLayout->setContentsMargins(gridSideMargin, 0, gridSideMargin, 0);
    gridLayout->addWidget(sgData);

    pnFooter = new QFrame(pnBackground);
    pnFooter->setObjectName(QStringLiteral("pnFooter"));
    pnFooter->setFixedHeight(panelHeight);
    LMDSimpleLabel2 = new QLabel(QStringLiteral("Select an item from the list"), pnFooter);
    LMDSimpleLabel2->setObjectName(QStringLiteral("LMDSimpleLabel2"));
    LMDSimpleLabel2->setGeometry(8, 7, 249, 15);
    panels->addWidget(pnFooter);

    // By name, so that the program's own style sheet does not repaint the list's frame.
    setStyleSheet(QStringLiteral("#pnHeader, #pnFooter, #LMDSimplePanel1 { background-color: #424542; }"
                                 "#lbCaption, #LMDSimpleLabel2 { color: white; }"
                                 "#LMDSimpleLabel1 { color: #0162C5; background-color: white; }"));

    // The list hides when the focus moves from inside it to another widget outside it; focus
    // moving to no widget at all does not count.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (isVisible() && old && now && pnBackground->isAncestorOf(old) && !pnBackground->isAncestorOf(now))
            pnBackgroundExit();
    });
}

// ---- window events ----

void TfmFLComboDropOut::FormCreate()
{
    // The header row is 0 high and the id column 0 wide. Column 1 gets width − 10, which is 106 at
    // the initial 116, and columns 2–5 are hidden.
    sgData->setRowHeights(0, 0);
    sgData->setColWidths(0, 0);
    sgData->setColWidths(1, width() - 10);
    for (int column = 2; column < sgData->ColCount(); ++column)
        sgData->setColWidths(column, 0);
}

void TfmFLComboDropOut::setVisible(bool visible)
{
    // Sized and marked active before the popup takes the focus from the text box.
    if (visible && !isVisible())
        FormActivate();
    // Only a change from hidden to shown runs FormActivate.
    QWidget::setVisible(visible);
}

void TfmFLComboDropOut::FormActivate()
{
    SetSize();
    if (fMyCombo)
        fMyCombo->fDropOutActive = true;
    // The popup's focus widget receives the keys while the list is open; the text box
    // keeps its selection.
    sgData->setFocus(Qt::PopupFocusReason);
}

void TfmFLComboDropOut::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Every way of hiding the list ends here.
    FormDeactivate();
}

void TfmFLComboDropOut::FormDeactivate()
{
    if (!fMyCombo)
        return;
    fMyCombo->fDropOutActive = false;
    hide();
    fMyCombo->edit()->setFocus();
    // Selected so that the next keystroke in the box replaces the text.
    fMyCombo->edit()->selectAll();
}

void TfmFLComboDropOut::mousePressEvent(QMouseEvent *event)
{
    // A click on the drop-down button while the list is open only closes it; on systems
    // that pass the click on, the button would open the list again at once.
    if (fMyCombo && !rect().contains(event->position().toPoint())) {
        const QToolButton *button = fMyCombo->button();
        const QPoint onButton = button->mapFromGlobal(event->globalPosition().toPoint());
        // Set anew on each outside press, so a press away from the button clears it and reaches
        // whatever was clicked.
        setAttribute(Qt::WA_NoMouseReplay, button->rect().contains(onButton));
    }
    QWidget::mousePressEvent(event);
}

bool TfmFLComboDropOut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sgData && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Characters are ours; navigation keys stay with the grid, and so does Delete,
        // which types nothing even where the keyboard layout gives it a control character.
        if (!key->text().isEmpty() && key->key() != Qt::Key_Delete) {
            sgDataKeyPress(key);
            return true;
        }
    } else if (watched == LMDSimplePanel1 && event->type() == QEvent::MouseButtonRelease) {
        LMDSimplePanel1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfmFLComboDropOut::pnBackgroundExit()
{
    hide();
}

void TfmFLComboDropOut::LMDSimplePanel1Click()
{
    hide();
}

// ---- the grid ----

int TfmFLComboDropOut::rowID(int row) const
{
    const QString id = sgData->Cells(0, row);
    if (id.isEmpty() && sgData->Cells(1, row).isEmpty())
        return -1;
    // -1 marks a row with neither id nor text, which sgDataSelectCell treats as an emptied list.
    return static_cast<int>(TextToInt(id, 0));
}

void TfmFLComboDropOut::sgDataSelectCell(int, int aRow, bool &canSelect)
{
    // Selection is never refused; this only mirrors the row into the combo.
    canSelect = true;
    if (!fMyCombo)
        return;
    QLineEdit *edit = fMyCombo->edit();
    const QString text = sgData->Cells(1, aRow);
    // Re-selecting the current row while the box already shows its text refreshes the id only, so
    // the change handler does not run again.
    if (aRow == sgData->Row() && edit->text() == text) {
        fMyCombo->fSelectedID = rowID(aRow);
        return;
    }
    // A row with empty text but an id leaves text and id unchanged, yet the handler still runs.
    if (!text.isEmpty()) {
        edit->setText(text);
        fMyCombo->fSelectedID = rowID(aRow);
        edit->selectAll();
    } else if (rowID(aRow) < 0) {
        fMyCombo->fSelectedID = -1; // an emptied list has nothing selected
    }
    if (!fMyCombo->fOnChanged)
        return;
    // The handler's errors must not break the user's moving through the list; they
    // go to the log instead.
    try {
        fMyCombo->fOnChanged(fMyCombo);
    } catch (const std::exception &error) {
        LogDebug(QString::fromLocal8Bit(error.what()), 0);
    } catch (...) {
        LogDebug(QStringLiteral("Unknown error in a lookup's change handler"), 0);
    }
}

void TfmFLComboDropOut::sgDataMouseUp(int x, int y)
{
    int column = -1;
    int row = -1;
    // Converts the release point to the cell under it; only the row is used.
    sgData->MouseToCell(x, y, column, row);
    pickRow(row);
}

void TfmFLComboDropOut::sgDataKeyPress(QKeyEvent *event)
{
    if (!fMyCombo)
        return;
    QLineEdit *edit = fMyCombo->edit();
    switch (event->key()) {
    case Qt::Key_Backspace: {
        const QString text = edit->text();
        if (!edit->hasSelectedText()) {
            // Without a selection the last character goes and the cursor returns to the end.
            edit->setText(text.left(qMax(0, text.size() - 1)));
            edit->end(false);
        } else {
            // Takes back the completion together with the last typed character.
            const int start = edit->selectionStart();
            // If "Sm" was typed and "ith" completed it to "Smith", start is 2: left(1) plus mid(5)
            // leaves "S".
            edit->setText(text.left(qMax(0, start - 1)) + text.mid(start + edit->selectedText().size()));
        }
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pickRow(0); // the hidden header row: the text box keeps its text
        return;
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Swallowed, so Tab neither moves the focus out of the popup nor reaches the text box.
        return;
    default:
        // The filter consumes the original event, so a copy is posted to the text box, which types
        // it after this handler returns.
        QCoreApplication::postEvent(edit,
                                    new QKeyEvent(QEvent::KeyPress, event->key(), event->modifiers(),
                                                  event->text(), event->isAutoRepeat(), event->count()));
    }
}

void TfmFLComboDropOut::pickRow(int row)
{
    if (fMyCombo) {
        QLineEdit *edit = fMyCombo->edit();
        const QString text = sgData->Cells(1, row);
        // Empty text, as in the hidden header row, leaves the box's text; focus, selection and
        // hiding happen in every case.
        if (!text.isEmpty())
            edit->setText(text);
        edit->setFocus();
        edit->selectAll();
    }
    hide();
}

void TfmFLComboDropOut::sgDataDrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect) const
{
    // The style's own selection colours, which it keeps readable on each other.
    const bool current = aRow == sgData->Row();
    const QPalette &colours = sgData->palette();
    // The same colour is computed again below as the background the text must stay readable on.
    painter.fillRect(rect, colours.color(current ? QPalette::Highlight : QPalette::Base));
    const QColor background = colours.color(current ? QPalette::Highlight : QPalette::Base);
    painter.setPen(
        ReadableOn(background, colours.color(current ? QPalette::HighlightedText : QPalette::Text)));
    painter.setFont(sgData->font());
    const QString text = sgData->Cells(aCol, aRow);
    const QFontMetrics metrics = painter.fontMetrics();
    int left = rect.left();
    // Column 0 is left-aligned and the others are centred; text 40 wide in a 106-pixel cell starts
    // 33 pixels in.
    if (aCol != 0)
        left += (rect.width() - metrics.horizontalAdvance(text)) / 2;
    // Baseline at top + ascent: text sits at the cell's top.
    painter.drawText(QPoint(left, rect.top() + metrics.ascent()), text);
}

// ---- sizing ----

int TfmFLComboDropOut::gridFreeWidth() const
{
    int columns = 0;
    for (int column = 0; column < sgData->ColCount(); ++column)
        columns += sgData->ColWidths(column);
    // Negative when the columns are wider than the window; for example, a 150-pixel window with
    // 120 in columns gives 150 − 2 − 120 = 28.
    return width() - 2 * gridSideMargin - columns;
}

// Whole rows that fit the grid as the window is now; the header row is 0 high.
bool TfmFLComboDropOut::gridNeedsScrollBar() const
{
    int gridHeight = height();
    if (!pnHeader->isHidden())
        gridHeight -= panelHeight;
    if (!pnFooter->isHidden())
        gridHeight -= panelHeight;
    // Counts data rows only; for example, 200 high with the footer shown leaves 170, room for 10
    // rows of 16, so 12 data rows need the bar.
    return gridHeight / sgData->DefaultRowHeight() < sgData->RowCount() - 1;
}

void TfmFLComboDropOut::SetSize()
{
    const int scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sgData);
    const QFontMetrics metrics(sgData->font());
    int w = 0;
    // Starts from the widest item text and adds every other column's width.
    for (int row = 1; row < sgData->RowCount(); ++row)
        w = qMax(w, metrics.horizontalAdvance(sgData->Cells(1, row)));
    for (int column = 0; column < sgData->ColCount(); ++column)
        if (column != 1)
            w += sgData->ColWidths(column);
    // The bar is counted only while the previous SetSize left it enabled.
    if (sgData->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && gridNeedsScrollBar())
        w += scrollBarWidth;
    w += FrameAllowance;
    w = qMin(w, MaxWidth);
    if (fMyCombo)
        w = qMax(w, fMyCombo->width());
    resize(w, height());

    int free = gridFreeWidth();
    if (gridNeedsScrollBar()) {
        sgData->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        free -= scrollBarWidth;
    } else {
        sgData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Column 1 takes up the free width, minus the bar's width when one is needed, but never goes
    // below MinColumn1Width; 106 with 30 free and a 16-pixel bar becomes 120.
    sgData->setColWidths(1, qMax(MinColumn1Width, sgData->ColWidths(1) + free));
}

void TfmFLComboDropOut::AdjustHeight()
{
    // The footer shows only when the combo asks for it and the grid is visible.
    const bool footer = fMyCombo && fMyCombo->fShowFooter && !sgData->isHidden();
    pnFooter->setHidden(!footer);
    int base = pnHeader->isHidden() ? FrameAllowance : panelHeight;
    if (footer)
        base += panelHeight;
    const int rowHeight = sgData->DefaultRowHeight();
    resize(width(),
           qBound(base + 32, base + (sgData->RowCount() - 1) * (rowHeight + 1), base + 10 * rowHeight));
}
