/*
 * Tests TFL32Reg, the settings reader, and the program-folder lookup against a registry that
 * RegistryFixture sets up fresh for every test. Each test stores values through the fixture's
 * setters under a root, builds a TFL32Reg afterwards and checks what it reads. The checks cover
 * the root it picks, names that ignore case, the chosen database and its local and server paths,
 * type checks, defaults, and the folder found from a program path. Paths are stored with native
 * separators, so the comparisons hold on each platform.
 */
#include "core/Preconditions.h"
#include "core/uFL32Reg.h"
#include "testkit/RegistryFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using registry::Root;

// The settings reader over the registry of the platform: .reg files, or on Windows the real
// registry (see RegistryFixture).
class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture per test, so no value from one test is seen by the next.
    void init() { fRegistry = std::make_unique<RegistryFixture>(); }
    // Resetting removes this test's settings before the next init.
    void cleanup() { fRegistry.reset(); }

    void machineRootWhenItMayBeWritten();
    void namesMatchWithoutCase();
    void databasePaths_data();
    void databasePaths();
    void installationDataBesideTheLocalDatabase();
    void wrongTypeRaises_data();
    void wrongTypeRaises();
    void missingValuesGiveDefaults();
    void expandableTextReadsAsText();
    void dwordReadsSigned();
    void escapesRoundTrip();
    void programFolder_data();
    void programFolder();

private:
    std::unique_ptr<RegistryFixture> fRegistry;
};

namespace {

const QString debug = QStringLiteral("Debug");
const QString debugLevel = QStringLiteral("DebugLevel");

} // namespace

void TestRegistry::machineRootWhenItMayBeWritten()
{
    // The user's value is stored, but the reader built next picks the machine root, so this value
    // must stay unseen.
    fRegistry->setString(Root::CurrentUser, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"),
                         QStringLiteral("USER"));
    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::LocalMachine);
    // The machine's key was created empty: the user's settings are not read.
    QCOMPARE(reg.lastUsedDB(), QString());
}

void TestRegistry::namesMatchWithoutCase()
{
    // Key and value names are stored in mixed case and looked up in other cases.
    fRegistry->setString(Root::LocalMachine, QStringLiteral("dAtAbAsE"), QStringLiteral("defaultdatabase"),
                         QStringLiteral("Demo"));
    fRegistry->setDword(Root::LocalMachine, QStringLiteral("DEBUG"), QStringLiteral("DEBUGLEVEL"), 3);
    const TFL32Reg reg;
    QCOMPARE(reg.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QString()),
             QStringLiteral("Demo"));
    QCOMPARE(reg.readInteger(debug, debugLevel, 0), 3);
}

void TestRegistry::databasePaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("expectedLocal");
    QTest::addColumn<QString>("expectedServer");

    // Both paths come back exactly as stored, the server one with its host prefix.
    QTest::newRow("both") << "DEMO"
                          << "d:\\forelane\\data\\fl32.gdb"
                          << "srv:d:\\data\\fl32.gdb"
                          << "d:\\forelane\\data\\fl32.gdb"
                          << "srv:d:\\data\\fl32.gdb";
    QTest::newRow("drive letter, spaces and a server port")
        << "SHOP"
        << "C:\\Program Files (x86)\\Forelane\\Data\\Shop 12.fdb"
        << "backoffice/3051:C:\\Program Files (x86)\\Forelane\\Data\\Shop 12.fdb"
        << "C:\\Program Files (x86)\\Forelane\\Data\\Shop 12.fdb"
        << "backoffice/3051:C:\\Program Files (x86)\\Forelane\\Data\\Shop 12.fdb";
    // The name is stored in lower case; databasePaths expects lastUsedDB in upper case.
    QTest::newRow("name stored in lower case") << "demo"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb";
    // An empty LocalPath gives an empty local path, while the server path is still returned.
    QTest::newRow("no LocalPath") << "DEMO"
                                  << ""
                                  << "localhost:/data/fl32.fdb"
                                  << ""
                                  << "localhost:/data/fl32.fdb";
    // With no DefaultDatabase both paths are empty, although a listed database has a LocalPath.
    QTest::newRow("no DefaultDatabase") << ""
                                        << "/data/fl32.fdb"
                                        << "/data/fl32.fdb"
                                        << ""
                                        << "";
}

void TestRegistry::databasePaths()
{
    QFETCH(QString, name);
    QFETCH(QString, localPath);
    QFETCH(QString, serverPath);
    if (name.isEmpty()) {
        // Listed under some name, but no database chosen.
        fRegistry->setString(Root::LocalMachine, QStringLiteral("Database\\List\\DEMO"),
                             QStringLiteral("LocalPath"), localPath);
    } else {
        fRegistry->setDatabase(Root::LocalMachine, name, localPath, serverPath);
    }
    QFETCH(QString, expectedLocal);
    QFETCH(QString, expectedServer);
    const TFL32Reg reg;
    // The expected name is upper-cased, so a name stored in lower case still matches.
    QCOMPARE(reg.lastUsedDB(), name.toUpper());
    QCOMPARE(reg.getLastUsedDBPath(false), expectedLocal);
    QCOMPARE(reg.getLastUsedDBPath(true), expectedServer);
}

void TestRegistry::installationDataBesideTheLocalDatabase()
{
    // The product's own kind of path: native separators (on Windows a drive letter and "\").
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Forelane/Data")));
    // An empty file is enough; only where it lies is checked.
    QFile data(dir.filePath(QStringLiteral("Forelane/FL32.FLD")));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.close();
    // The database lies in Data, and the installation data file is expected in that folder's
    // parent.
    fRegistry->setDatabase(Root::LocalMachine, QStringLiteral("SHOP"),
                           QDir::toNativeSeparators(dir.filePath(QStringLiteral("Forelane/Data/SHOP.FDB"))),
                           QStringLiteral("localhost:/data/shop.fdb"));

    const QString name = InstallationDataFileName(TFL32Reg().getLastUsedDBPath(false));
    // Canonical paths compare equal whatever separators or symbolic links each path was built
    // with; both files must exist for this.
    QCOMPARE(QFileInfo(name).canonicalFilePath(), QFileInfo(data.fileName()).canonicalFilePath());
}

void TestRegistry::wrongTypeRaises_data()
{
    QTest::addColumn<QString>("stored"); // text, dword, binary or expandable
    QTest::addColumn<bool>("asInteger");

    QTest::newRow("text read as integer") << "text" << true;
    QTest::newRow("integer read as text") << "dword" << false;
    QTest::newRow("binary read as integer") << "binary" << true;
    QTest::newRow("binary read as text") << "binary" << false;
    // Expandable text reads as text (see expandableTextReadsAsText) but is refused as an integer.
    QTest::newRow("expandable text read as integer") << "expandable" << true;
}

void TestRegistry::wrongTypeRaises()
{
    QFETCH(QString, stored);
    QFETCH(bool, asInteger);
    if (stored == QLatin1String("text"))
        fRegistry->setString(Root::LocalMachine, debug, debugLevel, QStringLiteral("1"));
    else if (stored == QLatin1String("dword"))
        fRegistry->setDword(Root::LocalMachine, debug, debugLevel, 1);
    else if (stored == QLatin1String("binary"))
        fRegistry->setBinary(Root::LocalMachine, debug, debugLevel, QByteArray("\x01\x00\x00\x00", 4));
    else
        fRegistry->setExpandString(Root::LocalMachine, debug, debugLevel, QStringLiteral("1"));
    // Stored before the reader is built, to be read after the failed read.
    fRegistry->setDword(Root::LocalMachine, debug, QStringLiteral("Next"), 2);
    const TFL32Reg reg;
    try {
        if (asInteger)
            reg.readInteger(debug, debugLevel, 0);
        else
            reg.readString(debug, debugLevel, QString());
        QFAIL("no error for a value of the wrong type");
    } catch (const RegistryError &error) {
        // The error text must quote the value's name in single quotes.
        QVERIFY2(QString::fromLatin1(error.what()).contains(QStringLiteral("'DebugLevel'")), error.what());
    }
    // The value after it is read as usual.
    QCOMPARE(reg.readInteger(debug, QStringLiteral("Next"), 0), 2);
}

void TestRegistry::missingValuesGiveDefaults()
{
    // Built before any value is stored, so every read gives its default.
    const TFL32Reg noSettings;
    QCOMPARE(noSettings.readInteger(debug, debugLevel, 7), 7);
    QCOMPARE(noSettings.readString(QString(), QStringLiteral("ProgramFolder"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(noSettings.getLastUsedDBPath(true), QString());

    fRegistry->setDword(Root::LocalMachine, debug, QStringLiteral("Other"), 1);
    const TFL32Reg reg;
    QCOMPARE(reg.readInteger(debug, debugLevel, 7), 7);
    QCOMPARE(reg.readInteger(QStringLiteral("Missing"), debugLevel, 7), 7);
    // Value names match whole: the trailing blank in "other " keeps it from matching Other.
    QCOMPARE(reg.readString(debug, QStringLiteral("other "), QStringLiteral("none")), QStringLiteral("none"));
}

void TestRegistry::expandableTextReadsAsText()
{
    fRegistry->setExpandString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"),
                               QStringLiteral("%PF%\\FL"));
    // Unexpanded, as the Windows reader gives it.
    QCOMPARE(TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString()),
             QStringLiteral("%PF%\\FL"));
}

void TestRegistry::dwordReadsSigned()
{
    // The 32 bits are taken as a signed int, so 0xFFFFFFFF reads as -1.
    fRegistry->setDword(Root::LocalMachine, debug, debugLevel, 0xFFFFFFFF);
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), -1);
}

void TestRegistry::escapesRoundTrip()
{
    // Backslashes, double quotes, a trailing backslash and ü must all survive being stored and
    // read back.
    const QString value = QStringLiteral(u"C:\\Program Files\\\"Forelane\" Müller\\");
    fRegistry->setString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"), value);
    QCOMPARE(TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString()), value);
}

void TestRegistry::programFolder_data()
{
    QTest::addColumn<QString>("registered"); // below the test folder; "-" for a value of the wrong type
    QTest::addColumn<QString>("mainProgramIn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("registered folder") << "install"
                                       << "install"
                                       << "install";
    // A trailing delimiter in the registered folder is not doubled in the result.
    QTest::newRow("registered with delimiter") << "install/"
                                               << "install"
                                               << "install";
    // The folder that holds FL32Main.exe is returned; here only the running program's folder has
    // it.
    QTest::newRow("running program's folder") << "install"
                                              << "tools/bin"
                                              << "tools/bin";
    // When no folder holds FL32Main.exe, the parent of the program's folder is returned.
    QTest::newRow("nowhere: parent of the program's") << "install"
                                                      << ""
                                                      << "tools";
    // With nothing registered, the program's own folder is found because it holds FL32Main.exe.
    QTest::newRow("not registered") << ""
                                    << "tools/bin"
                                    << "tools/bin";
    // A value of the wrong type is not used although install holds FL32Main.exe, and no error
    // reaches the caller; the lookup ends at the parent.
    QTest::newRow("wrong type") << "-"
                                << "install"
                                << "tools";
}

void TestRegistry::programFolder()
{
    QFETCH(QString, registered);
    QFETCH(QString, mainProgramIn);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both candidate folders exist in every row; only where FL32Main.exe lies and what is
    // registered change.
    for (const char *folder : {"install", "tools/bin"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(folder)));
    if (!mainProgramIn.isEmpty())
        QVERIFY(
            QFile(dir.filePath(mainProgramIn + QStringLiteral("/FL32Main.exe"))).open(QIODevice::WriteOnly));
    if (registered == QLatin1String("-"))
        fRegistry->setDword(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"), 1);
    else if (!registered.isEmpty()) // as the product writes it: on Windows a drive letter and "\"
        fRegistry->setString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"),
                             QDir::toNativeSeparators(dir.filePath(registered)));

    // The program path is a file name under tools/bin; the file itself is never created.
    const QString folder = LocateProgramFolder(dir.filePath(QStringLiteral("tools/bin/TarvikHierarchy")));
    // The result uses native separators and ends in one separator.
    QCOMPARE(folder, QDir::toNativeSeparators(dir.filePath(expected)) + QDir::separator());
    // GetProgramFolder, called without a path, must give the same folder as the lookup just made.
    QCOMPARE(GetProgramFolder(), folder);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
