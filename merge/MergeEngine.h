#pragma once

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
    // Returns, per row, whether it was merged. A failed merge is rolled back, logged and
    // shown, and the run goes on. Errors before the first merge (state file, triggers)
    // are raised; an error switching the triggers on at the end is logged and shown, and
    // the state file keeps the triggers for the next opening to repair.
    QList<bool> applyChanges(const QList<PendingMerge> &rows);

    // One department in its own transaction; false after a failure (rolled back, logged,
    // shown).
    bool mergeDepartment(const PendingMerge &row);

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

    Tdm &fDm;
    const HierarchyTree &fTree;
    const MergeStateFile &fStateFile;
    Reporter &fReporter;
};
