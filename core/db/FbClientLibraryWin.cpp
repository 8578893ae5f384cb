#include "core/db/FbClientLibrary.h"

#include "core/uUtils.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace db::fb {

namespace {

const QString clientFile = QStringLiteral("fbclient.dll");

// The folder of the Firebird installation that the registry names in one view, or nothing.
QString registeredInstance(REGSAM view)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances", 0,
                      KEY_READ | view, &key) != ERROR_SUCCESS)
        return {};
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD size = sizeof(folder) - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, L"DefaultInstance", nullptr, &type, reinterpret_cast<BYTE *>(folder), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return QString::fromWCharArray(folder).trimmed();
}

QString why(DWORD error)
{
    switch (error) {
    case ERROR_MOD_NOT_FOUND:
        return QStringLiteral("a library it needs is missing");
    case ERROR_BAD_EXE_FORMAT:
        return QStringLiteral("it is a 32-bit library, and this program needs the 64-bit client");
    default:
        return qt_error_string(int(error));
    }
}

} // namespace

QStringList clientLibraryPlaces()
{
    QStringList places{QDir::toNativeSeparators(QFileInfo(ModuleFileName()).dir().filePath(clientFile))};
    // Firebird 3 keeps the client in the installation's folder, Firebird 2.5 in its "bin".
    // A 32-bit installation is named too, so that its client is reported as the wrong kind.
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        const QString instance = registeredInstance(view);
        if (instance.isEmpty())
            continue;
        for (const QString &folder : {instance, QDir(instance).filePath(QStringLiteral("bin"))}) {
            const QString place = QDir::toNativeSeparators(QDir(folder).filePath(clientFile));
            if (QFileInfo::exists(place) && !places.contains(place, Qt::CaseInsensitive))
                places.append(place);
        }
    }
    places.append(clientFile);
    return places;
}

MasterEntry loadClientLibrary(const QString &place, QString &problem)
{
    const bool bareName = !place.contains(u'\\') && !place.contains(u'/');
    if (!bareName && !QFileInfo::exists(place)) {
        problem = QStringLiteral("not there");
        return nullptr;
    }
    // A full path: the libraries the client needs are looked for beside it first.
    // A client is never freed: its threads run from it until the process ends.
    const HMODULE library = LoadLibraryExW(reinterpret_cast<LPCWSTR>(place.utf16()), nullptr,
                                           bareName ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        const DWORD error = GetLastError();
        problem =
            bareName && error == ERROR_MOD_NOT_FOUND ? QStringLiteral("not on the system path") : why(error);
        return nullptr;
    }
    if (const FARPROC entry = GetProcAddress(library, "fb_get_master_interface"))
        return reinterpret_cast<MasterEntry>(reinterpret_cast<void *>(entry));
    // Let go, or Windows hands this library out again for the bare name on the system path.
    FreeLibrary(library);
    problem = QStringLiteral("it has no fb_get_master_interface (Firebird 3 or later is needed)");
    return nullptr;
}

} // namespace db::fb
