#pragma once

#include "merge/DepartmentResult.h"
#include "merge/PendingMerge.h"

#include <QList>
#include <QString>

class HierarchyTree;
class MergeStateFile;
class Reporter;
class Tdm;

// "Apply Changes": merges original departments into hierarchy departments, one
// department per transaction. A merge carries the department attributes over, re-points
// the 30 tables that refer to the original, moves its products and deletes it.
class MergeEngine
{
public:
    // The tree resolves each row's target (LEVEL, HID) to its department keys.
    MergeEngine(Tdm &dm, const HierarchyTree &tree, const MergeStateFile &stateFile, Reporter &reporter)
        : fDm(dm), fTree(tree), fStateFile(stateFile), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(MergeEngine)

    // Records the rows in the state file, switches the active user triggers off, merges
    // each row whose DID is above 0 in order, and switches those triggers on again.
    // Returns, per row, what was done with it. A failed merge is rolled back, logged and
    // shown (naming the department, its target and the reason), and the run goes on. Errors before the first
    // merge (state file, triggers) are raised; an error switching the triggers on at the end is logged and
    // shown, and the state file keeps the triggers for the next opening to repair.
    QList<DepartmentResult> applyChanges(const QList<PendingMerge> &rows);

    // One department in its own transaction; after a failure rolled back, logged and shown.
    DepartmentResult mergeDepartment(const PendingMerge &row);

    void CopyDepartmentFields(qint32 aOldKey, qint32 aNewKey);
    // Copied only when the target's value reads as the number 0 (empty, null or no
    // number) and the original's as another number.
    void CopyDepartmentField(const QString &aColumn, qint32 aOldKey, qint32 aNewKey);
    void RepointTable(const QString &aCaption, const QString &aDescription, const QString &aTable,
                      const QString &aColumn, const QString &aKeyColumns, qint32 aNewKey, qint32 aOldKey);
    void DeleteDepartmentRows(const QString &aCaption, const QString &aTable, const QString &aColumn,
                              qint32 aOldKey);

private:
    void updateProducts(qint32 oldKey, qint32 newDept, qint32 newSub, qint32 newL3);
    void restoreTriggers(bool showErrors);
    void showError(const QString &message);
    // Rows a statement of the running merge changed, for its result.
    void countRows(QList<TableRows> DepartmentResult::*list, const QString &table, qint64 rows);

    Tdm &fDm;
    const HierarchyTree &fTree;
    const MergeStateFile &fStateFile;
    Reporter &fReporter;
    DepartmentResult *fResult = nullptr; // of the merge that runs
    QString fTable;                      // the table its statements work on
};
