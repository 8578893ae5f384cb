#include "safety/SafetyRestore.h"

#include "core/ErrorReport.h"
#include "core/Preconditions.h"
#include "core/Reporter.h"
#include "core/db/ServiceManager.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "safety/DatabaseFileCopy.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString keptName(const QString &file)
{
    const QFileInfo info(file);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-replaced-") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                               u'.' + info.suffix());
}

QString takenText(const SafetyCopyFile &copy)
{
    return QLocale().toString(copy.taken, QLocale::ShortFormat);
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

bool SafetyRestore::restore(const SafetyCopyFile &copy)
{
    const QString file = fPlace.localFile();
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
        replaceFile(copy, kept);
        problem = checkRestored();
    } catch (const std::exception &error) {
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
        LogDebug(message, 0);
        fReporter.showError(message);
        return false;
    }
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
    if (copy.isServerBackup()) {
        // The server restores into a new file of the database's name, so the old one moves first.
        if (!QFile::rename(file, kept))
            fail(QStringLiteral("Cannot rename %1 to %2.").arg(file, kept));
        try {
            db::ServiceManager(fDm.conx).restore(fPlace.writerPath(QFileInfo(copy.path).fileName()),
                                                 fPlace.database().file);
        } catch (...) {
            QFile::remove(file);
            QFile::rename(kept, file);
            throw;
        }
        return;
    }
    // Copied beside the database first, so that the database is replaced by one rename.
    const QString incoming = file + QStringLiteral(".restoring");
    QFile::remove(incoming);
    CopyDatabaseFile(copy.path, incoming, false, fReporter);
    if (!QFile::rename(file, kept)) {
        QFile::remove(incoming);
        fail(QStringLiteral("Cannot rename %1 to %2.").arg(file, kept));
    }
    if (!QFile::rename(incoming, file)) {
        QFile::remove(incoming);
        QFile::rename(kept, file);
        fail(QStringLiteral("Cannot rename %1 to %2.").arg(incoming, file));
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
        return ExceptionText(error);
    }
}

void SafetyRestore::putBack(const QString &kept)
{
    const QString file = fPlace.localFile();
    fDm.conx.Close();
    if (!QFile::remove(file) || !QFile::rename(kept, file))
        fail(QStringLiteral("Cannot rename %1 to %2.").arg(kept, file));
    fDm.conx.Open();
}
