#pragma once

#include <QString>
#include <exception>

namespace db {
class Connection;
}

// The message of any exception: the server's text for database errors.
QString ExceptionText(const std::exception_ptr &error);
QString ExceptionText(const std::exception &error);

// For error paths: rolls back an open transaction; a failing rollback is only logged, so
// that the error being handled stays the one the user sees.
void RollbackQuietly(db::Connection &connection);
