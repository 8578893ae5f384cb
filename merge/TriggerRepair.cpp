/*
 * Asks a TriggerSwitch on the tool's connection and the state file for the triggers it repaired,
 * then sends the outcome both to the debug log and to the reporter: the repaired names as
 * information, another run holding the database as information in that error's own text, and any
 * other failure as an error. Nothing is raised to the caller.
 */
#include "merge/TriggerRepair.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/uLog.h"
#include "merge/MergeRunLock.h"
#include "merge/TriggerSwitch.h"

void RepairTriggersAfterConnect(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter)
{
    try {
        const QStringList repaired = TriggerSwitch(dm, stateFile).RepairSwitchedOffTriggers();
        // An empty list means there was nothing to repair, and then the user is told nothing.
        if (repaired.isEmpty())
            return;
        const QString message =
            QStringLiteral("An earlier run of \"Apply Changes\" on this database ended before "
                           "switching its triggers back on. These triggers have been switched "
                           "on again: %1")
                .arg(repaired.join(QStringLiteral(", ")));
        LogDebug(message, 0);
        reporter.showInfo(message);
    } catch (const RunActiveError &busy) {
        // The busy error's own text is passed on unchanged and shown as information, not as an
        // error.
        const QString message = ExceptionText(busy);
        LogDebug(message, 0);
        reporter.showInfo(message);
    } catch (const std::exception &error) {
        const QString message =
            QStringLiteral("The triggers an earlier run left switched off could not be switched on again: %1")
                .arg(ExceptionText(error));
        LogDebug(message, 0);
        reporter.showError(message);
    }
}
