#pragma once

#include "merge/DepartmentEntry.h"
#include "merge/MergeStateFile.h"
#include "merge/PendingMerge.h"

#include <QList>
#include <QString>
#include <QStringList>

class HierarchyTree;

// A mapping entry that proposes nothing on this store, and why.
struct UnusedMapping
{
    AppliedMerge entry;
    QString reason;
};

// What a mapping file means for one store: the merges "Add Suggestions" would propose,
// the store's departments it leaves alone, and its entries that fit nothing here.
struct MergePlan
{
    QList<PendingMerge> merges;
    QList<DepartmentEntry> leftAlone;
    QList<UnusedMapping> unused;
};

// The mapping is read like the merge window reads its state file, against the store's
// original departments (fOList) and hierarchy tree.
MergePlan PlanMerges(const MergeStateFile &mapping, const QStringList &fOList, const HierarchyTree &tree);
