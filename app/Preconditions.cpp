/*
 * Gathers the three checklist facts: the installed version, from an installation data file one
 * folder above the local database's folder, and the database version and level-3 department count,
 * read over a freshly opened connection. The registry supplies both database paths, and the
 * helpers cut paths to folders and read one integer per query.
 */
#include "Preconditions.h"

#include "IniFile.h"
#include "db/dm_main.h"
#include "db/uLog.h"
#include "uFL32Reg.h"

namespace {

// Folder part of a path including its trailing delimiter, "" when there is none.
QString ExtractFilePath(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

QString ExcludeTrailingDelimiter(QString path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

int ReadInstallVersion(const QString &localPath)
{
    const QString name = InstallationDataFileName(localPath);
    const IniFile ini(name);
    LogDebug(name, 0);
    return ini.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 0);
}

int ScalarInt(db::Query &query, const QString &sql)
{
    query.Close();
    query.setSQL(sql);
    query.Open();
    // A query with no rows reads as 0, so an empty setup table counts as version 0.
    const int value = query.Eof() ? 0 : query.Fields(0).AsInteger();
    query.Close();
    return value;
}

} // namespace

QString InstallationDataFileName(const QString &localDatabasePath)
{
    // Goes one folder up from the database's own folder, e.g. "C:\FL\Data\DB.FDB" gives
    // "C:\FL\Data\", then "C:\FL\Data", then "C:\FL\" plus "FL32.FLD".
    return ExtractFilePath(ExcludeTrailingDelimiter(ExtractFilePath(localDatabasePath))) +
           QStringLiteral("FL32.FLD");
}

Preconditions CheckPreconditions(Tdm &dm)
{
    Preconditions result;
    // Closed first so the database can be changed; the registry object lives only in the inner
    // block, before the connection opens.
    dm.conx.Close();
    {
        const TFL32Reg reg;
        result.installVersion = ReadInstallVersion(reg.getLastUsedDBPath(false));
        dm.conx.setDatabase(reg.getLastUsedDBPath(true));
    }
    dm.conx.Open();
    result.databaseVersion = ScalarInt(dm.q1, QStringLiteral("select DB_VERSION from TBL_SETUP where SETUP_ID = 1"));
    result.level3Count = ScalarInt(dm.q1, QStringLiteral("select count(*) from TBL_L3DEPARTMENTS"));
    return result;
}
