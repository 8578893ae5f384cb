#include "core/RegistryFiles.h"
#include "core/uFL32Reg.h"
#include "testkit/RegistryFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using registry::Root;

namespace {

const QString debug = QStringLiteral("Debug");
const QString debugLevel = QStringLiteral("DebugLevel");

QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites a file behind the settings reader's back, keeping or setting its time stamp.
void overwrite(const QString &fileName, const QByteArray &bytes, const QDateTime &modified)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush() || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        qFatal("cannot rewrite %s", qPrintable(fileName));
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init() { fRegistry = std::make_unique<RegistryFixture>(); }
    void cleanup() { fRegistry.reset(); }

    void machineRootCreatedWhenMissing();
    void userRootWhenMachineReadOnly();
    void productKeyAddedKeepingContent_data();
    void productKeyAddedKeepingContent();
    void productKeyAddedToUtf16File();
    void namesMatchWithoutCase();
    void databasePaths_data();
    void databasePaths();
    void wrongTypeRaises_data();
    void wrongTypeRaises();
    void missingValuesGiveDefaults();
    void fileCutOffInsideAQuoteIsMalformed();
    void fifoReadsAsNoFile();
    void expandableTextReadsAsText();
    void dwordReadsSigned();
    void escapesRoundTrip();
    void cacheNoticesChangedFile();
    void programFolder_data();
    void programFolder();

private:
    std::unique_ptr<RegistryFixture> fRegistry;
};

void TestRegistry::machineRootCreatedWhenMissing()
{
    const QString machineFile = fRegistry->fileName(Root::LocalMachine);
    QVERIFY(!QFile::exists(machineFile));
    QCOMPARE(TFL32Reg().rootKey(), Root::LocalMachine);
    QVERIFY(fileBytes(machineFile).contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]\r\n"));
}

void TestRegistry::userRootWhenMachineReadOnly()
{
    fRegistry->setString(Root::LocalMachine, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"),
                         QStringLiteral("MACHINE"));
    fRegistry->setString(Root::CurrentUser, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"),
                         QStringLiteral("USER"));
    QCOMPARE(TFL32Reg().lastUsedDB(), QStringLiteral("MACHINE"));

    fRegistry->makeReadOnly(Root::LocalMachine);
    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::CurrentUser);
    QCOMPARE(reg.lastUsedDB(), QStringLiteral("USER"));
}

void TestRegistry::productKeyAddedKeepingContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("added");

    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("other keys, no last line end")
        << QByteArray("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"A\"=\"1\"") << true;
    QTest::newRow("key of the other root")
        << QByteArray("[HKEY_CURRENT_USER\\SOFTWARE\\Forelane\\FL32]\r\n") << true;
    QTest::newRow("product key present")
        << QByteArray("[HKEY_LOCAL_MACHINE\\software\\forelane\\fl32]\r\n") << false;
    QTest::newRow("a key below it present")
        << QByteArray(
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Debug]\r\n\"DebugLevel\"=dword:00000001\r\n")
        << false;
}

void TestRegistry::productKeyAddedKeepingContent()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, added);
    const QString machineFile = fRegistry->fileName(Root::LocalMachine);
    fRegistry->writeRaw(Root::LocalMachine, content);

    QCOMPARE(TFL32Reg().rootKey(), Root::LocalMachine);
    const QByteArray after = fileBytes(machineFile);
    QVERIFY(after.startsWith(content));
    QCOMPARE(after.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]"), added);

    TFL32Reg again;
    QCOMPARE(fileBytes(machineFile), after);
}

void TestRegistry::productKeyAddedToUtf16File()
{
    // regedit exports in UTF-16.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    fRegistry->writeRaw(
        Root::LocalMachine,
        utf16(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Owner\"=\"Müller\"\r\n")));
    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::LocalMachine);
    const QString text = DecodeText(fileBytes(fRegistry->fileName(Root::LocalMachine)));
    QVERIFY2(text.contains(QStringLiteral(
                 u"\"Owner\"=\"Müller\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]")),
             qPrintable(text));
}

void TestRegistry::namesMatchWithoutCase()
{
    fRegistry->writeRaw(Root::LocalMachine, "[hkey_local_machine\\software\\FORELANE\\fl32\\dAtAbAsE\\]\r\n"
                                            "\"defaultdatabase\"=\"Demo\"\r\n"
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\DEBUG]\r\n"
                                            "\"DEBUGLEVEL\" = dword:00000003\r\n");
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

    QTest::newRow("both") << "DEMO"
                          << "d:\\forelane\\data\\fl32.gdb"
                          << "srv:d:\\data\\fl32.gdb"
                          << "d:\\forelane\\data\\fl32.gdb"
                          << "srv:d:\\data\\fl32.gdb";
    QTest::newRow("name stored in lower case") << "demo"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb"
                                               << "/data/fl32.fdb";
    QTest::newRow("no LocalPath") << "DEMO"
                                  << ""
                                  << "localhost:/data/fl32.fdb"
                                  << ""
                                  << "localhost:/data/fl32.fdb";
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
    QCOMPARE(reg.lastUsedDB(), name.toUpper());
    QCOMPARE(reg.getLastUsedDBPath(false), expectedLocal);
    QCOMPARE(reg.getLastUsedDBPath(true), expectedServer);
}

void TestRegistry::wrongTypeRaises_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("asInteger");

    QTest::newRow("text read as integer") << QByteArray("\"1\"") << true;
    QTest::newRow("integer read as text") << QByteArray("dword:00000001") << false;
    QTest::newRow("binary read as integer") << QByteArray("hex:01,00,\\\r\n  00,00") << true;
    QTest::newRow("binary read as text") << QByteArray("hex:41,00,00,00") << false;
    QTest::newRow("expandable text read as integer") << QByteArray("hex(2):31,00,00,00") << true;
}

void TestRegistry::wrongTypeRaises()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, asInteger);
    fRegistry->writeRaw(Root::LocalMachine,
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Debug]\r\n\"DebugLevel\"=" + data +
                            "\r\n\"Next\"=dword:00000002\r\n");
    const TFL32Reg reg;
    try {
        if (asInteger)
            reg.readInteger(debug, debugLevel, 0);
        else
            reg.readString(debug, debugLevel, QString());
        QFAIL("no error for a value of the wrong type");
    } catch (const RegistryError &error) {
        QVERIFY2(QString::fromLatin1(error.what()).contains(QStringLiteral("'DebugLevel'")), error.what());
    }
    // The value after it is read as usual.
    QCOMPARE(reg.readInteger(debug, QStringLiteral("Next"), 0), 2);
}

void TestRegistry::missingValuesGiveDefaults()
{
    const TFL32Reg noFiles;
    QCOMPARE(noFiles.readInteger(debug, debugLevel, 7), 7);
    QCOMPARE(noFiles.readString(QString(), QStringLiteral("ProgramFolder"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(noFiles.getLastUsedDBPath(true), QString());

    fRegistry->setDword(Root::LocalMachine, debug, QStringLiteral("Other"), 1);
    const TFL32Reg reg;
    QCOMPARE(reg.readInteger(debug, debugLevel, 7), 7);
    QCOMPARE(reg.readInteger(QStringLiteral("Missing"), debugLevel, 7), 7);
    QCOMPARE(reg.readString(debug, QStringLiteral("other "), QStringLiteral("none")), QStringLiteral("none"));
}

void TestRegistry::expandableTextReadsAsText()
{
    fRegistry->writeRaw(Root::LocalMachine, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]\r\n"
                                            "\"ProgramFolder\"=hex(2):25,00,50,00,46,00,25,00,5c,00,\\\r\n"
                                            "  46,00,4c,00,00,00\r\n");
    // Unexpanded, as the Windows reader gives it.
    QCOMPARE(TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString()),
             QStringLiteral("%PF%\\FL"));
}

void TestRegistry::dwordReadsSigned()
{
    fRegistry->setDword(Root::LocalMachine, debug, debugLevel, 0xFFFFFFFF);
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), -1);
}

void TestRegistry::escapesRoundTrip()
{
    const QString value = QStringLiteral(u"C:\\Program Files\\\"Forelane\" Müller\\");
    fRegistry->setString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"), value);
    QVERIFY(fileBytes(fRegistry->fileName(Root::LocalMachine))
                .contains("\"ProgramFolder\"=\"C:\\\\Program Files\\\\\\\"Forelane\\\" M\xC3\xBCller\\\\\""));
    QCOMPARE(TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString()), value);
}

void TestRegistry::cacheNoticesChangedFile()
{
    fRegistry->setDword(Root::LocalMachine, debug, debugLevel, 1);
    const QString machineFile = fRegistry->fileName(Root::LocalMachine);
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 1);
    const QByteArray original = fileBytes(machineFile);
    const QDateTime modified = QFileInfo(machineFile).lastModified();

    // Same size and time stamp: taken for unchanged, so the file is not parsed again.
    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000002"), modified);
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 1);

    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000003"),
              modified.addSecs(2));
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 3);

    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000005\r\n\"X\"=\"y\""),
              modified.addSecs(2));
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 5);

    QVERIFY(QFile::remove(machineFile));
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 0);
}

void TestRegistry::programFolder_data()
{
    QTest::addColumn<QString>("registered"); // below the test folder; "-" for a value of the wrong type
    QTest::addColumn<QString>("mainProgramIn");
    QTest::addColumn<QString>("expected");

    QTest::newRow("registered folder") << "install"
                                       << "install"
                                       << "install";
    QTest::newRow("registered with delimiter") << "install/"
                                               << "install"
                                               << "install";
    QTest::newRow("running program's folder") << "install"
                                              << "tools/bin"
                                              << "tools/bin";
    QTest::newRow("nowhere: parent of the program's") << "install"
                                                      << ""
                                                      << "tools";
    QTest::newRow("not registered") << ""
                                    << "tools/bin"
                                    << "tools/bin";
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
    for (const char *folder : {"install", "tools/bin"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(folder)));
    if (!mainProgramIn.isEmpty())
        QVERIFY(
            QFile(dir.filePath(mainProgramIn + QStringLiteral("/FL32Main.exe"))).open(QIODevice::WriteOnly));
    if (registered == QLatin1String("-"))
        fRegistry->setDword(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"), 1);
    else if (!registered.isEmpty())
        fRegistry->setString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"),
                             dir.filePath(registered));

    const QString folder = LocateProgramFolder(dir.filePath(QStringLiteral("tools/bin/TarvikHierarchy")));
    QCOMPARE(folder, QDir::toNativeSeparators(dir.filePath(expected)) + QDir::separator());
    QCOMPARE(GetProgramFolder(), folder);
}

void TestRegistry::fileCutOffInsideAQuoteIsMalformed()
{
    fRegistry->writeRaw(Root::LocalMachine, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Database]\r\n"
                                            "\"DefaultDatabase\"=\"SHO");
    try {
        TFL32Reg().readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QString());
        QFAIL("no error for a cut-off file");
    } catch (const RegistryError &error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.contains(QLatin1String("malformed at line 2")), error.what());
        QVERIFY2(text.contains(fRegistry->fileName(Root::LocalMachine)), error.what());
        QVERIFY2(!text.contains(QLatin1String("data type")), error.what());
    }
}

void TestRegistry::fifoReadsAsNoFile()
{
    const QByteArray name = QFile::encodeName(fRegistry->fileName(Root::CurrentUser));
    QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    // Reading would block for good; a FIFO is no registry file.
    QVERIFY(!registry::readValue(Root::CurrentUser, QStringLiteral("SOFTWARE\\Forelane\\FL32\\Database"),
                                 QStringLiteral("DefaultDatabase")));
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
