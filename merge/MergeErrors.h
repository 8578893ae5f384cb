#pragma once

#include "db/Connection.h"
#include "db/FbError.h"
#include "db/uLog.h"

#include <QString>
#include <exception>

// The text to show and log for an error: the server's own message for database errors.
inline QString errorText(const std::exception &error)
{
    if (const auto *fbError = dynamic_cast<const db::FbError *>(&error))
        return fbError->message();
    return QString::fromUtf8(error.what());
}

// For error paths: a failing rollback is logged, so that the error being handled is the
// one the user sees.
inline void rollbackQuietly(db::Connection &connection)
{
    try {
        if (connection.InTransaction())
            connection.Rollback();
    } catch (const std::exception &error) {
        LogDebug(errorText(error), 0);
    }
}
