/*
 * Keeps message and code, and passes the message to std::runtime_error for what().
 */
#include "FbError.h"

namespace db {

FbError::FbError(const QString &message, long code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
{
}

} // namespace db
