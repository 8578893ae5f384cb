#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

class GridModel;

// The string grid every grid of the tool stands on: cells of text addressed by
// (column, row), with an optional fixed header row counted as row 0, a current
// cell, row selection, update mode, sorting and the overridable queries that
// derived grids use to turn stored text into what is shown.
//
// Every cell has a stored text (GridCells) and a display text (Cells, which goes
// through GetDisplText). Writing a cell stores the text unchanged.
class BaseGrid : public QTableView
{
    Q_OBJECT
public:
    enum GridOption
    {
        goRowSelect = 0x01,
        goRangeSelect = 0x02,
        goTabs = 0x04,
        goDrawFocusSelected = 0x08,
        goEditing = 0x10,
        goAlwaysShowEditor = 0x20,
        goHorzLine = 0x40,
        goVertLine = 0x80,
    };
    Q_DECLARE_FLAGS(GridOptions, GridOption)

    enum GridDrawStateFlag
    {
        gdSelected = 0x1,
        gdFocused = 0x2,
        gdFixed = 0x4
    };
    Q_DECLARE_FLAGS(GridDrawState, GridDrawStateFlag)

    enum TSortStyle
    {
        ssAutomatic,
        ssAlphabetic,
        ssAnsiAlphaNoCase,
        ssNumeric,
        ssFinancial,
        ssShortDateEU
    };
    enum TSortDirection
    {
        sdAscending,
        sdDescending
    };
    struct TSortSettings
    {
        int Column = -1; // QSort sorts by this column; negative: no sorting
        bool Show = false;
        bool Full = true;
        TSortDirection Direction = sdAscending;
    };

    enum TWheelAction
    {
        waSelect,
        waScroll
    };
    struct TMouseActions
    {
        TWheelAction WheelAction = waSelect;
        int WheelIncrement = 0;         // rows per wheel step; 0 leaves the step to the system
        bool DisjunctRowSelect = false; // Ctrl+click adds or removes single rows
    };

    enum TScrollPosition
    {
        spTop,
        spMiddle,
        spBottom
    };

    explicit BaseGrid(QWidget *parent = nullptr);
    ~BaseGrid() override;
    Q_DISABLE_COPY_MOVE(BaseGrid)

    // Cells. Row 0 is the header row while FixedRows is 1.
    QString Cells(int aCol, int aRow) const;
    QString GridCells(int aCol, int aRow) const;
    void setCells(int aCol, int aRow, const QString &text);
    void ClearNormalCells();

    int RowCount() const;
    void setRowCount(int rows); // never below FixedRows + 1
    int ColCount() const;
    void setColCount(int columns);
    int FixedRows() const { return fFixedRows; }
    void setFixedRows(int rows); // 0 or 1
    int FixedFooters() const { return 0; }
    QStringList ColumnHeaders() const;
    void setColumnHeaders(const QStringList &headers);

    void AddRow();
    // Makes room for a number of rows about to be added one by one.
    void ReserveRows(int rows);
    void InsertRows(int index, int count);
    void RemoveRows(int index, int count);

    // Current cell. Moving it asks SelectCell first; a refusal leaves it unchanged.
    int Row() const { return fRow; }
    void setRow(int row);
    int Col() const { return fCol; }
    void setCol(int column);
    void GotoCell(int aCol, int aRow);
    void ScrollInView(int aCol, int aRow, TScrollPosition position);

    // Selection.
    void ClearRowSelect();
    bool RowSelect(int aRow) const;
    void setRowSelect(int aRow, bool selected);
    bool SelectedCells(int aCol, int aRow) const;
    bool IsSelected(int aCol, int aRow) const;

    // Geometry, in the grid's own coordinates.
    int ColWidths(int aCol) const;
    void setColWidths(int aCol, int width);
    int RowHeights(int aRow) const;
    void setRowHeights(int aRow, int height); // the header row hides at 0 or less
    int DefaultRowHeight() const;
    void setDefaultRowHeight(int height);
    int VisibleRowCount() const;
    QRect CellRect(int aCol, int aRow) const;
    void MouseToCell(int x, int y, int &aCol, int &aRow) const;
    // The column that takes up the spare width of the view (-1: none).
    void setStretchColumn(int aCol);

    GridOptions Options() const { return fOptions; }
    void setOptions(GridOptions options);
    TMouseActions MouseActions() const { return fMouseActions; }
    void setMouseActions(const TMouseActions &actions);
    TSortSettings SortSettings() const { return fSortSettings; }
    void setSortSettings(const TSortSettings &settings) { fSortSettings = settings; }

    QColor Color() const { return fColor; }
    void setColor(const QColor &color);
    QColor SelectionColor() const { return fSelectionColor; }
    void setSelectionColor(const QColor &color);
    QColor GridLineColor() const { return fGridLineColor; }
    void setGridLineColor(const QColor &color);
    bool ShowHint() const { return fShowHint; }
    void setShowHint(bool show) { fShowHint = show; }

    // Painting is suspended between the outermost BeginUpdate and its EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    void QSort();
    // Puts the selected cells on the clipboard (Ctrl+C does it too).
    void CopySelection() const;

    // Check boxes in single cells.
    void AddCheckBox(int aCol, int aRow, bool state);
    bool HasCheckBox(int aCol, int aRow) const;
    bool GetCheckBoxState(int aCol, int aRow) const;
    void SetCheckBoxState(int aCol, int aRow, bool state);

    // Events, called by the base processing of the queries below; the queries
    // only read the grid, so their events get it read-only.
    std::function<void(BaseGrid &sender, int aCol, int aRow, bool &canSelect)> OnSelectCell;
    std::function<void(const BaseGrid &sender, int aRow, int aCol, GridDrawState aState, QBrush &aBrush,
                       QFont &aFont, QColor &aFontColor)>
        OnGetCellColor;
    std::function<void(const BaseGrid &sender, int aCol, int aRow, QString &value)> OnGetDisplText;
    std::function<void(const BaseGrid &sender, int aCol, int aRow, Qt::Alignment &hAlign)> OnGetAlignment;
    std::function<void(const BaseGrid &sender, int aCol, TSortStyle &aStyle)> OnGetFormat;
    std::function<void(const BaseGrid &sender, int aCol, int aRow, QString &hintStr)> OnGridHint;
    // Called after the grid's own handling of a press or release on a cell area;
    // x, y in the grid's coordinates.
    std::function<void(BaseGrid &sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                       int y)>
        OnMouseDown;
    std::function<void(BaseGrid &sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x,
                       int y)>
        OnMouseUp;

    // The overridable queries. Derived grids change the answer and call the base
    // processing before or after, as each one needs.
    virtual bool SelectCell(int aCol, int aRow);
    virtual QString GetDisplText(int aCol, int aRow) const;
    virtual QString GetGridHint(int aCol, int aRow) const;
    virtual void GetCellColor(int aCol, int aRow, GridDrawState aState, QBrush &aBrush, QFont &aFont,
                              QColor &aFontColor) const;
    virtual void GetCellAlignment(int aCol, int aRow, Qt::Alignment &hAlign) const;
    virtual void GetFormat(int aCol, TSortStyle &aStyle) const;
    virtual void DrawCell(QPainter &painter, int aCol, int aRow, const QRect &rect,
                          GridDrawState aState) const;

    // For the model and the delegate.
    GridModel &gridModel() const { return *fModel; }
    void paintCell(QPainter &painter, const QRect &rect, const QModelIndex &index, bool selected) const;
    void editCell(int aCol, int aRow, const QString &text) { setCells(aCol, aRow, text); }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void updateGeometries() override;

    // Grid row / column of a view index and back.
    int gridRow(const QModelIndex &index) const { return index.row() + fFixedRows; }
    QModelIndex cellIndex(int col, int row) const;
    bool moveCurrent(int aCol, int aRow);

private:
    void applyOptions();
    void applyColumnWidth(int col);
    void applyStretch();
    void applyHeaderHeight();
    void syncCurrent();
    QItemSelectionModel::SelectionFlags moveFlags() const;
    bool isDataCell(int aCol, int aRow) const;

    GridModel *fModel = nullptr;
    int fFixedRows = 1;
    int fRow = 1;
    int fCol = 0;
    int fUpdateCount = 0;
    int fHeaderHeight = 20;
    int fStretchColumn = -1;
    int fWheelRemainder = 0;
    bool fMovingCurrent = false;
    bool fIgnoreCurrentChange = false;
    bool fShowHint = false;
    bool fAutoScroll = true;
    std::vector<int> fColWidths;
    GridOptions fOptions = GridOptions(goRangeSelect | goHorzLine | goVertLine | goDrawFocusSelected);
    TMouseActions fMouseActions;
    TSortSettings fSortSettings;
    QColor fColor;
    QColor fSelectionColor;
    QColor fGridLineColor;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BaseGrid::GridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(BaseGrid::GridDrawState)
