#include "cli/StopSignals.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <csignal>
#include <windows.h>

namespace {

QPointer<QObject> chainContext;
std::function<void(int)> chainStop;

// Runs on a thread of its own that the system starts for the console event: the stop is
// queued to the event loop.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (!chainContext)
        return FALSE;
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        chainContext, [signal] { chainStop(signal); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

namespace StopSignals {

void watchChain(QObject *context, std::function<void(int)> onStop)
{
    chainStop = std::move(onStop);
    chainContext = context;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void stopWatchingChain()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    chainContext = nullptr;
}

// The stores share the chain's console and so receive Ctrl+C from it directly.
void prepareStore(QProcess &) {}

void passOn(const QProcess &, int) {}

void acceptInStore() {}

} // namespace StopSignals
