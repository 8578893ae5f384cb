#include "core/db/FbClientLibrary.h"

#include <dlfcn.h>

namespace db::fb {

QStringList clientLibraryPlaces()
{
    // The library's name with its ABI version, as the Firebird packages install it.
    return {QStringLiteral("libfbclient.so.2")};
}

MasterEntry loadClientLibrary(const QString &place, QString &problem)
{
    // Never closed: the engine's threads run from it until the process ends.
    void *library = ::dlopen(place.toLocal8Bit().constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        // dlerror() names the file first; the caller does that already.
        problem = QString::fromLocal8Bit(::dlerror());
        problem.remove(place + QStringLiteral(": "));
        return nullptr;
    }
    if (void *entry = ::dlsym(library, "fb_get_master_interface"))
        return reinterpret_cast<MasterEntry>(entry);
    problem = QStringLiteral("it has no fb_get_master_interface (Firebird 3 or later is needed)");
    return nullptr;
}

} // namespace db::fb
