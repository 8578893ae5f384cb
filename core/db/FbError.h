#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// The one exception type of the database layer: the server's full message text
// and its Firebird (ISC) error code, 0 when the error did not come from the server.
class FbError : public std::runtime_error
{
public:
    FbError(const QString &message, long code = 0);

    QString message() const { return fMessage; }
    long code() const { return fCode; }

private:
    QString fMessage;
    long fCode = 0;
};

} // namespace db
