/*
 * Works out, for one database, the folder its safety copies go to and the names they get, in two
 * views: the paths as the engine or server that writes the copies sees them, and as this computer
 * sees them. The settings may give a folder and a local path; otherwise the folder is "backups"
 * beside the database file. copyName and writerPath build a new copy's path, while copies reads
 * the local folder back and parses the stamps out of the names.
 */
#include "safety/SafetyCopyPlace.h"

#include "core/uFL32Reg.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace {

// To the millisecond: every run's copy has a name of its own. Older copies are named to the
// second.
const QString stampFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const QString secondsFormat = QStringLiteral("yyyyMMdd-HHmmss");

qsizetype lastDelimiter(const QString &path)
{
    // Either delimiter counts, since a server path may be in Windows form; both searches give -1
    // when there is none, so the result is -1.
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// "backups" beside the file, with the file's own delimiter: a server may run on Windows.
QString backupsBeside(const QString &file)
{
    const qsizetype cut = lastDelimiter(file);
    // "D:\db\shop.fdb" gives "D:\db\backups"; a bare "shop.fdb" gives "backups".
    return cut < 0 ? QStringLiteral("backups") : file.left(cut + 1) + QStringLiteral("backups");
}

} // namespace

QString FolderOf(const QString &path)
{
    const qsizetype cut = lastDelimiter(path);
    // "/data/shop.fdb" gives "/data"; "/shop.fdb" gives "" as well, its delimiter being at 0.
    return cut < 0 ? QString() : path.left(cut);
}

SafetyCopyPlace::SafetyCopyPlace(const QString &database, const QString &localPath, const QString &folder)
    : fDatabase(db::DatabaseName::parse(database)), fLocalPath(localPath), fFolder(folder)
{}

SafetyCopyPlace SafetyCopyPlace::fromRegistry(const QString &database)
{
    const TFL32Reg reg;
    // Any other database gets the default place, with no local path or folder from the settings.
    if (reg.getLastUsedDBPath(true) != database)
        return SafetyCopyPlace(database);
    return SafetyCopyPlace(database, reg.getLastUsedDBPath(false),
                           reg.readString(QStringLiteral("Database\\List\\") + reg.lastUsedDB(),
                                          QStringLiteral("BackupFolder"), QString()));
}

QString SafetyCopyPlace::localFile() const
{
    return fDatabase.throughServer() ? fLocalPath : fDatabase.file;
}

QString SafetyCopyPlace::writerFolder() const
{
    return fFolder.isEmpty() ? backupsBeside(fDatabase.file) : fFolder;
}

QString SafetyCopyPlace::localFolder() const
{
    // A folder from the settings is used as it stands in both views.
    if (!fFolder.isEmpty())
        return fFolder;
    const QString file = localFile();
    return file.isEmpty() ? QString() : backupsBeside(file);
}

QString SafetyCopyPlace::baseName() const
{
    const QString name = fDatabase.file.mid(lastDelimiter(fDatabase.file) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.b.fdb" gives "a.b"; a name whose only dot leads, such as ".fdb", is kept whole.
    return dot > 0 ? name.left(dot) : name;
}

QString SafetyCopyPlace::copyName(const QDateTime &taken) const
{
    return baseName() + u'-' + taken.toString(stampFormat) +
           (fDatabase.throughServer() ? QStringLiteral(".fbk") : QStringLiteral(".fdb"));
}

QString SafetyCopyPlace::writerPath(const QString &name) const
{
    const QString folder = writerFolder();
    // The backslash is used only for a folder written purely in Windows form: "D:\backups" gives
    // "D:\backups\name", while a mixed or slash-only folder gets "/".
    const QChar delimiter = folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
    return folder.endsWith(delimiter) ? folder + name : folder + delimiter + name;
}

QList<SafetyCopyFile> SafetyCopyPlace::copies() const
{
    QList<SafetyCopyFile> result;
    const QString folder = localFolder();
    if (folder.isEmpty())
        return result;
    // Matches both stamp forms, case-insensitively; the optional millisecond group picks the
    // format below, and escaping lets dots in the base name match only themselves.
    const QRegularExpression pattern(QStringLiteral("^%1-(\\d{8}-\\d{6}(-\\d{3})?)\\.(fdb|fbk)$")
                                         .arg(QRegularExpression::escape(baseName())),
                                     QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (match.hasMatch())
            result.append({file.filePath(),
                           QDateTime::fromString(match.captured(1),
                                                 match.captured(2).isEmpty() ? secondsFormat : stampFormat),
                           file.size()});
    }
    std::sort(result.begin(), result.end(),
              [](const SafetyCopyFile &a, const SafetyCopyFile &b) { return a.taken > b.taken; });
    return result;
}
