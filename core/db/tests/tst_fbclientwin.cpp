#include "core/db/FbClientLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace db::fb;

// The Firebird installation that the registry names, as its installer leaves it on a store's PC:
// tried after the program's folder and before the system path.
class TestFbClientWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registeredInstallationIsTriedInItsTurn_data();
    void registeredInstallationIsTriedInItsTurn();
};

namespace {

const wchar_t *const instancesKey = L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances";
const wchar_t *const defaultInstance = L"DefaultInstance";
const QString clientFile = QStringLiteral("fbclient.dll");

// As the Firebird installer writes it: the installation's folder with a closing backslash.
bool writeDefaultInstance(REGSAM view, const QString &folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, instancesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(key, defaultInstance, 0, REG_SZ, reinterpret_cast<const BYTE *>(folder.utf16()),
                       DWORD((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void removeDefaultInstance()
{
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, instancesKey, 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS)
            continue;
        RegDeleteValueW(key, defaultInstance);
        RegCloseKey(key);
    }
}

} // namespace

void TestFbClientWin::initTestCase()
{
    if (!qEnvironmentVariableIsSet("TARVIK_SCRATCH_REGISTRY"))
        QFAIL("This test replaces the Firebird installation's DefaultInstance in this machine's registry: "
              "set TARVIK_SCRATCH_REGISTRY only where that may be done");
    QVERIFY2(!QFile::exists(QCoreApplication::applicationDirPath() + u'/' + clientFile),
             "an fbclient.dll beside the test program would be tried first");
}

void TestFbClientWin::init()
{
    removeDefaultInstance();
}

void TestFbClientWin::cleanup()
{
    removeDefaultInstance();
}

void TestFbClientWin::registeredInstallationIsTriedInItsTurn_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("hasClient");
    // Where in the installation the client is.
    QTest::addColumn<QString>("clientFolder");

    QTest::newRow("Firebird 3: the installation's folder") << int(KEY_WOW64_64KEY) << true << QString();
    QTest::newRow("Firebird 2.5: its bin folder") << int(KEY_WOW64_64KEY) << true << QStringLiteral("bin");
    // Named too, so that its client is reported as the wrong kind.
    QTest::newRow("32-bit installation") << int(KEY_WOW64_32KEY) << true << QString();
    QTest::newRow("installation without a client") << int(KEY_WOW64_64KEY) << false << QString();
}

void TestFbClientWin::registeredInstallationIsTriedInItsTurn()
{
    QFETCH(int, view);
    QFETCH(bool, hasClient);
    QFETCH(QString, clientFolder);

    const QTemporaryDir programFiles;
    QVERIFY(programFiles.isValid());
    const QString installation = programFiles.filePath(QStringLiteral("Firebird_3_0"));
    QVERIFY(QDir().mkpath(installation + u'/' + clientFolder));
    QVERIFY(writeDefaultInstance(REGSAM(view), QDir::toNativeSeparators(installation + u'/')));

    const QString besideProgram =
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + clientFile);
    QStringList places{besideProgram};
    QStringList found{besideProgram + QStringLiteral(": not there")};
    if (hasClient) {
        // A library that loads but is no Firebird client, under the client's name.
        const QString client =
            QDir::toNativeSeparators(QDir(installation + u'/' + clientFolder).filePath(clientFile));
        QVERIFY(QFile::copy(QStringLiteral(FAKEPROG_PATH), client));
        places.append(client);
        found.append(client +
                     QStringLiteral(": it has no fb_get_master_interface (Firebird 3 or later is needed)"));
    }
    places.append(clientFile);
    // Not the installation's library again, which stays loaded if it is not let go.
    found.append(clientFile + QStringLiteral(": not on the system path"));

    QCOMPARE(clientLibraryPlaces(), places);
    QString problem;
    QVERIFY(!findClientLibrary(clientLibraryPlaces(), problem));
    QCOMPARE(problem, QStringLiteral("No Firebird client was found: ") + found.join(QStringLiteral("; ")) +
                          QStringLiteral("."));
}

QTEST_GUILESS_MAIN(TestFbClientWin)
#include "tst_fbclientwin.moc"
