/*
 * Works out what a mapping means for one store, starting from the merges MergeSuggestions
 * proposes. The store's departments that no merge touches and the mapping entries that no merge
 * used are then listed, each unused entry with a reason.
 */
#include "cli/MergePlan.h"

#include "merge/HierarchyTree.h"
#include "merge/MergeSuggestions.h"

#include <QSet>

MergePlan PlanMerges(const MergeStateFile &mapping, const QStringList &fOList, const HierarchyTree &tree)
{
    MergePlan plan;
    plan.merges = MergeSuggestions(mapping, fOList, tree);

    // These sets let the two loops below test membership directly. Descriptions are trimmed and
    // case-folded, so " Dairy " and "DAIRY" count as the same name.
    QSet<qint32> merged;
    QSet<QString> usedDescriptions;
    for (const PendingMerge &merge : plan.merges) {
        merged.insert(merge.DID);
        usedDescriptions.insert(merge.DEPARTMENT.trimmed().toCaseFolded());
    }
    for (const QString &entry : fOList) {
        const DepartmentEntry department = parseDepartmentEntry(entry);
        // Entries whose parsed key is not positive go into neither list.
        if (department.key > 0 && !merged.contains(department.key))
            plan.leftAlone.append(department);
    }
    for (const AppliedMerge &entry : mapping.appliedMerges()) {
        if (usedDescriptions.contains(entry.description.trimmed().toCaseFolded()))
            continue;
        const AppliedPath path = ParseAppliedPath(entry.codePath);
        QString reason;
        // The reason is the first check that fails: first the path's form, then the hierarchy, and
        // otherwise the store.
        if (!path.isValid())
            reason = QStringLiteral("\"%1\" is no code path").arg(entry.codePath);
        else if (tree.FindNodeIdByCode(path.depth, path.code) <= 0)
            reason = QStringLiteral("no hierarchy department has the path %1").arg(entry.codePath);
        else
            reason = QStringLiteral("the store has no such department");
        plan.unused.append({entry, reason});
    }
    return plan;
}
