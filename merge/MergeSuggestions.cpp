/*
 * Rebuilds pending merges from the merges recorded in the state file: each recorded target path is
 * turned into a depth and a code, looked up in the tree, and every original department whose
 * description matches the recorded key is proposed for that node.
 */
#include "merge/MergeSuggestions.h"

#include "merge/DepartmentEntry.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeStateFile.h"

QList<PendingMerge> MergeSuggestions(const MergeStateFile &stateFile, const QStringList &fOList,
                                     const HierarchyTree &tree)
{
    QList<DepartmentEntry> originals;
    for (const QString &entry : fOList)
        originals.append(parseDepartmentEntry(entry));

    QList<PendingMerge> suggestions;
    for (const AppliedMerge &applied : stateFile.appliedMerges()) {
        const AppliedPath path = ParseAppliedPath(applied.codePath);
        if (!path.isValid())
            continue;
        const qint32 targetKey = tree.FindNodeIdByCode(path.depth, path.code);
        if (targetKey <= 0)
            continue;
        for (const DepartmentEntry &original : originals) {
            // Originals with a non-positive key never match; descriptions are trimmed and compared
            // without regard to case, and one key may match several originals.
            if (original.key > 0 &&
                original.description.trimmed().compare(applied.description, Qt::CaseInsensitive) == 0)
                suggestions.append({original.key, original.description, path.depth, targetKey,
                                    tree.GetNodePath(path.depth, targetKey, true)});
        }
    }
    return suggestions;
}
