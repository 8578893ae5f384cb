/*
 * The find window of one grid: it builds its own controls at fixed positions and refills its
 * column list each time it shows. A search walks the grid's cells left to right, then down, from
 * the current cell until a cell in a searched column matches. Every search goes through Find. The
 * Find Next button and Enter continue after the current cell, while each edit of the text restarts
 * from the first data row. A hit makes that cell current and then moves this window beside its
 * row. The options panel shows or hides by switching the window between two fixed heights, and the
 * mouse handlers let the frameless window be dragged.
 */
#include "controls/SearchForm.h"

#include "controls/FL32StringGrid.h"
#include "gui/AdvDialogs.h"
#include "gui/TextFit.h"

#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int formWidth = 306;
// Height with the options hidden, and also the top of the options panel, which is therefore 218 -
// 107 = 111 pixels high.
constexpr int collapsedHeight = 107;
constexpr int expandedHeight = 218;
constexpr int titleHeight = 22;
// Columns no wider than this are left out of the search.
constexpr int searchableMinWidth = 10;

// Both the column list and the default search set use this test, so they always offer the same
// columns.
bool isSearchable(const TAdvColumn &column)
{
    const TAdvColumnType type = column.ColumnType();
    return column.Width() > searchableMinWidth && (type == ctText || type == ctFloat || type == ctNumber);
}

// An arrow pointing left, at the row found.
QPixmap markerImage()
{
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    // Tip at the left middle (1,8), base along x = 12; the 16×16 size matches the label that shows
    // it.
    arrow.moveTo(1, 8);
    arrow.lineTo(12, 1);
    arrow.lineTo(12, 15);
    arrow.closeSubpath();
    painter.fillPath(arrow, QColor(0, 90, 191));
    return image;
}

// A cross in the title strip's text colour, as large as a title bar's close glyph.
QIcon closeIcon(const QColor &colour)
{
    QPixmap image(14, 14);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 3), QPointF(11, 11));
    // The diagonals run from 3 to 11, leaving a margin inside the 14-pixel image that
    // buildControls also uses as the icon size.
    painter.drawLine(QPointF(11, 3), QPointF(3, 11));
    return QIcon(image);
}

// A colour between two, `share` of the way from `from` to `to`.
QColor blend(const QColor &from, const QColor &to, double share)
{
    // Each channel moves linearly; for example, share 0.3 from black to white gives 0.3 on each
    // channel. The result is always opaque.
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// Names the widget and hands back the same pointer, so a member can be created, named and assigned
// in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TSearchForm::TSearchForm(QWidget *AOwner, TFL32StringGrid *grid)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fGrid(grid)
{
    setObjectName(QStringLiteral("SearchForm"));
    // Closing it by the button, Escape or the grid's destruction deletes the form.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find Text"));
    QFont formFont(QStringLiteral("Segoe UI"));
    formFont.setPixelSize(11);
    setFont(formFont);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setFixedSize(formWidth, collapsedHeight);
    buildControls();
    // The box starts unticked, so setChecked(false) emits no toggled signal; the handler is called
    // directly so the list gets its disabled look.
    cbSelectedCols->setChecked(false);
    cbSelectedColsClick();
    // Centres the window on the owner; for example, at 306×107 the window's top-left sits (153,
    // 53) above and left of the owner's centre.
    if (AOwner)
        move(AOwner->mapToGlobal(AOwner->rect().center()) - QPoint(width() / 2, height() / 2));
    // A grid that goes away takes its find window with it.
    if (grid)
        connect(grid, &QObject::destroyed, this, &QWidget::close);
}

TSearchForm::~TSearchForm() = default;

void TSearchForm::buildControls()
{
    // The frameless window has no title bar, so this 22-pixel strip carries the caption and the
    // close button instead.
    LMDSimplePanel1 = named(new QFrame(this), "LMDSimplePanel1");
    LMDSimplePanel1->setGeometry(0, 0, formWidth, titleHeight);
    LMDSimplePanel1->setAutoFillBackground(true);
    LMDSimplePanel1->setBackgroundRole(QPalette::Dark);
    LMDSimpleLabel1 = named(new QLabel(QStringLiteral(" Find Text"), LMDSimplePanel1), "LMDSimpleLabel1");
    LMDSimpleLabel1->setGeometry(4, 0, 200, titleHeight);
    LMDSimpleLabel1->setForegroundRole(QPalette::BrightText);
    cmClose = named(new QPushButton(LMDSimplePanel1), "cmClose");
    // At x = 284, 20 wide, leaving 2 pixels to the right edge.
    cmClose->setGeometry(formWidth - 22, 1, 20, 20);
    cmClose->setIcon(closeIcon(LMDSimpleLabel1->palette().color(QPalette::BrightText)));
    cmClose->setIconSize(QSize(14, 14));
    cmClose->setFlat(true);
    cmClose->setToolTip(QStringLiteral("Close (Esc)"));
    // Clicking it leaves the keyboard focus in the search box.
    cmClose->setFocusPolicy(Qt::NoFocus);

    LMDSimplePanel2 = named(new QFrame(this), "LMDSimplePanel2");
    LMDSimplePanel2->setGeometry(0, titleHeight, formWidth, collapsedHeight - titleHeight);
    LMDSimpleLabel2 = named(new QLabel(QStringLiteral("Find what:"), LMDSimplePanel2), "LMDSimpleLabel2");
    LMDSimpleLabel2->setGeometry(24, 6, 200, 16);
    ebFindText = named(new QLineEdit(LMDSimplePanel2), "ebFindText");
    ebFindText->setGeometry(24, 24, 270, 22);
    // Focusing the window focuses the search box.
    setFocusProxy(ebFindText);
    cmFindNext = named(new QPushButton(QStringLiteral("Find Next"), LMDSimplePanel2), "cmFindNext");
    cmOptions = named(new QPushButton(QStringLiteral("<< Options"), LMDSimplePanel2), "cmOptions");
    // Both as wide as the wider caption needs, right-aligned with the search box as designed.
    const int buttonWidth = std::max({78, ButtonWidthForText(cmFindNext), ButtonWidthForText(cmOptions)});
    // Both widths are measured before the Options caption switches to its collapsed form; the two
    // captions use the same characters.
    cmOptions->setText(QStringLiteral("Options >>"));
    // Right edge at 294, the search box's right edge (24 + 270); with a width of 78 Options starts
    // at 216 and Find Next at 134, 4 pixels apart.
    cmOptions->setGeometry(294 - buttonWidth, 54, buttonWidth, 25);
    cmFindNext->setGeometry(294 - 2 * buttonWidth - 4, 54, buttonWidth, 25);

    // On the window itself, level with the search text, so its top is the window's.
    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(markerImage());
    // At y = 49 its centre is 57, the same as the search box's centre (22 + 24 + 11); placeBeside
    // reads this position.
    Image1->setGeometry(3, titleHeight + 27, 16, 16);

    pnOptions = named(new QFrame(this), "pnOptions");
    // Starts at collapsedHeight, so it lies outside the window until cmOptionsClick makes the
    // window expandedHeight tall.
    pnOptions->setGeometry(0, collapsedHeight, formWidth, expandedHeight - collapsedHeight);
    pnOptions->setFrameShape(QFrame::NoFrame);
    pnOptions->hide();
    cbMatchCase = named(new QCheckBox(QStringLiteral("Match case"), pnOptions), "cbMatchCase");
    cbMatchCase->setGeometry(24, 2, 120, 18);
    cbFullExpression =
        named(new QCheckBox(QStringLiteral("Whole expression"), pnOptions), "cbFullExpression");
    cbFullExpression->setGeometry(150, 2, 144, 18);
    cbSelectedCols =
        named(new QCheckBox(QStringLiteral("Search selected columns only"), pnOptions), "cbSelectedCols");
    cbSelectedCols->setGeometry(24, 22, 270, 18);
    // Column 0 holds the column's database name and is hidden by FormShow, column 1 shows the
    // caption and stretches, and column 2 holds the check box.
    sgCols = named(new BaseGrid(pnOptions), "sgCols");
    sgCols->setGeometry(24, 42, 270, 64);
    sgCols->setFixedRows(0);
    sgCols->setColCount(3);
    sgCols->setDefaultRowHeight(18);
    sgCols->setOptions(sgCols->Options() | BaseGrid::goRowSelect);
    sgCols->setStretchColumn(1);
    // A plain list of check boxes: no row stands out as selected.
    sgCols->OnGetCellColor = [this](const BaseGrid &sender, int, int, BaseGrid::GridDrawState, QBrush &aBrush,
                                    QFont &, QColor &aFontColor) {
        // Every cell gets the grid's own colour whatever its draw state, which cbSelectedColsClick
        // sets to Base or Window.
        aBrush = sender.Color();
        // Greyed while the list is off, but still readable on the list's background.
        const QColor text = sender.palette().color(QPalette::Active, QPalette::Text);
        // The text moves 30% of the way toward the background.
        aFontColor = cbSelectedCols->isChecked() ? text : blend(text, sender.Color(), 0.3);
    };

    connect(cmClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmFindNext, &QPushButton::clicked, this, [this] { cmFindNextClick(cmFindNext); });
    // Enter passes the button as sender, so it continues the search just as the button does.
    connect(ebFindText, &QLineEdit::returnPressed, this, [this] { cmFindNextClick(cmFindNext); });
    // Typing searches afresh from the top, so the first hit shows as the text grows.
    connect(ebFindText, &QLineEdit::textEdited, this, [this] { cmFindNextClick(ebFindText); });
    connect(cmOptions, &QPushButton::clicked, this, &TSearchForm::cmOptionsClick);
    connect(cbSelectedCols, &QCheckBox::toggled, this, &TSearchForm::cbSelectedColsClick);
}

void TSearchForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The column list is rebuilt on every show, so it follows any change to the grid's columns.
    FormShow();
    ebFindText->setFocus();
}

// The column list is rebuilt, all unticked, each time the window shows.
void TSearchForm::FormShow()
{
    // Each searchable column fills the last, empty row and then appends a new one. With three
    // searchable columns, rows 0–2 are filled and row 3 is appended and then removed below.
    sgCols->ClearNormalCells();
    sgCols->setRowCount(1);
    // Hidden at width 0; searchColumns reads the names back from here.
    sgCols->setColWidths(0, 0);
    sgCols->setColWidths(2, 18);
    // Without a grid the list keeps a single empty row.
    if (!fGrid)
        return;
    const TAdvColumns &columns = fGrid->Columns();
    for (int c = 0; c < columns.Count(); ++c) {
        const TAdvColumn &column = columns.Items(c);
        if (!isSearchable(column))
            continue;
        const int row = sgCols->RowCount() - 1;
        sgCols->setCells(0, row, column.DBColumn());
        sgCols->setCells(1, row, column.Caption());
        sgCols->AddCheckBox(2, row, false);
        sgCols->AddRow();
    }
    if (sgCols->RowCount() > 1)
        sgCols->RemoveRows(sgCols->RowCount() - 1, 1);
}

void TSearchForm::cmFindNextClick(QObject *sender)
{
    // Only the button's sender continues the search; typing passes the line edit, which restarts
    // from the top.
    Find(sender == cmFindNext);
}

void TSearchForm::cmOptionsClick()
{
    // The caption is the only state kept: "Options >>" starts with 'O' and means the panel is
    // collapsed, so this click expands it.
    const bool show = cmOptions->text().startsWith(u'O');
    cmOptions->setText(show ? QStringLiteral("<< Options") : QStringLiteral("Options >>"));
    pnOptions->setVisible(show);
    // The window has a fixed size, so changing its height needs setFixedSize.
    setFixedSize(formWidth, show ? expandedHeight : collapsedHeight);
}

void TSearchForm::cbSelectedColsClick()
{
    const bool on = cbSelectedCols->isChecked();
    sgCols->setEnabled(on);
    // The cell-colour handler reads the same box, so the text greys together with the background.
    sgCols->setColor(sgCols->palette().color(on ? QPalette::Base : QPalette::Window));
}

QStringList TSearchForm::searchColumns() const
{
    QStringList names;
    // Ticked mode returns only the names of checked rows, which may be none, and then no column is
    // searched.
    if (cbSelectedCols->isChecked()) {
        for (int r = 0; r < sgCols->RowCount(); ++r)
            if (sgCols->GetCheckBoxState(2, r))
                names << sgCols->Cells(0, r);
        return names;
    }
    // Only Find calls this, after it has checked fGrid.
    const TAdvColumns &columns = fGrid->Columns();
    for (int c = 0; c < columns.Count(); ++c)
        if (isSearchable(columns.Items(c)))
            names << columns.Items(c).DBColumn();
    return names;
}

// "Match case" compares case-sensitively; "Whole expression" asks for the whole
// cell text instead of a part of it.
bool TSearchForm::matches(const QString &cellText, const QString &findText) const
{
    const Qt::CaseSensitivity cs = cbMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (cbFullExpression->isChecked())
        return cellText.compare(findText, cs) == 0;
    return cellText.contains(findText, cs);
}

void TSearchForm::Find(bool findNext)
{
    const QString findText = ebFindText->text();
    // Nothing happens for empty text, a missing grid or a grid without columns.
    if (findText.isEmpty() || !fGrid || fGrid->ColCount() == 0)
        return;
    TFL32StringGrid &grid = *fGrid;
    const TAdvColumns &columns = grid.Columns();
    if (!findNext) {
        // Restarting takes the first column that CanSelect (the column stays as it is if none can)
        // and the first data row.
        for (int c = 0; c < columns.Count(); ++c)
            if (columns.Items(c).CanSelect()) {
                grid.setCol(c);
                break;
            }
        grid.setRow(grid.FixedRows());
    }

    const QStringList names = searchColumns();
    // Flags are indexed by grid column and matched on the database name, ignoring case; grid
    // columns beyond Columns().Count() stay unsearched.
    std::vector<bool> searched(grid.ColCount(), false);
    for (int c = 0; c < grid.ColCount() && c < columns.Count(); ++c)
        searched[c] = names.contains(columns.Items(c).DBColumn(), Qt::CaseInsensitive);

    const int currentRow = grid.Row();
    const int currentCol = grid.Col();
    grid.ClearRowSelect();
    grid.GotoCell(currentCol, currentRow);

    // On a restart the current cell itself is tested first.
    int r = currentRow;
    int c = currentCol;
    if (findNext) {
        // Continuing skips the current cell. In row-select mode it skips the whole current row,
        // and from the last column it wraps, so with 5 columns (4,7) becomes (0,8).
        if (grid.Options().testFlag(BaseGrid::goRowSelect) || currentCol == grid.ColCount() - 1) {
            ++r;
            c = 0;
        } else {
            ++c;
        }
    }
    // The walk stops after the last row and never wraps back to the top.
    while (r <= grid.RowCount() - 1) {
        if (searched[c] && matches(grid.Cells(c, r), findText)) {
            grid.setCol(c);
            grid.setRow(r);
            placeBeside(c, r);
            return;
        }
        if (++c >= grid.ColCount()) {
            c = 0;
            ++r;
        }
    }
    if (findNext)
        ShowInfoBox(QStringLiteral("No further occurrences found."));
}

// Level with the row found, overlapping the grid's right edge a little; where that would
// leave the screen, as near to it as the screen allows.
void TSearchForm::placeBeside(int col, int row)
{
    const TFL32StringGrid &grid = *fGrid;
    const int cellTop = grid.mapToGlobal(grid.CellRect(col, row).topLeft()).y();
    // The row's centre (cell top plus half the row height) minus the marker's offset and half its
    // height puts the marker's centre on the row. For example, a row at 400, 20 high, with the
    // marker at 49 gives a top of 410 − 49 − 8 = 353.
    const int top = cellTop + grid.RowHeights(row) / 2 - Image1->y() - Image1->height() / 2;
    // Ten pixels inside the grid's right edge, in screen coordinates.
    const int left = grid.mapToGlobal(QPoint(grid.width(), 0)).x() - 10;
    QPoint place(left, top);
    if (const QScreen *screen = grid.screen()) {
        const QRect area = screen->availableGeometry();
        // availableGeometry's right and bottom are inclusive, hence + 1; if the window is larger
        // than the area, qBound yields the area's left or top.
        place.setX(qBound(area.left(), left, area.right() + 1 - width()));
        place.setY(qBound(area.top(), top, area.bottom() + 1 - height()));
    }
    move(place);
}

void TSearchForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Pressing on the title strip or any bare part of the window drags it. Where the
// window system cannot move it itself, the window follows the mouse.
void TSearchForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // startSystemMove returns false where the window system cannot move the window; only then does
    // the manual drag below take over.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    fDragging = true;
    // The mouse's offset from the window's corner is kept for the whole drag, so the window moves
    // with the mouse without jumping.
    fDragOffset = event->globalPosition().toPoint() - pos();
}

void TSearchForm::mouseMoveEvent(QMouseEvent *event)
{
    if (fDragging)
        move(event->globalPosition().toPoint() - fDragOffset);
}

void TSearchForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        fDragging = false;
}
