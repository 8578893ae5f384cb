#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class BaseGrid;

// The stored texts of a BaseGrid. Data rows live in one flat row-major list, so a
// grid of many thousands of rows costs one QString per cell and nothing more; the
// fixed header row is kept apart. Display text, hint and alignment come from the
// grid's overridable queries and are asked only for the cells the view shows.
//
// Rows here are data rows: model row 0 is grid row FixedRows.
class GridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(BaseGrid &grid);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Out-of-range reads give empty text; out-of-range writes are ignored.
    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);
    QString headerText(int column) const;
    void setHeaderText(int column, const QString &text);
    void setHeaderTexts(const QStringList &texts);
    QStringList headerTexts() const { return fHeaders; }

    void setRowCountTo(int rows);
    // Room for this many rows, so that a long load grows the list only once.
    void reserveRows(int rows) { fCells.reserve(qsizetype(rows) * fColumns); }
    void setColumnCountTo(int columns);
    void insertDataRows(int row, int count);
    void removeDataRows(int row, int count);
    void clearTexts();
    // Rearranges the rows: new row i is old row order[i].
    void permuteRows(const std::vector<int> &order);

    // Check boxes on single cells; the state list is only allocated once one is added.
    enum class Check : quint8
    {
        None,
        Off,
        On
    };
    Check checkState(int row, int column) const;
    void setCheckState(int row, int column, Check state);

    // Inside a batch, changes raise no signals; the view is told once, when it ends.
    // Returns true when rows or columns were added or removed during the batch.
    void beginBatch();
    bool endBatch();
    bool inBatch() const { return fBatch; }

private:
    bool validCell(int row, int column) const;
    void changedCell(int row, int column);
    template <typename T> void relayout(QList<T> &cells, int columns) const;

    BaseGrid &fGrid;
    int fRows = 0;
    int fColumns = 0;
    QList<QString> fCells;
    QList<Check> fChecks;
    QStringList fHeaders;
    bool fBatch = false;
    bool fStructureChanged = false;
    bool fTextChanged = false;
};
