/*
 * Lists the safety copies in three columns and, under the list, says what restoring the selected
 * one throws away. fCopies keeps the copies in row order, so one row index picks the copy both for
 * that text and for chosen(). The three buttons end the dialog with 1, 2 or UndoInstead, and the
 * caller acts on the result; closing the window counts as 2.
 */
#include "fm_restoreSafetyCopy.h"

#include "core/CountText.h"
#include "gui/FormDesign.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shared ending of both warnings that mention sales being lost.
const QString undoKeepsThem =
    QStringLiteral("\"Undo Last Run\u2026\" takes the last run back and keeps them.");

// The list's column: the count, "none", or that it is not known.
QString salesSinceText(const std::optional<qint64> &rows)
{
    // nullopt reads "not known" and 0 reads "none"; other counts are formatted for the locale,
    // e.g. 1234 as "1,234" in an English locale.
    if (!rows)
        return QStringLiteral("not known");
    if (*rows == 0)
        return QStringLiteral("none");
    return QLocale().toString(*rows);
}

} // namespace

TfmRestoreSafetyCopy::TfmRestoreSafetyCopy(const QList<RestorableCopy> &copies, QWidget *parent)
    : QDialog(parent), fCopies(copies)
{
    setObjectName(QStringLiteral("fmRestoreSafetyCopy"));
    setWindowTitle(QStringLiteral("Restore Safety Copy"));
    setFont(SegoeUi(11));
    resize(480, 300);

    lvCopies = new QTreeWidget(this);
    lvCopies->setObjectName(QStringLiteral("lvCopies"));
    lvCopies->setRootIsDecorated(false);
    lvCopies->setHeaderLabels(
        {QStringLiteral("Taken"), QStringLiteral("Size"), QStringLiteral("Sales since")});
    // "Taken" stretches while size and sales fit their contents, so the date gets the spare width.
    lvCopies->header()->setStretchLastSection(false);
    lvCopies->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvCopies->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lvCopies->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    const QLocale locale;
    for (const RestorableCopy &copy : copies) {
        auto *item = new QTreeWidgetItem(lvCopies, {locale.toString(copy.file.taken, QLocale::ShortFormat),
                                                    locale.formattedDataSize(copy.file.size),
                                                    salesSinceText(copy.salesSince)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, copy.file.path);
    }
    // The first row starts selected; with no copies topLevelItem(0) is null and nothing is
    // selected.
    lvCopies->setCurrentItem(lvCopies->topLevelItem(0));

    lbSalesSince = new QLabel(this);
    lbSalesSince->setObjectName(QStringLiteral("lbSalesSince"));
    lbSalesSince->setTextFormat(Qt::PlainText);
    lbSalesSince->setWordWrap(true);

    cmUndoLastRun = new QPushButton(QStringLiteral("Undo Last Run\u2026"), this);
    cmUndoLastRun->setObjectName(QStringLiteral("cmUndoLastRun"));
    cmRestore = new QPushButton(QStringLiteral("Restore"), this);
    cmRestore->setObjectName(QStringLiteral("cmRestore"));
    // With an empty list Restore can never be pressed.
    cmRestore->setEnabled(!copies.isEmpty());
    cmCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmCancel->setObjectName(QStringLiteral("cmCancel"));
    // Cancel is the default: Enter never replaces a database by accident.
    cmCancel->setDefault(true);
    // Left as auto-default, a focused Undo or Restore button would take Enter.
    for (QPushButton *button : {cmUndoLastRun, cmRestore})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmUndoLastRun);
    buttons->addStretch();
    buttons->addWidget(cmRestore);
    buttons->addWidget(cmCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvCopies, 1);
    layout->addWidget(lbSalesSince);
    layout->addLayout(buttons);

    connect(lvCopies, &QTreeWidget::currentItemChanged, this, &TfmRestoreSafetyCopy::showSalesSince);
    connect(cmUndoLastRun, &QPushButton::clicked, this, [this] { done(UndoInstead); });
    connect(cmRestore, &QPushButton::clicked, this, [this] { done(1); });
    connect(cmCancel, &QPushButton::clicked, this, [this] { done(2); });
    // Called once by hand: setCurrentItem ran before the signal was connected.
    showSalesSince();
    PressButtonsOnEnter(this);
    CenterOnScreen(this);
}

int TfmRestoreSafetyCopy::chosenRow() const
{
    // -1 when no row is selected.
    return lvCopies->indexOfTopLevelItem(lvCopies->currentItem());
}

RestorableCopy TfmRestoreSafetyCopy::chosen() const
{
    const int row = chosenRow();
    // A row outside the list gives an empty RestorableCopy instead of failing.
    return row >= 0 && row < fCopies.size() ? fCopies.at(row) : RestorableCopy();
}

void TfmRestoreSafetyCopy::showSalesSince()
{
    const int row = chosenRow();
    // Nothing is said while no copy is selected.
    if (row < 0 || row >= fCopies.size()) {
        lbSalesSince->clear();
        return;
    }
    const std::optional<qint64> &rows = fCopies.at(row).salesSince;
    // Three cases, as in the list's column: not known, none, or a count, each with what restoring
    // means for those sales.
    if (!rows)
        lbSalesSince->setText(
            QStringLiteral("How many sales rows have been written since this copy was taken "
                           "is not known: the copy is older than that count. Restoring it "
                           "throws away every sale written since; ") +
            undoKeepsThem);
    else if (*rows == 0)
        lbSalesSince->setText(QStringLiteral("No sales rows have been written since this copy was taken."));
    else
        lbSalesSince->setText(
            QStringLiteral("%1 been written since this copy was taken. Restoring it throws them away; ")
                .arg(CountText(*rows, QStringLiteral("sales row has"), QStringLiteral("sales rows have"))) +
            undoKeepsThem);
}
