#pragma once

#include <QString>
#include <QStringList>

namespace Firebird {
class IMaster;
}

// The Firebird client library, loaded when the first connection needs it rather than linked,
// so that on Windows the store's own fbclient.dll is used wherever its Firebird installation
// put it, and a missing client is a message instead of a program that does not start.
namespace db::fb {

using MasterEntry = Firebird::IMaster *(*)();

// Where this platform looks for the client, in order: file names, or a bare library name for
// the system's own search.
QStringList clientLibraryPlaces();

// Loads the library at place and finds "fb_get_master_interface" in it; on failure returns
// nullptr and sets problem to a few words on why.
MasterEntry loadClientLibrary(const QString &place, QString &problem);

// Tries each place in turn. On failure returns nullptr and sets problem to the one message the
// user sees: "No Firebird client was found: " and what each place held.
MasterEntry findClientLibrary(const QStringList &places, QString &problem);

} // namespace db::fb
