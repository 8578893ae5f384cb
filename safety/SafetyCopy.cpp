#include "safety/SafetyCopy.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/Query.h"
#include "core/db/ServiceManager.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "safety/DatabaseFileCopy.h"
#include "safety/SalesSinceCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <stdexcept>

namespace {

QString megabytes(qint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

bool SafetyCopy::makeOrAsk(QString *made)
{
    try {
        const QString copy = make();
        LogDebug(QStringLiteral("Safety copy made: ") + copy, 0);
        if (made)
            *made = copy;
        return true;
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        const QString reason = ExceptionText(error);
        LogDebug(QStringLiteral("No safety copy: ") + reason, 0);
        const QString question =
            QStringLiteral("The safety copy of the database could not be made:\n%1\n\n"
                           "Without it the changes cannot be undone. Go on without a safety copy?")
                .arg(reason);
        // Nothing of the run is written yet: the question waits with no transaction open.
        const bool goOn = fRun ? fRun->confirmWithoutLock(fReporter, question) : fReporter.confirm(question);
        LogDebug(goOn ? QStringLiteral("Going on without a safety copy")
                      : QStringLiteral("Stopped before any change: no safety copy"),
                 0);
        return goOn;
    }
}

QString SafetyCopy::make()
{
    if (fRun)
        return makeInRun(*fRun);
    RunRecord run(fDm, MergeStateFile(), QCoreApplication::applicationName());
    run.begin(fReporter);
    const auto runEnds = qScopeGuard([&run] { run.end(); });
    return makeInRun(run);
}

QString SafetyCopy::makeInRun(RunRecord &run)
{
    fReporter.showProgress(QStringLiteral("Safety copy of the database"));
    prepareFolder(databaseSize());
    const QString target = newTarget();
    RecordSalesAtCopy(fDm.conx, target);
    if (fPlace.database().throughServer())
        db::ServiceManager(fDm.conx).backup(fPlace.database().file, target);
    else
        copyUnderBackupLock(target, run);
    fReporter.closeProgress();
    return target;
}

QString SafetyCopy::newTarget()
{
    const QString folder = fPlace.localFolder();
    QDateTime taken = QDateTime::currentDateTime();
    // Runs on one database take their copies one after the other: a name taken means a copy
    // of the same millisecond, of another spelling of the database, or of a clock set back.
    while (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(fPlace.copyName(taken))))
        taken = taken.addMSecs(1);
    return fPlace.writerPath(fPlace.copyName(taken));
}

QString SafetyCopy::spaceProblem(const QString &folder, qint64 needed)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() >= needed)
        return QString();
    return QStringLiteral("There is not enough free space in %1: the copy needs %2, %3 are free.")
        .arg(folder, megabytes(needed), megabytes(storage.bytesAvailable()));
}

void SafetyCopy::prepareFolder(qint64 needed)
{
    const QString folder = fPlace.localFolder();
    // A server's folder that this computer cannot see: the server reports what goes wrong.
    if (folder.isEmpty())
        return;
    const bool existed = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("The folder %1 cannot be created.").arg(folder).toStdString());
    // The server writes its backup as its own account, which shares the group at best.
    if (!existed && fPlace.database().throughServer())
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadGroup | QFile::WriteGroup |
                                          QFile::ExeGroup);
    const QString problem = spaceProblem(folder, needed);
    if (!problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
}

qint64 SafetyCopy::databaseSize()
{
    db::Query query(fDm.conx);
    query.setSQL(QStringLiteral("select MON$PAGES * MON$PAGE_SIZE from MON$DATABASE"));
    query.Open();
    return query.Fields(0).AsLargeInt();
}

void SafetyCopy::copyUnderBackupLock(const QString &target, RunRecord &run)
{
    // Someone else's backup: "begin backup" would fail, and "end backup" must not end it.
    if (const QString foreign = ForeignBackupMode(fDm); !foreign.isEmpty())
        throw std::runtime_error(foreign.toStdString());
    // Recorded first: killed inside the copy, the run leaves a backup mode that only this
    // record says is ours to end.
    run.setBackupBegun(true);
    execute(QStringLiteral("alter database begin backup"));
    try {
        CopyDatabaseFile(fPlace.database().file, target, true, fReporter);
    } catch (...) {
        try {
            execute(QStringLiteral("alter database end backup"));
            run.setBackupBegun(false);
        } catch (const std::exception &error) {
            LogDebug(ExceptionText(error), 0);
        }
        throw;
    }
    execute(QStringLiteral("alter database end backup"));
    run.setBackupBegun(false);
}

void SafetyCopy::execute(const QString &sql)
{
    db::Query query(fDm.conx);
    query.setSQL(sql);
    query.ExecSQL();
}

bool MakeSafetyCopy(Tdm &dm, Reporter &reporter, RunRecord *run, QString *made)
{
    SafetyCopyPlace place(dm.conx.database());
    try {
        place = SafetyCopyPlace::fromRegistry(dm.conx.database());
    } catch (const std::exception &error) {
        // A setting of the wrong type: the copy goes to its usual place.
        LogDebug(ExceptionText(error), 0);
    }
    return SafetyCopy(dm, place, reporter, run).makeOrAsk(made);
}
