#include "cli/StoreRun.h"

#include "cli/PreviewText.h"
#include "cli/StopSignals.h"
#include "cli/StoreConnection.h"
#include "cli/TerminalReporter.h"
#include "core/ErrorReport.h"
#include "core/Preconditions.h"
#include "core/ShutdownSignals.h"
#include "core/db/uLog.h"
#include "merge/DatabaseIdentity.h"
#include "merge/ForcedStore.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeReport.h"
#include "merge/OldVersionCleanup.h"
#include "merge/PreflightCheck.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/UndoReport.h"
#include "safety/SafetyCopy.h"
#include "safety/SafetyRestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>

#include <cstdio>

namespace {

void printLine(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The first line of a server message: the rest is for the log.
QString firstLine(const QString &text)
{
    return text.section(u'\n', 0, 0).trimmed();
}

// What the forcing step will create, adopt and rename, for tools.
QJsonObject forcingJson(const ForcingResult &forcing)
{
    const auto departments = [](const QList<ForcedDepartment> &list) {
        QJsonArray array;
        for (const ForcedDepartment &department : list) {
            QJsonObject object{{QStringLiteral("level"), department.level},
                               {QStringLiteral("description"), department.description}};
            if (!department.previous.isEmpty())
                object.insert(QStringLiteral("previous"), department.previous);
            array.append(object);
        }
        return array;
    };
    return QJsonObject{{QStringLiteral("created"), departments(forcing.created)},
                       {QStringLiteral("adopted"), departments(forcing.adopted)},
                       {QStringLiteral("renamed"), departments(forcing.renamed)}};
}

} // namespace

StoreRun::StoreRun(const CliOptions &options, TerminalReporter &reporter)
    : fOptions(options), fWords(RunWords::of(options.command)), fReporter(reporter),
      fMapping(options.mapping), fStateFile(options.stateFileName())
{
    fOutcome.command = fWords.command;
    fClock.start();
    fOutcome.started = QDateTime::currentDateTime();
}

void StoreRun::printResult(const QString &text) const
{
    // With --json the output stream holds the JSON alone.
    if (!fOptions.json)
        printLine(text);
}

bool StoreRun::nothingDone(const QString &message)
{
    fOutcome.exitCode = ExitNothingDone;
    fOutcome.message = message;
    return false;
}

bool StoreRun::nothingDone(const QString &what, const std::exception &error)
{
    fReporter.closeProgress();
    LogDebug(ExceptionText(error), 0);
    return nothingDone(what + firstLine(ExceptionText(error)));
}

bool StoreRun::connect()
{
    // The database client takes SIGINT and SIGTERM over when it connects: ours come first
    // again afterwards, so that a signal ends the run after the department in progress. A
    // chain's parent starts each store with both blocked, so that one sent before this
    // point waits for our handler instead of killing the store.
    const auto takeSignals = qScopeGuard([] {
        ShutdownSignals::install();
        StopSignals::acceptInStore();
    });
    try {
        fOutcome.database = StoreDatabaseName(fOptions.database);
        // The window's setting and default: both programs wait alike.
        fDm.conx.setLockTimeout(ReadLockTimeout());
        // A signal is taken in while a statement waits for rows another connection holds.
        fDm.conx.setLockWaitHandler([] { QCoreApplication::processEvents(); });
        OpenStore(fDm, fOutcome.database);
    } catch (const std::exception &error) {
        return nothingDone(ExceptionText(error));
    }
    return true;
}

void StoreRun::repairAfterConnect()
{
    try {
        // It changes files beside the database, never the database itself.
        SafetyRestore::finishCutShortRestore(SafetyCopyPlace::fromRegistry(fOutcome.database).localFile(),
                                             fReporter);
    } catch (const std::exception &error) {
        LogDebug(ExceptionText(error), 0);
    }
    RepairAfterConnect(fDm, fStateFile, fReporter);
}

bool StoreRun::stopped()
{
    if (!ShutdownRequested())
        return false;
    fOutcome.interrupted = true;
    return !nothingDone(QStringLiteral("stopped by a signal before any department was %1").arg(fWords.done));
}

void StoreRun::setPlan(MergePlan plan)
{
    fPlan = std::move(plan);
    fOutcome.leftAlone.clear();
    fOutcome.unusedMappings.clear();
    for (const DepartmentEntry &department : fPlan.leftAlone)
        fOutcome.leftAlone.append(department.description);
    for (const UnusedMapping &unused : fPlan.unused)
        fOutcome.unusedMappings.append(unused.entry.description + QStringLiteral(": ") + unused.reason);
}

bool StoreRun::loadStore()
{
    try {
        HierarchyLoader(fDm, fReporter).loadAll(fOList, fHList, fTree);
        fReporter.closeProgress();
    } catch (const std::exception &error) {
        return nothingDone(QStringLiteral("the store's departments cannot be loaded: "), error);
    }
    setPlan(PlanMerges(fMapping, fOList, fTree));
    return true;
}

bool StoreRun::planAsForced()
{
    try {
        const ForcedStore store = LoadForcedStore(fDm, fReporter);
        setPlan(PlanMerges(fMapping, store.fOList, store.tree));
    } catch (const std::exception &error) {
        return nothingDone(QStringLiteral("the forcing step failed, so nothing was changed: "), error);
    }
    return true;
}

bool StoreRun::preflight()
{
    if (PreflightCheck(fDm).run(fReporter))
        return true;
    return nothingDone(QStringLiteral("the database lacks what merging needs (see above)"));
}

bool StoreRun::beginRun(RunRecord &run)
{
    try {
        run.begin(fReporter);
        return true;
    } catch (const RunActiveError &busy) {
        return nothingDone(ExceptionText(busy));
    } catch (const std::exception &error) {
        return nothingDone(QStringLiteral("the run cannot be recorded in the database: "), error);
    }
}

bool StoreRun::safetyCopy(RunRecord &run)
{
    if (fOptions.noSafetyCopy) {
        LogDebug(QStringLiteral("No safety copy: --no-safety-copy"), 0);
        return true;
    }
    try {
        if (!MakeSafetyCopy(fDm, fReporter, &run, &fOutcome.safetyCopy))
            return nothingDone(
                QStringLiteral("no safety copy was made, and the run did not go on without one"));
    } catch (const RunActiveError &busy) {
        // Taken while the question about going on without a copy waited.
        return nothingDone(ExceptionText(busy));
    }
    fReporter.closeProgress();
    if (!fOutcome.safetyCopy.isEmpty())
        printResult(QStringLiteral("Safety copy: ") + fOutcome.safetyCopy);
    return true;
}

int StoreRun::preview()
{
    // On the store as the forcing step of apply will leave it, computed in a transaction
    // that is rolled back: the preview changes nothing, and a store never opened before
    // shows the merges that apply will make.
    if (!connect() || !preflight() || stopped())
        return finish();
    ForcingResult forcing;
    MergePreviewResult preview;
    bool loaded = false;
    try {
        forcing = WithForcedHierarchy(fDm, fReporter, [&] {
            loaded = loadStore();
            if (loaded)
                preview = MergePreview(fDm, fTree, fReporter).computeInCurrentTransaction(fPlan.merges);
        });
        fReporter.closeProgress();
    } catch (const std::exception &error) {
        nothingDone(QStringLiteral("the preview could not be computed: "), error);
        return finish();
    }
    if (!loaded)
        return finish();
    if (fOptions.json) {
        QJsonObject json = PreviewJson(fOutcome.database, fPlan, preview);
        json.insert(QStringLiteral("forcing"), forcingJson(forcing));
        std::fputs(QJsonDocument(json).toJson(QJsonDocument::Indented), stdout);
    } else {
        std::fputs(PreviewText(fOutcome.database, fPlan, preview).toUtf8().constData(), stdout);
        printLine(forcing.prediction());
    }
    std::fflush(stdout);
    fOutcome.exitCode = ExitAllMerged;
    return finish();
}

int StoreRun::apply()
{
    LogDebug(QStringLiteral("tarvik-merge apply: mapping %1, state file %2")
                 .arg(fOptions.mapping, fStateFile.fileName()),
             0);
    // As the checklist starts and the merge window opens: what a restore or a run cut short
    // left behind is put right. Every check that can refuse comes before the first change:
    // the pre-flight check, the plan as the store will be after the forcing step (computed
    // in a transaction that is rolled back), and another program's run (the run record's
    // lock). The run holds the database from before the safety copy; the copy comes before
    // the forcing step, the first change of the run, so that putting it back undoes the
    // whole run.
    if (!connect() || stopped())
        return finish();
    repairAfterConnect();
    if (!preflight() || !planAsForced() || stopped())
        return finish();
    // Nothing to merge, nothing done: no safety copy, no forcing step.
    if (fPlan.merges.isEmpty())
        return nothingToDo();
    RunRecord run(fDm, fStateFile, QStringLiteral("tarvik-merge"));
    const auto runEnds = qScopeGuard([&run] { run.end(); });
    if (!beginRun(run) || !safetyCopy(run) || stopped())
        return finish();
    LogDebug(QStringLiteral("Merging %1").arg(fOutcome.database), 0);
    if (!HierarchyForcing(fDm, fReporter).run()) {
        fReporter.closeProgress();
        nothingDone(QStringLiteral("the forcing step failed, so nothing was merged"));
        return finish();
    }
    if (!loadStore() || stopped())
        return finish();
    printResult(PlanText(fOutcome.database, fPlan));
    // Another program may have merged them in the meantime.
    if (fPlan.merges.isEmpty())
        return nothingToDo();

    try {
        MergeEngine engine(fDm, fTree, fStateFile, fReporter);
        engine.setRun(run);
        fOutcome.departments = engine.applyChanges(fPlan.merges);
    } catch (const std::exception &error) {
        nothingDone(QStringLiteral("the merges could not start: "), error);
        return finish();
    }
    // As the window does: once the lock is freed, the changed rows' old versions go now, not
    // at the store's next read of its sales.
    run.end();
    CleanUpOldVersions(fDm, fOutcome.departments, fReporter);
    settleExitCode();
    printResults(writeHtmlReport());
    return finish();
}

int StoreRun::nothingToDo()
{
    fOutcome.exitCode = ExitAllMerged;
    fOutcome.message = fMapping.appliedMerges().isEmpty()
                           ? QStringLiteral("the mapping names no department")
                           : QStringLiteral("no department of the mapping is left to merge in this store");
    LogDebug(fOutcome.database + QStringLiteral(": nothing to do: ") + fOutcome.message, 0);
    printResult(fOutcome.database + QStringLiteral(": nothing to do: ") + fOutcome.message);
    return finish();
}

void StoreRun::settleExitCode()
{
    fOutcome.interrupted = ShutdownRequested();
    const int merged = fOutcome.mergedCount();
    const int failed = fOutcome.failedCount();
    const int left = fOutcome.notAttemptedCount();
    if (merged == fOutcome.departments.size()) {
        fOutcome.exitCode = ExitAllMerged;
    } else if (merged > 0) {
        fOutcome.exitCode = ExitSomeFailed;
    } else {
        // No department changed: the store is as it was but for the forcing step.
        fOutcome.exitCode = ExitNothingDone;
        if (left == 0)
            fOutcome.message = QStringLiteral("all %1 department(s) failed").arg(failed);
        else if (failed == 0)
            fOutcome.message = QStringLiteral("stopped by a signal before any department was %1; %2 "
                                              "department(s) wait for the next run")
                                   .arg(fWords.done)
                                   .arg(left);
        else
            fOutcome.message = QStringLiteral("%1 department(s) failed, then a signal stopped the run; %2 "
                                              "wait for the next run")
                                   .arg(failed)
                                   .arg(left);
    }
}

QString StoreRun::writeHtmlReport()
{
    // As the window does, in the log folder; beside a JSON report, or where --report says.
    QString fileName = fOptions.report;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        fileName = QFileInfo(fileName).dir().filePath(QFileInfo(fileName).completeBaseName() +
                                                      QStringLiteral(".html"));
    const bool undo = fOptions.command == CliOptions::Command::Undo;
    try {
        if (fileName.isEmpty()) {
            fOutcome.htmlReport = (undo ? writeUndoReport : writeMergeReport)(
                fOutcome.departments, fOutcome.database, fOutcome.started, QString());
        } else {
            const QString html = (undo ? undoReportHtml : reportHtml)(fOutcome.departments, fOutcome.database,
                                                                      fOutcome.started);
            QSaveFile file(fileName);
            if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
                throw std::runtime_error(QStringLiteral("%1 cannot be written: %2")
                                             .arg(fileName, file.errorString())
                                             .toStdString());
            fOutcome.htmlReport = fileName;
        }
    } catch (const std::exception &error) {
        LogDebug(ExceptionText(error), 0);
        return ExceptionText(error);
    }
    return QString();
}

void StoreRun::printResults(const QString &reportError) const
{
    const QString summary = (fOptions.command == CliOptions::Command::Undo ? undoSummary : runSummary)(
        fOutcome.departments, fOutcome.htmlReport, reportError);
    LogDebug(fOutcome.database + QStringLiteral(": ") + summary, 0);
    printResult(QString());
    printResult(fOutcome.database + QStringLiteral(": ") + summary);
    if (fOutcome.notAttemptedCount() > 0)
        printResult(QStringLiteral("Stopped before %1 department(s); they wait for the next run.")
                        .arg(fOutcome.notAttemptedCount()));
}

int StoreRun::finish()
{
    fOutcome.milliseconds = fClock.elapsed();
    if (QFileInfo(fOptions.report).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
        try {
            WriteOutcomeJson(fOutcome, fOptions.report);
        } catch (const std::exception &error) {
            fReporter.showError(ExceptionText(error));
        }
    }
    if (fOptions.json && fOptions.command != CliOptions::Command::Preview) {
        std::fputs(QJsonDocument(fOutcome.toJson()).toJson(QJsonDocument::Indented).constData(), stdout);
        std::fflush(stdout);
    }
    if (fOutcome.exitCode == ExitNothingDone && fOutcome.departments.isEmpty()) {
        LogDebug(QStringLiteral("Nothing done: ") + fOutcome.message, 0);
        fReporter.showError(QStringLiteral("tarvik-merge: nothing was done: ") + fOutcome.message);
    } else if (fOutcome.exitCode == ExitNothingDone) {
        LogDebug(QStringLiteral("Nothing %1: ").arg(fWords.done) + fOutcome.message, 0);
        fReporter.showError(QStringLiteral("tarvik-merge: nothing was %1 on %2: %3")
                                .arg(fWords.done, fOutcome.database, fOutcome.message));
    } else if (fOutcome.notAttemptedCount() > 0) {
        fReporter.showError(QStringLiteral("tarvik-merge: stopped on %1: %2 %3, %4 failed, %5 left for the "
                                           "next run")
                                .arg(fOutcome.database)
                                .arg(fOutcome.mergedCount())
                                .arg(fWords.done)
                                .arg(fOutcome.failedCount())
                                .arg(fOutcome.notAttemptedCount()));
    } else if (fOutcome.exitCode == ExitSomeFailed) {
        fReporter.showError(
            QStringLiteral("tarvik-merge: %1 of %2 department(s) failed on %3; the others were %4")
                .arg(fOutcome.failedCount())
                .arg(fOutcome.departments.size())
                .arg(fOutcome.database, fWords.done));
    }
    return fOutcome.exitCode;
}
