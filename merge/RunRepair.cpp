/*
 * Puts right what runs cut short left behind and returns sentences telling the user.
 * RepairCutShortRuns walks the unended runs in id order. For each, it switches recorded triggers
 * back on, ends a backup mode the run began, calls RepairLaterSteps, and only then marks the run
 * ended. Afterwards it clears the state file's switched-off triggers for this database.
 * RepairAfterConnect wraps this in the run lock and adds a note on any backup mode no run began.
 */
#include "merge/RunRepair.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/DatabaseIdentity.h"
#include "merge/MergeStateFile.h"
#include "merge/RunLock.h"
#include "merge/RunRecord.h"
#include "merge/RunTables.h"
#include "merge/TriggerSwitch.h"

namespace {

int backupState(Tdm &dm)
{
    db::Query query(dm.conx);
    query.setSQL(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
    query.Open();
    // Firebird reports 0 for the normal state; callers treat any other value as backup mode.
    return query.Fields(0).AsInteger();
}

QString cutShort(const RunEntry &run)
{
    return QStringLiteral("An earlier run of \"Apply Changes\" on this database (%1) was cut short")
        .arg(run.holder());
}

} // namespace

QStringList RepairCutShortRuns(Tdm &dm, const MergeStateFile &stateFile)
{
    QStringList done;
    const QList<RunEntry> runs = UnendedRuns(dm.conx);
    for (const RunEntry &run : runs) {
        const QStringList switchedOn = TriggerSwitch(dm, stateFile, run.id).switchOnRecorded();
        if (!switchedOn.isEmpty())
            done.append(QStringLiteral("%1 before switching its triggers back on. These triggers have been "
                                       "switched on again: %2")
                            .arg(cutShort(run), switchedOn.join(QStringLiteral(", "))));
        if (run.backupBegun) {
            // Its copy is gone with it: the backup mode it began has no one left to end it.
            if (backupState(dm) != 0) {
                db::Query query(dm.conx);
                query.setSQL(QStringLiteral("alter database end backup"));
                query.ExecSQL();
                done.append(QStringLiteral("%1 in its safety copy, which left the database in backup mode. "
                                           "Backup mode has been ended.")
                                .arg(cutShort(run)));
            }
            SetBackupBegun(dm.conx, run.id, false);
        }
        done += RepairLaterSteps(dm, run);
        // Marked ended last, so an error in an earlier step leaves the run unended for the next
        // repair.
        SetRunState(dm.conx, run.id, RunState::Ended);
    }
    // The state file only mirrors the record.
    const DatabaseIdentity database = DatabaseIdentity::of(dm);
    // Checked after every run, even when there were none, so a stale state file is cleared too.
    if (!stateFile.switchedOffTriggers(database).isEmpty())
        stateFile.clearSwitchedOffTriggers(database);
    return done;
}

QString ForeignBackupMode(Tdm &dm)
{
    if (backupState(dm) == 0)
        return QString();
    return QStringLiteral(
        "The database is in physical backup mode, which this tool did not begin (an nbackup "
        "or another program's copy). It is left as it is; no safety copy can be made "
        "until that backup ends it.");
}

void RepairAfterConnect(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter)
{
    try {
        QStringList told;
        // With no run tables, no run was ever recorded, so only the foreign backup check runs.
        // When they exist, EnsureRunTables completes a half-made set.
        if (RunTablesExist(dm.conx)) {
            EnsureRunTables(dm.conx);
            // The lock is local and released when the function returns, including on the early
            // return below.
            RunLock lock(dm.conx);
            if (!lock.tryAcquire()) {
                // Its triggers are off and its copy may be under way on purpose.
                const QString message = RunActiveMessage(dm.conx);
                LogDebug(message, 0);
                reporter.showInfo(message);
                return;
            }
            told = RepairCutShortRuns(dm, stateFile);
        }
        if (const QString foreign = ForeignBackupMode(dm); !foreign.isEmpty())
            told.append(foreign);
        if (told.isEmpty())
            return;
        const QString message = told.join(QStringLiteral("\n\n"));
        LogDebug(message, 0);
        reporter.showInfo(message);
    } catch (const std::exception &error) {
        const QString message = QStringLiteral("What an earlier run left behind could not be repaired: %1")
                                    .arg(ExceptionText(error));
        LogDebug(message, 0);
        reporter.showError(message);
    }
}
