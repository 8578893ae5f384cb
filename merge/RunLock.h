#pragma once

#include "core/db/Connection.h"

// The database's one run lock: the row of TARVIK_RUN_LOCK, locked by a transaction on an
// attachment of its own that lives as long as the lock is held. A program that dies loses
// its attachment, and with it the lock, at once; what its run recorded stays for the next
// program to repair. Other programs, here or on other computers, through the server or
// embedded, are refused at once while it is held.
class RunLock
{
public:
    // On the database, and as the user, of connection.
    explicit RunLock(const db::Connection &connection);
    ~RunLock() { release(); }
    Q_DISABLE_COPY_MOVE(RunLock)

    // False at once when another attachment holds the lock; raises FbError on other errors.
    // The run tables must exist.
    bool tryAcquire();
    // Never raises.
    void release();
    bool held() const { return fConnection.InTransaction(); }

private:
    db::Connection fConnection;
};
