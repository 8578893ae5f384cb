/*
 * Puts a safety copy back over the database file on this computer and keeps the file it replaces
 * under a "-replaced-" name. restore first checks, before touching any file, that the path is
 * known, that no other connection is attached and that no foreign backup mode is set. It then
 * closes the connection, writes a note, brings the copy in beside the file, keeps the old file,
 * moves the copy into place and checks the result, putting the old file back when the check fails.
 * finishCutShortRestore reads the note at the next start to tell which side of the move a
 * cut-short restore stopped on.
 */
#include "safety/SafetyRestore.h"

#include "core/ErrorReport.h"
#include "core/Preconditions.h"
#include "core/Reporter.h"
#include "core/db/ServiceManager.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/MergeStateFile.h"
#include "merge/RunLock.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/RunTables.h"
#include "safety/DatabaseFileCopy.h"
#include "safety/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString keptName(const QString &file)
{
    const QFileInfo info(file);
    // "/data/shop.fdb" gives "/data/shop-replaced-<yyyyMMdd-HHmmss>.fdb"; stamped to the second,
    // so a second restore within the same second finds the name taken and replaceFile stops.
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-replaced-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                               u'.' + info.suffix());
}

QString takenText(const SafetyCopyFile &copy)
{
    return QLocale().toString(copy.taken, QLocale::ShortFormat);
}

QString noteName(const QString &file)
{
    return file + QStringLiteral(".restore");
}

QString incomingName(const QString &file)
{
    return file + QStringLiteral(".restoring");
}

// The copy on its way in, and what a copy cut short left of it.
void removeIncoming(const QString &file)
{
    const QFileInfo incoming(incomingName(file));
    const QStringList names = incoming.dir().entryList(
        {incoming.fileName(), incoming.fileName() + QStringLiteral(".*")}, QDir::Files);
    for (const QString &name : names)
        QFile::remove(incoming.dir().filePath(name));
}

// The restore under way, for the next start to finish or undo when this one is cut short.
void writeNote(const QString &file, const QString &copy, const QString &kept)
{
    QSaveFile note(noteName(file));
    // Line one is the copy's path, line two the kept name; through QSaveFile the note exists whole
    // or not at all.
    if (!note.open(QIODevice::WriteOnly) || note.write((copy + u'\n' + kept + u'\n').toUtf8()) < 0 ||
        !note.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(noteName(file), note.errorString()));
}

} // namespace

QStringList SafetyRestore::otherAttachments()
{
    fDm.conx.Open();
    db::Query query(fDm.conx);
    query.setSQL(QStringLiteral(
        "select trim(MON$USER), MON$REMOTE_ADDRESS, MON$REMOTE_PROCESS, MON$REMOTE_PID from MON$ATTACHMENTS "
        "where MON$ATTACHMENT_ID <> current_connection and MON$SYSTEM_FLAG = 0 order by MON$ATTACHMENT_ID"));
    query.Open();
    QStringList names;
    for (; !query.Eof(); query.Next()) {
        // Each entry reads "<user> from <address>, <process> (process <pid>)", any null part left
        // out.
        QString name = query.Fields(0).AsString();
        if (!query.Fields(1).IsNull())
            name += QStringLiteral(" from ") + query.Fields(1).AsString();
        if (!query.Fields(2).IsNull())
            name += QStringLiteral(", ") + query.Fields(2).AsString();
        if (!query.Fields(3).IsNull())
            name += QStringLiteral(" (process ") + query.Fields(3).AsString() + u')';
        names.append(name);
    }
    return names;
}

// A database in backup mode keeps its recent changes in its delta file: replaced now, the
// kept file would lose them, and the next copy's "begin backup" would delete the delta.
void SafetyRestore::endBackupModeFirst()
{
    // Only with the run tables is there a run lock to take and a cut-short run to repair; another
    // program holding the lock stops the restore.
    if (RunTablesExist(fDm.conx)) {
        RunLock lock(fDm.conx);
        if (!lock.tryAcquire())
            fail(RunActiveMessage(fDm.conx));
        const QStringList repaired = RepairCutShortRuns(fDm, MergeStateFile());
        if (!repaired.isEmpty())
            LogDebug(repaired.join(u'\n'), 0);
    }
    if (const QString foreign = ForeignBackupMode(fDm); !foreign.isEmpty())
        fail(foreign);
}

bool SafetyRestore::restore(const SafetyCopyFile &copy)
{
    const QString file = fPlace.localFile();
    // Every step here runs before any file changes, so a failure only reports and returns false.
    try {
        if (file.isEmpty())
            fail(QStringLiteral(
                "The database file cannot be reached from this computer: its local path is not "
                "set."));
        const QStringList others = otherAttachments();
        if (!others.isEmpty())
            fail(QStringLiteral(
                     "The database is in use by other connections:\n%1\n\nClose them and try again.")
                     .arg(others.join(u'\n')));
        endBackupModeFirst();
    } catch (const std::exception &error) {
        const QString message =
            QStringLiteral("The safety copy was not restored. %1").arg(ExceptionText(error));
        LogDebug(message, 0);
        fReporter.showError(message);
        return false;
    }

    const QString kept = keptName(file);
    LogDebug(QStringLiteral("Restoring %1 over %2, keeping it as %3").arg(copy.path, file, kept), 0);
    fReporter.showProgress(QStringLiteral("Restoring the safety copy of ") + takenText(copy));
    fDm.conx.Close();
    QString problem;
    try {
        // Written before any file step, so that a restore cut short from here on leaves a note for
        // finishCutShortRestore.
        writeNote(file, copy.path, kept);
        replaceFile(copy, kept);
        fReporter.showProgress(QStringLiteral("Checking the restored database"));
        problem = checkRestored();
    } catch (const std::exception &error) {
        // replaceFile leaves the database in its path on any failure, so the note has nothing left
        // to finish.
        QFile::remove(noteName(file));
        fReporter.closeProgress();
        const QString message =
            QStringLiteral("The safety copy was not restored: %1\n\nThe database is as it was.")
                .arg(ExceptionText(error));
        LogDebug(message, 0);
        fReporter.showError(message);
        try {
            fDm.conx.Open();
        } catch (const std::exception &reopen) {
            LogDebug(ExceptionText(reopen), 0);
        }
        return false;
    }
    fReporter.closeProgress();

    // A failed check puts the kept file back over the restored one; the note goes either way, and
    // when putting back fails the message names the kept file.
    if (!problem.isEmpty()) {
        QString message = QStringLiteral("The restored database cannot be used: %1\n\n").arg(problem);
        try {
            putBack(kept);
            message += QStringLiteral("The database it replaced is back in place.");
        } catch (const std::exception &error) {
            message +=
                QStringLiteral("The database it replaced could not be put back (%1); it is kept as %2.")
                    .arg(ExceptionText(error), kept);
        }
        QFile::remove(noteName(file));
        LogDebug(message, 0);
        fReporter.showError(message);
        return false;
    }
    QFile::remove(noteName(file));
    const QString message = QStringLiteral("The safety copy of %1 has been restored.\n"
                                           "The database it replaced is kept as %2.")
                                .arg(takenText(copy), kept);
    LogDebug(message, 0);
    fReporter.showInfo(message);
    return true;
}

void SafetyRestore::replaceFile(const SafetyCopyFile &copy, const QString &kept)
{
    const QString file = fPlace.localFile();
    const QString incoming = incomingName(file);
    removeIncoming(file);
    // Set once the kept name exists, so that on failure only a kept name made by this call is
    // removed.
    bool keptMade = false;
    try {
        // A server's backup is restored by the server under the incoming name of the database path
        // as it sees it, and must then show up locally as incoming; a file copy goes straight to
        // incoming with its header left unchanged.
        if (copy.isServerBackup())
            // The server writes the file as it sees the folder; this computer renames it.
            db::ServiceManager(fDm.conx).restore(fPlace.writerPath(QFileInfo(copy.path).fileName()),
                                                 incomingName(fPlace.database().file));
        else
            CopyDatabaseFile(copy.path, incoming, false, fReporter);
        if (!QFileInfo(incoming).isFile())
            fail(QStringLiteral("The restored file %1 cannot be seen from this computer.").arg(incoming));
        fReporter.showProgress(QStringLiteral("Keeping the database as ") + QFileInfo(kept).fileName());
        if (QFile::exists(kept))
            fail(QStringLiteral("%1 exists already.").arg(kept));
        // The old file gets its kept name before the move, so its data has a name at every moment;
        // with a hard link the kept name still reaches the old data once the move takes the path.
        if (!LinkFile(file, kept))
            CopyDatabaseFile(file, kept, false, fReporter);
        keptMade = true;
        fReporter.showProgress(QStringLiteral("Putting the safety copy in place"));
        MoveIntoPlace(incoming, file);
    } catch (...) {
        // The database never left its path.
        removeIncoming(file);
        if (keptMade)
            QFile::remove(kept);
        throw;
    }
}

// The two conditions that the database itself decides; the installed version is the
// installation's, which a restore does not change.
QString SafetyRestore::checkRestored()
{
    try {
        const Preconditions conditions = CheckPreconditions(fDm);
        if (!conditions.databaseUpdated())
            return QStringLiteral("its database version is %1, below 1981.").arg(conditions.databaseVersion);
        if (!conditions.masterfileImported())
            return QStringLiteral("it holds no level-3 departments.");
        return QString();
    } catch (const std::exception &error) {
        // Any error of the check becomes the problem text, so restore puts the kept file back
        // instead of leaving an unchecked copy in place.
        return ExceptionText(error);
    }
}

void SafetyRestore::putBack(const QString &kept)
{
    fDm.conx.Close();
    // The move uses up the kept name: afterwards the old database is back at its path and the
    // restored copy is gone.
    MoveIntoPlace(kept, fPlace.localFile());
    fDm.conx.Open();
}

void SafetyRestore::finishCutShortRestore(const QString &file, Reporter &reporter)
{
    // No note means nothing was cut short; an unreadable note leaves both names empty and counts
    // as cut short before the move.
    if (file.isEmpty() || !QFile::exists(noteName(file)))
        return;
    QFile note(noteName(file));
    QStringList lines;
    if (note.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(note.readAll()).split(u'\n');
    note.close();
    const QString copy = lines.value(0);
    const QString kept = lines.value(1);
    QString message;
    if (QFile::exists(incomingName(file)) || kept.isEmpty() || !QFile::exists(kept)) {
        // The copy never reached the path: the database there is the one it was, and a kept
        // name it got is only a second name or a copy of it.
        removeIncoming(file);
        // The kept name is removed only while the database path still has a file, so the last name
        // of the data is never deleted.
        if (!kept.isEmpty() && QFile::exists(kept) && QFile::exists(file))
            QFile::remove(kept);
        message = QStringLiteral("A restore of the safety copy %1 was cut short before it replaced the "
                                 "database. The database is as it was.")
                      .arg(copy);
    } else {
        message = QStringLiteral("A restore of the safety copy %1 was cut short after it replaced the "
                                 "database, before it was checked. The database it replaced is kept as %2.")
                      .arg(copy, kept);
    }
    QFile::remove(noteName(file));
    LogDebug(message, 0);
    reporter.showInfo(message);
}
