#pragma once

#include <QString>
#include <QtGlobal>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMaster;
class IStatus;
} // namespace Firebird

namespace db {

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
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }
    int lockTimeout() const { return m_lockTimeout; }

    void Open();  // raises FbError
    void Close(); // rolls back an open explicit transaction
    bool Connected() const { return m_attachment != nullptr; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_transaction != nullptr; }

    // For the query layer.
    Firebird::IAttachment *attachment() const { return m_attachment; }
    Firebird::ITransaction *explicitTransaction() const { return m_transaction; }
    Firebird::ITransaction *startAutoTransaction();

private:
    QString m_database;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
    int m_lockTimeout = 30;
    Firebird::IAttachment *m_attachment = nullptr;
    Firebird::ITransaction *m_transaction = nullptr;
};

} // namespace db
