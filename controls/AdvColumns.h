#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class BaseGrid;
class TAdvColumns;

enum TAdvColumnType
{
    ctText,
    ctFloat,
    ctImage,
    ctNumber,
    ctDate
};
enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

// An index outside a list, as the grids report a column name that matches no column.
class EListError : public std::out_of_range
{
public:
    explicit EListError(int index);
};

// One column description of a TFL32StringGrid: header caption, column name, width,
// alignments, colour, type and, for image columns, which image and hint belong to
// which cell text. Image assignment lines read "VALUE:INDEX[:HINT]"; a VALUE of "~"
// stands for every non-empty cell text, a HINT of "#" on such a line for the text itself.
class TAdvColumn
{
public:
    explicit TAdvColumn(TAdvColumns &collection);
    Q_DISABLE_COPY_MOVE(TAdvColumn)

    // Copies everything but ShowHint and Tag, and signals nothing.
    void Assign(const TAdvColumn &source);
    QString GetDisplayName() const;
    int GetImageIndex(const QString &cellContent) const;
    QString GetCellHint(const QString &cellContent) const;
    int Index() const;

    QString Caption() const { return fCaption; }
    void setCaption(const QString &value);
    QString DBColumn() const { return fDBColumn; }
    void setDBColumn(const QString &value) { fDBColumn = value; }
    int Width() const { return fWidth; }
    void setWidth(int value);
    TAlignment Alignment() const { return fAlignment; }
    void setAlignment(TAlignment value);
    TAlignment HeaderAlign() const { return fHeaderAlign; }
    void setHeaderAlign(TAlignment value);
    QColor Color() const { return fColor; }
    void setColor(const QColor &value) { fColor = value; }
    bool CanEdit() const { return fCanEdit; }
    void setCanEdit(bool value) { fCanEdit = value; }
    bool CanSelect() const { return fCanSelect; }
    void setCanSelect(bool value) { fCanSelect = value; }
    TAdvColumnType ColumnType() const { return fColumnType; }
    void setColumnType(TAdvColumnType value) { fColumnType = value; }
    QStringList ImageAssgnments() const { return fImages; }
    void setImageAssgnments(const QStringList &value) { fImages = value; }
    QString Hint() const { return fHint; }
    void setHint(const QString &value);
    bool ShowHint() const { return fShowHint; }
    void setShowHint(bool value);
    int MinSize() const { return fMinSize; }
    void setMinSize(int value) { fMinSize = value; }
    int Tag() const { return fTag; }
    void setTag(int value) { fTag = value; }

private:
    void Changed();

    TAdvColumns &fCollection;
    QString fCaption;
    QString fDBColumn;
    int fWidth = 64;
    TAlignment fAlignment = taLeftJustify;
    TAlignment fHeaderAlign = taLeftJustify;
    QColor fColor;
    bool fCanEdit = false;
    bool fCanSelect = false;
    TAdvColumnType fColumnType = ctText;
    QStringList fImages;
    QString fHint;
    bool fShowHint = true;
    int fMinSize = 0;
    int fTag = 0;
};

// The columns of a grid. Keeps the grid's column count, header captions and column
// widths in step with the items: after every change signal, after items are added,
// deleted or cleared, and at the end of an update block.
class TAdvColumns
{
public:
    // Starts with one default column.
    explicit TAdvColumns(BaseGrid *myOwner);
    ~TAdvColumns();
    Q_DISABLE_COPY_MOVE(TAdvColumns)

    TAdvColumn &Add();
    int Count() const { return int(fItems.size()); }
    TAdvColumn &Items(int Index) const; // raises EListError outside 0 .. Count - 1
    void SetItem(int Index, const TAdvColumn &Value) { Items(Index).Assign(Value); }
    void Delete(int Index);
    void Clear();
    // Replaces the items with copies of another collection's.
    void Assign(const TAdvColumns &source);
    int ItemID(const QString &ColName) const;
    BaseGrid *GetOwner() const { return fGrid; }

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();

private:
    friend class TAdvColumn;
    void Changed();
    void Update();

    BaseGrid *fGrid;
    std::vector<std::unique_ptr<TAdvColumn>> fItems;
    int fUpdateCount = 0;
};
