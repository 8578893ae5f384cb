#pragma once

#include "merge/DepartmentResult.h"
#include "merge/HierarchyTree.h"
#include "merge/PendingMerge.h"
#include "merge/RunJournal.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class MergeStateFile;
class Reporter;
class RunRecord;
class Tdm;

// "Apply Changes": merges original departments into hierarchy departments. A merge carries
// the department attributes over, re-points the 30 tables that refer to the original,
// moves its products and deletes it.
//
// The whole run is one transaction, committed once at its end, with a savepoint per
// department that a failing department is rolled back to, so that it fails alone. When a
// table or the products of the run's departments outgrow the page cache, a pass per
// department would read and write nearly all of their pages every time: the run then
// re-points every table and moves the products for all its departments at once, with one
// statement each, before the departments' own statements. A department that fails after
// those takes the run back to its start, and the run begins again without it. A shared
// statement that fails takes the run back to its start too, and the run goes on department
// by department: whichever path a run takes, it ends as merging department by department
// in board order does, with the same failures for the same reasons.
class MergeEngine
{
public:
    // The tree resolves each row's target (LEVEL, HID) to its department keys.
    MergeEngine(Tdm &dm, const HierarchyTree &tree, const MergeStateFile &stateFile, Reporter &reporter)
        : fDm(dm), fTree(tree), fStateFile(stateFile), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(MergeEngine)

    // Switches the active user triggers off, merges each row whose DID is above 0 in order,
    // switches those triggers on again, and records the merges that were made in the state
    // file.
    // Returns, per row, what was done with it. A failed merge is rolled back, logged and
    // listed through the reporter (naming the department, its target and the reason), and
    // the run goes on without waiting for anyone.
    // Errors before the first merge (state file, run, triggers) are raised; an error
    // switching the triggers on at the end is logged and shown, and the run's record keeps
    // the triggers for the next program that connects to repair. The run is marked
    // committed in the transaction of the merges.
    QList<DepartmentResult> applyChanges(const QList<PendingMerge> &rows);
    // The run that applyChanges works in, begun by the caller before its safety copy; without
    // one, applyChanges begins and ends a run of its own (RunActiveError when another
    // program holds the database).
    void setRun(RunRecord &run) { fRun = &run; }

    // The originals (by key) whose own default settings go, so that their targets keep theirs
    // instead of the merge failing on the clash. None unless the user chose it.
    void setKeepTargetDefaults(const QSet<qint32> &originals) { fKeepTargetDefaults = originals; }

    // Whether the run keeps a journal for an undo (RunJournal.h): on, unless a benchmark
    // measures what it costs.
    void setJournaled(bool journaled) { fJournaled = journaled; }

    // One department inside the run's transaction, under a savepoint of its own; the
    // tables in `combined` are skipped, their rows having been re-pointed already. After a
    // failure rolled back to the savepoint, logged and listed.
    DepartmentResult mergeDepartment(const PendingMerge &row, const MergeTarget &target,
                                     const QStringList &combined = {});

    void CopyDepartmentFields(qint32 aOldKey, qint32 aNewKey);
    // Copied only when the target's value reads as the number 0 (empty, null or no
    // number) and the original's as another number.
    void CopyDepartmentField(const QString &aColumn, qint32 aOldKey, qint32 aNewKey);
    void RepointTable(const QString &aCaption, const QString &aDescription, const QString &aTable,
                      const QString &aColumn, const QString &aKeyColumns, qint32 aNewKey, qint32 aOldKey);
    void DeleteDepartmentRows(const QString &aCaption, const QString &aTable, const QString &aColumn,
                              qint32 aOldKey);

    // One statement that re-points the rows of every original in aTargets (by original
    // key) to its target department.
    void RepointTableForAll(const QString &aCaption, const QString &aTable, const QString &aColumn,
                            const QMap<qint32, MergeTarget> &aTargets);

private:
    struct Attempt;
    QList<DepartmentResult> mergeRows(const QList<PendingMerge> &rows);
    Attempt mergeAll(const QList<PendingMerge> &rows, const QList<qsizetype> &pending,
                     const QList<MergeTarget> &targets, const QStringList &combined,
                     QList<DepartmentResult> &results);
    // The tables, and TBL_PRODUCTS for the products step, that the run changes with shared
    // statements.
    QStringList combinedTables(const QList<qint32> &originals);
    void updateProducts(qint32 oldKey, qint32 newDept, qint32 newSub, qint32 newL3);
    // The products step for every original in targets, a statement per column.
    void updateProductsForAll(const QMap<qint32, MergeTarget> &targets);
    // Rows of each original that a shared statement is about to change, counted first so
    // that every department's result still lists its own rows.
    void countSharedRows(const QString &table, const QString &column, const QList<qint32> &originals);
    // After the commit: rows the tills wrote with an original's key meanwhile follow it.
    void sweepLateSales();
    void restoreTriggers(bool showErrors);
    // Deletes the original's TBL_DEPT_DEFAULTS row where the user chose to keep the target's.
    void dropOriginalDefaults(qint32 oldKey);
    // Section "APPLIED" gets the rows whose merge was made, and only those.
    void recordMerged(const QList<PendingMerge> &rows, const QList<DepartmentResult> &results);
    void showError(const QString &message);
    // A department's failure, while the run goes on: listed, never asked about.
    void listFailure(const QString &message);
    // A department that failed: nothing of it stays, and the user is told why.
    void recordFailure(DepartmentResult &result, const std::exception &error);
    // Rows a statement of the running merge changed, for its result.
    void countRows(QList<TableRows> DepartmentResult::*list, const QString &table, qint64 rows);

    Tdm &fDm;
    const HierarchyTree &fTree;
    const MergeStateFile &fStateFile;
    Reporter &fReporter;
    RunRecord *fRun = nullptr;
    DepartmentResult *fResult = nullptr; // of the merge that runs
    QString fTable;                      // the table its statements work on
    // Per original key, the rows the shared statements of this pass changed.
    QHash<qint32, QList<TableRows>> fSharedRows;
    QHash<qint32, qint64> fSharedProducts;
    QSet<qint32> fKeepTargetDefaults;
    bool fJournaled = true;
    std::optional<RunJournal> fJournal; // while applyChanges runs with its journal on
    int fJournalPosition = 0;
};
