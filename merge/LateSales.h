#pragma once

#include "merge/DepartmentResult.h"

#include <QList>
#include <QStringList>

class Tdm;
namespace db {
class Connection;
}

// Tills go on writing while a run merges: a sales row written with an original's key after
// the run's statement passed its table is not seen by the run's snapshot, and after the
// commit it refers to a department the run deleted. Each run records, in its own
// transaction, which originals it merged into which targets (TARVIK_RUN_MERGED, one of the
// run tables); the sweep re-points such late rows afterwards, in a short transaction of
// its own.

// In the run's transaction, under the department's savepoint, so that it goes with a
// department that fails.
void RecordMergedDepartment(db::Connection &connection, int runId, qint32 original, qint32 target);

// Re-points every row of the merge's tables (and the products) that still refers to a
// department the run merged, and returns the rows per table. A sweep right after the
// commit leaves the run due, since a till's transaction begun before the commit may still
// write an original's key; a later sweep that finds nothing ends it (finalSweep). Raises;
// rolls back on an error.
QList<TableRows> SweepLateSales(Tdm &dm, int runId, bool finalSweep);

// At connection: the sweep of every run still due; a line for the user per run that moved
// rows. Never raises (an error is logged, and the run stays due).
QStringList SweepDueRuns(Tdm &dm);
