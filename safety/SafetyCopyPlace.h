#pragma once

#include "core/db/DatabaseName.h"

#include <QDateTime>
#include <QList>
#include <QString>

// A safety copy as this computer sees it.
struct SafetyCopyFile
{
    QString path;
    QDateTime taken;
    qint64 size = 0;

    // A server's backup, restored through its service manager; otherwise a copy of the
    // database file itself.
    bool isServerBackup() const { return path.endsWith(QLatin1String(".fbk"), Qt::CaseInsensitive); }
};

// Where the safety copies of one database go and what they are called: the folder named by
// the value "BackupFolder" of the database's entry in the settings, or "backups" beside the
// database file; "<database name>-<yyyyMMdd>-<HHmmss>-<milliseconds>.fdb" for a copy of the
// file, ".fbk" for a server's backup.
class SafetyCopyPlace
{
public:
    // database: what the connection opens; localPath: the same file as this computer sees
    // it (only needed for a server's database); folder: empty for "backups".
    explicit SafetyCopyPlace(const QString &database, const QString &localPath = QString(),
                             const QString &folder = QString());
    // The last used database's entry in the settings, when database is its server path.
    static SafetyCopyPlace fromRegistry(const QString &database);

    const db::DatabaseName &database() const { return fDatabase; }
    // The database file on this computer; empty when it cannot be reached from here.
    QString localFile() const;
    // The folder as the engine or server that writes the copies sees it.
    QString writerFolder() const;
    // The same folder as this computer sees it; empty when it cannot be reached from here.
    QString localFolder() const;
    QString copyName(const QDateTime &taken) const;
    // A file of that name in the folder, as the writer sees it.
    QString writerPath(const QString &name) const;
    // Every copy of this database in the folder, newest first.
    QList<SafetyCopyFile> copies() const;

private:
    QString baseName() const;

    db::DatabaseName fDatabase;
    QString fLocalPath;
    QString fFolder;
};

// The folder part of a path in either form, without its delimiter; "" when there is none.
QString FolderOf(const QString &path);
