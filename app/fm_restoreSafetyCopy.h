#pragma once

#include "safety/SafetyCopyPlace.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTreeWidget;

// Lists the safety copies of the database, newest first, with the time each was taken and
// its size; "Restore" ends with 1 and the chosen copy, "Cancel" with 2.
class TfmRestoreSafetyCopy : public QDialog
{
    Q_OBJECT
public:
    explicit TfmRestoreSafetyCopy(const QList<SafetyCopyFile> &copies, QWidget *parent = nullptr);

    SafetyCopyFile chosen() const;
    void reject() override { done(2); }

private:
    QTreeWidget *lvCopies = nullptr;
    QPushButton *cmRestore = nullptr;
    QPushButton *cmCancel = nullptr;
    QList<SafetyCopyFile> fCopies;
};
