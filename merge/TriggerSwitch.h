#pragma once

#include <QString>
#include <QStringList>

class MergeStateFile;
class Tdm;

// Double quotes around the name, embedded quotes doubled; trailing CHAR padding of
// rdb$TRIGGER_NAME is trimmed first.
QString quotedIdentifier(const QString &name);

// Switches the user triggers off for a run and back on afterwards. Only triggers that were
// active are switched off, and exactly those come back on. Their names are recorded with
// the run in the database (RunTables.h), in the transaction that switches them, so that
// whichever program connects next repairs a run cut short; the merge state file keeps a
// copy of them for people to read.
class TriggerSwitch
{
public:
    TriggerSwitch(Tdm &dm, const MergeStateFile &stateFile, int runId)
        : fDm(dm), fStateFile(stateFile), fRunId(runId)
    {}
    Q_DISABLE_COPY_MOVE(TriggerSwitch)

    // Off: switches the active user triggers off and records them. On: switches the
    // recorded ones that still exist back on and clears the record. Each in a transaction
    // of its own; on an error the transaction is rolled back and the error passed on, so
    // the record stays as it was: a failed On keeps it for the next repair.
    void SetAllTriggers(bool aActive);

    // Switches on the run's recorded triggers that exist and are off, and clears its
    // record, in one transaction; the names it switched on.
    QStringList switchOnRecorded();

    // Names of the user triggers, trimmed; only the active ones when activeOnly.
    QStringList userTriggers(bool activeOnly);

private:
    Tdm &fDm;
    const MergeStateFile &fStateFile;
    int fRunId;
};
