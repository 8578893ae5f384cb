#pragma once

#include "gui/DialogReporter.h"
#include "merge/RunUndo.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Undo Last Run…": the last run that can be undone, when and where it ran, and its
// departments (original and the target it went into), all ticked. "Undo" puts the ticked
// ones back with the progress window open, then shows per department what was put back or
// why not, and the report; it ends with 1 when a department was put back, else 2.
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
    // Per department put back or why not, the report and its folder.
    void showResult(const QList<DepartmentResult> &results, const QDateTime &started);

    QLabel *Panel1 = nullptr;
    QLabel *lbRun = nullptr;
    QTreeWidget *lvDepartments = nullptr;
    QPushButton *cmUndo = nullptr;
    QPushButton *cmCancel = nullptr;

    UndoableRun fRun;
    DialogReporter fReporter;
    bool fUndoing = false;
};
