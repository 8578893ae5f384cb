#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMaster;
class IStatus;
} // namespace Firebird

namespace db {

class Query;

// One attachment to a Firebird database. A path without a host opens through the
// embedded engine; "host:/path" goes through a server.
//
// Outside an explicit transaction every statement runs in its own automatic
// transaction (read committed, record version, wait with a lock timeout) that is
// committed when the statement completes; inside one, every statement of every
// query on this connection uses it.
class Connection
{
public:
    Connection();
    ~Connection();
    Q_DISABLE_COPY_MOVE(Connection)

    void setDatabase(const QString &database) { fDatabase = database; }
    QString database() const { return fDatabase; }
    void setUserName(const QString &userName) { fUserName = userName; }
    QString userName() const { return fUserName; }
    void setPassword(const QString &password) { fPassword = password; }
    QString password() const { return fPassword; }
    void setLockTimeout(int seconds) { fLockTimeout = seconds; }
    int lockTimeout() const { return fLockTimeout; }
    // With a handler, a statement that meets rows locked by another connection does not
    // block inside the server: it is tried again until the lock timeout has passed, and the
    // handler runs between tries (the window program keeps its windows alive with it).
    // Transactions started afterwards fail at once on a locked row instead of waiting.
    void setLockWaitHandler(std::function<void()> handler) { fLockWaitHandler = std::move(handler); }
    const std::function<void()> &lockWaitHandler() const { return fLockWaitHandler; }

    // Attaches with the user name, password and the UTF8 character set; does nothing
    // when already open. Raises FbError. The embedded engine does not check the password.
    void Open();
    // Closes every query on this connection, rolls back an open explicit transaction
    // and detaches. Never raises.
    void Close();
    bool Connected() const { return fAttachment != nullptr; }

    void StartTransaction(); // raises FbError when one is already active
    // The same, read only on one snapshot and without waiting: for looking at the database
    // while it is in use, without locking anything.
    void StartReadOnlyTransaction();
    // The same as StartTransaction, except that a row another connection holds fails the
    // statement at once: for taking a lock that is only ever tried, never waited for.
    void StartNoWaitTransaction();
    // Both end the transaction after closing the cursors of uni-directional queries
    // that read in it; without an explicit transaction they do nothing.
    void Commit();
    void Rollback(); // the transaction is gone afterwards even when the server reports an error
    bool InTransaction() const { return fTransaction != nullptr; }

    // For the query layer.
    Firebird::IAttachment *attachment() const { return fAttachment; }
    Firebird::ITransaction *explicitTransaction() const { return fTransaction; }
    Firebird::ITransaction *startAutoTransaction();
    void registerQuery(Query *query);
    void unregisterQuery(Query *query);

private:
    void releaseCursors();

    QString fDatabase;
    QString fUserName = QStringLiteral("SYSDBA");
    QString fPassword;
    int fLockTimeout = 30;
    std::function<void()> fLockWaitHandler;
    Firebird::IAttachment *fAttachment = nullptr;
    Firebird::ITransaction *fTransaction = nullptr;
    std::vector<Query *> fQueries;
};

// Another connection holds rows this statement needs (lock conflict, update conflict,
// deadlock, lock time-out).
bool IsLockConflict(long errorCode);

// Stops the engine at once, for a process that is ending without its normal clean-up
// (its display gone): open transactions are rolled back, files and locks released.
void ShutdownEngineNow(unsigned timeoutMs);

} // namespace db
