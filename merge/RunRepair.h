#pragma once

#include <QString>
#include <QStringList>

struct RunEntry;
class MergeStateFile;
class Reporter;
class Tdm;

// With the database's run lock held: puts right what each run cut short (killed, power
// lost) left behind, from the record in the database: the triggers it switched off are
// switched on again, the backup mode that its safety copy began is ended, the repairs of
// RepairLaterSteps run, and the run is marked ended; this program's state file forgets the
// database's triggers with it. Returns one line per thing done, for the user: nothing
// when nothing needed doing, so that nobody is told of a repair that did not happen.
// Raises on database errors; what was repaired before stays repaired.
QStringList RepairCutShortRuns(Tdm &dm, const MergeStateFile &stateFile);

// The extension point for repairs that other parts of the tool need after a run cut short:
// called for each such run, lock held, before it is marked ended. Returns what was done.
QStringList RepairLaterSteps(Tdm &dm, const RunEntry &run);

// A physical backup mode that no run of the tool began (someone's own nbackup, another
// program's copy): named plainly, for the user; empty when the database is in none.
QString ForeignBackupMode(Tdm &dm);

// On connecting, in both programs: takes the run lock, repairs, releases it, and tells the
// user what was repaired and of a backup mode the tool did not begin. While another
// program holds the run, says who and since when and leaves everything alone. Errors are
// logged and shown; the caller goes on.
void RepairAfterConnect(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter);
