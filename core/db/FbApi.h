#pragma once

// Internal helpers of the database layer over fbclient's interfaces.

#include "FbError.h"

#include <QtGlobal>
#include <firebird/Interface.h>
#include <memory>
#include <utility>

namespace db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();

// A status object for a sequence of calls; a failing call raises Firebird::FbException.
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status() : ThrowStatusWrapper(master()->getStatus()) {}
    ~Status() { dispose(); }
    Q_DISABLE_COPY_MOVE(Status)
};

// The server's full message text and first error code.
FbError toFbError(const Firebird::FbException &error);

// Runs f, turning Firebird's own exception into FbError.
template <class F> decltype(auto) guarded(F &&f)
{
    try {
        return std::forward<F>(f)();
    } catch (const Firebird::FbException &error) {
        throw toFbError(error);
    }
}

template <class T> struct Releaser
{
    void operator()(T *object) const { object->release(); }
};

// Owns one reference to an interface.
template <class T> using Ref = std::unique_ptr<T, Releaser<T>>;

struct Disposer
{
    void operator()(Firebird::IXpbBuilder *builder) const { builder->dispose(); }
};

// A parameter block under construction (IXpbBuilder::DPB, TPB, ...).
using Xpb = std::unique_ptr<Firebird::IXpbBuilder, Disposer>;
Xpb newXpb(unsigned kind); // raises Firebird::FbException

[[noreturn]] void notConnected();

void shutdownEngineNow(unsigned timeoutMs);

// Explicit and automatic transactions alike: read committed, record version, and either
// wait with a lock timeout (seconds) or, with noWait, fail at once on a locked row.
// Raises Firebird::FbException.
Firebird::ITransaction *startTransaction(Firebird::IAttachment *attachment, int lockTimeout, bool noWait);
// Read only, one snapshot of the database, no wait: it takes no locks and never waits
// for another attachment. Raises Firebird::FbException.
Firebird::ITransaction *startReadOnlyTransaction(Firebird::IAttachment *attachment);

// For cleaning up: runs the closing call (close, free, detach, rollback) that
// releases the interface on success; on failure the error is swallowed and the
// reference dropped, since there is nothing better to do with it.
template <class T, class Close> void closeQuietly(T *&object, Close close) // close(T *, Status *)
{
    if (!object)
        return;
    try {
        Status status;
        close(object, &status);
    } catch (const Firebird::FbException &) {
        object->release();
    }
    object = nullptr;
}

inline void rollbackQuietly(Firebird::ITransaction *&transaction)
{
    closeQuietly(transaction, [](Firebird::ITransaction *t, Status *s) { t->rollback(s); });
}

} // namespace db::fb
