/*
 * Forces the hierarchy with generators untouched, runs the optional callback on that forced state,
 * and always rolls back through the scope guard.
 */
#include "merge/ForcingPreview.h"

#include "core/ErrorReport.h"
#include "core/db/dm_main.h"

#include <QScopeGuard>

ForcingResult PreviewForcing(Tdm &dm, Reporter &reporter, const std::function<void()> &onForcedState)
{
    dm.conx.StartTransaction();
    const auto rollBack = qScopeGuard([&dm] {
        dm.q1.Close();
        dm.q2.Close();
        RollbackQuietly(dm.conx);
    });
    HierarchyForcing forcing(dm, reporter);
    forcing.keepGeneratorsUntouched();
    ForcingResult result = forcing.forceInTransaction();
    // An empty std::function is skipped.
    if (onForcedState)
        onForcedState();
    return result;
}
