#pragma once

#include "safety/SafetyCopyPlace.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

// A safety copy as the restore window lists it.
struct RestorableCopy
{
    SafetyCopyFile file;
    std::optional<qint64> salesSince; // sales rows written since it was taken; none: not known
};

// Lists the safety copies of the database, newest first, with the time each was taken, its
// size and the sales rows written since, which putting it back throws away; "Restore" ends
// with 1 and the chosen copy, "Cancel" with 2, "Undo Last Run…" (which keeps those sales)
// with UndoInstead.
class TfmRestoreSafetyCopy : public QDialog
{
    Q_OBJECT
public:
    static constexpr int UndoInstead = 3;

    explicit TfmRestoreSafetyCopy(const QList<RestorableCopy> &copies, QWidget *parent = nullptr);

    RestorableCopy chosen() const;
    void reject() override { done(2); }

private:
    int chosenRow() const;
    void showSalesSince();

    QTreeWidget *lvCopies = nullptr;
    // What restoring the chosen copy throws away, and the way that keeps it.
    QLabel *lbSalesSince = nullptr;
    QPushButton *cmUndoLastRun = nullptr;
    QPushButton *cmRestore = nullptr;
    QPushButton *cmCancel = nullptr;
    QList<RestorableCopy> fCopies;
};
