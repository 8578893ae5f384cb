/*
 * A QTableView that acts as a string grid addressed by (column, row). Row 0 is a header row
 * whenever fFixedRows is 1, and data rows map to GridModel rows shifted by fFixedRows. The current
 * cell lives in fRow/fCol: moves made through the grid ask SelectCell, moves made by the view come
 * back through currentChanged, and each structural change ends in syncCurrent, with
 * fIgnoreCurrentChange set meanwhile so transient indexes are not taken over.
 * BeginUpdate/EndUpdate wrap a GridModel batch during which scrolling and current-cell syncing
 * wait. Cells are painted through GridDelegate, paintCell and DrawCell, and owners adjust text,
 * colours, alignment, sort style, hints and selection through the On... callbacks.
 */
#include "controls/BaseGrid.h"

#include "controls/GridModel.h"
#include "core/uUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <numeric>

namespace {

// Paints every cell through the grid, so derived grids decide colours, text and images.
class GridDelegate : public QStyledItemDelegate
{
public:
    // Parented to the grid, so the grid owns and deletes it.
    explicit GridDelegate(BaseGrid &grid) : QStyledItemDelegate(&grid), fGrid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        fGrid.paintCell(*painter, option.rect, index, option.state.testFlag(QStyle::State_Selected));
    }

private:
    BaseGrid &fGrid;
};

// Width given to columns added by setColCount, the same 64 a new TAdvColumn starts with.
constexpr int defaultColumnWidth = 64;

template <typename Key> void sortByKeys(std::vector<int> &order, const std::vector<Key> &keys)
{
    // order holds indexes into keys. The stable sort keeps rows with equal keys in their previous
    // relative order.
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
}

template <typename Read>
void sortByNumbers(std::vector<int> &order, const std::vector<QString> &texts, Read read)
{
    // Each text is read once instead of twice per comparison.
    std::vector<double> keys;
    keys.reserve(texts.size());
    for (const QString &text : texts)
        keys.push_back(read(text));
    sortByKeys(order, keys);
}

bool allNumbers(const std::vector<QString> &texts)
{
    // Uses the default QLocale, so under a locale with a decimal comma "1,5" counts as a number.
    // Empty texts are skipped, so an all-empty column counts as numeric.
    const QLocale locale;
    bool ok = true;
    for (const QString &text : texts)
        if (!text.isEmpty() && (locale.toDouble(text, &ok), !ok))
            return false;
    return true;
}

// Row order for one column's display texts in the given sort style; stable.
std::vector<int> sortOrder(const std::vector<QString> &texts, BaseGrid::TSortStyle style)
{
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // Automatic resolves once for the whole column: a single non-number among the texts makes it
    // case-insensitive text.
    if (style == BaseGrid::ssAutomatic)
        style = allNumbers(texts) ? BaseGrid::ssNumeric : BaseGrid::ssAnsiAlphaNoCase;
    switch (style) {
    case BaseGrid::ssNumeric:
    case BaseGrid::ssFinancial:
        sortByNumbers(order, texts, [](const QString &text) { return ReadNumber(text, 0); });
        break;
    case BaseGrid::ssShortDateEU:
        sortByNumbers(order, texts, [](const QString &text) { return TextToDate(text); });
        break;
    case BaseGrid::ssAlphabetic:
        // QString's operator< compares UTF-16 code units, so this is case-sensitive and 'Z' sorts
        // before 'a'.
        sortByKeys(order, texts);
        break;
    case BaseGrid::ssAutomatic:
    case BaseGrid::ssAnsiAlphaNoCase: {
        // Collation keys are built once per text and then compared; the collator's
        // case-insensitivity makes "apple" and "Apple" equal, so both keep their previous order.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const QString &text : texts)
            keys.push_back(collator.sortKey(text));
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        break;
    }
    }
    return order;
}

} // namespace

BaseGrid::BaseGrid(QWidget *parent) : QTableView(parent)
{
    // Model and delegate are installed before any row or column is sized, since the header
    // sections and the painting depend on them.
    fModel = new GridModel(*this);
    setModel(fModel);
    setItemDelegate(new GridDelegate(*this));
    fColor = palette().color(QPalette::Base);
    fSelectionColor = palette().color(QPalette::Highlight);
    fGridLineColor = QColor(192, 192, 192);

    setShowGrid(false); // the lines are drawn with the cells, as the options ask
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 lets setRowHeights make rows nearly invisible, and a column minimum of 0 lets
    // a column be hidden by width 0.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setDefaultRowHeight(20);

    // The grid starts with one column and one data row, so RowCount is fFixedRows + 1.
    setColCount(1);
    fModel->setRowCountTo(1);
    applyOptions();
    applyHeaderHeight();
    syncCurrent();
}

BaseGrid::~BaseGrid() = default;

QModelIndex BaseGrid::cellIndex(int col, int row) const
{
    // Turns a grid row into a model row; a header row gives a negative row and so an invalid
    // index.
    return fModel->index(row - fFixedRows, col);
}

bool BaseGrid::isDataCell(int aCol, int aRow) const
{
    return aCol >= 0 && aCol < ColCount() && aRow >= fFixedRows && aRow < RowCount();
}

// ---- cells ----

QString BaseGrid::Cells(int aCol, int aRow) const
{
    return GetDisplText(aCol, aRow);
}

QString BaseGrid::GridCells(int aCol, int aRow) const
{
    // Raw stored text; Cells passes the same text through OnGetDisplText.
    if (aRow < 0)
        return {};
    if (aRow < fFixedRows)
        return fModel->headerText(aCol);
    return fModel->text(aRow - fFixedRows, aCol);
}

void BaseGrid::setCells(int aCol, int aRow, const QString &text)
{
    if (aRow < 0)
        return;
    if (aRow < fFixedRows)
        fModel->setHeaderText(aCol, text);
    else
        fModel->setText(aRow - fFixedRows, aCol, text);
}

void BaseGrid::ClearNormalCells()
{
    fModel->clearTexts();
}

int BaseGrid::RowCount() const
{
    return fFixedRows + fModel->rowCount();
}

void BaseGrid::setRowCount(int rows)
{
    // The guard keeps the view's transient current-index changes out of fRow/fCol while the model
    // reshapes. At least one data row is kept: with one fixed row, setRowCount(0) leaves RowCount
    // at 2.
    fIgnoreCurrentChange = true;
    fModel->setRowCountTo(qMax(rows, fFixedRows + 1) - fFixedRows);
    fIgnoreCurrentChange = false;
    syncCurrent();
}

int BaseGrid::ColCount() const
{
    return fModel->columnCount();
}

void BaseGrid::setColCount(int columns)
{
    columns = qMax(0, columns);
    const int old = ColCount();
    fIgnoreCurrentChange = true;
    fModel->setColumnCountTo(columns);
    fIgnoreCurrentChange = false;
    // Removed columns lose their stored widths, while surviving ones keep theirs and new ones get
    // the default.
    fColWidths.resize(columns, defaultColumnWidth);
    for (int c = old; c < columns; ++c)
        applyColumnWidth(c);
    applyStretch();
    syncCurrent();
}

void BaseGrid::setFixedRows(int rows)
{
    // Only 0 or 1 fixed rows exist; any larger value means 1.
    rows = qBound(0, rows, 1);
    if (rows == fFixedRows)
        return;
    // The row count stays; row 0 turns from a data row into the header row or back.
    fIgnoreCurrentChange = true;
    if (rows == 1) {
        QStringList headers;
        for (int c = 0; c < ColCount(); ++c)
            headers << fModel->text(0, c);
        // A lone data row is not removed, because the grid always keeps one; its texts are then
        // both the headers and the first data row.
        if (fModel->rowCount() > 1)
            fModel->removeDataRows(0, 1);
        fModel->setHeaderTexts(headers);
    } else {
        fModel->insertDataRows(0, 1);
        for (int c = 0; c < ColCount(); ++c)
            fModel->setText(0, c, fModel->headerText(c));
    }
    fFixedRows = rows;
    fIgnoreCurrentChange = false;
    applyHeaderHeight();
    syncCurrent();
}

QStringList BaseGrid::ColumnHeaders() const
{
    return fModel->headerTexts();
}

void BaseGrid::setColumnHeaders(const QStringList &headers)
{
    fModel->setHeaderTexts(headers);
}

void BaseGrid::AddRow()
{
    setRowCount(RowCount() + 1);
}

void BaseGrid::ReserveRows(int rows)
{
    // The argument counts grid rows including the header row.
    fModel->reserveRows(rows - fFixedRows);
}

void BaseGrid::InsertRows(int index, int count)
{
    fIgnoreCurrentChange = true;
    // The index is clamped into the data rows, so inserting at 0 with a header row inserts before
    // the first data row.
    fModel->insertDataRows(qBound(fFixedRows, index, RowCount()) - fFixedRows, count);
    fIgnoreCurrentChange = false;
    syncCurrent();
}

void BaseGrid::RemoveRows(int index, int count)
{
    // The header row cannot be removed, and out-of-range or empty requests do nothing.
    if (index < fFixedRows || index >= RowCount() || count <= 0)
        return;
    fIgnoreCurrentChange = true;
    fModel->removeDataRows(index - fFixedRows, count);
    if (fModel->rowCount() == 0)
        fModel->setRowCountTo(1); // a grid always keeps one data row
    fIgnoreCurrentChange = false;
    syncCurrent();
}

// ---- current cell and selection ----

QItemSelectionModel::SelectionFlags BaseGrid::moveFlags() const
{
    // With disjunct row selection a move adds to the selection instead of replacing it.
    QItemSelectionModel::SelectionFlags flags =
        fMouseActions.DisjunctRowSelect ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
    if (fOptions.testFlag(goRowSelect))
        flags |= QItemSelectionModel::Rows;
    return flags;
}

bool BaseGrid::moveCurrent(int aCol, int aRow)
{
    // The SelectCell veto comes first, so a refused move changes neither fRow/fCol nor the view.
    if (!isDataCell(aCol, aRow) || !SelectCell(aCol, aRow))
        return false;
    // fRow/fCol are set before setCurrentIndex, so the currentChanged it triggers writes the same
    // values back.
    fRow = aRow;
    fCol = aCol;
    const QModelIndex index = cellIndex(aCol, aRow);
    selectionModel()->setCurrentIndex(index, moveFlags());
    // During a batch the view does not yet know the new rows, so scrolling waits for EndUpdate.
    if (!fModel->inBatch())
        scrollTo(index);
    return true;
}

void BaseGrid::setRow(int row)
{
    moveCurrent(fCol, row);
}

void BaseGrid::setCol(int column)
{
    moveCurrent(column, fRow);
}

void BaseGrid::GotoCell(int aCol, int aRow)
{
    moveCurrent(aCol, aRow);
}

void BaseGrid::ScrollInView(int aCol, int aRow, TScrollPosition position)
{
    if (fModel->inBatch() || ColCount() == 0)
        return;
    // Position 0, 1 and 2 select top, centre and bottom. The column is clamped so an out-of-range
    // column still scrolls to the row.
    static constexpr ScrollHint hints[] = {PositionAtTop, PositionAtCenter, PositionAtBottom};
    scrollTo(cellIndex(qBound(0, aCol, ColCount() - 1), aRow), hints[position]);
}

// Keeps the view's current cell on (Col, Row) after rows or columns changed
// underneath it: like the grid it stands for, the current cell keeps its index.
void BaseGrid::syncCurrent()
{
    // Clamps first: after rows are removed leaving RowCount 3, a current row of 5 becomes 2.
    fRow = qMax(fFixedRows, qMin(fRow, RowCount() - 1));
    fCol = qMax(0, qMin(fCol, ColCount() - 1));
    if (fModel->inBatch() || ColCount() == 0 || RowCount() <= fFixedRows)
        return;
    const QModelIndex index = cellIndex(fCol, fRow);
    // In disjunct mode only the current index moves (NoUpdate), so a multi-row selection survives.
    // Otherwise the cell is reselected when it is not current or not selected.
    if (fMouseActions.DisjunctRowSelect) {
        if (index != currentIndex())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else if (index != currentIndex() || !selectionModel()->isSelected(index)) {
        selectionModel()->setCurrentIndex(index, moveFlags());
    }
}

void BaseGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // Moves the view makes itself (keys, clicks) update fRow/fCol. Those made while reshaping the
    // model or inside a batch are transient and are ignored.
    if (fIgnoreCurrentChange || !current.isValid() || fModel->inBatch())
        return;
    fRow = gridRow(current);
    fCol = current.column();
}

void BaseGrid::ClearRowSelect()
{
    selectionModel()->clearSelection();
}

bool BaseGrid::RowSelect(int aRow) const
{
    // True only when every column of that row is selected.
    return aRow >= fFixedRows && aRow < RowCount() && selectionModel()->isRowSelected(aRow - fFixedRows);
}

void BaseGrid::setRowSelect(int aRow, bool selected)
{
    if (aRow < fFixedRows || aRow >= RowCount())
        return;
    // The Rows flag extends the selection from column 0 to the whole row.
    selectionModel()->select(cellIndex(0, aRow),
                             (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

bool BaseGrid::SelectedCells(int aCol, int aRow) const
{
    return isDataCell(aCol, aRow) && selectionModel()->isSelected(cellIndex(aCol, aRow));
}

bool BaseGrid::IsSelected(int aCol, int aRow) const
{
    return SelectedCells(aCol, aRow);
}

// ---- geometry ----

int BaseGrid::ColWidths(int aCol) const
{
    // Returns the stored width, not the stretched section size the stretch column may show.
    return aCol >= 0 && aCol < int(fColWidths.size()) ? fColWidths[aCol] : 0;
}

void BaseGrid::setColWidths(int aCol, int width)
{
    if (aCol < 0 || aCol >= int(fColWidths.size()))
        return;
    // Negative widths become 0, and the stretch is recomputed because the other columns' total
    // changed.
    fColWidths[aCol] = qMax(0, width);
    applyColumnWidth(aCol);
    applyStretch();
}

void BaseGrid::applyColumnWidth(int col)
{
    // The stretch column's section size is set only by applyStretch.
    if (col != fStretchColumn)
        horizontalHeader()->resizeSection(col, fColWidths[col]);
}

void BaseGrid::setStretchColumn(int aCol)
{
    const int old = fStretchColumn;
    fStretchColumn = aCol;
    // The old stretch column gets its stored width back. A negative or out-of-range column turns
    // stretching off.
    if (old >= 0 && old < int(fColWidths.size()))
        applyColumnWidth(old);
    applyStretch();
}

// The stretch column fills what the other columns leave of the viewport, and
// never shrinks below its own width.
void BaseGrid::applyStretch()
{
    if (fStretchColumn < 0 || fStretchColumn >= int(fColWidths.size()))
        return;
    int others = 0;
    for (int c = 0; c < int(fColWidths.size()); ++c)
        if (c != fStretchColumn)
            others += fColWidths[c];
    // Example: viewport 500, other columns 100 and 150, stored width 64 gives 250; with a viewport
    // of 200 it stays 64.
    const int width = qMax(fColWidths[fStretchColumn], viewport()->width() - others);
    if (horizontalHeader()->sectionSize(fStretchColumn) != width)
        horizontalHeader()->resizeSection(fStretchColumn, width);
}

int BaseGrid::RowHeights(int aRow) const
{
    if (aRow < fFixedRows)
        return fHeaderHeight;
    const int row = aRow - fFixedRows;
    // Rows the view has no section for yet report the default height.
    return row < verticalHeader()->count() ? verticalHeader()->sectionSize(row) : DefaultRowHeight();
}

void BaseGrid::setRowHeights(int aRow, int height)
{
    if (aRow < 0)
        return;
    if (aRow < fFixedRows) {
        // A height of 0 or less hides the header (see applyHeaderHeight).
        fHeaderHeight = height;
        applyHeaderHeight();
    } else if (aRow < RowCount()) {
        verticalHeader()->resizeSection(aRow - fFixedRows, qMax(0, height));
    }
}

void BaseGrid::applyHeaderHeight()
{
    // The header shows only with a fixed row and a positive height.
    if (fFixedRows > 0 && fHeaderHeight > 0) {
        horizontalHeader()->setFixedHeight(fHeaderHeight);
        horizontalHeader()->show();
    } else {
        horizontalHeader()->hide();
    }
}

int BaseGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void BaseGrid::setDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(qMax(1, height));
}

int BaseGrid::VisibleRowCount() const
{
    // Counts with the default height only: a 400-pixel viewport at 20 pixels gives 20 rows,
    // whatever individual rows measure.
    return viewport()->height() / qMax(1, DefaultRowHeight());
}

QRect BaseGrid::CellRect(int aCol, int aRow) const
{
    if (aRow < fFixedRows) {
        const QHeaderView *header = horizontalHeader();
        // Grid-widget coordinates: the header rectangle comes from the header's own geometry and
        // has height 0 while the header is hidden.
        return QRect(header->x() + header->sectionViewportPosition(aCol), header->y(),
                     header->sectionSize(aCol), header->isVisible() ? header->height() : 0);
    }
    // Data cells are shifted from viewport into grid-widget coordinates.
    return visualRect(cellIndex(aCol, aRow)).translated(viewport()->pos());
}

void BaseGrid::MouseToCell(int x, int y, int &aCol, int &aRow) const
{
    const QPoint point(x, y);
    const QHeaderView *header = horizontalHeader();
    // x and y are in grid-widget coordinates, the same ones OnMouseDown receives. A point on no
    // cell gives -1, -1.
    if (fFixedRows > 0 && header->isVisible() && header->geometry().contains(point)) {
        aCol = header->logicalIndexAt(x - header->x());
        aRow = aCol >= 0 ? 0 : -1;
        return;
    }
    const QModelIndex index = indexAt(point - viewport()->pos());
    aCol = index.isValid() ? index.column() : -1;
    aRow = index.isValid() ? gridRow(index) : -1;
}

// ---- options and colours ----

void BaseGrid::setOptions(GridOptions options)
{
    fOptions = options;
    applyOptions();
}

void BaseGrid::setMouseActions(const TMouseActions &actions)
{
    fMouseActions = actions;
    applyOptions();
}

void BaseGrid::applyOptions()
{
    setSelectionBehavior(fOptions.testFlag(goRowSelect) ? SelectRows : SelectItems);
    // Disjunct row selection wins over goRangeSelect.
    if (fMouseActions.DisjunctRowSelect)
        setSelectionMode(ExtendedSelection);
    else if (fOptions.testFlag(goRangeSelect))
        setSelectionMode(ContiguousSelection);
    else
        setSelectionMode(SingleSelection);
    // Tab walks the cells only where the user types into them; in a list it moves the
    // focus on, as everywhere else in a window, and never the selection.
    setTabKeyNavigation(fOptions.testFlag(goTabs) && fOptions.testFlag(goEditing));
    EditTriggers triggers = NoEditTriggers;
    if (fOptions.testFlag(goEditing)) {
        triggers = DoubleClicked | EditKeyPressed | AnyKeyPressed;
        // With goAlwaysShowEditor the editor opens as soon as a cell becomes current or a selected
        // cell is clicked.
        if (fOptions.testFlag(goAlwaysShowEditor))
            triggers |= CurrentChanged | SelectedClicked;
    }
    setEditTriggers(triggers);
    viewport()->update();
}

void BaseGrid::setColor(const QColor &color)
{
    fColor = color;
    QPalette pal = palette();
    // The palette's Base colour also paints the viewport outside the cells; the cells themselves
    // use fColor in DrawCell.
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void BaseGrid::setSelectionColor(const QColor &color)
{
    fSelectionColor = color;
    viewport()->update();
}

void BaseGrid::setGridLineColor(const QColor &color)
{
    fGridLineColor = color;
    viewport()->update();
}

// ---- update mode ----

void BaseGrid::BeginUpdate()
{
    // Blocks nest, and only the outermost BeginUpdate does the work.
    if (fUpdateCount++ > 0)
        return;
    setUpdatesEnabled(false);
    // The view must not scroll to rows it has not been told about yet.
    fAutoScroll = hasAutoScroll();
    setAutoScroll(false);
    fModel->beginBatch();
}

void BaseGrid::EndUpdate()
{
    // An unmatched EndUpdate is ignored, and inner ones only count down.
    if (fUpdateCount == 0 || --fUpdateCount > 0)
        return;
    // Kept as plain numbers: a reset of the view drops everything persistent.
    struct Range
    {
        int top, left, bottom, right;
    };
    std::vector<Range> kept;
    // Only disjunct selections are kept; in the other modes syncCurrent selects the current cell
    // again.
    if (fMouseActions.DisjunctRowSelect)
        for (const QItemSelectionRange &range : selectionModel()->selection())
            kept.push_back({range.top(), range.left(), range.bottom(), range.right()});

    fIgnoreCurrentChange = true;
    const bool reset = fModel->endBatch();
    fIgnoreCurrentChange = false;
    if (reset) {
        // After a reset the stored widths and the stretch are applied to the header again.
        for (int c = 0; c < ColCount(); ++c)
            applyColumnWidth(c);
        applyStretch();
        const int lastRow = fModel->rowCount() - 1;
        const int lastCol = ColCount() - 1;
        QItemSelection restored;
        // Kept ranges are clipped to the new size: rows 8..12 with a last row of 9 become 8..9,
        // and a range starting beyond the data is dropped.
        for (const Range &range : kept)
            if (range.top <= lastRow && range.left <= lastCol)
                restored.select(fModel->index(range.top, range.left),
                                fModel->index(qMin(range.bottom, lastRow), qMin(range.right, lastCol)));
        selectionModel()->select(restored, QItemSelectionModel::Select);
    }
    syncCurrent();
    // Auto-scroll is restored before updates resume, and after a reset the current cell is
    // scrolled into view.
    setAutoScroll(fAutoScroll);
    setUpdatesEnabled(true);
    if (reset)
        scrollTo(currentIndex());
    viewport()->update();
}

// ---- sorting ----

void BaseGrid::QSort()
{
    const int column = fSortSettings.Column;
    const int rows = fModel->rowCount();
    // Sorting needs at least two data rows; the header row never moves.
    if (column < 0 || column >= ColCount() || rows < 2)
        return;
    TSortStyle style = ssAutomatic;
    // The style defaults to automatic unless OnGetFormat sets another.
    GetFormat(column, style);

    std::vector<QString> texts;
    texts.reserve(rows);
    for (int r = 0; r < rows; ++r)
        texts.push_back(Cells(column, r + fFixedRows));
    std::vector<int> order = sortOrder(texts, style);
    if (fSortSettings.Direction == sdDescending)
        std::reverse(order.begin(), order.end());
    fModel->permuteRows(order);
}

// ---- check boxes ----

void BaseGrid::AddCheckBox(int aCol, int aRow, bool state)
{
    SetCheckBoxState(aCol, aRow, state);
}

bool BaseGrid::HasCheckBox(int aCol, int aRow) const
{
    return fModel->checkState(aRow - fFixedRows, aCol) != GridModel::Check::None;
}

bool BaseGrid::GetCheckBoxState(int aCol, int aRow) const
{
    return fModel->checkState(aRow - fFixedRows, aCol) == GridModel::Check::On;
}

void BaseGrid::SetCheckBoxState(int aCol, int aRow, bool state)
{
    // Header rows get no check box.
    if (aRow >= fFixedRows)
        fModel->setCheckState(aRow - fFixedRows, aCol, state ? GridModel::Check::On : GridModel::Check::Off);
}

// ---- overridable queries ----

bool BaseGrid::SelectCell(int aCol, int aRow)
{
    // Selection is allowed unless OnSelectCell sets canSelect to false.
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(*this, aCol, aRow, canSelect);
    return canSelect;
}

QString BaseGrid::GetDisplText(int aCol, int aRow) const
{
    QString value = GridCells(aCol, aRow);
    if (OnGetDisplText)
        OnGetDisplText(*this, aCol, aRow, value);
    return value;
}

QString BaseGrid::GetGridHint(int aCol, int aRow) const
{
    QString hint;
    if (OnGridHint)
        OnGridHint(*this, aCol, aRow, hint);
    return hint;
}

void BaseGrid::GetCellColor(int aCol, int aRow, GridDrawState aState, QBrush &aBrush, QFont &aFont,
                            QColor &aFontColor) const
{
    // The focused cell shows as selected only where the options ask for it, or while the focus
    // is elsewhere (the find window's found cell): then its focus frame is not drawn either.
    const bool plainFocus = aState.testFlag(gdFocused) && hasFocus() &&
                            !fOptions.testFlag(goDrawFocusSelected) && !fOptions.testFlag(goRowSelect);
    if (aState.testFlag(gdSelected) && !plainFocus) {
        aBrush = fSelectionColor;
        aFontColor = palette().color(QPalette::HighlightedText);
    }
    // The callback runs after the default selection colours, so it can override them.
    if (OnGetCellColor)
        OnGetCellColor(*this, aRow, aCol, aState, aBrush, aFont, aFontColor);
}

void BaseGrid::GetCellAlignment(int aCol, int aRow, Qt::Alignment &hAlign) const
{
    if (OnGetAlignment)
        OnGetAlignment(*this, aCol, aRow, hAlign);
}

void BaseGrid::GetFormat(int aCol, TSortStyle &aStyle) const
{
    if (OnGetFormat)
        OnGetFormat(*this, aCol, aStyle);
}

void BaseGrid::paintCell(QPainter &painter, const QRect &rect, const QModelIndex &index, bool selected) const
{
    GridDrawState state;
    if (selected)
        state |= gdSelected;
    // Focus is taken from fRow/fCol, not from the view's current index.
    if (index.row() + fFixedRows == fRow && index.column() == fCol)
        state |= gdFocused;
    DrawCell(painter, index.column(), gridRow(index), rect, state);
}

void BaseGrid::DrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect, GridDrawState aState) const
{
    QBrush brush(fColor);
    QFont cellFont = font();
    QColor fontColor = palette().color(QPalette::Text);
    GetCellColor(aCol, aRow, aState, brush, cellFont, fontColor);
    painter.save();
    painter.fillRect(rect, brush);

    // A check-box cell shows a centred 13×13 box and no text.
    if (HasCheckBox(aCol, aRow)) {
        QStyleOptionButton box;
        box.rect = QRect(0, 0, 13, 13);
        box.rect.moveCenter(rect.center());
        box.state = (GetCheckBoxState(aCol, aRow) ? QStyle::State_On : QStyle::State_Off) |
                    (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
    } else {
        Qt::Alignment align = Qt::AlignLeft;
        GetCellAlignment(aCol, aRow, align);
        painter.setFont(cellFont);
        painter.setPen(fontColor);
        // The text is inset 2 pixels on each side, kept to one line, centred vertically and elided
        // to fit.
        const QRect textRect = rect.adjusted(2, 0, -2, 0);
        painter.drawText(
            textRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
            painter.fontMetrics().elidedText(Cells(aCol, aRow), textElideMode(), textRect.width()));
    }

    painter.setPen(fGridLineColor);
    // Lines go on the bottom and right edges only, so neighbouring cells never draw the same line
    // twice.
    if (fOptions.testFlag(goHorzLine))
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (fOptions.testFlag(goVertLine))
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (aState.testFlag(gdFocused) && hasFocus() && !fOptions.testFlag(goRowSelect)) {
        QStyleOptionFocusRect focus;
        focus.rect = rect.adjusted(0, 0, -1, -1);
        focus.backgroundColor = brush.color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    painter.restore();
}

// ---- user input ----

// The selected cells' display texts, a tab between cells and a line per row; the current
// cell when nothing is selected.
void BaseGrid::CopySelection() const
{
    QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty() && currentIndex().isValid())
        cells << currentIndex();
    // Sorting by index puts cells in row-then-column order. Cells A1, B1 and A2 give "A1\tB1\nA2",
    // and an unselected row in between leaves no empty line.
    std::sort(cells.begin(), cells.end());
    QString text;
    int lastRow = -1;
    for (const QModelIndex &cell : cells) {
        if (lastRow >= 0)
            text += cell.row() == lastRow ? u'\t' : u'\n';
        lastRow = cell.row();
        text += Cells(cell.column(), gridRow(cell));
    }
    QGuiApplication::clipboard()->setText(text);
}

QModelIndex BaseGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
    if (!target.isValid() || target == currentIndex())
        return target;
    // Keyboard moves ask SelectCell too, before the view takes them.
    if (SelectCell(target.column(), gridRow(target)))
        return target;
    // Refused: the current cell stays (or was moved on by SelectCell itself).
    return currentIndex();
}

void BaseGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Right clicks leave the current cell and the selection to the owner of the grid.
    if (event->button() != Qt::RightButton) {
        const QModelIndex target = indexAt(pos);
        // A refused target still takes the focus, but the base handler is skipped so neither the
        // current cell nor the selection moves.
        if (target.isValid() && target != currentIndex() && !SelectCell(target.column(), gridRow(target))) {
            setFocus(Qt::MouseFocusReason);
            event->accept();
        } else {
            QTableView::mousePressEvent(event);
            // The check box toggles after the base handler has made the cell current.
            if (target.isValid() && event->button() == Qt::LeftButton &&
                HasCheckBox(target.column(), gridRow(target)))
                SetCheckBoxState(target.column(), gridRow(target),
                                 !GetCheckBoxState(target.column(), gridRow(target)));
        }
    } else {
        event->accept();
    }
    // Runs for every press, including right clicks and refused ones, in grid-widget coordinates.
    if (OnMouseDown) {
        const QPoint at = viewport()->mapTo(this, pos);
        OnMouseDown(*this, event->button(), event->modifiers(), at.x(), at.y());
    }
}

void BaseGrid::mouseMoveEvent(QMouseEvent *event)
{
    // With the button held the current cell follows the mouse: it asks first, as a press does.
    if (event->buttons() & Qt::LeftButton) {
        const QModelIndex target = indexAt(event->position().toPoint());
        if (target.isValid() && target != currentIndex() && !SelectCell(target.column(), gridRow(target))) {
            event->accept();
            return;
        }
    }
    QTableView::mouseMoveEvent(event);
}

void BaseGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (OnMouseUp) {
        const QPoint at = viewport()->mapTo(this, event->position().toPoint());
        OnMouseUp(*this, event->button(), event->modifiers(), at.x(), at.y());
    }
}

void BaseGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    // Ctrl+Tab leaves the grid too, as it leaves every control that keeps Tab for itself.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        event->modifiers().testFlag(Qt::ControlModifier)) {
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab &&
                                    !event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && HasCheckBox(fCol, fRow)) {
        SetCheckBoxState(fCol, fRow, !GetCheckBoxState(fCol, fRow));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void BaseGrid::wheelEvent(QWheelEvent *event)
{
    // A positive increment, or current-row mode, replaces Qt's own wheel scrolling.
    if (fMouseActions.WheelAction == waScroll && fMouseActions.WheelIncrement <= 0) {
        QTableView::wheelEvent(event);
        return;
    }
    event->accept();
    // Deltas accumulate across events: with increment 3, two 60-unit events give one 120-unit step
    // and so 3 rows. A negative total keeps a negative remainder because % truncates toward zero.
    fWheelRemainder += event->angleDelta().y();
    const int steps = fWheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    fWheelRemainder %= QWheelEvent::DefaultDeltasPerStep;
    if (steps == 0)
        return;
    const int rows = steps * qMax(1, fMouseActions.WheelIncrement);
    // Wheel up (positive delta) scrolls or moves the current row upward, clamped to the data rows.
    if (fMouseActions.WheelAction == waScroll)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - rows);
    else
        setRow(qBound(fFixedRows, fRow - rows, RowCount() - 1));
}

// Runs whenever the viewport changes size, also when a scroll bar comes or goes.
void BaseGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // Re-stretching here keeps the stretch column filling the viewport after every resize.
    applyStretch();
}
