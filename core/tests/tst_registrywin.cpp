/*
 * Checks TFL32Reg against the real Windows registry, where the keys of a 32-bit program are
 * redirected below Wow6432Node. One test writes the same value through the 64-bit view and then
 * the 32-bit view with the Win32 API, and requires the reader to see only the 32-bit one. The
 * other test writes keys with reg.exe in the 32-bit view and reads them back through the reader's
 * accessors. For each test function, init makes a fresh RegistryFixture and cleanup drops it.
 */
#include "core/Preconditions.h"
#include "core/uFL32Reg.h"
#include "testkit/RegistryFixture.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <windows.h>

using registry::Root;

// The real Windows registry as the back-office product leaves it: a 32-bit program's keys,
// written by its installer or by hand with reg.exe.
class TestRegistryWin : public QObject
{
    Q_OBJECT

private slots:
    void init() { fRegistry = std::make_unique<RegistryFixture>(); }
    void cleanup() { fRegistry.reset(); }

    void readsThe32BitViewOnly();
    void readsKeysWrittenByRegAdd();

private:
    std::unique_ptr<RegistryFixture> fRegistry;
};

namespace {

// Writes HKLM\SOFTWARE\Forelane\FL32\Database\DefaultDatabase in one view of the registry.
bool writeDefaultDatabase(REGSAM view, const wchar_t *name)
{
    // view is KEY_WOW64_32KEY or KEY_WOW64_64KEY, ORed into the access mask to choose which view
    // the path is created or opened in.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Forelane\\FL32\\Database", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminating null: for "SHOP" that is (4 + 1) * 2 = 10.
    const LSTATUS status =
        RegSetValueExW(key, L"DefaultDatabase", 0, REG_SZ, reinterpret_cast<const BYTE *>(name),
                       DWORD((wcslen(name) + 1) * sizeof(wchar_t)));
    // The key is closed whether or not the value was written.
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void removeFrom64BitView()
{
    HKEY parent = nullptr;
    // Errors are ignored: if the parent key cannot be opened, nothing is removed.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Forelane", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                      &parent) == ERROR_SUCCESS) {
        RegDeleteTreeW(parent, L"FL32");
        RegCloseKey(parent);
    }
}

// reg.exe as an engineer types it, writing where a 32-bit program's writes go.
void regAdd(const QStringList &arguments)
{
    QProcess reg;
    // /reg:32 sends the write to the 32-bit view, and /f overwrites without asking.
    reg.start(QStringLiteral("reg"), QStringList{QStringLiteral("add")} + arguments +
                                         QStringList{QStringLiteral("/reg:32"), QStringLiteral("/f")});
    // Waits up to 60 seconds; on a timeout the process's error string goes into the failure
    // message.
    QVERIFY2(reg.waitForFinished(60000), qPrintable(reg.errorString()));
    // Both standard error and standard output go into the message, so reg.exe's own explanation
    // shows on failure.
    QVERIFY2(reg.exitStatus() == QProcess::NormalExit && reg.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(reg.readAllStandardError() + reg.readAllStandardOutput())));
}

} // namespace

void TestRegistryWin::readsThe32BitViewOnly()
{
    // Removes the 64-bit copy when the function leaves, including after a failed check returns
    // early.
    const auto cleanUp = qScopeGuard(removeFrom64BitView);
    // Where a 64-bit program's own writes go: not the product's settings.
    QVERIFY(writeDefaultDatabase(KEY_WOW64_64KEY, L"NATIVE"));
    // Only the 64-bit view holds a value at this point, so the reader finds none and returns an
    // empty string.
    QCOMPARE(TFL32Reg().lastUsedDB(), QString());

    QVERIFY(writeDefaultDatabase(KEY_WOW64_32KEY, L"SHOP"));
    QCOMPARE(TFL32Reg().lastUsedDB(), QStringLiteral("SHOP"));
    // Physically below Wow6432Node, where the 32-bit product keeps it.
    HKEY key = nullptr;
    // Opening the Wow6432Node path through the 64-bit view shows where the 32-bit write physically
    // landed.
    QCOMPARE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Wow6432Node\\Forelane\\FL32\\Database", 0,
                           KEY_READ | KEY_WOW64_64KEY, &key),
             LSTATUS(ERROR_SUCCESS));
    RegCloseKey(key);
}

void TestRegistryWin::readsKeysWrittenByRegAdd()
{
    const QString list = QStringLiteral("HKLM\\SOFTWARE\\Forelane\\FL32\\Database\\List\\SHOP");
    regAdd({QStringLiteral("HKLM\\SOFTWARE\\Forelane\\FL32\\Database"), QStringLiteral("/v"),
            QStringLiteral("DefaultDatabase"), QStringLiteral("/d"), QStringLiteral("Shop")});
    regAdd({list, QStringLiteral("/v"), QStringLiteral("LocalPath"), QStringLiteral("/d"),
            QStringLiteral("D:\\Forelane\\Data\\SHOP.FDB")});
    regAdd({list, QStringLiteral("/v"), QStringLiteral("ServerPath"), QStringLiteral("/d"),
            QStringLiteral("backoffice:D:\\Forelane\\Data\\SHOP.FDB")});
    regAdd({QStringLiteral("HKLM\\SOFTWARE\\Forelane\\FL32\\Debug"), QStringLiteral("/v"),
            QStringLiteral("DebugLevel"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"),
            QStringLiteral("/d"), QStringLiteral("3")});

    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::LocalMachine);
    // DefaultDatabase holds "Shop", yet the name comes back as "SHOP", the spelling of the List
    // subkey.
    QCOMPARE(reg.lastUsedDB(), QStringLiteral("SHOP"));
    // false gives LocalPath and true gives ServerPath, both from the List entry of that database.
    QCOMPARE(reg.getLastUsedDBPath(false), QStringLiteral("D:\\Forelane\\Data\\SHOP.FDB"));
    QCOMPARE(reg.getLastUsedDBPath(true), QStringLiteral("backoffice:D:\\Forelane\\Data\\SHOP.FDB"));
    // The installation data file lies in the folder one level above the database's folder.
    QCOMPARE(InstallationDataFileName(reg.getLastUsedDBPath(false)),
             QStringLiteral("D:\\Forelane\\FL32.FLD"));
    // reg.exe stores "/d 3" with /t REG_DWORD as the number 3, which readInteger returns.
    QCOMPARE(reg.readInteger(QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 0), 3);
}

QTEST_GUILESS_MAIN(TestRegistryWin)
#include "tst_registrywin.moc"
