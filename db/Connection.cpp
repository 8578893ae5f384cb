/*
 * Manages one Firebird attachment, its explicit transaction and the queries registered on it.
 * Queries register and unregister themselves; the connection walks that list to end their cursors
 * before a commit or rollback, to detach them on Close and to cut their back-pointer when it is
 * destroyed. Open must come before any transaction is started, which otherwise fails through
 * fb::notConnected. Only one explicit transaction exists at a time, while automatic ones are
 * handed to the query layer and not stored.
 */
#include "Connection.h"

#include "FbApi.h"
#include "Query.h"

#include <algorithm>
#include <ibase.h>

namespace db {

using fb::Status;

Connection::Connection() = default;

Connection::~Connection()
{
    // Close detaches every query and ends the transaction before the queries lose their pointer
    // back to this connection.
    Close();
    // Queries normally go first; any left over must not call back into us.
    for (Query *query : m_queries)
        query->forgetConnection();
}

void Connection::Open()
{
    // Repeated calls do nothing while attached.
    if (m_attachment)
        return;
    fb::guarded([&] {
        Status status;
        const fb::Xpb dpb = fb::newXpb(Firebird::IXpbBuilder::DPB);
        dpb->insertString(&status, isc_dpb_user_name, m_userName.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_password, m_password.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        // The file name travels as UTF-8 whatever the system's code page.
        dpb->insertTag(&status, isc_dpb_utf8_filename);
        const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
        // m_attachment is assigned only when attachDatabase returns, so a failed attach leaves the
        // connection closed.
        m_attachment = provider->attachDatabase(&status, m_database.toUtf8().constData(),
                                                dpb->getBufferLength(&status), dpb->getBuffer(&status));
    });
}

void Connection::Close()
{
    if (!m_attachment)
        return;
    // Queries are detached first so that no cursor is still open in the transaction rolled back
    // next.
    for (Query *query : m_queries)
        query->detach();
    fb::rollbackQuietly(m_transaction);
    fb::closeQuietly(m_attachment, [](Firebird::IAttachment *a, Status *s) { a->detach(s); });
}

void Connection::StartTransaction()
{
    if (m_transaction)
        throw FbError(QStringLiteral("A transaction is already active"));
    // Parameters are the lock timeout and no-wait when a lock-wait handler is set.
    m_transaction = startAutoTransaction(); // the same parameters
}

void Connection::StartReadOnlyTransaction()
{
    if (m_transaction)
        throw FbError(QStringLiteral("A transaction is already active"));
    if (!m_attachment)
        fb::notConnected();
    m_transaction = fb::guarded([&] { return fb::startReadOnlyTransaction(m_attachment); });
}

void Connection::Commit()
{
    if (!m_transaction)
        return;
    // Cursors of the transaction are ended before it commits; they could not be used after it.
    releaseCursors();
    // A failed commit leaves the transaction active, to be rolled back.
    fb::guarded([&] {
        Status status;
        m_transaction->commit(&status);
    });
    // Reached only when the commit did not throw, which keeps a failed transaction for Rollback.
    m_transaction = nullptr;
}

void Connection::Rollback()
{
    if (!m_transaction)
        return;
    releaseCursors();
    // The member is cleared before the rollback, so the connection holds no transaction even when
    // the rollback throws.
    Firebird::ITransaction *transaction = std::exchange(m_transaction, nullptr);
    try {
        Status status;
        transaction->rollback(&status);
    } catch (const Firebird::FbException &error) {
        transaction->release();
        throw fb::toFbError(error);
    }
}

Firebird::ITransaction *Connection::startAutoTransaction()
{
    if (!m_attachment)
        fb::notConnected();
    // With a handler, the query layer retries locked rows itself, so the server must not wait.
    const bool noWait = bool(m_lockWaitHandler);
    return fb::guarded([&] { return fb::startTransaction(m_attachment, m_lockTimeout, noWait); });
}

void Connection::registerQuery(Query *query)
{
    m_queries.push_back(query);
}

void Connection::unregisterQuery(Query *query)
{
    // Erase-remove drops every copy of the pointer, and does nothing for one that is absent.
    m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), query), m_queries.end());
}

void Connection::releaseCursors()
{
    // Each query gets the ending transaction, so it can close only the cursors opened in it.
    for (Query *query : m_queries)
        query->endTransaction(m_transaction);
}

bool IsLockConflict(long errorCode)
{
    return errorCode == isc_lock_conflict || errorCode == isc_deadlock || errorCode == isc_update_conflict ||
           errorCode == isc_lock_timeout;
}

void ShutdownEngineNow(unsigned timeoutMs)
{
    fb::shutdownEngineNow(timeoutMs);
}

} // namespace db
