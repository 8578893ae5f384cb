/*
 * Decides whether the tool may run. The installation version comes from an INI file found from the
 * local database path, while the database version and the level-3 department count come from the
 * server database the registry names. CheckPreconditions drives this on dm: it reads the registry
 * through TFL32Reg before opening the connection, and turns a failed open into a message that
 * names the path and the registry entry to correct.
 */
#include "Preconditions.h"

#include "ErrorReport.h"
#include "IniFile.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "uFL32Reg.h"

#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace {

// Folder part of a path including its trailing delimiter, "" when there is none.
QString ExtractFilePath(const QString &path)
{
    // Whichever separator comes last counts: "C:\FL\Data\shop.fdb" gives "C:\FL\Data\".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString ExcludeTrailingDelimiter(QString path)
{
    // Only one trailing delimiter is removed.
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

int ReadInstallVersion(const QString &localPath)
{
    const QString name = InstallationDataFileName(localPath);
    // IniFile already reads a non-regular file as empty, so the check below only records why in
    // the log.
    const IniFile ini(name);
    LogDebug(name, 0);
    // Reading a FIFO or a device would block the start-up for good.
    if (QFileInfo::exists(name) && !QFileInfo(name).isFile())
        LogDebug(name + QStringLiteral(" is not a regular file: not read"), 0);
    // A missing file or key, or a value that is no number, gives 0, which installed() rejects.
    return ini.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 0);
}

} // namespace

int ReadLockTimeout()
{
    constexpr int defaultSeconds = 10;
    try {
        const TFL32Reg reg;
        // Out-of-range settings are pulled into range: 0 becomes 1 and 900 becomes 600.
        return std::clamp(
            reg.readInteger(QStringLiteral("Database"), QStringLiteral("LockTimeout"), defaultSeconds), 1,
            600);
    } catch (const std::exception &error) {
        // A failing registry read is not fatal here; the default is used and logged.
        LogDebug(QString::fromUtf8(error.what()) +
                     QStringLiteral("; waiting %1 s for locks").arg(defaultSeconds),
                 0);
        return defaultSeconds;
    }
}

namespace {

QString DatabasePath(const TFL32Reg &reg, bool server)
{
    const QString path = reg.getLastUsedDBPath(server);
    if (!path.isEmpty())
        return path;
    // With no path, this tells a missing DefaultDatabase apart from a database lacking the path
    // value, so the engineer knows which registry value to fix; the function either returns a
    // non-empty path or throws.
    const QString name = reg.lastUsedDB();
    const QString value = server ? QStringLiteral("ServerPath") : QStringLiteral("LocalPath");
    if (name.isEmpty())
        throw std::runtime_error(
            "No database is chosen: the registry value Database\\DefaultDatabase is missing "
            "or empty.");
    throw std::runtime_error(
        QStringLiteral("The database \"%1\" that Database\\DefaultDatabase names has no %2 in "
                       "the registry key Database\\List\\%1.")
            .arg(name, value)
            .toStdString());
}

int ScalarInt(db::Query &query, const QString &sql)
{
    // Closed first in case an earlier statement left the query open.
    query.Close();
    query.setSQL(sql);
    query.Open();
    // No row gives 0, so a missing setup row fails databaseUpdated().
    const int value = query.Eof() ? 0 : query.Fields(0).AsInteger();
    query.Close();
    return value;
}

// The embedded engine opens a file for one process only: another process holding it makes
// the engine fail its lock on the file.
bool HeldByAnotherProgram(const std::exception &error)
{
    // Recognised only by the engine's message text.
    const QString text = ExceptionText(error);
    return text.contains(QLatin1String("Database already opened with engine instance")) ||
           text.contains(QLatin1String("I/O error during \"lock\" operation"));
}

} // namespace

QString Preconditions::installHint() const
{
    // The numbers in these hints repeat the thresholds in Preconditions.h and must change with
    // them.
    return installed() ? QString()
                       : QStringLiteral("installed version %1, 30562 or later needed").arg(installVersion);
}

QString Preconditions::databaseHint() const
{
    return databaseUpdated() ? QString()
                             : QStringLiteral("database version %1, 1981 or later needed: run Kelderon")
                                   .arg(databaseVersion);
}

QString Preconditions::masterfileHint() const
{
    return masterfileImported() ? QString()
                                : QStringLiteral("no level-3 departments: import the masterfile first");
}

DatabaseInUse LastUsedDatabase()
{
    const TFL32Reg reg;
    DatabaseInUse database;
    database.name = reg.lastUsedDB();
    database.path = reg.getLastUsedDBPath(true);
    // The full value name a user would edit, built from the root this TFL32Reg reads.
    database.registryEntry =
        registry::rootName(reg.rootKey()) +
        QStringLiteral("\\SOFTWARE\\Forelane\\FL32\\Database\\List\\%1\\ServerPath").arg(database.name);
    return database;
}

QString InstallationDataFileName(const QString &localDatabasePath)
{
    // Traced: "C:\FL\Data\shop.fdb" becomes "C:\FL\Data\", then "C:\FL\Data", then "C:\FL\", then
    // "C:\FL\FL32.FLD"; an empty path gives the bare "FL32.FLD".
    return ExtractFilePath(ExcludeTrailingDelimiter(ExtractFilePath(localDatabasePath))) +
           QStringLiteral("FL32.FLD");
}

Preconditions CheckPreconditions(Tdm &dm)
{
    Preconditions result;
    // Closed first so every call, such as a retry, reconnects with what the registry says now.
    dm.conx.Close();
    {
        const TFL32Reg reg;
        // The install file is found from the local path, while the connection uses the server
        // path.
        result.installVersion = ReadInstallVersion(reg.getLastUsedDBPath(false));
        dm.conx.setDatabase(DatabasePath(reg, true));
        dm.conx.setLockTimeout(ReadLockTimeout());
    }
    try {
        dm.conx.Open();
    } catch (const std::exception &error) {
        // The registry is read again here only to word the message.
        const DatabaseInUse database = LastUsedDatabase();
        // Nothing in the registry to correct: the engine's own words would only confuse.
        if (HeldByAnotherProgram(error))
            throw std::runtime_error(
                QStringLiteral("Another program has the store's database (%1) open. Close it "
                               "(the back-office, or another copy of this tool), then press "
                               "\"Try Again\".")
                    .arg(database.path)
                    .toStdString());
        // The engineer has to know which registry entry to correct.
        throw std::runtime_error(
            QStringLiteral("Cannot open the database \"%1\" named by the registry entry %2:\n%3")
                .arg(database.path, database.registryEntry, ExceptionText(error))
                .toStdString());
    }
    // Both queries run only after the open succeeded.
    result.databaseVersion =
        ScalarInt(dm.q1, QStringLiteral("select DB_VERSION from TBL_SETUP where SETUP_ID = 1"));
    result.level3Count = ScalarInt(dm.q1, QStringLiteral("select count(*) from TBL_L3DEPARTMENTS"));
    return result;
}
