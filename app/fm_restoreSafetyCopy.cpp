#include "fm_restoreSafetyCopy.h"

#include "gui/FormDesign.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfmRestoreSafetyCopy::TfmRestoreSafetyCopy(const QList<SafetyCopyFile> &copies, QWidget *parent)
    : QDialog(parent), fCopies(copies)
{
    setObjectName(QStringLiteral("fmRestoreSafetyCopy"));
    setWindowTitle(QStringLiteral("Restore Safety Copy"));
    setFont(SegoeUi(11));
    resize(360, 260);

    lvCopies = new QTreeWidget(this);
    lvCopies->setObjectName(QStringLiteral("lvCopies"));
    lvCopies->setRootIsDecorated(false);
    lvCopies->setHeaderLabels({QStringLiteral("Taken"), QStringLiteral("Size")});
    lvCopies->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    const QLocale locale;
    for (const SafetyCopyFile &copy : copies) {
        auto *item = new QTreeWidgetItem(lvCopies, {locale.toString(copy.taken, QLocale::ShortFormat),
                                                    locale.formattedDataSize(copy.size)});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(0, copy.path);
    }
    lvCopies->setCurrentItem(lvCopies->topLevelItem(0));

    cmRestore = new QPushButton(QStringLiteral("Restore"), this);
    cmRestore->setObjectName(QStringLiteral("cmRestore"));
    cmRestore->setEnabled(!copies.isEmpty());
    cmCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmCancel->setObjectName(QStringLiteral("cmCancel"));
    // Cancel is the default: Enter never replaces a database by accident.
    cmCancel->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmRestore);
    buttons->addWidget(cmCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvCopies);
    layout->addLayout(buttons);

    connect(cmRestore, &QPushButton::clicked, this, [this] { done(1); });
    connect(cmCancel, &QPushButton::clicked, this, [this] { done(2); });
    PressButtonsOnEnter(this);
    CenterOnScreen(this);
}

SafetyCopyFile TfmRestoreSafetyCopy::chosen() const
{
    const int row = lvCopies->indexOfTopLevelItem(lvCopies->currentItem());
    return row >= 0 && row < fCopies.size() ? fCopies.at(row) : SafetyCopyFile();
}
