/*
 * Builds the read-only department check dialog: a title label, an eleven-column grid described by
 * kColumns and a button bar, stacked in one vertical layout. The constructor lays out the widgets
 * and buildGrid defines the columns. FormCreate then loads the paths through the shared query
 * dm->q1 and writes one grid row per path through writeRow, which addresses cells by their
 * database column names. A load failure is reported and leaves the grid with its one empty row.
 * Header clicks sort the grid in place; Confirm ends the dialog with mrOk, while Close and reject
 * end it with mrCancel.
 */
#include "fm_Departments.h"

#include "DepartmentPaths.h"
#include "controls/FL32StringGrid.h"
#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "gui/AdvDialogs.h"
#include "gui/FormDesign.h"
#include "gui/TextFit.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

// One grid column as designed: the name cells are addressed by, the header text, the cell type,
// the header alignment, the width (0 hides the column) and whether its cells can be selected.
struct ColumnDesign
{
    const char *dbName;
    const char *header;
    TAdvColumnType type;
    TAlignment headerAlign;
    int width;
    bool canSelect;
};

// Order here is the grid's column order; LEVEL and HID have width 0 and cannot be selected, so
// they hold data without showing it.
constexpr ColumnDesign kColumns[] = {
    {"LEVEL", "Level", ctNumber, taLeftJustify, 0, false},
    {"HID", "HID", ctNumber, taLeftJustify, 0, false},
    {"L1CODE", "L1 Code", ctText, taCenter, 48, true},
    {"L1DESC", "L1 Description", ctText, taLeftJustify, 140, true},
    {"L2CODE", "L2 Code", ctText, taCenter, 48, true},
    {"L2DESC", "L2 Description", ctText, taLeftJustify, 140, true},
    {"L3CODE", "L3 Code", ctText, taCenter, 48, true},
    {"L3DESC", "L3 Description", ctText, taLeftJustify, 140, true},
    {"SVAT", "Sales VAT", ctText, taCenter, 64, true},
    {"PVAT", "Purch VAT", ctText, taCenter, 64, true},
    {"OPENDEPT", "O/D", ctText, taCenter, 48, true},
};

// Index of L1DESC in kColumns, the column that takes the spare width.
constexpr int kDescriptionColumn = 3;
// Index of L1CODE, the first column with a non-zero width.
constexpr int kFirstVisibleColumn = 2;

// Colours as the form design stores them (0x00BBGGRR).
QColor FromTColor(int value)
{
    // Example: 0x0000FF has red in its lowest byte, so it yields QColor(255, 0, 0).
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

TfmCheckDepartments::TfmCheckDepartments(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCheckDepartments"));
    setWindowTitle(QStringLiteral("Check Department Details"));
    setFont(SegoeUi(11));
    resize(767, 528);

    Panel5 = new QLabel(QStringLiteral("Check Department Details"), this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(41);
    Panel5->setAlignment(Qt::AlignCenter);
    Panel5->setFont(SegoeUi(13));

    Panel6 = new QWidget(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    sg = new TFL32StringGrid(Panel6);
    sg->setObjectName(QStringLiteral("sg"));
    auto *gridLayout = new QVBoxLayout(Panel6);
    gridLayout->setContentsMargins(3, 3, 3, 3);
    gridLayout->addWidget(sg);

    Panel7 = new QWidget(this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedHeight(41);
    auto makeButton = [this](const char *name, const QString &text, int left) {
        auto *button = new QPushButton(text, Panel7);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 6, 110, 25);
        button->setFont(SegoeUi(13));
        button->setAutoDefault(false);
        return button;
    };
    cmConfirm = makeButton("cmConfirm", QStringLiteral("Confirm Changes"), 222);
    cmClose = makeButton("cmClose", QStringLiteral("Close"), 434);
    // Runs after setGeometry, so the fit to the text starts from the designed rectangle.
    WidenToText(cmConfirm);
    WidenToText(cmClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel5);
    layout->addWidget(Panel6, 1);
    layout->addWidget(Panel7);

    // buildGrid must run before FormCreate, since writeRow finds cells by the column names it
    // registers.
    buildGrid();
    connect(cmConfirm, &QPushButton::clicked, this, &TfmCheckDepartments::cmConfirmClick);
    connect(cmClose, &QPushButton::clicked, this, &TfmCheckDepartments::cmCloseClick);

    PressButtonsOnEnter(this);
    CenterOnScreen(this);
    KeepOpenOnEscape(this);

    // Loads data last, once the grid and its columns exist.
    FormCreate();
}

void TfmCheckDepartments::buildGrid()
{
    sg->setFont(SegoeUi(11));
    sg->setFixedRows(1);
    sg->setRowHeights(0, 20);
    sg->setDefaultRowHeight(20);
    sg->setGridLineColor(FromTColor(15527152));
    sg->setShowHint(true);
    // A review: cells can be selected and copied, not typed over, since nothing is saved.
    sg->setOptions(sg->Options() & ~(BaseGrid::goEditing | BaseGrid::goAlwaysShowEditor));
    sg->horizontalHeader()->setSectionsClickable(true);
    connect(sg->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfmCheckDepartments::sgHeaderClick);

    const QColor windowColour = QGuiApplication::palette().color(QPalette::Base);
    sg->Columns().Clear();
    for (const ColumnDesign &design : kColumns) {
        // Cells are left-justified whatever the design says; only the header takes
        // design.headerAlign.
        sg->AddColumn(QLatin1String(design.dbName), QLatin1String(design.header), design.type, taLeftJustify,
                      design.headerAlign, design.width, design.canSelect, false);
        // The column just added is the last one, so Count() - 1 addresses it; every column gets
        // the palette's base colour as background.
        sg->Columns().Items(sg->Columns().Count() - 1).setColor(windowColour);
    }
    sg->setStretchColumn(kDescriptionColumn);
    sg->OnGetCellColor = [this](const BaseGrid &sender, int aRow, int aCol, BaseGrid::GridDrawState aState,
                                QBrush &aBrush, QFont &aFont, QColor &aFontColor) {
        sgGetCellColor(sender, aRow, aCol, aState, aBrush, aFont, aFontColor);
    };
}

void TfmCheckDepartments::FormCreate()
{
    // Puts the current cell on the first visible column, since columns 0 and 1 are hidden.
    sg->setCol(kFirstVisibleColumn);
    sg->ClearNormalCells();
    // One fixed header row plus one spare data row, which the first path fills.
    sg->setRowCount(2);

    QList<DepartmentPath> paths;
    try {
        // Throws on a failed select; LoadDepartmentPaths has already closed dm->q1 by then, so the
        // query is not left open.
        paths = LoadDepartmentPaths(dm->q1);
    } catch (...) {
        // The window still opens, with whatever there is to show.
        ReportError(std::current_exception());
    }

    // Example: three paths fill row 1 and then add rows 2 and 3, leaving RowCount at 4; with no
    // paths the spare row stays empty.
    for (const DepartmentPath &path : paths) {
        // The Level cell, never empty once written, tells a filled row from the spare one.
        if (sg->CellAsInt(QStringLiteral("LEVEL"), sg->RowCount() - 1, -1) > 0)
            sg->AddRow();
        writeRow(sg->RowCount() - 1, path);
    }
    // Widens the columns to their text only after every row is written.
    sg->FitColumnsToText(true);
}

// A click on a header sorts by that column; a second click on it reverses the order.
void TfmCheckDepartments::sgHeaderClick(int aCol)
{
    BaseGrid::TSortSettings sorting = sg->SortSettings();
    // Example: clicking column 3 twice gives ascending, then descending; a click on another column
    // starts again at ascending.
    sorting.Direction = sorting.Column == aCol && sorting.Direction == BaseGrid::sdAscending
                            ? BaseGrid::sdDescending
                            : BaseGrid::sdAscending;
    sorting.Column = aCol;
    sg->setSortSettings(sorting);
    sg->QSort();
}

void TfmCheckDepartments::writeRow(int row, const DepartmentPath &path)
{
    // Only marks the row as filled; the depth shows in which codes are present.
    sg->SetCell(QStringLiteral("LEVEL"), QStringLiteral("1"), row);
    // HID carries the key of the deepest level, as ReadPath chose it.
    sg->SetCell(QStringLiteral("HID"), path.hid, row);
    sg->SetCell(QStringLiteral("L1CODE"), path.l1Code, row);
    sg->SetCell(QStringLiteral("L1DESC"), path.l1Desc, row);
    sg->SetCell(QStringLiteral("L2CODE"), path.l2Code, row);
    sg->SetCell(QStringLiteral("L2DESC"), path.l2Desc, row);
    sg->SetCell(QStringLiteral("L3CODE"), path.l3Code, row);
    sg->SetCell(QStringLiteral("L3DESC"), path.l3Desc, row);
    sg->SetCell(QStringLiteral("SVAT"), path.salesVat, row);
    sg->SetCell(QStringLiteral("PVAT"), path.purchVat, row);
}

void TfmCheckDepartments::sgGetCellColor(const BaseGrid &, int, int, BaseGrid::GridDrawState, QBrush &,
                                         QFont &, QColor &aFontColor)
{
    // Every cell draws black text whatever its state; the brush and font are left as the grid set
    // them.
    aFontColor = Qt::black;
}

void TfmCheckDepartments::cmConfirmClick()
{
    // exec() returns 1 here.
    done(mrOk);
}

void TfmCheckDepartments::cmCloseClick()
{
    // QDialog turns the close of a visible dialog into reject(), so Close ends with mrCancel, as
    // the title bar does.
    close();
}

void TfmCheckDepartments::reject()
{
    // Any rejection, a close included, ends with mrCancel (2).
    done(mrCancel);
}
