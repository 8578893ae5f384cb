#pragma once

#include <functional>

class QObject;
class QProcess;

// Ctrl+C and the requests to end (SIGINT, SIGTERM) as a chain of stores and each store in it
// take them: the chain starts no further store and passes the request on to the running ones,
// which finish or roll back their department. On Windows the console itself gives Ctrl+C to
// every program attached to it, the stores included.
namespace StopSignals {

// The chain: onStop(signal) is called from the event loop, in context, when it is asked to stop.
void watchChain(QObject *context, std::function<void(int)> onStop);
void stopWatchingChain();

// Before a store's process starts: a process group of its own, so that only the chain passes
// Ctrl+C on, and the stop signals blocked until the store has its handlers.
void prepareStore(QProcess &process);
// Passes a request to end on to a running store.
void passOn(const QProcess &process, int signal);

// In a store, once its handlers are in place: the stop signals that the chain blocked come in.
void acceptInStore();

} // namespace StopSignals
