#pragma once

#include "gui/DialogReporter.h"
#include "merge/RunUndo.h"

#include <QDialog>
#include <QList>
#include <optional>

class MergeStateFile;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Undo Last Run…": the last run that can be undone, when and where it ran, and its
// departments (original and the target it went into), all ticked. "Undo" makes a safety
// copy and puts the ticked ones back with the progress window open, then shows per
// department what was put back or why not, the report and the copy; it ends with 1 when a
// department was put back, else 2.
class TfmUndoLastRun : public QDialog
{
    Q_OBJECT
public:
    explicit TfmUndoLastRun(const UndoableRun &run, QWidget *parent = nullptr);

    // Not while the undo runs.
    void reject() override;

private:
    void cmUndoClick();
    void lvDepartmentsItemChanged();
    QList<qint32> tickedOriginals() const;
    // With the window's input blocked; none when the undo could not begin (said why).
    std::optional<QList<DepartmentResult>> undo(const QList<qint32> &originals);
    // Before the first change, as "Apply Changes" makes one; false when none could be made
    // and the user chose not to go on without.
    bool makeSafetyCopy(const MergeStateFile &stateFile);
    // Per department put back or why not, the report and the safety copy.
    void showResult(const QList<DepartmentResult> &results, const QDateTime &started);

    QLabel *Panel1 = nullptr;
    QLabel *lbRun = nullptr;
    QTreeWidget *lvDepartments = nullptr;
    QPushButton *cmUndo = nullptr;
    QPushButton *cmCancel = nullptr;

    UndoableRun fRun;
    DialogReporter fReporter;
    bool fUndoing = false;
    QString fSafetyCopy;
};
