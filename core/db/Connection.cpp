#include "Connection.h"

#include "DatabaseName.h"
#include "FbApi.h"
#include "Query.h"

#include <algorithm>
#include <ibase.h>

namespace db {

using fb::Status;

Connection::Connection() = default;

Connection::~Connection()
{
    Close();
    // Queries normally go first; any left over must not call back into us.
    for (Query *query : fQueries)
        query->forgetConnection();
}

void Connection::Open()
{
    if (fAttachment)
        return;
    fb::guarded([&] {
        Status status;
        const fb::Xpb dpb = fb::newXpb(Firebird::IXpbBuilder::DPB);
        dpb->insertString(&status, isc_dpb_user_name, fUserName.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_password, fPassword.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        // In this process the engine's own collector thread would fight the tool's reads for
        // the old versions a run leaves (a read of the sales lines right after "Apply Changes"
        // took 30 to 140 s instead of 6): the reader collects what it meets. A server's
        // policy is the store's.
        if (!DatabaseName::parse(fDatabase).throughServer())
            dpb->insertString(&status, isc_dpb_config, "GCPolicy = cooperative");
        // The file name travels as UTF-8 whatever the system's code page.
        dpb->insertTag(&status, isc_dpb_utf8_filename);
        const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
        fAttachment = provider->attachDatabase(&status, fDatabase.toUtf8().constData(),
                                               dpb->getBufferLength(&status), dpb->getBuffer(&status));
    });
}

void Connection::Close()
{
    if (!fAttachment)
        return;
    for (Query *query : fQueries)
        query->detach();
    fb::rollbackQuietly(fTransaction);
    fb::closeQuietly(fAttachment, [](Firebird::IAttachment *a, Status *s) { a->detach(s); });
}

void Connection::StartTransaction()
{
    if (fTransaction)
        throw FbError(QStringLiteral("A transaction is already active"));
    fTransaction = startAutoTransaction(); // the same parameters
}

void Connection::StartNoWaitTransaction()
{
    if (fTransaction)
        throw FbError(QStringLiteral("A transaction is already active"));
    if (!fAttachment)
        fb::notConnected();
    fTransaction = fb::guarded([&] { return fb::startTransaction(fAttachment, fLockTimeout, true); });
}

void Connection::StartReadOnlyTransaction()
{
    if (fTransaction)
        throw FbError(QStringLiteral("A transaction is already active"));
    if (!fAttachment)
        fb::notConnected();
    fTransaction = fb::guarded([&] { return fb::startReadOnlyTransaction(fAttachment); });
}

void Connection::Commit()
{
    if (!fTransaction)
        return;
    releaseCursors();
    // A failed commit leaves the transaction active, to be rolled back.
    fb::guarded([&] {
        Status status;
        fTransaction->commit(&status);
    });
    fTransaction = nullptr;
}

void Connection::Rollback()
{
    if (!fTransaction)
        return;
    releaseCursors();
    Firebird::ITransaction *transaction = std::exchange(fTransaction, nullptr);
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
    if (!fAttachment)
        fb::notConnected();
    const bool noWait = bool(fLockWaitHandler);
    return fb::guarded([&] { return fb::startTransaction(fAttachment, fLockTimeout, noWait); });
}

void Connection::registerQuery(Query *query)
{
    fQueries.push_back(query);
}

void Connection::unregisterQuery(Query *query)
{
    fQueries.erase(std::remove(fQueries.begin(), fQueries.end(), query), fQueries.end());
}

void Connection::releaseCursors()
{
    for (Query *query : fQueries)
        query->endTransaction(fTransaction);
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
