#pragma once

#include "safety/SafetyCopyPlace.h"

#include <QString>

class Reporter;

namespace db {
class Connection;
}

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
class SafetyCopy
{
public:
    SafetyCopy(db::Connection &connection, const SafetyCopyPlace &place, Reporter &reporter)
        : fConnection(connection), fPlace(place), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(SafetyCopy)

    // Makes the copy. When it cannot be made, says why and asks whether to go on without
    // one, no being the default. Returns whether the run may go on; never raises. copyPath,
    // where given, gets the copy's path as the writer sees it (empty when none was made).
    bool makeOrAsk(QString *copyPath = nullptr);
    // Makes the copy and returns its path as the writer sees it; raises std::exception
    // with the reason when it cannot be made.
    QString make();

    // Why a copy of `needed` bytes does not fit into folder; empty when it fits.
    static QString spaceProblem(const QString &folder, qint64 needed);

private:
    void prepareFolder(qint64 needed);
    qint64 databaseSize();
    void copyUnderBackupLock(const QString &target);
    void execute(const QString &sql);

    db::Connection &fConnection;
    SafetyCopyPlace fPlace;
    Reporter &fReporter;
};

// Before "Apply Changes": a safety copy of the connection's database, in the place the
// settings name; whether the run may go on. copyPath, where given, names the copy made.
bool MakeSafetyCopy(db::Connection &connection, Reporter &reporter, QString *copyPath = nullptr);
