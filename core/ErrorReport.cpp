/*
 * Turns exceptions into the text a user sees, and rolls back on error paths. Database errors give
 * their own message() instead of what(), and anything not derived from std::exception reads as a
 * fixed "Unknown error".
 */
#include "ErrorReport.h"

#include "core/db/Connection.h"
#include "core/db/FbError.h"
#include "core/db/uLog.h"

QString ExceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::FbError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString ExceptionText(const std::exception &error)
{
    if (const auto *fbError = dynamic_cast<const db::FbError *>(&error))
        return fbError->message();
    return QString::fromUtf8(error.what());
}

void RollbackQuietly(db::Connection &connection)
{
    try {
        if (connection.InTransaction())
            connection.Rollback();
    } catch (const std::exception &error) {
        // Swallowed after logging, so the exception the caller is handling still propagates.
        LogDebug(ExceptionText(error), 0);
    }
}
