/*
 * Holds the database's run lock on a separate attachment that copies the given connection's
 * database, user and password. tryAcquire locks row 1 of TARVIK_RUN_LOCK in a no-wait transaction,
 * and release closes the attachment.
 */
#include "merge/RunLock.h"

#include "core/db/FbError.h"
#include "core/db/Query.h"

RunLock::RunLock(const db::Connection &connection)
{
    fConnection.setDatabase(connection.database());
    fConnection.setUserName(connection.userName());
    fConnection.setPassword(connection.password());
}

bool RunLock::tryAcquire()
{
    if (held())
        return true;
    fConnection.Open();
    fConnection.StartNoWaitTransaction();
    try {
        db::Query query(fConnection);
        query.setSQL(QStringLiteral("select LOCK_ID from TARVIK_RUN_LOCK where LOCK_ID = 1 with lock"));
        query.Open();
        if (query.Eof())
            throw db::FbError(QStringLiteral("The row of TARVIK_RUN_LOCK is missing."));
        return true;
    } catch (const db::FbError &error) {
        // Any failure closes the attachment first, so held() is false after a false return or a
        // rethrow.
        release();
        if (db::IsLockConflict(error.code()))
            return false;
        throw;
    }
}

void RunLock::release()
{
    // Detaching rolls the transaction back, which frees the row.
    fConnection.Close();
}
