#include "FbApi.h"

#include "core/db/FbClientLibrary.h"

#include <QByteArray>
#include <QCoreApplication>
#include <ibase.h>

#include <atomic>

namespace db::fb {

namespace {

struct Client
{
    Firebird::IMaster *master = nullptr;
    QString problem;
};

// Stops the engine's threads, as fb_shutdown does; quietly, since the process is ending.
void shutdownClient(Firebird::IMaster *master, unsigned timeoutMs, int reason)
{
    try {
        Status status;
        const Ref<Firebird::IProvider> dispatcher(master->getDispatcher());
        dispatcher->shutdown(&status, timeoutMs, reason);
    } catch (const Firebird::FbException &) {
    }
}

// Set once the client is loaded, for the shutdown at an unexpected exit, which must not load it.
std::atomic<Firebird::IMaster *> loadedMaster = nullptr;

// Loaded once; a client that is missing stays missing for this process.
const Client &client()
{
    static const Client loaded = [] {
        Client result;
        if (const MasterEntry entry = findClientLibrary(clientLibraryPlaces(), result.problem)) {
            result.master = entry();
            loadedMaster = result.master;
            // Stops the engine's threads while the process is still whole. Left to the client
            // library's own unloading, they run on past every exit handler, leak checkers included.
            qAddPostRoutine([] { shutdownClient(loadedMaster, 0, fb_shutrsn_app_stopped); });
        }
        return result;
    }();
    return loaded;
}

} // namespace

void shutdownEngineNow(unsigned timeoutMs)
{
    // Nothing to stop when no connection ever loaded the client.
    if (Firebird::IMaster *const loaded = loadedMaster)
        shutdownClient(loaded, timeoutMs, fb_shutrsn_exit_called);
}

Firebird::IMaster *master()
{
    if (!client().master)
        throw FbError(client().problem);
    return client().master;
}

Firebird::IUtil *util()
{
    return master()->getUtilInterface();
}

FbError toFbError(const Firebird::FbException &error)
{
    Firebird::IStatus *status = error.getStatus();
    QByteArray text(4096, '\0');
    const unsigned length = util()->formatStatus(text.data(), unsigned(text.size()), status);
    text.truncate(int(qMin<unsigned>(length, unsigned(text.size()))));

    // The vector reads isc_arg_gds, code, ...: the first code names the error.
    long code = 0;
    const intptr_t *errors = status->getErrors();
    if (errors && errors[0] == isc_arg_gds)
        code = long(errors[1]);
    return FbError(QString::fromUtf8(text).trimmed(), code);
}

Xpb newXpb(unsigned kind)
{
    Status status;
    return Xpb(util()->getXpbBuilder(&status, kind, nullptr, 0));
}

void notConnected()
{
    throw FbError(QStringLiteral("Not connected to a database"));
}

Firebird::ITransaction *startTransaction(Firebird::IAttachment *attachment, int lockTimeout, bool noWait)
{
    Status status;
    const Xpb tpb = newXpb(Firebird::IXpbBuilder::TPB);
    tpb->insertTag(&status, isc_tpb_write);
    tpb->insertTag(&status, isc_tpb_read_committed);
    tpb->insertTag(&status, isc_tpb_rec_version);
    if (noWait) {
        tpb->insertTag(&status, isc_tpb_nowait);
    } else {
        tpb->insertTag(&status, isc_tpb_wait);
        tpb->insertInt(&status, isc_tpb_lock_timeout, lockTimeout);
    }
    return attachment->startTransaction(&status, tpb->getBufferLength(&status), tpb->getBuffer(&status));
}

Firebird::ITransaction *startReadOnlyTransaction(Firebird::IAttachment *attachment)
{
    Status status;
    const Xpb tpb = newXpb(Firebird::IXpbBuilder::TPB);
    tpb->insertTag(&status, isc_tpb_read);
    tpb->insertTag(&status, isc_tpb_concurrency);
    tpb->insertTag(&status, isc_tpb_nowait);
    return attachment->startTransaction(&status, tpb->getBufferLength(&status), tpb->getBuffer(&status));
}

} // namespace db::fb
