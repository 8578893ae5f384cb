/*
 * Registers an atexit handler that, while a guard is alive, stops the database engine with a 5000
 * ms limit and ends the process.
 */
#include "core/UnexpectedExit.h"

#include "core/db/Connection.h"
#include "core/db/uLog.h"

#include <atomic>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

std::atomic_bool guarding = false;

void onExit()
{
    // exchange lets onExit act at most once, however often arm registered it, and not at all after
    // the guard is destroyed.
    if (!guarding.exchange(false))
        return;
    LogDebug(QStringLiteral("The program is ending without its normal clean-up (display connection lost?): "
                            "the database engine is stopped, open work rolled back"),
             0);
    db::ShutdownEngineNow(5000);
#ifdef Q_OS_UNIX
    ::_exit(1);
#endif
}

} // namespace

UnexpectedExitGuard::UnexpectedExitGuard()
{
    guarding = true;
    arm();
}

UnexpectedExitGuard::~UnexpectedExitGuard()
{
    guarding = false;
}

void UnexpectedExitGuard::arm()
{
    std::atexit(&onExit);
}
