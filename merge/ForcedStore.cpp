/*
 * WithForcedHierarchy runs the forcing step with preview keys in a fresh transaction. It lets
 * `inside` read through the same connection, and a scope guard rolls everything back.
 * LoadForcedStore uses it to load the department lists and the tree.
 */
#include "merge/ForcedStore.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyLoader.h"

#include <QScopeGuard>

ForcingResult WithForcedHierarchy(Tdm &dm, Reporter &reporter, const std::function<void()> &inside)
{
    dm.conx.StartTransaction();
    // The guard runs on return and on an exception. It closes both queries before the rollback.
    const auto rollBack = qScopeGuard([&dm] {
        dm.q1.Close();
        dm.q2.Close();
        RollbackQuietly(dm.conx);
    });
    HierarchyForcing forcing(dm, reporter);
    forcing.forceAll(HierarchyForcing::Keys::Preview);
    inside();
    // The result is copied out before the guard rolls back.
    return forcing.result();
}

ForcedStore LoadForcedStore(Tdm &dm, Reporter &reporter)
{
    ForcedStore store;
    store.forcing = WithForcedHierarchy(
        dm, reporter, [&] { HierarchyLoader(dm, reporter).loadAll(store.fOList, store.fHList, store.tree); });
    reporter.closeProgress();
    return store;
}
