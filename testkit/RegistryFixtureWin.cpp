/*
 * Gives tests a scratch copy of the product's registry key on Windows. The constructor refuses to
 * run unless TARVIK_SCRATCH_REGISTRY is set, then deletes the product key under both
 * HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, and the destructor deletes it again. In between, each
 * set method writes one typed value through setValue, which creates the key and an optional
 * section subkey as needed. All access goes through the 32-bit registry view, and failures raise
 * std::runtime_error carrying the path and the Windows error code.
 */
#include "testkit/RegistryFixture.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace {

const wchar_t *const productParent = L"SOFTWARE\\Forelane";

HKEY rootKey(registry::Root root)
{
    // Any root other than LocalMachine maps to HKEY_CURRENT_USER.
    return root == registry::Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

LPCWSTR wide(const QString &text)
{
    // Hands QString's own null-terminated UTF-16 buffer to the wide API, so the pointer is valid
    // only while the QString lives unchanged.
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

// The product key and all below it, in the 32-bit view that the settings reader reads.
void removeProductKey(registry::Root root)
{
    HKEY parent = nullptr;
    // Any failure to open the parent, its absence included, returns without error, since there is
    // then nothing to remove.
    if (RegOpenKeyExW(rootKey(root), productParent, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &parent) !=
        ERROR_SUCCESS)
        return;
    // Removes the subkey with all its subkeys and values; ERROR_FILE_NOT_FOUND means it was
    // already gone and is accepted.
    const LSTATUS status = RegDeleteTreeW(parent, L"FL32");
    RegCloseKey(parent);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw std::runtime_error("Cannot remove the product key: error " + std::to_string(status));
}

void setValue(registry::Root root, const QString &section, const QString &name, DWORD type, const void *data,
              DWORD size)
{
    // With an empty section the value goes straight under the product key; section "A" puts it
    // under a subkey A of it.
    QString path = QStringLiteral("SOFTWARE\\Forelane\\FL32");
    if (!section.isEmpty())
        path += u'\\' + section;
    HKEY key = nullptr;
    // Opens the key or creates it with any missing parents; KEY_WOW64_32KEY keeps writes in the
    // same view that removeProductKey clears.
    LSTATUS status = RegCreateKeyExW(rootKey(root), wide(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, wide(name), 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
    }
    // status holds whichever of the create or the set call failed, so both report through one
    // message.
    if (status != ERROR_SUCCESS)
        throw std::runtime_error("Cannot write " + path.toStdString() + "\\" + name.toStdString() +
                                 ": error " + std::to_string(status));
}

void setText(registry::Root root, const QString &section, const QString &name, DWORD type,
             const QString &text)
{
    // The size counts the terminating null in bytes: "abc" gives (3 + 1) * 2 = 8 with Windows'
    // 2-byte wchar_t.
    setValue(root, section, name, type, text.utf16(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

} // namespace

struct RegistryFixture::Store
{
};

RegistryFixture::RegistryFixture() : fStore(std::make_unique<Store>())
{
    // Checked before anything is deleted, so a run without the variable leaves the registry
    // untouched.
    if (!qEnvironmentVariableIsSet("TARVIK_SCRATCH_REGISTRY"))
        throw std::runtime_error("These tests replace SOFTWARE\\Forelane\\FL32 in this machine's registry: "
                                 "set TARVIK_SCRATCH_REGISTRY only where that may be done");
    for (const registry::Root root : {registry::Root::LocalMachine, registry::Root::CurrentUser})
        removeProductKey(root);
}

RegistryFixture::~RegistryFixture()
{
    // Exceptions are swallowed because one escaping a destructor would terminate the test process.
    try {
        for (const registry::Root root : {registry::Root::LocalMachine, registry::Root::CurrentUser})
            removeProductKey(root);
    } catch (const std::exception &) {
        // The next fixture tries again.
    }
}

void RegistryFixture::setString(registry::Root root, const QString &section, const QString &key,
                                const QString &value)
{
    setText(root, section, key, REG_SZ, value);
}

void RegistryFixture::setExpandString(registry::Root root, const QString &section, const QString &key,
                                      const QString &value)
{
    setText(root, section, key, REG_EXPAND_SZ, value);
}

void RegistryFixture::setDword(registry::Root root, const QString &section, const QString &key, quint32 value)
{
    // Copied into a DWORD so the pointer and size passed match a REG_DWORD value of 4 bytes.
    const DWORD data = value;
    setValue(root, section, key, REG_DWORD, &data, sizeof(data));
}

void RegistryFixture::setBinary(registry::Root root, const QString &section, const QString &key,
                                const QByteArray &value)
{
    // An empty array writes a zero-length value.
    setValue(root, section, key, REG_BINARY, value.constData(), DWORD(value.size()));
}
