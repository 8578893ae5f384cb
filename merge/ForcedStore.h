#pragma once

#include "merge/HierarchyForcing.h"
#include "merge/HierarchyTree.h"

#include <QStringList>

#include <functional>

class Reporter;
class Tdm;

// The store as the merge window would show it after the forcing step, seen without
// changing anything: the forcing step runs in a transaction of its own that is rolled back
// once `inside` has read what it needs through the same connection (and so in that
// transaction). New departments take keys counted down from the largest key instead of the
// generators' next values, since a generator does not roll back. Raises what the forcing
// step or `inside` raise, after rolling back.
ForcingResult WithForcedHierarchy(Tdm &dm, Reporter &reporter, const std::function<void()> &inside);

// The original departments, the hierarchy departments and the tree after the forcing step,
// as the merge window loads them when it opens.
struct ForcedStore
{
    ForcingResult forcing;
    QStringList fOList;
    QStringList fHList;
    HierarchyTree tree;
};

ForcedStore LoadForcedStore(Tdm &dm, Reporter &reporter);
