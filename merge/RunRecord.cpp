/*
 * Manages one run's record in TARVIK_RUN while holding the run lock. begin makes sure the tables
 * exist, takes the lock and repairs runs cut short, then draws an id from TARVIK_RUN_ID and
 * inserts a "running" record. end marks the record ended only when no triggers remain recorded and
 * no backup mode is flagged, then releases the lock. confirmWithoutLock lets the lock go while a
 * question waits and checks afterwards that the record is still unended.
 */
#include "merge/RunRecord.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/RunRepair.h"
#include "merge/RunTables.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <algorithm>

QString RunActiveMessage(db::Connection &connection, int ownRun)
{
    QString holder;
    try {
        QList<RunEntry> runs = UnendedRuns(connection);
        // The own run is removed so it is never named. UnendedRuns lists runs by RUN_ID, so the
        // last one left, the newest, names the holder.
        runs.removeIf([ownRun](const RunEntry &run) { return run.id == ownRun; });
        if (!runs.isEmpty())
            holder = QStringLiteral(": ") + runs.constLast().holder();
    } catch (const std::exception &error) {
        // A failure reading the record only drops the holder's name from the text.
        LogDebug(ExceptionText(error), 0);
    }
    return QStringLiteral(
               "Another program is applying changes to this database%1. Wait until it has finished, "
               "then try again.")
        .arg(holder);
}

RunRecord::RunRecord(Tdm &dm, const MergeStateFile &stateFile, const QString &program)
    : fDm(dm), fStateFile(stateFile), fProgram(program), fLock(dm.conx)
{}

void RunRecord::begin(Reporter &reporter)
{
    EnsureRunTables(fDm.conx);
    // The tables are made before the lock is tried, since tryAcquire needs the row of
    // TARVIK_RUN_LOCK.
    if (!fLock.tryAcquire())
        throw RunActiveError(RunActiveMessage(fDm.conx).toStdString());
    try {
        // Repair runs only with the lock held, so no other program merges or repairs at the same
        // time.
        const QStringList repaired = RepairCutShortRuns(fDm, fStateFile);
        if (!repaired.isEmpty()) {
            const QString message = repaired.join(QStringLiteral("\n\n"));
            LogDebug(message, 0);
            reporter.showInfo(message);
        }
        db::Query query(fDm.conx);
        query.setSQL(QStringLiteral("select next value for TARVIK_RUN_ID from RDB$DATABASE"));
        query.Open();
        const int id = query.Fields(0).AsInteger();
        query.Close();
        query.setSQL(QStringLiteral(
            "insert into TARVIK_RUN (RUN_ID, STARTED, PROGRAM, MACHINE, PROCESS_ID, RUN_STATE) values "
            "(:RUN_ID, current_timestamp, :PROGRAM, :MACHINE, :PID, 'running')"));
        query.ParamByName(QStringLiteral("RUN_ID")).setValue(id);
        query.ParamByName(QStringLiteral("PROGRAM")).setValue(fProgram.left(60));
        query.ParamByName(QStringLiteral("MACHINE")).setValue(QSysInfo::machineHostName().left(255));
        query.ParamByName(QStringLiteral("PID")).setValue(QCoreApplication::applicationPid());
        query.ExecSQL();
        // fId is set only after the insert succeeds, so isActive stays false when begin throws;
        // the catch releases the lock.
        fId = id;
    } catch (...) {
        fLock.release();
        throw;
    }
    LogDebug(QStringLiteral("Run %1 begun").arg(fId), 0);
}

void RunRecord::markCommitted()
{
    SetRunState(fDm.conx, fId, RunState::Committed);
}

void RunRecord::setBackupBegun(bool begun)
{
    SetBackupBegun(fDm.conx, fId, begun);
}

bool RunRecord::confirmWithoutLock(Reporter &reporter, const QString &question)
{
    fLock.release();
    const bool yes = reporter.confirm(question);
    // The run goes on only if the lock is taken again and this record is still unended, meaning no
    // other program's repair ended it meanwhile.
    if (fLock.tryAcquire()) {
        const QList<RunEntry> runs = UnendedRuns(fDm.conx);
        if (std::any_of(runs.cbegin(), runs.cend(), [this](const RunEntry &run) { return run.id == fId; }))
            return yes;
    }
    // The record is the other program's to end now, as its repair did or will.
    const QString message = RunActiveMessage(fDm.conx, fId);
    LogDebug(QStringLiteral("Run %1 taken over while a question waited: %2").arg(fId).arg(message), 0);
    fLock.release();
    // With fId at 0, a later end() returns at once and leaves the record to the other program.
    fId = 0;
    if (!yes)
        return false;
    throw RunActiveError(message.toStdString());
}

QStringList RunRecord::triggersOff() const
{
    return RecordedTriggers(fDm.conx, fId);
}

void RunRecord::end()
{
    if (!isActive())
        return;
    try {
        // Triggers still off or a backup mode still on: ended by the repair that puts them right.
        db::Query query(fDm.conx);
        query.setSQL(QStringLiteral(
            "update TARVIK_RUN set RUN_STATE = 'ended', ENDED = current_timestamp where RUN_ID = :RUN_ID and "
            "BACKUP_BEGUN = 0 and not exists (select 1 from TARVIK_RUN_TRIGGER where RUN_ID = :RUN_ID)"));
        query.ParamByName(QStringLiteral("RUN_ID")).setValue(fId);
        query.ExecSQL();
        // No row is affected when triggers or a backup flag remain, and the record then stays as
        // it is.
        LogDebug(query.RowsAffected() > 0 ? QStringLiteral("Run %1 ended").arg(fId)
                                          : QStringLiteral("Run %1 left for the next repair").arg(fId),
                 0);
    } catch (const std::exception &error) {
        LogDebug(QStringLiteral("Run %1 could not be marked ended: %2").arg(fId).arg(ExceptionText(error)),
                 0);
    }
    fLock.release();
    fId = 0;
}
