#pragma once

#include "merge/PendingMerge.h"

#include <QList>
#include <QStringList>

class HierarchyTree;
class MergeStateFile;

// "Add Suggestions": for each key of section "APPLIED", in file order, every original
// department (fOList) with that description, proposed for the first tree node at the
// saved depth whose code is the deepest code of the saved path. Keys match descriptions
// the way INI keys match: trimmed and without regard to case. Keys that match no
// department, and paths that lead to no node, propose nothing.
QList<PendingMerge> MergeSuggestions(const MergeStateFile &stateFile, const QStringList &fOList,
                                     const HierarchyTree &tree);
