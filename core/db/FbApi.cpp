#include "FbApi.h"

#include <QByteArray>
#include <QCoreApplication>
#include <ibase.h>

namespace db::fb {

namespace {

// Stops the engine's threads while the process is still whole. Left to the client library's
// own unloading, they run on past every exit handler, leak checkers included.
void shutdownEngine()
{
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

} // namespace

void shutdownEngineNow(unsigned timeoutMs)
{
    fb_shutdown(timeoutMs, fb_shutrsn_exit_called);
}

Firebird::IMaster *master()
{
    static Firebird::IMaster *const instance = [] {
        qAddPostRoutine(shutdownEngine);
        return Firebird::fb_get_master_interface();
    }();
    return instance;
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
