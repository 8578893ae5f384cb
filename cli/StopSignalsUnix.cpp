/*
 * Handles stop signals on Unix with a self-pipe. The handler only writes the signal number into a
 * socket pair, and a QSocketNotifier on the read end calls onStop from the event loop. Store
 * processes start in a group of their own with the stop signals blocked, and acceptInStore
 * unblocks them.
 */
#include "cli/StopSignals.h"

#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes the signal's number; the event loop does the rest.
int signalPipe[2] = {-1, -1};
QSocketNotifier *notifier = nullptr;

void onSignal(int signal)
{
    const char number = char(signal);
    // write is async-signal-safe. Because the write end is non-blocking, a full buffer drops the
    // byte instead of stalling the handler.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
}

sigset_t stopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    return stopSet;
}

} // namespace

namespace StopSignals {

void watchChain(QObject *context, std::function<void(int)> onStop)
{
    // If the socket pair cannot be made, no handlers are installed and the signals keep their
    // default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        char number = 0;
        if (::read(signalPipe[0], &number, 1) == 1)
            onStop(number);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume rather than fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void stopWatchingChain()
{
    if (signalPipe[0] < 0)
        return;
    // The default actions are restored before the descriptors close, so the handler cannot write
    // to a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete notifier;
    notifier = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void prepareStore(QProcess &process)
{
    // This runs in the child before exec. The blocked mask survives exec, and the new process
    // group keeps the terminal's Ctrl+C from reaching the store directly.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        const sigset_t stopSet = stopSignals();
        ::sigprocmask(SIG_BLOCK, &stopSet, nullptr);
    });
}

void passOn(const QProcess &process, int signal)
{
    // processId is 0 when no process is running, and kill with pid 0 would signal this program's
    // own group.
    if (process.processId() > 0)
        ::kill(pid_t(process.processId()), signal);
}

void acceptInStore()
{
    const sigset_t stopSet = stopSignals();
    ::sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);
}

} // namespace StopSignals
