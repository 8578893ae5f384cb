/*
 * Supplies RepairLaterSteps, which currently returns no repairs for any run.
 */
#include "merge/RunRepair.h"

#include "merge/RunTables.h"

QStringList RepairLaterSteps(Tdm &dm, const RunEntry &run)
{
    Q_UNUSED(dm);
    Q_UNUSED(run);
    return {};
}
