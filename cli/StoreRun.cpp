#include "cli/StoreRun.h"

#include "cli/PreviewText.h"
#include "cli/StopSignals.h"
#include "cli/TerminalReporter.h"
#include "core/ErrorReport.h"
#include "core/Preconditions.h"
#include "core/ShutdownSignals.h"
#include "core/db/uLog.h"
#include "core/uFL32Reg.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeReport.h"
#include "merge/PreflightCheck.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "safety/SafetyCopy.h"
#include "safety/SafetyRestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScopeGuard>

#include <cstdio>

namespace {

void print(const QString &text)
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

} // namespace

StoreRun::StoreRun(const CliOptions &options, TerminalReporter &reporter)
    : fOptions(options), fReporter(reporter), fMapping(options.mapping),
      fStateFile(options.stateFile.isEmpty() ? MergeStateFile::defaultFileName() : options.stateFile)
{
    fClock.start();
    fOutcome.started = QDateTime::currentDateTime();
}

void StoreRun::applyCredentials(db::Connection &connection)
{
    const QString user = qEnvironmentVariable("ISC_USER");
    if (!user.isEmpty())
        connection.setUserName(user);
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    if (!password.isEmpty())
        connection.setPassword(password);
}

bool StoreRun::nothingDone(const QString &message)
{
    fOutcome.exitCode = ExitNothingDone;
    fOutcome.message = message;
    return false;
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
    QString database = fOptions.database;
    if (database.isEmpty()) {
        try {
            database = TFL32Reg().getLastUsedDBPath(true);
        } catch (const std::exception &error) {
            return nothingDone(QStringLiteral("the registry's last database cannot be read: ") +
                               ExceptionText(error));
        }
        if (database.isEmpty())
            return nothingDone(QStringLiteral("no --database given and the registry names no last database"));
    }
    fOutcome.database = database;
    fDm.conx.setDatabase(database);
    // The window's setting and default: both programs wait alike.
    fDm.conx.setLockTimeout(ReadLockTimeout());
    // A signal is taken in while a statement waits for rows another connection holds.
    fDm.conx.setLockWaitHandler([] { QCoreApplication::processEvents(); });
    applyCredentials(fDm.conx);
    try {
        fDm.conx.Open();
    } catch (const std::exception &error) {
        LogDebug(ExceptionText(error), 0);
        return nothingDone(
            QStringLiteral("cannot connect to %1: %2").arg(database, firstLine(ExceptionText(error))));
    }
    return true;
}

bool StoreRun::stopped()
{
    if (!ShutdownRequested())
        return false;
    fOutcome.interrupted = true;
    return !nothingDone(QStringLiteral("stopped by a signal before any department was merged"));
}

bool StoreRun::loadStore()
{
    try {
        HierarchyLoader(fDm, fReporter).loadAll(fOList, fHList, fTree);
        fReporter.closeProgress();
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        LogDebug(ExceptionText(error), 0);
        return nothingDone(QStringLiteral("the store's departments cannot be loaded: ") +
                           firstLine(ExceptionText(error)));
    }
    fPlan = PlanMerges(fMapping, fOList, fTree);
    for (const DepartmentEntry &department : fPlan.leftAlone)
        fOutcome.leftAlone.append(department.description);
    for (const UnusedMapping &unused : fPlan.unused)
        fOutcome.unusedMappings.append(unused.entry.description + QStringLiteral(": ") + unused.reason);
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
        LogDebug(ExceptionText(error), 0);
        return nothingDone(QStringLiteral("the run cannot be recorded in the database: ") +
                           firstLine(ExceptionText(error)));
    }
}

bool StoreRun::safetyCopy(RunRecord &run)
{
    if (fOptions.noSafetyCopy) {
        LogDebug(QStringLiteral("No safety copy: --no-safety-copy"), 0);
        return true;
    }
    if (!MakeSafetyCopy(fDm, fReporter, &run))
        return nothingDone(QStringLiteral("no safety copy was made, and the run did not go on without one"));
    fReporter.closeProgress();
    // Where this computer can see the copy, the user learns where it is.
    SafetyCopyPlace place(fDm.conx.database());
    try {
        place = SafetyCopyPlace::fromRegistry(fDm.conx.database());
    } catch (const std::exception &) {
        // MakeSafetyCopy wrote to the usual place then, as here.
    }
    const QList<SafetyCopyFile> copies = place.copies();
    if (!copies.isEmpty() && copies.first().taken >= fOutcome.started.addSecs(-1)) {
        fOutcome.safetyCopy = copies.first().path;
        print(QStringLiteral("Safety copy: ") + fOutcome.safetyCopy);
    }
    return true;
}

int StoreRun::preview()
{
    // The preview changes nothing: no forcing step, no trigger repair. Targets that the
    // forcing step of apply would create are listed as fitting nothing yet.
    if (!connect() || !preflight() || !loadStore() || stopped())
        return finish();
    MergePreviewResult preview;
    try {
        preview = MergePreview(fDm, fTree, fReporter).compute(fPlan.merges);
        fReporter.closeProgress();
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        LogDebug(ExceptionText(error), 0);
        nothingDone(QStringLiteral("the preview could not be computed: ") + firstLine(ExceptionText(error)));
        return finish();
    }
    if (fOptions.json)
        std::fputs(
            QJsonDocument(PreviewJson(fOutcome.database, fPlan, preview)).toJson(QJsonDocument::Indented),
            stdout);
    else
        std::fputs(PreviewText(fOutcome.database, fPlan, preview).toUtf8().constData(), stdout);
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
    // left behind is put right, then the check before anything is forced. The run holds the
    // database from before the safety copy; the copy comes before the forcing step, the
    // first change of the run, so that putting it back undoes the whole run.
    if (!connect() || stopped())
        return finish();
    try {
        // It changes files beside the database, never the database itself.
        SafetyRestore::finishCutShortRestore(SafetyCopyPlace::fromRegistry(fOutcome.database).localFile(),
                                             fReporter);
    } catch (const std::exception &error) {
        LogDebug(ExceptionText(error), 0);
    }
    RepairAfterConnect(fDm, fStateFile, fReporter);
    RunRecord run(fDm, fStateFile, QStringLiteral("tarvik-merge"));
    const auto runEnds = qScopeGuard([&run] { run.end(); });
    if (!preflight() || !beginRun(run) || !safetyCopy(run) || stopped())
        return finish();
    LogDebug(QStringLiteral("Merging %1").arg(fOutcome.database), 0);
    if (!HierarchyForcing(fDm, fReporter).run()) {
        fReporter.closeProgress();
        nothingDone(QStringLiteral("the forcing step failed, so nothing was merged"));
        return finish();
    }
    if (!loadStore() || stopped())
        return finish();
    std::fputs(PlanText(fOutcome.database, fPlan).toUtf8().constData(), stdout);
    if (fPlan.merges.isEmpty()) {
        print(QStringLiteral("Nothing to merge."));
        fOutcome.exitCode = ExitAllMerged;
        return finish();
    }

    fReporter.countDepartments(int(fPlan.merges.size()));
    try {
        MergeEngine engine(fDm, fTree, fStateFile, fReporter);
        engine.setRun(run);
        fOutcome.departments = engine.applyChanges(fPlan.merges);
    } catch (const std::exception &error) {
        fReporter.countDepartments(0);
        fReporter.closeProgress();
        LogDebug(ExceptionText(error), 0);
        nothingDone(QStringLiteral("the merges could not start: ") + firstLine(ExceptionText(error)));
        return finish();
    }
    fReporter.countDepartments(0);
    fOutcome.interrupted = ShutdownRequested();
    fOutcome.exitCode =
        fOutcome.failedCount() + fOutcome.notAttemptedCount() > 0 ? ExitSomeFailed : ExitAllMerged;
    printResults(writeHtmlReport());
    return finish();
}

QString StoreRun::writeHtmlReport()
{
    // As the window does, in the log folder; beside a JSON report, or where --report says.
    QString fileName = fOptions.report;
    if (QFileInfo(fileName).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        fileName = QFileInfo(fileName).dir().filePath(QFileInfo(fileName).completeBaseName() +
                                                      QStringLiteral(".html"));
    try {
        if (fileName.isEmpty()) {
            fOutcome.htmlReport = writeMergeReport(fOutcome.departments, fOutcome.database, fOutcome.started);
        } else {
            QSaveFile file(fileName);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(reportHtml(fOutcome.departments, fOutcome.database, fOutcome.started).toUtf8()) <
                    0 ||
                !file.commit())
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
    const QString summary = runSummary(fOutcome.departments, fOutcome.htmlReport, reportError);
    LogDebug(fOutcome.database + QStringLiteral(": ") + summary, 0);
    print(QString());
    print(fOutcome.database + QStringLiteral(": ") + summary);
    if (fOutcome.notAttemptedCount() > 0)
        print(QStringLiteral("Stopped before %1 department(s); they wait for the next run.")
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
    if (fOutcome.exitCode == ExitNothingDone) {
        LogDebug(QStringLiteral("Nothing done: ") + fOutcome.message, 0);
        fReporter.showError(QStringLiteral("tarvik-merge: nothing was done: ") + fOutcome.message);
    } else if (fOutcome.notAttemptedCount() > 0) {
        fReporter.showError(
            QStringLiteral("tarvik-merge: stopped on %1: %2 merged, %3 failed, %4 left for the "
                           "next run")
                .arg(fOutcome.database)
                .arg(fOutcome.mergedCount())
                .arg(fOutcome.failedCount())
                .arg(fOutcome.notAttemptedCount()));
    } else if (fOutcome.exitCode == ExitSomeFailed) {
        fReporter.showError(
            QStringLiteral("tarvik-merge: %1 of %2 department(s) failed on %3; the others merged")
                .arg(fOutcome.failedCount())
                .arg(fOutcome.departments.size())
                .arg(fOutcome.database));
    }
    return fOutcome.exitCode;
}
