#pragma once

#include "merge/DepartmentResult.h"

#include <QList>

class Reporter;
class Tdm;

// Reads every table the merged departments changed once, in the order its rows lie, so that
// Firebird drops their old versions now, as part of "Apply Changes", and not at the first
// read of the next window. In that order the clean-up writes each page once; the index reads
// of the assignment window would write the same pages again and again for the rows they
// fetch (on 2 million sales lines, 25,000 page writes for all of them against 60,000 to
// 88,000 for the sales of one department's products). Only once no transaction older than
// the run's commit is open are the versions old: call it after the run has ended, its lock
// freed. Failures are logged; the merges stand.
void CleanUpOldVersions(Tdm &dm, const QList<DepartmentResult> &results, Reporter &reporter);
