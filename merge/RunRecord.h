#pragma once

#include "merge/MergeStateFile.h"
#include "merge/RunLock.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

class Reporter;
class Tdm;

namespace db {
class Connection;
}

// Another program holds the database's run; the text names it and since when.
class RunActiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "Another program is applying changes to this database: ... Wait until it has finished,
// then try again.", naming the holder from the record when it can; ownRun is never named.
QString RunActiveMessage(db::Connection &connection, int ownRun = 0);

// One run of "Apply Changes" on a database, from before its safety copy to after its
// triggers are back on, recorded in the database's run tables (RunTables.h) for every
// program on every computer to see, and holding the database's run lock throughout, so
// that no other program merges, switches triggers or repairs meanwhile.
//
// Its id keys what other parts of the tool record about the run. The record says what is
// under way: a run cut short leaves it for RepairCutShortRuns, which the next program to
// connect runs.
class RunRecord
{
public:
    // program: how the record names this program to others; stateFile: this program's,
    // whose copy of the triggers a repair clears.
    RunRecord(Tdm &dm, const MergeStateFile &stateFile, const QString &program);
    // Releases the lock. A run that has not ended stays recorded as it is, as after a kill,
    // for the next repair.
    ~RunRecord() = default;
    Q_DISABLE_COPY_MOVE(RunRecord)

    // Creates the run tables on first use, takes the run lock, repairs what runs cut short
    // left behind (telling reporter what it did), and records this run as running. Raises
    // RunActiveError at once while another program holds the run, other errors as they
    // come; nothing of the database changes then but the tables.
    void begin(Reporter &reporter);
    bool isActive() const { return fId > 0; }
    // 0 before begin and after end.
    int id() const { return fId; }
    Tdm &dm() const { return fDm; }

    // In the caller's open transaction on the data module's connection, so that the state
    // commits with the merges.
    void markCommitted();
    // Whether the run's safety copy has the database in backup mode; committed at once,
    // before "begin backup" and after "end backup".
    void setBackupBegun(bool begun);
    // A question to a person before the run's first change, asked with the run lock let go,
    // so that no transaction of the tool stays open while it waits; the record stays. The
    // lock is taken again after the answer. When another program took the run meanwhile
    // (and with it this run's record, as one cut short), the run is over: a yes raises
    // RunActiveError naming that program, a no is a no.
    bool confirmWithoutLock(Reporter &reporter, const QString &question);
    // The triggers the run has switched off and not yet back on.
    QStringList triggersOff() const;
    // Marks the run ended and releases the lock. Never raises: a failure is logged, and the
    // next repair ends the run.
    void end();

private:
    Tdm &fDm;
    MergeStateFile fStateFile;
    QString fProgram;
    RunLock fLock;
    int fId = 0;
};
