#pragma once

#include <QString>
#include <QtGlobal>

namespace Firebird {
class IService;
}

namespace db {

class Connection;

// The service manager of the server (or embedded engine) that opens a connection's
// database: jobs the server runs on its own files, with paths as the server sees them.
class ServiceManager
{
public:
    // Attaches with the connection's user name and password. Raises FbError.
    explicit ServiceManager(const Connection &connection);
    ~ServiceManager();
    Q_DISABLE_COPY_MOVE(ServiceManager)

    // A backup of the database file, written by the server into backupFile; returns when it
    // is complete. Raises FbError with the server's reason.
    void backup(const QString &databaseFile, const QString &backupFile);
    // Restores backupFile into a new database file; an existing file is not overwritten.
    // Raises FbError.
    void restore(const QString &backupFile, const QString &databaseFile);

private:
    void waitUntilDone();

    Firebird::IService *fService = nullptr;
};

} // namespace db
