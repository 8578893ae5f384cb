#pragma once

#include "safety/SafetyCopyPlace.h"

#include <QString>

class Reporter;
class RunRecord;
class Tdm;

// A consistent copy of the database, made with Firebird's own means before a run changes
// anything, so that the run can be undone (SafetyRestore puts a copy back).
//
// - A database this process opens itself (embedded): the physical backup lock. While
//   "alter database begin backup" holds, the engine writes every change to a delta file
//   beside the database and leaves the main file as it was at that moment, so a plain copy
//   of the main file is consistent; "end backup" merges the delta back. This is as fast as
//   copying the file, and the copy is itself a database that opens as it is.
// - A database reached through a server: the server's own backup through its service
//   manager. The file belongs to the server, possibly on another computer or readable only
//   by the server's account, so the server writes the copy itself, on its own paths, from
//   one snapshot transaction while others go on working.
//
// A copy is part of a run (RunRecord): the run records that its copy has the database in
// backup mode, so that the next program to connect ends a backup mode that a copy cut short
// left behind. Each copy gets a name of its own and never replaces another.
class SafetyCopy
{
public:
    // Without a run, the copy makes one of its own.
    SafetyCopy(Tdm &dm, const SafetyCopyPlace &place, Reporter &reporter, RunRecord *run = nullptr)
        : fDm(dm), fPlace(place), fReporter(reporter), fRun(run)
    {}
    Q_DISABLE_COPY_MOVE(SafetyCopy)

    // Makes the copy. When it cannot be made, says why and asks whether to go on without
    // one, no being the default; the run lets go of its lock while the question waits.
    // Returns whether the run may go on; raises only RunActiveError, when another program
    // took the run meanwhile. made gets the copy's path as the writer sees it, or nothing.
    bool makeOrAsk(QString *made = nullptr);
    // Makes the copy and returns its path as the writer sees it; raises std::exception
    // with the reason when it cannot be made.
    QString make();

    // Why a copy of `needed` bytes does not fit into folder; empty when it fits.
    static QString spaceProblem(const QString &folder, qint64 needed);

private:
    QString makeInRun(RunRecord &run);
    void prepareFolder(qint64 needed);
    qint64 databaseSize();
    // A name no copy has yet, as the writer sees it.
    QString newTarget();
    void copyUnderBackupLock(const QString &target, RunRecord &run);
    void execute(const QString &sql);

    Tdm &fDm;
    SafetyCopyPlace fPlace;
    Reporter &fReporter;
    RunRecord *fRun;
};

// Before the first change: a safety copy of the data module's database in the run, in the
// place the settings name; whether the run may go on, and where the copy went when one was made.
bool MakeSafetyCopy(Tdm &dm, Reporter &reporter, RunRecord *run = nullptr, QString *made = nullptr);
