#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The registry as the settings reader needs it: the 32-bit view of the Windows registry on
// Windows, a ".reg" export file per root elsewhere (see RegistryFiles.h).
namespace registry {

enum class Root
{
    LocalMachine,
    CurrentUser
};

inline QString rootName(Root root)
{
    return root == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                      : QStringLiteral("HKEY_CURRENT_USER");
}

struct Value
{
    enum class Type
    {
        String,
        Dword,
        Other
    };
    Type type = Type::Other;
    QString text;      // String, or the raw data of Other
    quint32 dword = 0; // Dword
    // Set when the stored data is broken rather than of another type: where and why.
    QString malformed;
};

// Opens keyPath (below the root, "\"-separated) with full access, creating it when missing.
// False when this process may not.
bool openKeyForWriting(Root root, const QString &keyPath);

// The value, or nothing when the key or the value is missing or cannot be opened for reading.
// Key and value names match without regard to case.
std::optional<Value> readValue(Root root, const QString &keyPath, const QString &name);

} // namespace registry
