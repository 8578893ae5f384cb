/*
 * Table model that serves a BaseGrid's cells to a view. data and headerData read text, hints and
 * alignment from the grid itself, shifting model rows down past the grid's fixed rows, and setData
 * writes through the grid's editCell. The model also keeps its own row-major store: fCells holds
 * fRows times fColumns texts, fChecks parallel check states allocated only once one is set, and
 * fHeaders one text per column. Between beginBatch and endBatch, notifications are held back as
 * two flags; endBatch then resets the model after structure changes, or else sends one change over
 * all cells and headers.
 */
#include "controls/GridModel.h"

#include "controls/BaseGrid.h"

// The grid is the model's parent, so the grid owns it.
GridModel::GridModel(BaseGrid &grid) : QAbstractTableModel(&grid), fGrid(grid) {}

int GridModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : fRows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fColumns;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!validCell(index.row(), index.column()))
        return {};
    // Model row 0 is the first non-fixed grid row; with one fixed row, model row 2 reads grid row
    // 3.
    const int row = index.row() + fGrid.FixedRows();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return fGrid.Cells(index.column(), row);
    case Qt::ToolTipRole:
        return fGrid.ShowHint() ? QVariant(fGrid.GetGridHint(index.column(), row)) : QVariant();
    case Qt::TextAlignmentRole: {
        // Left unless GetCellAlignment changes it; vertical centring is always added.
        Qt::Alignment align = Qt::AlignLeft;
        fGrid.GetCellAlignment(index.column(), row, align);
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= fColumns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Headers read grid row 0 whatever the number of fixed rows.
        return fGrid.Cells(section, 0);
    case Qt::ToolTipRole:
        return fGrid.ShowHint() ? QVariant(fGrid.GetGridHint(section, 0)) : QVariant();
    case Qt::TextAlignmentRole: {
        Qt::Alignment align = Qt::AlignLeft;
        fGrid.GetCellAlignment(section, 0, align);
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (fGrid.Options().testFlag(BaseGrid::goEditing))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !validCell(index.row(), index.column()))
        return false;
    // Written through the grid, offset by the fixed rows like data.
    fGrid.editCell(index.column(), index.row() + fGrid.FixedRows(), value.toString());
    return true;
}

bool GridModel::validCell(int row, int column) const
{
    return row >= 0 && row < fRows && column >= 0 && column < fColumns;
}

QString GridModel::text(int row, int column) const
{
    // Row-major index: with 4 columns, row 2 column 1 is cell 9; qsizetype keeps the product from
    // overflowing int.
    return validCell(row, column) ? fCells.at(qsizetype(row) * fColumns + column) : QString();
}

void GridModel::changedCell(int row, int column)
{
    // Inside a batch only the flag is set; endBatch reports all text changes at once.
    if (fBatch) {
        fTextChanged = true;
        return;
    }
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

void GridModel::setText(int row, int column, const QString &text)
{
    if (!validCell(row, column))
        return;
    fCells[qsizetype(row) * fColumns + column] = text;
    changedCell(row, column);
}

QString GridModel::headerText(int column) const
{
    return fHeaders.value(column);
}

void GridModel::setHeaderText(int column, const QString &text)
{
    if (column < 0 || column >= fColumns)
        return;
    fHeaders[column] = text;
    if (fBatch)
        fTextChanged = true;
    else
        emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::setHeaderTexts(const QStringList &texts)
{
    // Columns past the end of texts get empty headers.
    for (int c = 0; c < fColumns; ++c)
        fHeaders[c] = texts.value(c);
    if (fBatch)
        fTextChanged = true;
    else if (fColumns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, fColumns - 1);
}

void GridModel::setRowCountTo(int rows)
{
    // A negative count is treated as 0.
    rows = qMax(0, rows);
    if (rows > fRows)
        insertDataRows(fRows, rows - fRows);
    else if (rows < fRows)
        removeDataRows(rows, fRows - rows);
}

// Re-lays a row-major list for a new column count, keeping the cells that still fit.
template <typename T> void GridModel::relayout(QList<T> &cells, int columns) const
{
    // An empty list stays empty, so fChecks stays unallocated; fRows and the old fColumns are
    // read, so this must run before fColumns changes.
    if (cells.isEmpty())
        return;
    QList<T> result(qsizetype(fRows) * columns, T());
    const int keep = qMin(columns, fColumns);
    // Two rows going from 3 to 2 columns: old cell 3 (row 1, column 0) moves to new cell 2.
    for (int r = 0; r < fRows; ++r)
        for (int c = 0; c < keep; ++c)
            result[qsizetype(r) * columns + c] = std::move(cells[qsizetype(r) * fColumns + c]);
    cells = std::move(result);
}

void GridModel::setColumnCountTo(int columns)
{
    columns = qMax(0, columns);
    if (columns == fColumns)
        return;
    const bool growing = columns > fColumns;
    if (fBatch)
        fStructureChanged = true;
    else if (growing)
        beginInsertColumns(QModelIndex(), fColumns, columns - 1);
    else
        beginRemoveColumns(QModelIndex(), columns, fColumns - 1);
    relayout(fCells, columns);
    relayout(fChecks, columns);
    // With no old cells, such as from zero columns, relayout allocated nothing, so the store is
    // sized here.
    if (fCells.isEmpty())
        fCells.resize(qsizetype(fRows) * columns);
    fHeaders.resize(columns);
    fColumns = columns;
    if (fBatch)
        return;
    if (growing)
        endInsertColumns();
    else
        endRemoveColumns();
}

void GridModel::insertDataRows(int row, int count)
{
    // Clamped into 0 to fRows, so a row past the end appends.
    row = qBound(0, row, fRows);
    if (count <= 0)
        return;
    if (fBatch)
        fStructureChanged = true;
    else
        beginInsertRows(QModelIndex(), row, row + count - 1);
    const qsizetype at = qsizetype(row) * fColumns;
    const qsizetype cells = qsizetype(count) * fColumns;
    fCells.insert(at, cells, QString());
    // An empty check store means every cell is None, so it is only grown when allocated.
    if (!fChecks.isEmpty())
        fChecks.insert(at, cells, Check::None);
    fRows += count;
    if (!fBatch)
        endInsertRows();
}

void GridModel::removeDataRows(int row, int count)
{
    if (row < 0 || row >= fRows)
        return;
    // Trims to the rows that exist: with 5 rows, removing 10 from row 3 removes 2.
    count = qMin(count, fRows - row);
    if (count <= 0)
        return;
    if (fBatch)
        fStructureChanged = true;
    else
        beginRemoveRows(QModelIndex(), row, row + count - 1);
    const qsizetype at = qsizetype(row) * fColumns;
    const qsizetype cells = qsizetype(count) * fColumns;
    fCells.remove(at, cells);
    if (!fChecks.isEmpty())
        fChecks.remove(at, cells);
    fRows -= count;
    if (!fBatch)
        endRemoveRows();
}

void GridModel::clearTexts()
{
    for (QString &cell : fCells)
        cell.clear();
    // Dropping the store returns every check to None.
    fChecks.clear();
    if (fBatch)
        fTextChanged = true;
    else if (fRows > 0 && fColumns > 0)
        emit dataChanged(index(0, 0), index(fRows - 1, fColumns - 1));
}

// order[i] is the old row that becomes new row i: with {2, 0, 1}, old row 2 moves to the top.
void GridModel::permuteRows(const std::vector<int> &order)
{
    if (!fBatch)
        emit layoutAboutToBeChanged();
    QList<QString> cells;
    cells.reserve(fCells.size());
    for (int from : order)
        for (int c = 0; c < fColumns; ++c)
            cells.append(std::move(fCells[qsizetype(from) * fColumns + c]));
    fCells = std::move(cells);
    if (!fChecks.isEmpty()) {
        QList<Check> checks;
        checks.reserve(fChecks.size());
        for (int from : order)
            for (int c = 0; c < fColumns; ++c)
                checks.append(fChecks.at(qsizetype(from) * fColumns + c));
        fChecks = std::move(checks);
    }
    if (fBatch) {
        fTextChanged = true;
        return;
    }
    emit layoutChanged();
}

GridModel::Check GridModel::checkState(int row, int column) const
{
    // Unallocated means every cell is None.
    if (fChecks.isEmpty() || !validCell(row, column))
        return Check::None;
    return fChecks.at(qsizetype(row) * fColumns + column);
}

void GridModel::setCheckState(int row, int column, Check state)
{
    if (!validCell(row, column))
        return;
    if (fChecks.isEmpty()) {
        // Storing None needs no store, so the store is allocated on the first other state.
        if (state == Check::None)
            return;
        fChecks.resize(fCells.size(), Check::None);
    }
    fChecks[qsizetype(row) * fColumns + column] = state;
    changedCell(row, column);
}

void GridModel::beginBatch()
{
    fBatch = true;
    // Both flags start clear so endBatch reports only this batch's changes.
    fStructureChanged = false;
    fTextChanged = false;
}

bool GridModel::endBatch()
{
    fBatch = false;
    // A reset covers text too, so no separate data change is sent.
    if (fStructureChanged) {
        // The view's idea of the shape is stale; it must start over.
        beginResetModel();
        endResetModel();
    } else if (fTextChanged && fRows > 0 && fColumns > 0) {
        emit dataChanged(index(0, 0), index(fRows - 1, fColumns - 1));
        // Header texts share the text flag, so they are announced as well.
        emit headerDataChanged(Qt::Horizontal, 0, fColumns - 1);
    }
    // True when the view was reset.
    return fStructureChanged;
}
