/*
 * Keeps the message twice: as QString, and as UTF-8 text for what().
 */
#include "FbError.h"

namespace db {

FbError::FbError(const QString &message, long code)
    : std::runtime_error(message.toStdString()), fMessage(message), fCode(code)
{}

} // namespace db
