/*
 * Finds visible text that does not fit its widget. ClippedTexts walks every child of a window and
 * checks buttons, labels and header sections, returning "objectName: text" for each one clipped.
 * ButtonWidthForText and SectionWidthForText give the needed widths from font metrics and the
 * widget's style, and they serve both the checks and WidenToText. Widths are measured on the
 * caption as shown, with mnemonic ampersands removed.
 */
#include "gui/TextFit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace {

QString plainCaption(QString text)
{
    // "&&" shows one ampersand, a single "&" marks the mnemonic and takes no room.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Example: "&Save && Close" becomes "Save & Close"; the placeholder keeps the doubled
    // ampersand through the removal.
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QString describe(const QWidget *widget, const QString &text)
{
    return widget->objectName() + QStringLiteral(": ") + text;
}

bool labelFits(const QLabel *label)
{
    const QString text = label->text();
    // Empty text and rich text are always reported as fitting; rich text is not measured.
    if (text.isEmpty() || label->textFormat() == Qt::RichText)
        return true;
    const QRect room = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    const QFontMetrics metrics(label->font());
    // A wrapping label fits when its wrapped height fits the room; width is not checked.
    if (label->wordWrap())
        return metrics.boundingRect(room, Qt::TextWordWrap | label->alignment(), text).height() <=
               room.height();
    const QStringList lines = text.split(u'\n');
    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // Each line must fit the width, and the line heights may overrun the room by one descent.
    return widest <= room.width() && metrics.height() * lines.size() <= room.height() + metrics.descent();
}

bool buttonFits(const QAbstractButton *button)
{
    if (button->text().isEmpty())
        return true;
    // The button must be at least as wide as ButtonWidthForText.
    return button->width() >= ButtonWidthForText(button);
}

void collectHeaderClips(const QHeaderView *header, QStringList &clipped)
{
    if (!header->model())
        return;
    for (int section = 0; section < header->count(); ++section) {
        // Hidden and zero-width sections are skipped.
        if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
            continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        if (!text.isEmpty() && header->sectionSize(section) < SectionWidthForText(header, section))
            clipped << describe(header->parentWidget(), text);
    }
}

} // namespace

int ButtonWidthForText(const QAbstractButton *button)
{
    const QString caption = plainCaption(button->text());
    const QFontMetrics metrics(button->font());
    // Check boxes and radio buttons take their whole size hint: indicator, spacing and text.
    if (qobject_cast<const QCheckBox *>(button) || qobject_cast<const QRadioButton *>(button))
        return button->sizeHint().width();
    QStyleOptionButton option;
    option.initFrom(button);
    if (!button->icon().isNull()) {
        option.icon = button->icon();
        option.iconSize = button->iconSize();
    }
    // Measured without the caption: some styles give every captioned button a minimum width.
    const int frame =
        button->style()
            ->sizeFromContents(
                QStyle::CT_PushButton, &option,
                QSize(option.icon.isNull() ? 0 : option.iconSize.width() + 4, metrics.height()), button)
            .width();
    // Style frame plus the caption's advance.
    return frame + metrics.horizontalAdvance(caption);
}

void WidenToText(QPushButton *button)
{
    const int needed = ButtonWidthForText(button);
    if (button->width() >= needed)
        return;
    // Grows about the centre, half the extra width to the left. Example: 75 px needing 95 px moves
    // left by 10.
    const QRect wider(button->x() - (needed - button->width()) / 2, button->y(), needed, button->height());
    button->setGeometry(wider);
}

int SectionWidthForText(const QHeaderView *header, int section)
{
    const QString text = header->model()->headerData(section, header->orientation()).toString();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // A margin each side and a line between sections, or what the header's style asks for
    // its frame, padding and margins where that is more.
    return qMax(QFontMetrics(header->font()).horizontalAdvance(text) + 2 * margin + 2,
                header->sectionSizeHint(section));
}

QStringList ClippedTexts(const QWidget *window)
{
    QStringList clipped;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *widget : widgets) {
        // Widgets hidden relative to the window, or zero wide, are skipped.
        if (!widget->isVisibleTo(window) || widget->width() <= 0)
            continue;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            if (!buttonFits(button))
                clipped << describe(button, button->text());
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (!labelFits(label))
                clipped << describe(label, label->text());
        } else if (const auto *header = qobject_cast<const QHeaderView *>(widget)) {
            // Headers report per section, each under the header's parent's name.
            collectHeaderClips(header, clipped);
        }
    }
    return clipped;
}
