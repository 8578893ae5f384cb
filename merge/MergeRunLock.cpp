#include "merge/MergeRunLock.h"

#include "merge/DatabaseIdentity.h"
#include "merge/MergeStateFile.h"

MergeRunLock::MergeRunLock(const MergeStateFile &stateFile, const DatabaseIdentity &database)
    : fLock(stateFile.fileName() + u'.' + database.key() + QStringLiteral(".lock"))
{
    // A run may take longer than any age limit: only a lock whose process is gone is stale.
    fLock.setStaleLockTime(0);
}

bool MergeRunLock::tryAcquire()
{
    if (fLock.tryLock(0))
        return true;
    if (fLock.error() == QLockFile::LockFailedError)
        return false;
    throw std::runtime_error("Cannot make the lock file beside " + fLock.fileName().toStdString());
}

void MergeRunLock::acquire()
{
    if (!tryAcquire())
        throw RunActiveError("Another copy of the program is applying changes to this database. Wait until "
                             "it has finished, then try again.");
}
