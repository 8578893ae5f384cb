#pragma once

#include <QLockFile>
#include <QString>
#include <stdexcept>

struct DatabaseIdentity;
class MergeStateFile;

// Another copy of the program (or another part of this one) holds the run lock.
class RunActiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Held while "Apply Changes" runs on a database, in a file beside the merge state file, so
// that a second copy of the program on the same database neither starts its own run nor
// switches on the triggers that the run has switched off. A copy that dies leaves a stale
// lock, which the next one takes over.
class MergeRunLock
{
public:
    MergeRunLock(const MergeStateFile &stateFile, const DatabaseIdentity &database);
    Q_DISABLE_COPY_MOVE(MergeRunLock)

    // Raises RunActiveError when another run holds the lock, std::runtime_error when the
    // lock file cannot be made.
    void acquire();
    // False when another run holds the lock.
    bool tryAcquire();

private:
    QLockFile fLock;
};
