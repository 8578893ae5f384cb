#pragma once

#include "controls/AdvColumns.h"
#include "controls/BaseGrid.h"
#include "controls/CellDisplay.h"
#include "controls/SearchForm.h"
#include "core/uUtils.h"

#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>

namespace db {
class Query;
}

// Text of a calculated cell, from the current record of aDS.
using TCbfCalculatedData = std::function<QString(db::Query &aDS, const QString &aDescriptor)>;
// The loading percentage; 0 when loading ends.
using TCbfProgress = std::function<void(int aPos)>;
// Whether the current record of aDS becomes a row.
using TCbfAccept = std::function<bool(db::Query &aDS)>;

// The grid of every work window: rows loaded from a dataset by a field list, cells
// read and written by column name, and each cell shown by its column's type.
// Grid column i is item i of Columns.
//
// Field list entries (one per grid column, parts split at "@"):
//   [-]FIELD[@FALLBACK]  the field's text (negated with "-"); for NULL the fall-back
//                        field's text, or the fall-back itself, or the null marker
//   #C@[-]DESCRIPTOR     calculated by the callback
//   #B@FIELD             the field's text whatever its value
//   #TEXT                TEXT literally
class TFL32StringGrid : public BaseGrid
{
    Q_OBJECT
public:
    explicit TFL32StringGrid(QWidget *aOwner = nullptr);
    ~TFL32StringGrid() override;
    Q_DISABLE_COPY_MOVE(TFL32StringGrid)

    // Replaces the rows with one per accepted record; returns the record count
    // measured before loading (1 for a forward-only dataset).
    qint64 FillFromDS(db::Query &ds, const QStringList &fNames,
                      const TCbfCalculatedData &cbfCalculateData = {}, bool showProgress = false,
                      bool closeDS = true, const TCbfProgress &cbfProgress = {},
                      const TCbfAccept &cbfAccept = {});
    // Fills the current row (located by idName = id with locateInDS, id < 0 taking the
    // current row's idName cell) or the last row; false when no record matches.
    bool FillSingleRow(db::Query &ds, const QStringList &fNames, const TCbfCalculatedData &cbfCalculateData,
                       bool locateInDS, const QString &idName, qint64 id, bool stayCurrentRow);
    // The same from the query's current record, without locating.
    bool FillSingleRow(db::Query &q, const QStringList &fNames, const TCbfCalculatedData &cbfCalculateData,
                       bool stayCurrentRow);

    // A negative row is the current row. Unknown column names show the error box.
    QString GetCell(const QString &aColumn, int aRow = -1, bool useRawData = false) const;
    qint64 CellAsInt(const QString &aColumn, int aRow = -1, qint64 aDefault = 0,
                     bool useRawData = false) const;
    qint32 CellAsInt32(const QString &aColumn, int aRow = -1, qint64 aDefault = 0) const;
    double CellAsFloat(const QString &aColumn, int aRow = -1, double aDefault = 0) const;
    TDateTime CellAsDate(const QString &aColumn, int aRow = -1, TDateTime aDefault = 0) const;
    void SetCell(const QString &aColumn, const QString &aValue, int aRow = -1);

    int ColumnID(const QString &aColumnName, bool silent = false) const;
    QString ColumnName(int aColumnID) const;
    TAdvColumn &Column(const QString &aColumnName) const; // raises EListError for unknown names

    double GetColumnSum(const QString &aColumnName) const;
    // First data row whose display text in the column equals aCellValue, or -1.
    int FindRow(const QString &aColumnName, const QString &aCellValue) const;
    bool ScrollToRow(const QString &aColumnName, const QString &aCellValue);
    int RecordCount() const;

    // Selected rows top to bottom with their key column's display text; -1 at the end.
    int GetFirstKey(const QString &keyField, QString &aKeyValue);
    int GetNextKey(QString &aKeyValue);

    void AddColumn(const QString &dbName, const QString &header, TAdvColumnType cType, TAlignment Alignment,
                   TAlignment headerAlignment, int Width, bool CanSelect, bool CanEdit);
    // A value starting with "#" is stored without it.
    void AddDataRow(const QStringList &fValues, bool insert);
    void RemoveDataRow(int aRow = -1);
    // Widens or narrows FlexibleColumn so that the columns fill the grid.
    // Widens every shown column (width above 0) to its header caption and, withCells, to the
    // display texts of its cells; nothing narrows.
    void FitColumnsToText(bool withCells);
    // Width a cell of this grid needs to show the text whole, in the grid's font or the one given.
    int CellWidthForText(const QString &text) const { return CellWidthForText(text, font()); }
    int CellWidthForText(const QString &text, const QFont &cellFont) const;
    // Width the grid needs to show its columns at their widths beside a vertical scroll bar,
    // with column `col` wide enough for the widest of `texts` in `cellFont`.
    int WidthForTexts(int col, const QStringList &texts, const QFont &cellFont) const;
    void Adjust();
    // Opens the find window, or shows the open one again.
    void InvokeSearch();

    int FlexibleColumn() const { return fFlexibleColumn; }
    void setFlexibleColumn(int value) { fFlexibleColumn = value; }
    TAdvColumns &Columns() const { return *fColumns; }
    void setColumns(const TAdvColumns &value) { fColumns->Assign(value); }
    // Images of ctImage columns; not owned.
    const QList<QPixmap> *ImageList() const { return fImageList; }
    void setImageList(const QList<QPixmap> *value);
    TSearchForm *SearchForm() const { return fSearchForm; }

    bool SelectCell(int aCol, int aRow) override;
    QString GetDisplText(int aCol, int aRow) const override;
    QString GetGridHint(int aCol, int aRow) const override;
    void GetCellColor(int aCol, int aRow, GridDrawState aState, QBrush &aBrush, QFont &aFont,
                      QColor &aFontColor) const override;
    void GetCellAlignment(int aCol, int aRow, Qt::Alignment &hAlign) const override;
    void GetFormat(int aCol, TSortStyle &aStyle) const override;
    void DrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect,
                  GridDrawState aState) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    class FieldList;
    void fillRow(const FieldList &fields, db::Query &ds, const TCbfCalculatedData &cbfCalculateData,
                 int aRow);
    int rowOrCurrent(int aRow) const { return aRow < 0 ? Row() : aRow; }
    const TAdvColumn *columnAt(int col) const;
    bool mayEnter(int col) const;
    void selectFirstColumn(bool (*wanted)(const TAdvColumn &));

    int fFlexibleColumn = 0;
    std::unique_ptr<TAdvColumns> fColumns;
    const QList<QPixmap> *fImageList = nullptr;
    QPointer<TSearchForm> fSearchForm;
    QString fKeyField;
    int fKeyRow = 0;
};
