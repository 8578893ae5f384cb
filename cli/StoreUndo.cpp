// StoreRun's undo: the store's last run put back with the window's undo.
#include "cli/StoreRun.h"

#include "cli/TerminalReporter.h"
#include "core/ErrorReport.h"
#include "core/db/uLog.h"
#include "merge/OldVersionCleanup.h"
#include "merge/RunRecord.h"
#include "merge/RunUndo.h"

#include <QScopeGuard>
#include <optional>

namespace {

// What the undo will put back, for the person it asks and for the log.
QString undoPlanText(const QString &database, const UndoableRun &run)
{
    QString text = QStringLiteral("%1: the last run (%2 on %3, started %4) merged %5 department(s) that "
                                  "can be put back:")
                       .arg(database, run.program, run.machine,
                            run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(run.departments.size());
    for (const JournaledDepartment &department : run.departments)
        text += QStringLiteral("\n  %1, merged into %2").arg(department.description, department.targetPath);
    return text;
}

} // namespace

int StoreRun::undo()
{
    LogDebug(QStringLiteral("tarvik-merge undo: state file %1").arg(fStateFile.fileName()), 0);
    // As before a run, what a restore or a run cut short left behind is put right first.
    // The question comes before the undo begins: once it has, nothing waits on a person.
    if (!connect() || stopped())
        return finish();
    repairAfterConnect();
    std::optional<UndoableRun> run;
    try {
        run = LastUndoableRun(fDm.conx);
    } catch (const std::exception &error) {
        nothingDone(QStringLiteral("the database's runs cannot be read: "), error);
        return finish();
    }
    if (!run) {
        nothingDone(
            QStringLiteral("nothing to undo: no run on this database has departments left to put back"));
        return finish();
    }
    const QString plan = undoPlanText(fOutcome.database, *run);
    LogDebug(plan, 0);
    printResult(plan);
    // With --yes nobody is asked, and a chain of stores hears no question per store.
    if (!fOptions.assumeYes &&
        !fReporter.confirm(QStringLiteral("Put back these %1 department(s)?").arg(run->departments.size()))) {
        nothingDone(QStringLiteral("the undo was not confirmed"));
        return finish();
    }
    if (stopped())
        return finish();
    // As the window's undo: a copy first, so that the undo itself can be taken back.
    {
        RunRecord copyRun(fDm, fStateFile, QStringLiteral("tarvik-merge (undo)"));
        const auto copyRunEnds = qScopeGuard([&copyRun] { copyRun.end(); });
        if (!beginRun(copyRun) || !safetyCopy(copyRun) || stopped())
            return finish();
    }
    // Exactly what was shown and agreed to, whatever another program did in the meantime.
    QList<qint32> originals;
    for (const JournaledDepartment &department : run->departments)
        originals.append(department.original);
    try {
        fOutcome.departments = RunUndo(fDm, fStateFile, fReporter).undo(run->runId, originals);
    } catch (const RunActiveError &busy) {
        fReporter.closeProgress();
        nothingDone(ExceptionText(busy));
        return finish();
    } catch (const std::exception &error) {
        nothingDone(QStringLiteral("the undo could not start: "), error);
        return finish();
    }
    if (fOutcome.departments.isEmpty()) {
        nothingDone(QStringLiteral("nothing to undo: another program put the run back meanwhile"));
        return finish();
    }
    CleanUpOldVersions(fDm, fOutcome.departments, fReporter);
    settleExitCode();
    printResults(writeHtmlReport());
    return finish();
}
