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

    void setDatabase(const QString &database) { m_database = database; }
    QString database() const { return m_database; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString userName() const { return m_userName; }
    void setPassword(const QString &password) { m_password = password; }
    QString password() const { return m_password; }
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    int lockTimeout() const { return m_lockTimeout; }
    // With a handler, a statement that meets rows locked by another connection does not
    // block inside the server: it is tried again until the lock timeout has passed, and the
    // handler runs between tries (the window program keeps its windows alive with it).
    // Transactions started afterwards fail at once on a locked row instead of waiting.
    void setLockWaitHandler(std::function<void()> handler) { m_lockWaitHandler = std::move(handler); }
    const std::function<void()> &lockWaitHandler() const { return m_lockWaitHandler; }

    // Attaches with the user name, password and the UTF8 character set; does nothing
    // when already open. Raises FbError. The embedded engine does not check the password.
    void Open();
    // Closes every query on this connection, rolls back an open explicit transaction
    // and detaches. Never raises.
    void Close();
    bool Connected() const { return m_attachment != nullptr; }

    void StartTransaction(); // raises FbError when one is already active
    // The same, read only on one snapshot and without waiting: for looking at the database
    // while it is in use, without locking anything.
    void StartReadOnlyTransaction();
    // Both end the transaction after closing the cursors of uni-directional queries
    // that read in it; without an explicit transaction they do nothing.
    void Commit();
    void Rollback(); // the transaction is gone afterwards even when the server reports an error
    bool InTransaction() const { return m_transaction != nullptr; }

    // For the query layer.
    Firebird::IAttachment *attachment() const { return m_attachment; }
    Firebird::ITransaction *explicitTransaction() const { return m_transaction; }
    Firebird::ITransaction *startAutoTransaction();
    void registerQuery(Query *query);
    void unregisterQuery(Query *query);

private:
    void releaseCursors();

    QString m_database;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
    int m_lockTimeout = 30;
    std::function<void()> m_lockWaitHandler;
    Firebird::IAttachment *m_attachment = nullptr;
    Firebird::ITransaction *m_transaction = nullptr;
    std::vector<Query *> m_queries;
};

// Another connection holds rows this statement needs (lock conflict, update conflict,
// deadlock, lock time-out).
bool IsLockConflict(long errorCode);

// Stops the engine at once, for a process that is ending without its normal clean-up
// (its display gone): open transactions are rolled back, files and locks released.
void ShutdownEngineNow(unsigned timeoutMs);

} // namespace db
