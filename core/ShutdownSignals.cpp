/*
 * Turns SIGINT and SIGTERM into an orderly exit through a self-pipe. The handler only writes the
 * signal number into a non-blocking pipe. A socket notifier on that pipe wakes the event loop,
 * which logs the signal and calls RequestShutdown.
 */
#include "core/ShutdownSignals.h"

#include "core/db/uLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic_bool requested = false;

#ifdef Q_OS_UNIX
// The handler only writes the signal's number into this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    // The handler does nothing but write(), which is async-signal-safe; SIGINT and SIGTERM numbers
    // fit in one char.
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
}

void readSignals()
{
    char number = 0;
    // This drains every pending byte: on the non-blocking pipe, read fails once it is empty
    // instead of blocking.
    while (::read(signalPipe[0], &number, 1) == 1)
        LogDebug(QStringLiteral("Signal %1 received: ending the program").arg(int(number)), 0);
    RequestShutdown();
}
#endif

} // namespace

bool ShutdownRequested()
{
    return requested;
}

void RequestShutdown()
{
    requested = true;
    QCoreApplication::exit(0);
}

namespace ShutdownSignals {

void install()
{
#ifdef Q_OS_UNIX
    // On a repeat call the pipe and notifier already exist, so only the handlers are registered
    // again.
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            LogDebug(QStringLiteral("No pipe for signals: SIGINT and SIGTERM keep their handlers"), 0);
            return;
        }
        auto *notifier =
            new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, &readSignals);
    }
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal restart instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

bool handledHere([[maybe_unused]] int signal)
{
#ifdef Q_OS_UNIX
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == &onSignal;
#else
    return false;
#endif
}

} // namespace ShutdownSignals
