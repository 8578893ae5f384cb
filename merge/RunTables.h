#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The tool's own tables in the store's database, kept there as migration tools keep their
// history table, so that every program on every computer sees the same record of each run:
//
//   TARVIK_RUN          one row per run (generator TARVIK_RUN_ID): who, since when, its
//                       state, and whether its safety copy has the database in backup mode
//   TARVIK_RUN_TRIGGER  the user triggers a run switched off, written in the transaction
//                       that switches them off and deleted in the one that switches them on
//   TARVIK_RUN_LOCK     one row, locked for as long as a program holds the database's run
//   TARVIK_RUN_MERGED   the originals a run merged, for the sweep of late sales (LateSales.h)
//   TARVIK_JOURNAL_*    a run's journal, what an undo puts back (RunJournal.h)
//
// Nothing of the back-office refers to them; they are created on first use.
namespace RunState {
inline const QString Running = QStringLiteral("running");     // the merges are not committed
inline const QString Committed = QStringLiteral("committed"); // merged; triggers may still be off
inline const QString Ended = QStringLiteral("ended");
} // namespace RunState

// One row of TARVIK_RUN.
struct RunEntry
{
    int id = 0;
    QDateTime started;
    QString program;
    QString machine;
    qint64 processId = 0;
    QString state;
    bool backupBegun = false;

    // Who runs it and since when, for the user: "tarvik-merge (process 4242 on shop-pc),
    // since 13/12/2026 10:55:03".
    QString holder() const;
};

bool RunTablesExist(db::Connection &connection);
// Creates the tables, the generator and the lock row when they are missing; another program
// creating them at the same moment is no error.
void EnsureRunTables(db::Connection &connection);

// Runs not marked ended, oldest first; none when the tables do not exist.
QList<RunEntry> UnendedRuns(db::Connection &connection);

// The triggers a run recorded as switched off, in the connection's transaction.
QStringList RecordedTriggers(db::Connection &connection, int runId);
// In the caller's transaction, with the statements that switch the triggers.
void RecordTriggers(db::Connection &connection, int runId, const QStringList &names);
void ForgetTriggers(db::Connection &connection, int runId);

// Committed at once, outside any transaction of the caller's.
void SetBackupBegun(db::Connection &connection, int runId, bool begun);
// In the caller's transaction when one is open, else committed at once.
void SetRunState(db::Connection &connection, int runId, const QString &state);
