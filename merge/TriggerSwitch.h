#pragma once

#include <QString>
#include <QStringList>

class MergeStateFile;
class Tdm;

// Double quotes around the name, embedded quotes doubled; trailing CHAR padding of
// rdb$TRIGGER_NAME is trimmed first.
QString quotedIdentifier(const QString &name);

// Switches the user triggers off for a merge run and back on afterwards. Only triggers
// that were active are switched off, and exactly those come back on; the names are kept
// in the merge state file in between, one record per database, so that a run cut short
// (crash, power loss) can be repaired when the program next connects to that database.
class TriggerSwitch
{
public:
    TriggerSwitch(Tdm &dm, const MergeStateFile &stateFile) : fDm(dm), fStateFile(stateFile) {}
    Q_DISABLE_COPY_MOVE(TriggerSwitch)

    // Off: records the active user triggers (adding to any a cut-short run left recorded),
    // then switches them off. On: switches the recorded triggers that still exist back on
    // and clears the record. Each in a transaction of its own; on an error the
    // transaction is rolled back and the error is passed on. The record then stays as it
    // was before the call: a failed On keeps it for the next opening to repair.
    void SetAllTriggers(bool aActive);

    // Switches on what a cut-short run left off; the number of names that were recorded.
    // Raises RunActiveError while a run (of this or another copy of the program) holds the
    // database's run lock: its triggers are off on purpose.
    int RepairInterruptedRun();
    // The same, returning the names switched back on.
    QStringList RepairSwitchedOffTriggers();

    // Names of the user triggers, trimmed; only the active ones when activeOnly.
    QStringList userTriggers(bool activeOnly);

private:
    void alterTriggers(const QStringList &names, bool active);

    Tdm &fDm;
    const MergeStateFile &fStateFile;
};
