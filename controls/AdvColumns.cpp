/*
 * Implements the column descriptions of a grid and the collection that owns them. Each TAdvColumn
 * keeps a reference to its TAdvColumns. The setters for caption, width, alignments, hint and
 * ShowHint call Changed, which the collection turns into Update unless a BeginUpdate block is
 * open. Update pushes the column count, captions and widths to the owning BaseGrid, in that order.
 * Image and hint lookups read the column's assignment lines token by token, and ItemID finds a
 * column by its display name.
 */
#include "controls/AdvColumns.h"

#include "controls/BaseGrid.h"
#include "core/uUtils.h"

#include <algorithm>

namespace {

// Display name, and so the starting caption, of a column that has neither a column name nor a
// caption.
const QString baseDisplayName = QStringLiteral("TAdvColumn");
const QString anyText = QStringLiteral("~");
const QString ownText = QStringLiteral("#");

// Column names compare with only the letters a to z folded, as the product does.
QString asciiUpper(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

} // namespace

// The message carries the offending index, for example "List index out of bounds (5)".
EListError::EListError(int index)
    : std::out_of_range(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
{}

// ---- TAdvColumn ----

TAdvColumn::TAdvColumn(TAdvColumns &collection)
    : fCollection(collection),
      fColor(collection.GetOwner() ? collection.GetOwner()->Color() : QColor(Qt::white))
{
    // At this point the column name and caption are both still empty, so every new column starts
    // with the caption "TAdvColumn".
    fCaption = GetDisplayName();
}

void TAdvColumn::Changed()
{
    fCollection.Changed();
}

// Searches linearly by address. It returns -1 for a column not yet in its collection, as during
// its own constructor inside Add.
int TAdvColumn::Index() const
{
    for (int i = 0; i < fCollection.Count(); ++i)
        if (&fCollection.Items(i) == this)
            return i;
    return -1;
}

void TAdvColumn::setCaption(const QString &value)
{
    fCaption = value;
    Changed();
}

void TAdvColumn::setWidth(int value)
{
    fWidth = value;
    Changed();
}

void TAdvColumn::setAlignment(TAlignment value)
{
    fAlignment = value;
    Changed();
}

void TAdvColumn::setHeaderAlign(TAlignment value)
{
    fHeaderAlign = value;
    Changed();
}

void TAdvColumn::setHint(const QString &value)
{
    fHint = value;
    Changed();
}

void TAdvColumn::setShowHint(bool value)
{
    fShowHint = value;
    Changed();
}

void TAdvColumn::Assign(const TAdvColumn &source)
{
    // Self-assignment returns early, and the copy goes field by field, so the target keeps its own
    // collection reference.
    if (&source == this)
        return;
    fCaption = source.fCaption;
    fDBColumn = source.fDBColumn;
    fWidth = source.fWidth;
    fAlignment = source.fAlignment;
    fHeaderAlign = source.fHeaderAlign;
    fColor = source.fColor;
    fCanEdit = source.fCanEdit;
    fCanSelect = source.fCanSelect;
    fColumnType = source.fColumnType;
    fImages = source.fImages;
    fHint = source.fHint;
    fMinSize = source.fMinSize;
}

QString TAdvColumn::GetDisplayName() const
{
    // The column name outranks the caption. A column named "QTY" with caption "Quantity" is found
    // by ItemID as "qty" but not as "Quantity".
    if (!fDBColumn.isEmpty())
        return fDBColumn;
    if (!fCaption.isEmpty())
        return fCaption;
    return baseDisplayName;
}

// The first line that applies decides.
int TAdvColumn::GetImageIndex(const QString &cellContent) const
{
    const DelimiterGuard colon(QStringLiteral(":"));
    for (const QString &line : fImages) {
        const QString value = GetToken(0, line);
        // Example: lines {"OK:1", "~:2"} give 1 for "OK", 2 for "X" and -1 for an empty cell.
        if (value == cellContent || (value == anyText && !cellContent.isEmpty()))
            return int(TextToInt(GetToken(1, line), 0));
    }
    return -1;
}

// An exact line wins wherever it stands; otherwise the last "~" line seen does.
QString TAdvColumn::GetCellHint(const QString &cellContent) const
{
    const DelimiterGuard colon(QStringLiteral(":"));
    // Example: lines {"~:0:#", "OK:1:Fine"} give "Fine" for "OK" and "X" for "X". A line "~:0:N/A"
    // would instead give "N/A" to every text without its own line.
    QString wildcard;
    for (const QString &line : fImages) {
        const QString value = GetToken(0, line);
        if (value == anyText)
            wildcard = GetToken(2, line);
        if (wildcard == ownText)
            wildcard = cellContent;
        if (value == cellContent)
            return GetToken(2, line);
    }
    // An empty cell gets an empty hint unless some line's VALUE is itself empty and matched above.
    return cellContent.isEmpty() ? QString() : wildcard;
}

// ---- TAdvColumns ----

TAdvColumns::TAdvColumns(BaseGrid *myOwner) : fGrid(myOwner)
{
    // A new collection always holds one column. Clear, or Assign from an empty source, can still
    // leave it with none.
    Add();
}

TAdvColumns::~TAdvColumns() = default;

TAdvColumn &TAdvColumns::Add()
{
    // Changed refreshes the grid at once unless an update block is open. The reference stays valid
    // because the vector holds unique_ptrs.
    fItems.push_back(std::make_unique<TAdvColumn>(*this));
    Changed();
    return *fItems.back();
}

TAdvColumn &TAdvColumns::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Index);
    return *fItems[Index];
}

void TAdvColumns::Delete(int Index)
{
    // Items throws EListError before anything is erased, so a bad index leaves the list untouched.
    Items(Index); // range check
    fItems.erase(fItems.begin() + Index);
    Changed();
}

void TAdvColumns::Clear()
{
    fItems.clear();
    Changed();
}

void TAdvColumns::Assign(const TAdvColumns &source)
{
    if (&source == this)
        return;
    // The update block makes the clear and every Add count as one change, so the grid is updated
    // once at EndUpdate.
    BeginUpdate();
    fItems.clear();
    for (const auto &item : source.fItems)
        Add().Assign(*item);
    EndUpdate();
}

int TAdvColumns::ItemID(const QString &ColName) const
{
    // Returns the first match's index; any later column with the same display name is never found.
    const QString wanted = asciiUpper(ColName);
    const auto found = std::find_if(fItems.begin(), fItems.end(), [&wanted](const auto &item) {
        return asciiUpper(item->GetDisplayName()) == wanted;
    });
    return found == fItems.end() ? -1 : int(found - fItems.begin());
}

void TAdvColumns::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored instead of driving the counter
    // negative.
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        Update();
}

void TAdvColumns::Changed()
{
    if (fUpdateCount == 0)
        Update();
}

void TAdvColumns::Update()
{
    // Without a grid the columns are kept but nothing is shown.
    if (!fGrid)
        return;
    // The column count is set first so the header and width calls below address existing columns;
    // BaseGrid::setColWidths ignores indexes beyond its width list.
    fGrid->setColCount(Count());
    QStringList captions;
    for (const auto &item : fItems)
        captions << item->Caption();
    fGrid->setColumnHeaders(captions);
    for (int i = 0; i < Count(); ++i)
        fGrid->setColWidths(i, fItems[i]->Width());
}
