#pragma once

#include "merge/DepartmentEntry.h"
#include "merge/PendingMerge.h"

#include <QList>
#include <QStringList>

class HierarchyTree;
class MergeStateFile;

// The bookkeeping behind the merge window's board: which original department is to be
// merged into which tree node. Departments are known by their key, never by their
// description, so that two departments of the same name stay apart. Works on the
// window's original list, in which the departments a run has merged are dropped.
class MergeBoard
{
public:
    MergeBoard(QStringList &fOList, const HierarchyTree &tree) : fOList(fOList), fTree(tree) {}
    Q_DISABLE_COPY_MOVE(MergeBoard)

    // In the order the departments were first added.
    const QList<PendingMerge> &rows() const { return fRows; }
    bool hasPending() const { return !fRows.isEmpty(); }
    int rowOf(qint32 key) const;

    // The original department with that key; key 0 when there is none.
    DepartmentEntry original(qint32 key) const;
    // The original departments without a pending merge, in list order: those that get
    // a button.
    QList<DepartmentEntry> departmentsToMerge() const;

    // Adds the department's row, or re-targets the row it has, as chosen by hand (no
    // confidence). Returns the row, or -1
    // (nothing changed) when the key is no original department or no tree node is at
    // that depth with that ID.
    int AddPendingMerge(qint32 key, int depth, qint32 targetKey);
    void removeRow(int row);
    struct SuggestionsAdded
    {
        int count = 0;              // rows added or re-targeted
        int lastRetargetedRow = -1; // the row a re-target leaves selected; -1 when none was
    };
    // The merges the state file suggests.
    SuggestionsAdded addSuggestions(const MergeStateFile &stateFile);
    // "Suggest by Name": each original department without a row whose description is
    // close enough to a node's is proposed for that node. Returns the rows added.
    int addNameSuggestions();
    // After "Apply Changes" ran over rows(): merged[i] tells whether row i was merged.
    // Merged rows leave the board and their departments, gone from the database, leave
    // the original list; the others stay in order.
    void removeMerged(const QList<bool> &merged);

private:
    QStringList &fOList;
    const HierarchyTree &fTree;
    QList<PendingMerge> fRows;
};
