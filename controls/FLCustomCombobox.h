#pragma once

#include "controls/FLComboItems.h"
#include "controls/NotifyEvent.h"
#include "controls/fm_FLComboDropOut.h"

#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QToolButton;
class TFLComboEdit;

namespace db {
class Field;
class Query;
} // namespace db

using TEnterPressedEvent = TNotifyEvent;
using TChangeEvent = TNotifyEvent;

// Display text of the current record (fill by callback).
using TCallbackDesc = std::function<QString(db::Query &aDS)>;
// Display text and tag of the current record; the answer is not used.
using TCallbackDescEx = std::function<bool(db::Query &aDS, QString &value, int &tag)>;

// A lookup picker: a text box with a drop-down button that opens a list window.
// Items are "ID@text[@extra1[@extra2[@extra3]]]"; a string without "@" is an item whose
// ID is its position. The control searches its items as the user types and completes
// the text, and reports selection changes made through the list with OnChanged.
class TFLCustomCombobox : public QFrame
{
    Q_OBJECT
public:
    // Stands for no restriction; the dataset fills put it first on request.
    static inline const QString AllItem = QStringLiteral("-1@- All -");

    explicit TFLCustomCombobox(QWidget *AOwner = nullptr);
    ~TFLCustomCombobox() override;
    Q_DISABLE_COPY_MOVE(TFLCustomCombobox)

    TEnterPressedEvent OnEnterPressed() const { return fOnEnterPressed; }
    void setOnEnterPressed(const TEnterPressedEvent &handler) { fOnEnterPressed = handler; }
    TChangeEvent OnChanged() const { return fOnChanged; }
    void setOnChanged(const TChangeEvent &handler) { fOnChanged = handler; }

    QString Caption() const { return fCaption; }
    void setCaption(const QString &caption);

    // -1 means no selection.
    int SelectedID() const { return fSelectedID; }
    void setSelectedID(int value);
    // The object of the first item whose ID is the selected one; -1 when there is none.
    int SelectedTag() const;
    // The text box's text while something is selected, else empty.
    QString SelectedText() const;

    TFLComboItems &Items() { return fItems; }
    const TFLComboItems &Items() const { return fItems; }
    // Replaces the items by the lines of list, numbered from 0, and selects nothing.
    void setItems(const QStringList &list);

    bool ShowFooter() const { return fShowFooter; }
    void setShowFooter(bool show);

    // Selects the item in list row index (1 is the first item).
    void setItemIdx(int index);

    // The control's own flag: the panel stays enabled, the text box and the button
    // follow it. Hides QWidget::setEnabled on purpose.
    bool enabled() const { return fEnabled; }
    void setEnabled(bool value);

    QFont EditFont() const { return fEditFont; }
    void setEditFont(const QFont &font);

    void SelectFirst();
    void SelectLast();
    // The ID of the first item whose text equals aText regardless of case; -1 when none.
    int IDFromText(const QString &aText) const;

    // Dataset fills. The first five run their own statement on aDS; a key field of a
    // date or time type is written as a number. All but the last rebuild the list once
    // and leave nothing selected; a failed fill leaves the items as they were.

    // "select * from tableName sqlAppendix"; items key@cbf(aDS). OnChanged stays quiet
    // during the fill.
    void FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld, const TCallbackDesc &cbf,
                    const QString &sqlAppendix, bool insertAllString);
    // As above; items key@value with tag as the item's object.
    void FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld,
                    const TCallbackDescEx &cbf, const QString &sqlAppendix, bool insertAllString);
    // "select keyFld, upper(descFld) as descFld, misc... from tableName sqlAppendix";
    // items key@description@up to three misc fields.
    void FillFromDS(db::Query &aDS, const QString &tableName, const QString &keyFld, const QString &descFld,
                    const QStringList &miscFields, const QString &sqlAppendix, bool insertAllString);
    // The records aDS holds from its first on, after an empty item; aDS is left open.
    void FillFromDS(db::Query &aDS, const QString &descField, const QString &keyFld);
    // Runs aQuery; every added item rebuilds the list, and the first item ends selected.
    void FillFromDS(db::Query &aDS, const QString &aQuery, const QString &aKeyField,
                    const QString &aDescField, bool insertAllString);

    // For tests and for placing the control.
    QLineEdit *edit() const;
    QToolButton *button() const { return fButton; }
    TfmFLComboDropOut *dropOut() const { return fDropOut; }

private:
    friend class TfmFLComboDropOut;
    friend class TFLComboEdit;

    struct FilledItem
    {
        QString text;
        int object = 0;
    };
    enum class DateKeyForm
    {
        Amount,
        PlainFloat
    };

    void ButtonClick();
    void EditChange();
    void EditOnMouseUp();

    TfmFLComboDropOut *EnsureDropOut();
    void showCaption();
    // Runs after the text box has handled the key.
    void EditWndProc(QKeyEvent *event);
    void ItemsChanged();
    QPoint FindPrefixCell(const QString &text);
    void completeFrom(const QString &typed);

    void setSelectedIDFromRow(int row);
    // Reads every record from the current one on, then puts the items in place at once.
    void fillItems(db::Query &query, const std::function<FilledItem()> &itemOfRecord, bool closeDataset,
                   const std::optional<QString> &firstItem);
    static void openStatement(db::Query &query, const QString &sql);
    static QString keyText(const db::Field &field, DateKeyForm form);
    static QString readableKeyField(const QString &keyFld);

    TFLComboEdit *fEdit = nullptr;
    QToolButton *fButton = nullptr;
    QPointer<TfmFLComboDropOut> fDropOut;
    QString fCaption;
    TEnterPressedEvent fOnEnterPressed;
    TChangeEvent fOnChanged;
    int fSelectedID = -1;
    TFLComboItems fItems;
    bool fShowFooter = false;
    bool fDropOutActive = false;
    bool fEnabled = true;
    QFont fEditFont;
    bool fRespondToItemChange = true;
};
