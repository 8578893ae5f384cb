/*
 * Implements a lookup picker whose items are "@"-delimited strings held in a TFLComboItems. Each
 * change to the items reaches ItemsChanged, which rebuilds the drop-out window's grid: ID in
 * column 0, text in column 1, up to three extra columns, items from row 1 on. The selection is
 * kept as fSelectedID, found by matching an ID against grid column 0, and the text box shows
 * column 1 of the current grid row. Typing a printable character searches the grid's cells by
 * prefix and completes the text box. Dataset fills read all records first with
 * fRespondToItemChange off, then rebuild the grid once. The drop-out window is created on first
 * use by EnsureDropOut, which most grid-touching methods call first.
 */
#include "controls/FLCustomCombobox.h"

#include "controls/BaseGrid.h"
#include "controls/fm_FLComboDropOut.h"
#include "core/db/Query.h"
#include "core/uUtils.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QToolButton>

#include <utility>

namespace {

// Separates ID, text and extra fields in each item string; every method that decodes items
// constructs a DelimiterGuard with it first.
const QString itemDelimiter = QStringLiteral("@");

// One item as the list shows it. The caller has "@" pushed as the delimiter.
struct DecodedItem
{
    QString id;
    QString text;
};

// A string of fewer than two tokens keeps its whole text and takes its position as ID, so "Red" at
// position 2 decodes to ID "2" and text "Red", while "7@Red" gives "7" and "Red".
DecodedItem decodeItem(const QString &item, int position)
{
    if (TokenCount(item) < 2)
        return {IntToText(position), item};
    return {GetToken(0, item), GetToken(1, item)};
}

} // namespace

// The text box: hands its keys, focus changes and mouse releases to the combobox after
// its own handling, so a typed character is already in the text when the search runs.
class TFLComboEdit : public QLineEdit
{
public:
    explicit TFLComboEdit(TFLCustomCombobox *combo) : QLineEdit(combo), fCombo(combo) {}

    void detach() { fCombo = nullptr; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The desktop's keys for opening a drop-down list.
        const bool altDown = event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier);
        // Alt+Down or F4 opens the list instead of reaching QLineEdit, and the key is accepted so
        // it goes no further.
        if (fCombo && fCombo->isEnabled() && (altDown || event->key() == Qt::Key_F4)) {
            fCombo->ButtonClick();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        if (fCombo)
            fCombo->EditWndProc(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        // Selecting everything on focus means the first typed key replaces the whole text.
        selectAll();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // Leaving the text box makes the combobox take its ID from the list's current row.
        if (fCombo)
            fCombo->EditChange();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        if (fCombo)
            fCombo->EditOnMouseUp();
    }

private:
    TFLCustomCombobox *fCombo;
};

TFLCustomCombobox::TFLCustomCombobox(QWidget *AOwner) : QFrame(AOwner)
{
    // Routes every Add, Insert and effective Clear to ItemsChanged, which rebuilds the grid only
    // while fRespondToItemChange is true.
    fItems.OnChange = [this] { ItemsChanged(); };
    fEditFont.setFamily(QStringLiteral("Tahoma"));
    fEditFont.setPixelSize(11);
    resize(width(), 20);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fEdit = new TFLComboEdit(this);
    fEdit->setObjectName(QStringLiteral("fEdit"));
    fEdit->setAlignment(Qt::AlignCenter);
    // The Ignored vertical policy lets the text box and the button fill the panel's full height
    // whatever their size hints.
    fEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    fEdit->setFont(fEditFont);
    layout->addWidget(fEdit);

    fButton = new QToolButton(this);
    fButton->setObjectName(QStringLiteral("fButton"));
    fButton->setArrowType(Qt::DownArrow);
    fButton->setToolTip(QStringLiteral("Open the list (Alt+Down, F4)"));
    fButton->setFixedWidth(20);
    fButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    fButton->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves keyboard focus in the text box, where ButtonClick also puts it.
    fButton->setFocusPolicy(Qt::NoFocus);
    connect(fButton, &QToolButton::clicked, this, &TFLCustomCombobox::ButtonClick);
    layout->addWidget(fButton);

    // Calls this class's own setEnabled, so the text box gets the Base colour of the enabled state
    // from the start.
    setEnabled(true);
}

TFLCustomCombobox::~TFLCustomCombobox()
{
    // With the flag off, any item change during teardown only resets the selection instead of
    // rebuilding a grid.
    fRespondToItemChange = false;
    // Events the text box still gets while it is torn down, such as losing focus, are no longer
    // forwarded here.
    fEdit->detach();
    fItems.OnChange = nullptr;
    if (fDropOut) {
        // fDropOut is a QPointer, so a window already deleted elsewhere is skipped; its back
        // pointer is cleared before deletion so it cannot call into this half-destroyed control.
        fDropOut->fMyCombo = nullptr;
        delete fDropOut;
    }
}

QLineEdit *TFLCustomCombobox::edit() const
{
    return fEdit;
}

TfmFLComboDropOut *TFLCustomCombobox::EnsureDropOut()
{
    if (!fDropOut) {
        fDropOut = new TfmFLComboDropOut(this, this);
        // The caption is applied once at creation; later setCaption calls update it directly.
        showCaption();
    }
    return fDropOut;
}

// Centres the label in the part of the window right of Image1 and keeps its y: window 300 wide,
// image 40, label 100 gives x = 40 + (300 - 40 - 100) / 2 = 120.
void TFLCustomCombobox::showCaption()
{
    QLabel *label = fDropOut->lbCaption;
    label->setText(fCaption);
    label->adjustSize();
    const int imageWidth = fDropOut->Image1->width();
    label->move(imageWidth + (fDropOut->width() - imageWidth - label->width()) / 2, label->y());
}

// ---- properties ----

void TFLCustomCombobox::setCaption(const QString &caption)
{
    fCaption = caption;
    if (fDropOut)
        showCaption();
}

void TFLCustomCombobox::setSelectedID(int value)
{
    // Stays -1 unless some row's column 0 holds the wanted ID; row 0 is scanned too and rows with
    // an empty ID are skipped.
    fSelectedID = -1;
    BaseGrid *grid = EnsureDropOut()->sgData;
    // No early stop: the last matching row wins.
    for (int row = 0; row < grid->RowCount(); ++row) {
        const QString id = grid->Cells(0, row);
        if (!id.isEmpty() && TextToInt(id, 0) == value) {
            if (grid->Row() != row)
                grid->setRow(row);
            fSelectedID = value;
        }
    }
    // Runs even when nothing matched, so the text box then shows the text of whatever row was
    // current.
    fEdit->setText(grid->Cells(1, grid->Row()));
}

int TFLCustomCombobox::SelectedTag() const
{
    // Decodes each item by position, the same way ItemsChanged numbered the grid, so positional
    // IDs match.
    DelimiterGuard delimiter(itemDelimiter);
    for (int i = 0; i < fItems.Count(); ++i)
        if (TextToInt(decodeItem(fItems.Strings(i), i).id, 0) == fSelectedID)
            return fItems.Objects(i);
    return -1;
}

QString TFLCustomCombobox::SelectedText() const
{
    return fSelectedID >= 0 ? fEdit->text() : QString();
}

void TFLCustomCombobox::setItems(const QStringList &list)
{
    {
        // Turned off so Clear and each Add do not rebuild the grid; the scope guard restores it
        // even if Add throws, and ItemsChanged then rebuilds once.
        fRespondToItemChange = false;
        auto respondAgain = qScopeGuard([this] { fRespondToItemChange = true; });
        fItems.Clear();
        for (int i = 0; i < list.size(); ++i)
            fItems.Add(IntToText(i) + itemDelimiter + list.at(i));
    }
    ItemsChanged();
    // Reset after the rebuild, because ItemsChanged ends by handing row 1 to the drop-out's
    // selection handler.
    fSelectedID = -1;
}

void TFLCustomCombobox::setShowFooter(bool show)
{
    fShowFooter = show;
    if (fDropOut)
        fDropOut->AdjustHeight();
}

void TFLCustomCombobox::setItemIdx(int index)
{
    setSelectedIDFromRow(index);
}

void TFLCustomCombobox::setEnabled(bool value)
{
    fEnabled = value;
    fEdit->setEnabled(value);
    fButton->setEnabled(value);
    QPalette editPalette = fEdit->palette();
    // A disabled control greys its text box with the panel's Midlight colour instead of Base.
    editPalette.setColor(QPalette::Base, palette().color(value ? QPalette::Base : QPalette::Midlight));
    fEdit->setPalette(editPalette);
}

void TFLCustomCombobox::setEditFont(const QFont &font)
{
    fEditFont = font;
    fEdit->setFont(font);
}

// ---- lookups ----

void TFLCustomCombobox::SelectFirst()
{
    // Grid row 1 holds the first item; row 0 is left for the header by ItemsChanged.
    setSelectedIDFromRow(1);
}

void TFLCustomCombobox::SelectLast()
{
    setSelectedIDFromRow(EnsureDropOut()->sgData->RowCount() - 1);
}

void TFLCustomCombobox::setSelectedIDFromRow(int row)
{
    // The row's ID goes through setSelectedID, which searches again, so with duplicate IDs the
    // last row carrying that ID ends selected, not necessarily the given row.
    setSelectedID(TextToInt(EnsureDropOut()->sgData->Cells(0, row), 0));
}

int TFLCustomCombobox::IDFromText(const QString &aText) const
{
    DelimiterGuard delimiter(itemDelimiter);
    for (int i = 0; i < fItems.Count(); ++i) {
        const DecodedItem item = decodeItem(fItems.Strings(i), i);
        // Compares decoded text regardless of case, so "red" finds "3@Red" and returns 3.
        if (item.text.compare(aText, Qt::CaseInsensitive) == 0)
            return TextToInt(item.id, 0);
    }
    return -1;
}

// ---- the list ----

void TFLCustomCombobox::ItemsChanged()
{
    // During fills, setItems and teardown a change only clears the selection; the caller triggers
    // one rebuild afterwards.
    if (!fRespondToItemChange) {
        fSelectedID = -1;
        return;
    }
    TfmFLComboDropOut *dropOut = EnsureDropOut();
    BaseGrid *grid = dropOut->sgData;
    DelimiterGuard delimiter(itemDelimiter);

    // Extra fields are tokens after ID and text, taken over all items and capped at 3:
    // "4@Bolt@M6@zinc" has 4 tokens, so columns 2 and 3 are filled.
    int extraFields = 0;
    for (int i = 0; i < fItems.Count(); ++i)
        extraFields = qMax(extraFields, TokenCount(fItems.Strings(i)) - 2);
    extraFields = qMin(extraFields, 3);

    grid->BeginUpdate();
    {
        // EndUpdate runs on every exit from this block, including an exception from a cell setter.
        auto endUpdate = qScopeGuard([grid] { grid->EndUpdate(); });
        grid->ClearNormalCells();
        for (int column = 2; column < 2 + extraFields; ++column)
            grid->setColWidths(column, TfmFLComboDropOut::ExtraColumnWidth);
        // Row 0 stays for the header, and at least two rows are kept so an empty list still has a
        // row 1, whose empty ID hides the grid below.
        grid->setRowCount(qMax(2, fItems.Count() + 1));
        for (int i = 0; i < fItems.Count(); ++i) {
            const QString item = fItems.Strings(i);
            const DecodedItem decoded = decodeItem(item, i);
            grid->setCells(0, i + 1, decoded.id);
            grid->setCells(1, i + 1, decoded.text);
            // The token index equals the column index because ID and text are tokens 0 and 1.
            for (int field = 2; field < 2 + extraFields; ++field)
                grid->setCells(field, i + 1, GetToken(field, item));
        }
    }
    // An empty list shows "No items to select" as well, at the smallest height.
    grid->setHidden(grid->Cells(0, 1).isEmpty());
    dropOut->AdjustHeight();

    if (grid->Row() != 1)
        grid->setRow(1);
    bool canSelect = true;
    // Called directly so the drop-out handles row 1 on every rebuild, also when the row was
    // already 1 and setRow was skipped.
    dropOut->sgDataSelectCell(0, 1, canSelect);
}

QPoint TFLCustomCombobox::FindPrefixCell(const QString &text)
{
    // Empty text matches nothing, so no cell is moved to.
    if (text.isEmpty())
        return {-1, -1};
    BaseGrid *grid = EnsureDropOut()->sgData;
    const QString wanted = text.toUpper();
    // Searches row by row from the first non-fixed row, left to right from column 1, skipping the
    // ID column; both sides are upper-cased, so "bo" matches "BOLT".
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
        for (int column = 1; column < grid->ColCount(); ++column) {
            const QString cell = grid->Cells(column, row);
            if (cell.isEmpty() || !cell.toUpper().startsWith(wanted))
                continue;
            // One move, so the selection handler sees only the cell we land on.
            if (column != grid->Col() || row != grid->Row())
                grid->GotoCell(column, row);
            return {column, row};
        }
    }
    return {-1, -1};
}

void TFLCustomCombobox::completeFrom(const QString &typed)
{
    // When the typed text matches nothing, complete what was there before the last key.
    for (const QString &prefix : {typed, typed.left(typed.size() - 1)}) {
        const QPoint cell = FindPrefixCell(prefix);
        if (cell.x() < 0)
            continue;
        // fDropOut exists here because FindPrefixCell called EnsureDropOut.
        const QString found = fDropOut->sgData->Cells(cell.x(), cell.y());
        fEdit->setText(found);
        fEdit->setSelection(prefix.size(), found.size() - prefix.size());
        return;
    }
}

// ---- handlers of the child controls ----

void TFLCustomCombobox::ButtonClick()
{
    fEdit->setFocus();
    // An existing partial selection, such as a completion, is kept; otherwise the whole text is
    // selected so typing replaces it.
    if (!fEdit->hasSelectedText())
        fEdit->selectAll();
    TfmFLComboDropOut *dropOut = EnsureDropOut();
    dropOut->show();
    // Puts the window below the control with right edges aligned: control 200 wide, window 300
    // gives an x offset of -100.
    dropOut->move(mapToGlobal(QPoint(width() - dropOut->width(), height())));
}

void TFLCustomCombobox::EditChange()
{
    BaseGrid *grid = EnsureDropOut()->sgData;
    // The ID comes from the list's current row, so the selection follows the row the last search
    // moved to.
    fSelectedID = fDropOut->rowID(grid->Row());
    if (!fDropOutActive)
        fEdit->deselect();
}

void TFLCustomCombobox::EditOnMouseUp()
{
    if (!fEdit->hasSelectedText())
        fEdit->selectAll();
}

void TFLCustomCombobox::EditWndProc(QKeyEvent *event)
{
    EnsureDropOut();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Not run when sameCode reports it to be the same handler as OnChanged.
        if (fOnEnterPressed && !fOnEnterPressed.sameCode(fOnChanged))
            fOnEnterPressed(this);
        // Swallowed, so that Enter here does not press the window's default button.
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Keys without exactly one text character are ignored, and Delete is excluded by key whatever
    // text it carries.
    if (typed.size() != 1 || event->key() == Qt::Key_Delete)
        return;
    const char16_t code = typed.at(0).unicode();
    // Only codes 32 to 127 complete, so Backspace (code 8) and other control characters never
    // re-complete the text.
    if (code >= 32 && code <= 127)
        completeFrom(fEdit->text());
}

// ---- dataset fills ----

void TFLCustomCombobox::openStatement(db::Query &query, const QString &sql)
{
    // Closed first so a query left open by an earlier fill can take the new statement.
    query.Close();
    query.setSQL(sql);
    query.Open();
}

QString TFLCustomCombobox::readableKeyField(const QString &keyFld)
{
    const int dot = keyFld.indexOf(QLatin1Char('.'));
    // Drops only the part before the first dot: "t.id" gives "id", "s.t.id" gives "t.id".
    return dot < 0 ? keyFld : keyFld.mid(dot + 1);
}

QString TFLCustomCombobox::keyText(const db::Field &field, DateKeyForm form)
{
    switch (field.DataType()) {
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::Timestamp: {
        const TDateTime value = field.AsDateTime();
        // The Amount form scales the date value by 10000 and rounds it before formatting.
        if (form == DateKeyForm::Amount)
            return FormatAmount(2, true, false, qRound64(value * 10000));
        QLocale locale;
        // The plain form writes up to 15 significant digits in the default locale without group
        // separators.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value, 'g', 15);
    }
    default:
        return field.AsString();
    }
}

void TFLCustomCombobox::fillItems(db::Query &query, const std::function<FilledItem()> &itemOfRecord,
                                  bool closeDataset, const std::optional<QString> &firstItem)
{
    // Everything is read before the items change, so a failed read leaves them as they were.
    QList<FilledItem> filled;
    // The optional first item goes in front with object 0.
    if (firstItem)
        filled.append({*firstItem, 0});
    // Reads from the current record on without rewinding, so callers position the dataset first.
    for (; !query.Eof(); query.Next())
        filled.append(itemOfRecord());
    if (closeDataset)
        query.Close();
    {
        // Items are swapped with the flag off, so the grid is rebuilt once by the call after the
        // block.
        fRespondToItemChange = false;
        auto respondAgain = qScopeGuard([this] { fRespondToItemChange = true; });
        fItems.Clear();
        for (const FilledItem &item : std::as_const(filled))
            fItems.Add(item.text, item.object);
    }
    ItemsChanged();
    fSelectedID = -1;
}

void TFLCustomCombobox::FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld,
                                   const TCallbackDesc &cbf, const QString &sqlAppendix, bool insertAllString)
{
    // OnChanged is emptied for the fill, and the scope guard puts it back on every exit, including
    // an exception from the statement.
    const TChangeEvent onChanged = std::exchange(fOnChanged, TChangeEvent());
    auto restoreOnChanged = qScopeGuard([this, &onChanged] { fOnChanged = onChanged; });
    openStatement(aDS, QStringLiteral("select * from ") + tableName + QLatin1Char(' ') + sqlAppendix);
    // FieldByName gets the name without its qualifier, so keyFld "t.id" reads field "id".
    const QString key = readableKeyField(keyFld);
    fillItems(
        aDS,
        [&] {
            return FilledItem{keyText(aDS.FieldByName(key), DateKeyForm::Amount) + itemDelimiter + cbf(aDS)};
        },
        true, insertAllString ? std::optional(AllItem) : std::nullopt);
}

void TFLCustomCombobox::FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld,
                                   const TCallbackDescEx &cbf, const QString &sqlAppendix,
                                   bool insertAllString)
{
    openStatement(aDS, QStringLiteral("select * from ") + tableName + QLatin1Char(' ') + sqlAppendix);
    fillItems(
        aDS,
        [&] {
            QString value;
            int tag = 0;
            // The tag cbf writes becomes the item's object; each call starts from value empty and
            // tag 0.
            cbf(aDS, value, tag);
            return FilledItem{keyText(aDS.FieldByName(keyFld), DateKeyForm::Amount) + itemDelimiter + value,
                              tag};
        },
        true, insertAllString ? std::optional(AllItem) : std::nullopt);
}

void TFLCustomCombobox::FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld,
                                   const QString &descFld, const QStringList &miscFields,
                                   const QString &sqlAppendix, bool insertAllString)
{
    // Key "id", description "name" and misc {"code"} give "select id, upper(name) as name, code
    // from tableName sqlAppendix", so descriptions show upper-cased.
    const QStringList columns =
        QStringList{keyFld, QStringLiteral("upper(") + descFld + QStringLiteral(") as ") + descFld} +
        miscFields;
    openStatement(aDS, QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(" from ") + tableName + QLatin1Char(' ') + sqlAppendix);
    // Read by position: the statement fixes the order, and qualified names read alike.
    const int shownMisc = qMin<int>(miscFields.size(), 3);
    fillItems(
        aDS,
        [&] {
            QString item =
                keyText(aDS.Fields(0), DateKeyForm::Amount) + itemDelimiter + aDS.Fields(1).AsString();
            for (int i = 0; i < shownMisc; ++i)
                item += itemDelimiter + aDS.Fields(2 + i).AsString();
            return FilledItem{item};
        },
        true, insertAllString ? std::optional(AllItem) : std::nullopt);
}

void TFLCustomCombobox::FillFromDS(db::Query &aDS, const QString &descField, const QString &keyFld)
{
    // Rewound because fillItems reads from the current record on; false keeps the dataset open,
    // and an empty string goes in as first item.
    aDS.First();
    fillItems(
        aDS,
        [&] {
            return FilledItem{keyText(aDS.FieldByName(keyFld), DateKeyForm::Amount) + itemDelimiter +
                              aDS.FieldByName(descField).AsString()};
        },
        false, QString());
}

void TFLCustomCombobox::FillFromDS(db::Query &aDS, const QString &aQuery, const QString &aKeyField,
                                   const QString &aDescField, bool insertAllString)
{
    // Here the flag stays on, so Clear, each Add and the Insert each rebuild the grid.
    fItems.Clear();
    openStatement(aDS, aQuery);
    for (; !aDS.Eof(); aDS.Next())
        fItems.Add(keyText(aDS.FieldByName(aKeyField), DateKeyForm::PlainFloat) + itemDelimiter +
                   aDS.FieldByName(aDescField).AsString());
    aDS.Close();
    if (insertAllString)
        fItems.Insert(0, AllItem);
    if (fItems.Count() > 0)
        SelectFirst();
}
