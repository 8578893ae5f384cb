#include "controls/GridModel.h"

#include "controls/BaseGrid.h"

GridModel::GridModel(BaseGrid &grid) : QAbstractTableModel(&grid), m_grid(grid)
{
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!validCell(index.row(), index.column()))
        return {};
    const int row = index.row() + m_grid.FixedRows();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_grid.Cells(index.column(), row);
    case Qt::ToolTipRole:
        return m_grid.ShowHint() ? QVariant(m_grid.GetGridHint(index.column(), row)) : QVariant();
    case Qt::TextAlignmentRole: {
        Qt::Alignment align = Qt::AlignLeft;
        m_grid.GetCellAlignment(index.column(), row, align);
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_grid.Cells(section, 0);
    case Qt::ToolTipRole:
        return m_grid.ShowHint() ? QVariant(m_grid.GetGridHint(section, 0)) : QVariant();
    case Qt::TextAlignmentRole: {
        Qt::Alignment align = Qt::AlignLeft;
        m_grid.GetCellAlignment(section, 0, align);
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (m_grid.Options().testFlag(BaseGrid::goEditing))
        result |= Qt::ItemIsEditable;
    return result;
}

bool GridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !validCell(index.row(), index.column()))
        return false;
    m_grid.editCell(index.column(), index.row() + m_grid.FixedRows(), value.toString());
    return true;
}

bool GridModel::validCell(int row, int column) const
{
    return row >= 0 && row < m_rows && column >= 0 && column < m_columns;
}

QString GridModel::text(int row, int column) const
{
    return validCell(row, column) ? m_cells.at(qsizetype(row) * m_columns + column) : QString();
}

void GridModel::changedCell(int row, int column)
{
    if (m_batch) {
        m_textChanged = true;
        return;
    }
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
}

void GridModel::setText(int row, int column, const QString &text)
{
    if (!validCell(row, column))
        return;
    m_cells[qsizetype(row) * m_columns + column] = text;
    changedCell(row, column);
}

QString GridModel::headerText(int column) const
{
    return m_headers.value(column);
}

void GridModel::setHeaderText(int column, const QString &text)
{
    if (column < 0 || column >= m_columns)
        return;
    m_headers[column] = text;
    if (m_batch)
        m_textChanged = true;
    else
        emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::setHeaderTexts(const QStringList &texts)
{
    for (int c = 0; c < m_columns; ++c)
        m_headers[c] = texts.value(c);
    if (m_batch)
        m_textChanged = true;
    else if (m_columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void GridModel::setRowCountTo(int rows)
{
    rows = qMax(0, rows);
    if (rows > m_rows)
        insertDataRows(m_rows, rows - m_rows);
    else if (rows < m_rows)
        removeDataRows(rows, m_rows - rows);
}

// Re-lays a row-major list for a new column count, keeping the cells that still fit.
template <typename T>
void GridModel::relayout(QList<T> &cells, int columns) const
{
    if (cells.isEmpty())
        return;
    QList<T> result(qsizetype(m_rows) * columns, T());
    const int keep = qMin(columns, m_columns);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < keep; ++c)
            result[qsizetype(r) * columns + c] = std::move(cells[qsizetype(r) * m_columns + c]);
    cells = std::move(result);
}

void GridModel::setColumnCountTo(int columns)
{
    columns = qMax(0, columns);
    if (columns == m_columns)
        return;
    const bool growing = columns > m_columns;
    if (m_batch)
        m_structureChanged = true;
    else if (growing)
        beginInsertColumns(QModelIndex(), m_columns, columns - 1);
    else
        beginRemoveColumns(QModelIndex(), columns, m_columns - 1);
    relayout(m_cells, columns);
    relayout(m_checks, columns);
    if (m_cells.isEmpty())
        m_cells.resize(qsizetype(m_rows) * columns);
    m_headers.resize(columns);
    m_columns = columns;
    if (m_batch)
        return;
    if (growing)
        endInsertColumns();
    else
        endRemoveColumns();
}

void GridModel::insertDataRows(int row, int count)
{
    row = qBound(0, row, m_rows);
    if (count <= 0)
        return;
    if (m_batch)
        m_structureChanged = true;
    else
        beginInsertRows(QModelIndex(), row, row + count - 1);
    const qsizetype at = qsizetype(row) * m_columns;
    const qsizetype cells = qsizetype(count) * m_columns;
    m_cells.insert(at, cells, QString());
    if (!m_checks.isEmpty())
        m_checks.insert(at, cells, Check::None);
    m_rows += count;
    if (!m_batch)
        endInsertRows();
}

void GridModel::removeDataRows(int row, int count)
{
    if (row < 0 || row >= m_rows)
        return;
    count = qMin(count, m_rows - row);
    if (count <= 0)
        return;
    if (m_batch)
        m_structureChanged = true;
    else
        beginRemoveRows(QModelIndex(), row, row + count - 1);
    const qsizetype at = qsizetype(row) * m_columns;
    const qsizetype cells = qsizetype(count) * m_columns;
    m_cells.remove(at, cells);
    if (!m_checks.isEmpty())
        m_checks.remove(at, cells);
    m_rows -= count;
    if (!m_batch)
        endRemoveRows();
}

void GridModel::clearTexts()
{
    for (QString &cell : m_cells)
        cell.clear();
    m_checks.clear();
    if (m_batch)
        m_textChanged = true;
    else if (m_rows > 0 && m_columns > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

void GridModel::permuteRows(const std::vector<int> &order)
{
    if (!m_batch)
        emit layoutAboutToBeChanged();
    QList<QString> cells;
    cells.reserve(m_cells.size());
    for (int from : order)
        for (int c = 0; c < m_columns; ++c)
            cells.append(std::move(m_cells[qsizetype(from) * m_columns + c]));
    m_cells = std::move(cells);
    if (!m_checks.isEmpty()) {
        QList<Check> checks;
        checks.reserve(m_checks.size());
        for (int from : order)
            for (int c = 0; c < m_columns; ++c)
                checks.append(m_checks.at(qsizetype(from) * m_columns + c));
        m_checks = std::move(checks);
    }
    if (m_batch) {
        m_textChanged = true;
        return;
    }
    emit layoutChanged();
}

GridModel::Check GridModel::checkState(int row, int column) const
{
    if (m_checks.isEmpty() || !validCell(row, column))
        return Check::None;
    return m_checks.at(qsizetype(row) * m_columns + column);
}

void GridModel::setCheckState(int row, int column, Check state)
{
    if (!validCell(row, column))
        return;
    if (m_checks.isEmpty()) {
        if (state == Check::None)
            return;
        m_checks.resize(m_cells.size(), Check::None);
    }
    m_checks[qsizetype(row) * m_columns + column] = state;
    changedCell(row, column);
}

void GridModel::beginBatch()
{
    m_batch = true;
    m_structureChanged = false;
    m_textChanged = false;
}

bool GridModel::endBatch()
{
    m_batch = false;
    if (m_structureChanged) {
        // The view's idea of the shape is stale; it must start over.
        beginResetModel();
        endResetModel();
    } else if (m_textChanged && m_rows > 0 && m_columns > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
        emit headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
    }
    return m_structureChanged;
}
