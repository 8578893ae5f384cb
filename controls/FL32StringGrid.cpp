/*
 * Implements the work-window grid on top of BaseGrid, with a TAdvColumns collection whose item i
 * describes grid column i: its name, type, width, alignment, colour, hint and whether it may be
 * selected. Name-based accessors turn a column name into an index through ColumnID, then read or
 * write a cell of the given row or of the current one. The overridden queries that the base grid
 * calls while painting, sorting, hinting and moving the cursor ask the column item for an answer.
 * When a column has no item they fall back to the base answer. GetFirstKey stores a key field and
 * a row cursor, and GetNextKey advances that cursor one call at a time.
 */
#include "controls/FL32StringGrid.h"

#include "controls/SearchForm.h"
#include "gui/AdvDialogs.h"
#include "gui/TextFit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

namespace {

// Room a cell leaves beside its text: the drawing inset and a pixel to spare.
constexpr int cellTextMargin = 6;

// Gives the horizontal Qt flag for a column alignment; taLeftJustify, and any value the switch
// does not name, give Qt::AlignLeft.
Qt::Alignment toQt(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

// The grid starts unsorted (sort column -1, so FillFromDS skips QSort), Tab moves between cells,
// the focused cell is not drawn as selected, and the wheel scrolls in steps of 16.
TFL32StringGrid::TFL32StringGrid(QWidget *aOwner) : BaseGrid(aOwner)
{
    // The collection is created only after BaseGrid's constructor has run, so until this line
    // fColumns is null; columnAt allows for that.
    fColumns = std::make_unique<TAdvColumns>(this);
    setDefaultRowHeight(20);
    TSortSettings sort = SortSettings();
    sort.Column = -1;
    sort.Show = false;
    sort.Full = false;
    setSortSettings(sort);
    // Adds goTabs and removes goDrawFocusSelected, leaving every other option as the base set it.
    setOptions((Options() | goTabs) & ~GridOptions(goDrawFocusSelected));
    setShowHint(true);
    TMouseActions actions = MouseActions();
    actions.WheelAction = waScroll;
    actions.WheelIncrement = 16;
    setMouseActions(actions);
}

TFL32StringGrid::~TFL32StringGrid() = default;

// Gives null for -1, for an index past the last item (col 5 with 3 items) and while fColumns is
// null, so each override falls back to base behaviour.
const TAdvColumn *TFL32StringGrid::columnAt(int col) const
{
    // The collection is still being built while the base grid sets itself up.
    return fColumns && col >= 0 && col < fColumns->Count() ? &fColumns->Items(col) : nullptr;
}

void TFL32StringGrid::setImageList(const QList<QPixmap> *value)
{
    // Only the pointer is kept, so the list has to stay alive while it is set. The repaint shows
    // the new images at once.
    fImageList = value;
    viewport()->update();
}

// ---- access by column name ----

int TFL32StringGrid::ColumnID(const QString &aColumnName, bool silent) const
{
    // An unknown name gives -1 and shows the error box unless silent; the -1 is returned either
    // way.
    const int id = fColumns->ItemID(aColumnName);
    if (id < 0 && !silent)
        ShowErrorBox(
            QStringLiteral("Column name %1: no such column in grid %2.").arg(aColumnName, objectName()));
    return id;
}

QString TFL32StringGrid::ColumnName(int aColumnID) const
{
    // The index goes straight to Items without a range check here.
    return fColumns->Items(aColumnID).DBColumn();
}

TAdvColumn &TFL32StringGrid::Column(const QString &aColumnName) const
{
    return fColumns->Items(ColumnID(aColumnName));
}

QString TFL32StringGrid::GetCell(const QString &aColumn, int aRow, bool useRawData) const
{
    try {
        const int column = ColumnID(aColumn);
        if (column < 0)
            return QString();
        const int row = rowOrCurrent(aRow);
        // useRawData reads the stored text through GridCells. Otherwise Cells gives the display
        // text, so a ctFloat cell reads with thousands separators rather than as stored.
        return useRawData ? GridCells(column, row) : Cells(column, row);
    } catch (...) {
        // Any exception while reading turns into empty text.
        return QString();
    }
}

qint64 TFL32StringGrid::CellAsInt(const QString &aColumn, int aRow, qint64 aDefault, bool useRawData) const
{
    // aDefault is passed to TextToInt along with the text it may be unable to read.
    return TextToInt(GetCell(aColumn, aRow, useRawData), aDefault);
}

qint32 TFL32StringGrid::CellAsInt32(const QString &aColumn, int aRow, qint64 aDefault) const
{
    // Narrows the 64-bit result by a plain conversion; the 64-bit default goes through the same
    // conversion.
    return qint32(CellAsInt(aColumn, aRow, aDefault, false));
}

double TFL32StringGrid::CellAsFloat(const QString &aColumn, int aRow, double aDefault) const
{
    return ReadNumber(GetCell(aColumn, aRow, false), aDefault);
}

TDateTime TFL32StringGrid::CellAsDate(const QString &aColumn, int aRow, TDateTime aDefault) const
{
    const QString text = GetCell(aColumn, aRow, false);
    // Empty display text gives aDefault; any other text goes to TextToDate.
    return text.isEmpty() ? aDefault : TextToDate(text);
}

void TFL32StringGrid::SetCell(const QString &aColumn, const QString &aValue, int aRow)
{
    try {
        // An unknown name shows the error box through ColumnID and then writes nothing.
        const int column = ColumnID(aColumn);
        if (column >= 0)
            setCells(column, rowOrCurrent(aRow), aValue);
    } catch (...) {
        // Writing a cell never fails the caller.
    }
}

// ---- rows ----

double TFL32StringGrid::GetColumnSum(const QString &aColumnName) const
{
    const int column = ColumnID(aColumnName);
    if (column < 0)
        return 0;
    double sum = 0;
    // Covers every row below the fixed rows up to RowCount, footer rows included. It reads display
    // text, and text that does not parse counts as 0.
    for (int r = FixedRows(); r < RowCount(); ++r)
        sum += ReadNumber(Cells(column, r), 0);
    return sum;
}

int TFL32StringGrid::FindRow(const QString &aColumnName, const QString &aCellValue) const
{
    const int column = ColumnID(aColumnName);
    if (column < 0)
        return -1;
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (Cells(column, r) == aCellValue)
            return r;
    return -1;
}

void TFL32StringGrid::selectFirstColumn(bool (*wanted)(const TAdvColumn &))
{
    // The current column becomes the first column whose item passes the predicate; if no item
    // passes, the column stays as it was.
    for (int c = 0; c < fColumns->Count(); ++c)
        if (wanted(fColumns->Items(c))) {
            setCol(c);
            return;
        }
}

bool TFL32StringGrid::ScrollToRow(const QString &aColumnName, const QString &aCellValue)
{
    const int row = FindRow(aColumnName, aCellValue);
    // FindRow returns either -1 or a data row, so this comparison is enough to tell found from not
    // found.
    const bool found = row >= FixedRows();
    if (found) {
        setRow(row);
        // Scrolls across to the flexible column (column 0 when it is negative) and puts the row in
        // the middle of the view.
        ScrollInView(fFlexibleColumn < 0 ? 0 : fFlexibleColumn, row, spMiddle);
    } else {
        setRow(FixedRows());
    }
    selectFirstColumn([](const TAdvColumn &column) { return column.CanSelect(); });
    // The handler is told the final position; its canSelect answer is not used.
    if (OnSelectCell) {
        bool canSelect = true;
        OnSelectCell(*this, Col(), Row(), canSelect);
    }
    return found;
}

int TFL32StringGrid::RecordCount() const
{
    // An empty first cell in the first data row means no records. This is the state
    // ClearNormalCells leaves. Otherwise every row below the fixed rows counts, footers included.
    return Cells(0, FixedRows()).isEmpty() ? 0 : RowCount() - FixedRows();
}

int TFL32StringGrid::GetFirstKey(const QString &keyField, QString &aKeyValue)
{
    fKeyField = keyField;
    // Restarts the cursor at the first data row; the GetNextKey calls that follow walk on from
    // there.
    fKeyRow = FixedRows();
    return GetNextKey(aKeyValue);
}

int TFL32StringGrid::GetNextKey(QString &aKeyValue)
{
    while (fKeyRow <= RowCount() - 1) {
        // fKeyRow moves past each row it examines, so the next call resumes below the row just
        // returned. A row counts when it is row-selected or when any of its cells is selected.
        const int row = fKeyRow++;
        bool selected = RowSelect(row);
        for (int c = 0; !selected && c < ColCount(); ++c)
            selected = SelectedCells(c, row);
        if (selected) {
            aKeyValue = GetCell(fKeyField, row, false);
            return row;
        }
    }
    return -1;
}

void TFL32StringGrid::AddColumn(const QString &dbName, const QString &header, TAdvColumnType cType,
                                TAlignment Alignment, TAlignment headerAlignment, int Width, bool CanSelect,
                                bool CanEdit)
{
    // Appends the item, so the new column's index is the previous Count.
    TAdvColumn &column = fColumns->Add();
    column.setDBColumn(dbName);
    column.setCaption(header);
    column.setColumnType(cType);
    column.setAlignment(Alignment);
    column.setHeaderAlign(headerAlignment);
    column.setWidth(Width);
    column.setCanSelect(CanSelect);
    column.setCanEdit(CanEdit);
}

void TFL32StringGrid::AddDataRow(const QStringList &fValues, bool insert)
{
    int row = 0;
    // insert puts the new row at the top of the data rows. Otherwise AddRow adds one and the row
    // just above the footers is filled; with RowCount 10 after AddRow and 1 footer, that is row 8.
    if (insert) {
        InsertRows(FixedRows(), 1);
        row = FixedRows();
    } else {
        AddRow();
        row = RowCount() - FixedFooters() - 1;
    }
    for (int i = 0; i < fValues.size(); ++i) {
        const QString &value = fValues[i];
        // Values fill columns from 0 in order, with a leading '#' dropped: "#12" is stored as
        // "12".
        setCells(i, row, value.startsWith(u'#') ? value.mid(1) : value);
    }
    // Makes column 1 and the new row current, then scrolls to the last grid row.
    setCol(1);
    setRow(row);
    ScrollInView(1, RowCount() - 1, spMiddle);
}

void TFL32StringGrid::RemoveDataRow(int aRow)
{
    const int row = aRow == -1 ? Row() : aRow;
    // With only one data row left, its cells are cleared instead of removing it, so the grid
    // always keeps a row below the fixed rows. An aRow of -1 means the current row.
    if (RowCount() > FixedRows() + 1)
        RemoveRows(row, 1);
    else
        ClearNormalCells();
}

int TFL32StringGrid::CellWidthForText(const QString &text, const QFont &cellFont) const
{
    // Adds cellTextMargin: text 94 px wide needs a cell of 100.
    return QFontMetrics(cellFont).horizontalAdvance(text) + cellTextMargin;
}

int TFL32StringGrid::WidthForTexts(int col, const QStringList &texts, const QFont &cellFont) const
{
    // Starts from both frame edges plus the scroll bar's hint width and adds each item's width.
    // Column col takes its width or its widest text need, whichever is larger.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < fColumns->Count(); ++c) {
        int column = fColumns->Items(c).Width();
        if (c == col)
            for (const QString &text : texts)
                column = qMax(column, CellWidthForText(text, cellFont));
        width += column;
    }
    return width;
}

void TFL32StringGrid::FitColumnsToText(bool withCells)
{
    fColumns->BeginUpdate();
    for (int c = 0; c < fColumns->Count(); ++c) {
        TAdvColumn &column = fColumns->Items(c);
        // Columns of width 0 or less are hidden and stay hidden.
        if (column.Width() <= 0)
            continue;
        // Starts from the width the header caption needs, then raises it to the widest display
        // text of the data rows.
        int needed = SectionWidthForText(horizontalHeader(), c);
        for (int r = FixedRows(); withCells && r < RowCount(); ++r)
            needed = qMax(needed, CellWidthForText(Cells(c, r)));
        if (needed > column.Width())
            column.setWidth(needed);
    }
    fColumns->EndUpdate();
}

void TFL32StringGrid::Adjust()
{
    // Does nothing when the flexible column is negative or has no item.
    if (fFlexibleColumn < 0 || fFlexibleColumn >= fColumns->Count())
        return;
    int total = 0;
    for (int c = 0; c < ColCount(); ++c)
        total += ColWidths(c);
    // spare is the grid width minus all column widths. It loses 20 more when the visible rows are
    // fewer than RowCount-1, and the next line holds back 4 more.
    int spare = width() - total;
    if (VisibleRowCount() < RowCount() - 1)
        spare -= 20; // room for the vertical scroll bar
    // With a grid 600 wide, columns totalling 500 and no scroll bar, a flexible column of 120
    // becomes 120+100-4 = 216. The result never goes below the item's MinSize.
    const int wanted = ColWidths(fFlexibleColumn) + spare - 4;
    const int minSize = fColumns->Items(fFlexibleColumn).MinSize();
    setColWidths(fFlexibleColumn, wanted > minSize ? wanted : minSize);
}

void TFL32StringGrid::InvokeSearch()
{
    // Each grid has one find window, made on first use with the parent's top-level window as its
    // owner. The QPointer becomes null if that window is destroyed, and the next call then makes a
    // new one.
    if (!fSearchForm) {
        QWidget *form = parentWidget() ? parentWidget()->window() : nullptr;
        fSearchForm = new TSearchForm(form, this);
    }
    fSearchForm->show();
    fSearchForm->raise();
    fSearchForm->activateWindow();
    // The search box: typing after F3 goes straight into it.
    fSearchForm->setFocus(Qt::ShortcutFocusReason);
}

// ---- the overridden queries ----

bool TFL32StringGrid::mayEnter(int col) const
{
    // In row-select mode every column may be entered. Otherwise the item must allow selection and
    // have a width above 0.
    if (Options().testFlag(goRowSelect))
        return true;
    const TAdvColumn &column = fColumns->Items(col);
    return column.CanSelect() && column.Width() > 0;
}

// A refused cell in the current row moves the current column on, in the
// direction of travel, to the nearest column that may be entered.
bool TFL32StringGrid::SelectCell(int aCol, int aRow)
{
    bool allowed = false;
    try {
        // An exception from the base or from the item lookup counts as a refusal.
        allowed = mayEnter(aCol) && BaseGrid::SelectCell(aCol, aRow);
    } catch (...) {
        allowed = false;
    }
    // A refusal in another row is returned unchanged; only a refused move within the current row
    // searches onward.
    if (allowed || aRow != Row())
        return allowed;
    auto accepts = [this, aRow](int c) {
        try {
            return BaseGrid::SelectCell(c, aRow) && mayEnter(c);
        } catch (...) {
            return false;
        }
    };
    // If the current column is 2 and column 3 is refused, columns 4, 5 and so on are tried, and
    // the first one accepted becomes current. Either way the call returns false, so the base never
    // moves to aCol itself. A refused aCol equal to Col moves nothing.
    if (aCol > Col()) {
        for (int c = aCol + 1; c < ColCount(); ++c)
            if (accepts(c)) {
                setCol(c);
                break;
            }
    } else if (aCol < Col()) {
        for (int c = aCol - 1; c >= 0; --c)
            if (accepts(c)) {
                setCol(c);
                break;
            }
    }
    return false;
}

QString TFL32StringGrid::GetDisplText(int aCol, int aRow) const
{
    const QString text = BaseGrid::GetDisplText(aCol, aRow);
    const TAdvColumn *column = columnAt(aCol);
    // Row 0, and columns that have no item, show the base text. Other rows go through
    // CellDisplayText, and if that throws the base text is kept.
    if (aRow <= 0 || !column)
        return text;
    try {
        return CellDisplayText(column->ColumnType(), text);
    } catch (...) {
        return text;
    }
}

QString TFL32StringGrid::GetGridHint(int aCol, int aRow) const
{
    const QString hint = BaseGrid::GetGridHint(aCol, aRow);
    // A hint set in the base wins; a hint made only of blanks suppresses every hint for that cell.
    if (!hint.isEmpty())
        return hint.trimmed().isEmpty() ? QString() : hint;
    const TAdvColumn *column = columnAt(aCol);
    if (!column)
        return QString();
    // The header row shows the column's hint and image cells the hint for their stored value.
    // Other cells show their own text only when the column has ShowHint.
    if (aRow == 0)
        return column->Hint();
    if (column->ColumnType() == ctImage)
        return column->GetCellHint(Cells(aCol, aRow));
    return column->ShowHint() ? Cells(aCol, aRow) : QString();
}

void TFL32StringGrid::GetCellColor(int aCol, int aRow, GridDrawState aState, QBrush &aBrush, QFont &aFont,
                                   QColor &aFontColor) const
{
    const TAdvColumn *column = columnAt(aCol);
    // The column colour is set for data rows before the base runs, and the base may still replace
    // it.
    if (column && aRow >= FixedRows())
        aBrush = column->Color();
    BaseGrid::GetCellColor(aCol, aRow, aState, aBrush, aFont, aFontColor);
}

void TFL32StringGrid::GetCellAlignment(int aCol, int aRow, Qt::Alignment &hAlign) const
{
    if (const TAdvColumn *column = columnAt(aCol))
        hAlign = toQt(aRow == 0 ? column->HeaderAlign() : column->Alignment());
    BaseGrid::GetCellAlignment(aCol, aRow, hAlign);
}

void TFL32StringGrid::GetFormat(int aCol, TSortStyle &aStyle) const
{
    BaseGrid::GetFormat(aCol, aStyle);
    const TAdvColumn *column = columnAt(aCol);
    // Only an automatic style from the base is replaced by one chosen from the column type.
    if (aStyle != ssAutomatic || !column)
        return;
    switch (column->ColumnType()) {
    case ctFloat:
        aStyle = ssFinancial;
        break;
    case ctNumber:
        aStyle = ssNumeric;
        break;
    case ctDate:
        aStyle = ssShortDateEU;
        break;
    case ctText:
    case ctImage:
        aStyle = ssAnsiAlphaNoCase;
        break;
    }
}

// Image cells show their image, centred, instead of text.
void TFL32StringGrid::DrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect,
                               GridDrawState aState) const
{
    BaseGrid::DrawCell(painter, aCol, aRow, rect, aState);
    const TAdvColumn *column = columnAt(aCol);
    // The base draws first; image cells in rows above 0 are then painted over.
    if (aRow <= 0 || !column || column->ColumnType() != ctImage)
        return;
    QBrush brush;
    QFont cellFont = font();
    QColor fontColor;
    GetCellColor(aCol, aRow, aState, brush, cellFont, fontColor);
    // Without an OnGetCellColor handler, a selected image cell is filled with the selection
    // colour.
    if (!OnGetCellColor && aState.testFlag(gdSelected))
        brush = SelectionColor();
    painter.fillRect(rect.adjusted(0, 0, -1, -1), brush);

    const int index = column->GetImageIndex(Cells(aCol, aRow));
    // With no list, or an index outside it, the cell is filled but shows no image.
    if (fImageList && index >= 0 && index < fImageList->size()) {
        const QPixmap &image = fImageList->at(index);
        // A 16 px image in a 40 px cell starts 12 px in.
        painter.drawPixmap(rect.left() + (rect.width() - image.width()) / 2,
                           rect.top() + (rect.height() - image.height()) / 2, image);
    }
    if (aState.testFlag(gdFocused) && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.rect = rect.adjusted(0, 0, -1, -1);
        focus.backgroundColor = brush.color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// ---- keyboard and mouse ----

void TFL32StringGrid::keyPressEvent(QKeyEvent *event)
{
    // F3 opens the find window, and the key still goes on to the base.
    if (event->key() == Qt::Key_F3)
        InvokeSearch();
    BaseGrid::keyPressEvent(event);
}

// A right click on a row outside the selection selects that row alone, for
// example before a pop-up menu opens.
void TFL32StringGrid::mousePressEvent(QMouseEvent *event)
{
    BaseGrid::mousePressEvent(event);
    if (event->button() != Qt::RightButton)
        return;
    // Event positions are relative to the viewport, while MouseToCell works in widget coordinates.
    const QPoint at = viewport()->mapTo(this, event->position().toPoint());
    int aCol = -1;
    int aRow = -1;
    MouseToCell(at.x(), at.y(), aCol, aRow);
    // Acts only on a cell past column 0 and below the first data row whose column-1 cell is not
    // selected.
    if (aCol > 0 && aCol < ColCount() && aRow > FixedRows() && aRow < RowCount() && !IsSelected(1, aRow)) {
        TMouseActions actions = MouseActions();
        const bool disjunct = actions.DisjunctRowSelect;
        // Disjunct row selection is off only around setRow, so the click replaces the selection
        // instead of adding to it. processEvents lets the change be handled before the setting
        // comes back.
        actions.DisjunctRowSelect = false;
        setMouseActions(actions);
        setRow(aRow);
        QCoreApplication::processEvents();
        actions.DisjunctRowSelect = disjunct;
        setMouseActions(actions);
    }
}
