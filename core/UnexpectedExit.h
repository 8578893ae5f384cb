#pragma once

// Held while the program runs its windows. When the process ends from under them (the X
// display gone: the platform plugin calls exit() from inside the event loop), the database
// engine is stopped at once and the process ends, instead of leaving the engine's threads
// and its global lock to the library's own exit handlers, which may hang for good.
class UnexpectedExitGuard
{
public:
    UnexpectedExitGuard();
    ~UnexpectedExitGuard();
    UnexpectedExitGuard(const UnexpectedExitGuard &) = delete;
    UnexpectedExitGuard &operator=(const UnexpectedExitGuard &) = delete;

    // Exit handlers run in reverse order of their registration: arming again after the
    // database client has registered its own makes this one run first.
    static void arm();
};
