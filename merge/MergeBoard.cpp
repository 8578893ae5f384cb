/*
 * Holds the board's pending merges, each mapping an original department key to a tree target, next
 * to the list of original entries. Rows are identified by original key and found by a linear scan.
 * Every addition goes through AddPendingMerge, which requires the original to be in fOList and the
 * target to have a path in the tree. removeMerged drops merged rows and their originals together,
 * so that the two stay consistent.
 */
#include "merge/MergeBoard.h"

#include "merge/HierarchyTree.h"
#include "merge/MergeSuggestions.h"
#include "merge/NameMatcher.h"

#include <QSet>

int MergeBoard::rowOf(qint32 key) const
{
    for (int row = 0; row < fRows.size(); ++row) {
        if (fRows.at(row).DID == key)
            return row;
    }
    return -1;
}

DepartmentEntry MergeBoard::original(qint32 key) const
{
    for (const QString &entry : fOList) {
        DepartmentEntry department = parseDepartmentEntry(entry);
        if (department.key == key)
            return department;
    }
    // Callers treat a returned key that is not above 0 as not found.
    return {};
}

QList<DepartmentEntry> MergeBoard::departmentsToMerge() const
{
    QList<DepartmentEntry> departments;
    for (const QString &entry : fOList) {
        DepartmentEntry department = parseDepartmentEntry(entry);
        // Offers only originals with a positive key that have no row yet.
        if (department.key > 0 && rowOf(department.key) < 0)
            departments.append(department);
    }
    return departments;
}

int MergeBoard::AddPendingMerge(qint32 key, int depth, qint32 targetKey)
{
    const DepartmentEntry department = original(key);
    if (department.key <= 0)
        return -1;
    const QString path = fTree.GetNodePath(depth, targetKey, true);
    if (path.isEmpty())
        return -1;

    int row = rowOf(key);
    // Adding an original again replaces its target in place, so the row keeps its position.
    if (row < 0) {
        row = int(fRows.size());
        fRows.append(PendingMerge{key, QString(), 0, 0, QString()});
    }
    PendingMerge &pending = fRows[row];
    pending.DEPARTMENT = department.description;
    pending.LEVEL = depth;
    pending.HID = targetKey;
    pending.HIERARCHY = path;
    // -1 means no name-match confidence. addNameSuggestions overwrites it right after adding the
    // row.
    pending.confidence = -1;
    return row;
}

void MergeBoard::removeRow(int row)
{
    if (row >= 0 && row < fRows.size())
        fRows.removeAt(row);
}

MergeBoard::SuggestionsAdded MergeBoard::addSuggestions(const MergeStateFile &stateFile)
{
    SuggestionsAdded added;
    for (const PendingMerge &suggestion : MergeSuggestions(stateFile, fOList, fTree)) {
        // Checked before AddPendingMerge creates the row. lastRetargetedRow ends as the last
        // suggestion that changed an existing row's target.
        const bool pending = rowOf(suggestion.DID) >= 0;
        const int row = AddPendingMerge(suggestion.DID, suggestion.LEVEL, suggestion.HID);
        if (row < 0)
            continue;
        ++added.count;
        if (pending)
            added.lastRetargetedRow = row;
    }
    return added;
}

int MergeBoard::addNameSuggestions()
{
    const NameMatcher matcher(fTree);
    int added = 0;
    for (const DepartmentEntry &department : departmentsToMerge()) {
        const NameMatch match = matcher.match(department.description);
        if (!match.isValid())
            continue;
        const HierarchyNode &node = fTree.nodes().at(match.node);
        const int row = AddPendingMerge(department.key, node.depth, node.data.ID);
        if (row < 0)
            continue;
        fRows[row].confidence = match.percent();
        ++added;
    }
    return added;
}

void MergeBoard::removeMerged(const QList<bool> &merged)
{
    QSet<qint32> gone;
    QList<PendingMerge> left;
    for (int row = 0; row < fRows.size(); ++row) {
        // Rows past the end of merged count as not merged. Removing merged originals from fOList
        // by key stops departmentsToMerge from offering them again.
        if (row < merged.size() && merged.at(row))
            gone.insert(fRows.at(row).DID);
        else
            left.append(fRows.at(row));
    }
    fRows = left;
    fOList.removeIf([&gone](const QString &entry) { return gone.contains(parseDepartmentEntry(entry).key); });
}
