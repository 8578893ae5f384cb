/*
 * Creates and reads registry keys through the Win32 API, always in the 32-bit view. Root maps to
 * one of two predefined keys, and readValue turns string and DWORD data into a Value. A key that
 * cannot be opened or a value that cannot be read gives no result.
 */
#include "core/RegistryBackend.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace registry {

namespace {

HKEY rootKey(Root root)
{
    return root == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The product is a 32-bit program: read the view it writes, also from a 64-bit build.
constexpr REGSAM view = KEY_WOW64_32KEY;

LPCWSTR wide(const QString &text)
{
    // utf16() is null-terminated and points into the caller's QString, so the pointer is good only
    // while that string lives.
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

} // namespace

bool openKeyForWriting(Root root, const QString &keyPath)
{
    HKEY key = nullptr;
    // This opens the key or creates it if it is missing. The handle is closed at once: the result
    // only tells whether the key can be written.
    if (RegCreateKeyExW(rootKey(root), wide(keyPath), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::optional<Value> readValue(Root root, const QString &keyPath, const QString &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(rootKey(root), wide(keyPath), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<Value> result;
    DWORD type = 0;
    DWORD size = 0;
    // With no buffer, this first query only reports the type and the byte size.
    if (RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        // One extra zeroed wchar_t keeps the string terminated even when the stored data has no
        // terminator of its own.
        std::vector<BYTE> data(size + sizeof(wchar_t), 0);
        if (RegQueryValueExW(key, wide(name), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            Value value;
            if (type == REG_SZ || type == REG_EXPAND_SZ) {
                value.type = Value::Type::String;
                value.text = QString::fromWCharArray(reinterpret_cast<const wchar_t *>(data.data()));
            } else if (type == REG_DWORD && size == sizeof(DWORD)) {
                value.type = Value::Type::Dword;
                memcpy(&value.dword, data.data(), sizeof(DWORD));
            }
            // Any other type, or a DWORD of the wrong size, still yields a Value, left as Value's
            // defaults set it.
            result = value;
        }
    }
    RegCloseKey(key);
    return result;
}

} // namespace registry
