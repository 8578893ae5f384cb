/*
 * Checks the settings reader TFL32Reg against the .reg text files that serve as its registry, one
 * file per root, named by registry::regFileName. For each test function, init makes a fresh
 * RegistryFixture. The test then writes or rewrites a root's file directly and constructs
 * TFL32Reg, whose constructor picks the root and may add the product key to the file. Parsed files
 * are cached, so a test that writes a file outside the reader calls
 * registry::forgetCachedRegFiles. The one exception is cacheNoticesChangedFile, which checks how
 * the cache itself notices changes from file size and modification time.
 */
#include "core/RegistryFiles.h"
#include "core/uFL32Reg.h"
#include "testkit/RegistryFixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

#include <memory>

using registry::Root;

namespace {

// Section and value name of the debug level, shared by the tests that read it as an integer.
const QString debug = QStringLiteral("Debug");
const QString debugLevel = QStringLiteral("DebugLevel");

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites a file behind the settings reader's back, keeping or setting its time stamp.
void overwrite(const QString &fileName, const QByteArray &bytes, const QDateTime &modified)
{
    // The flush comes before the time is set, so close writes no buffered bytes afterwards that
    // would move the modification time past the one set here. Any failure ends the whole run
    // through qFatal.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush() || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        qFatal("cannot rewrite %s", qPrintable(fileName));
}

} // namespace

// What only the stand-in registry of .reg files does: the files themselves, as regedit writes
// and reads them.
class TestRegistryFiles : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture for each test function, so no file written by one test is seen by the next.
    void init() { fRegistry = std::make_unique<RegistryFixture>(); }
    void cleanup() { fRegistry.reset(); }

    void machineRootCreatedWhenMissing();
    void userRootWhenMachineReadOnly();
    void productKeyAddedKeepingContent_data();
    void productKeyAddedKeepingContent();
    void productKeyAddedToUtf16File();
    void keyPathsMatchWithoutCase();
    void continuedHexLineIsOneValue();
    void fileCutOffInsideAQuoteIsMalformed();
    void escapesWrittenAsRegeditDoes();
    void cacheNoticesChangedFile();

private:
    // The root's whole file, replacing what the fixture wrote.
    void writeRaw(Root root, const QByteArray &bytes);
    // The root's file (created empty when missing) may no longer be written, so the settings
    // reader falls back to HKEY_CURRENT_USER.
    void makeReadOnly(Root root);

    // Created in init and destroyed in cleanup.
    std::unique_ptr<RegistryFixture> fRegistry;
};

void TestRegistryFiles::writeRaw(Root root, const QByteArray &bytes)
{
    // Truncates, so the given bytes become the whole file; an empty array leaves a zero-length
    // file.
    QFile file(registry::regFileName(root));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) < 0)
        QFAIL(qPrintable(QStringLiteral("Cannot write ") + file.fileName()));
    file.close();
    // Drops cached parses, so the next TFL32Reg reads these bytes and not an earlier state of the
    // file.
    registry::forgetCachedRegFiles();
}

void TestRegistryFiles::makeReadOnly(Root root)
{
    // The file must exist to carry permissions, so a missing one is first created empty by opening
    // it for writing.
    QFile file(registry::regFileName(root));
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        QFAIL(qPrintable(QStringLiteral("Cannot create ") + file.fileName()));
    file.close();
    // Only the read bits stay set, for owner, group and others.
    file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    registry::forgetCachedRegFiles();
}

void TestRegistryFiles::machineRootCreatedWhenMissing()
{
    // The fixture starts without a machine file; merely constructing the reader must create it
    // with the product key section, ended by CRLF.
    const QString machineFile = registry::regFileName(Root::LocalMachine);
    QVERIFY(!QFile::exists(machineFile));
    QCOMPARE(TFL32Reg().rootKey(), Root::LocalMachine);
    QVERIFY(fileBytes(machineFile).contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]\r\n"));
}

void TestRegistryFiles::userRootWhenMachineReadOnly()
{
    fRegistry->setString(Root::LocalMachine, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"),
                         QStringLiteral("MACHINE"));
    fRegistry->setString(Root::CurrentUser, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"),
                         QStringLiteral("USER"));
    // Both roots hold a value; while the machine file is writable, the machine root wins.
    QCOMPARE(TFL32Reg().lastUsedDB(), QStringLiteral("MACHINE"));

    // From here on, construction picks CurrentUser and reads the user's file only.
    makeReadOnly(Root::LocalMachine);
    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::CurrentUser);
    QCOMPARE(reg.lastUsedDB(), QStringLiteral("USER"));
}

void TestRegistryFiles::productKeyAddedKeepingContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("added");

    // Each row gives a starting file and whether the product key must be appended. The key counts
    // as present when it or any key below it exists, compared without case; the same path under
    // the other root does not count.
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

void TestRegistryFiles::productKeyAddedKeepingContent()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, added);
    const QString machineFile = registry::regFileName(Root::LocalMachine);
    writeRaw(Root::LocalMachine, content);

    QCOMPARE(TFL32Reg().rootKey(), Root::LocalMachine);
    const QByteArray after = fileBytes(machineFile);
    // The existing bytes stay unchanged at the front and anything added comes after them, even
    // when the last line has no line end.
    QVERIFY(after.startsWith(content));
    QCOMPARE(after.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]"), added);

    // A second construction must leave the file byte for byte as it was, so the key is never
    // appended twice.
    TFL32Reg again;
    QCOMPARE(fileBytes(machineFile), after);
}

void TestRegistryFiles::productKeyAddedToUtf16File()
{
    // regedit exports in UTF-16.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Little-endian UTF-16 with a byte order mark; the file must stay readable and keep its
    // non-ASCII value after the key is added.
    writeRaw(Root::LocalMachine,
             utf16(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"Owner\"=\"Müller\"\r\n")));
    const TFL32Reg reg;
    QCOMPARE(reg.rootKey(), Root::LocalMachine);
    // DecodeText recognises a byte order mark, so the check works on the text whatever encoding
    // the rewrite kept.
    const QString text = DecodeText(fileBytes(registry::regFileName(Root::LocalMachine)));
    // The new key must follow the old content after one empty line.
    QVERIFY2(text.contains(QStringLiteral(
                 u"\"Owner\"=\"Müller\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32]")),
             qPrintable(text));
}

void TestRegistryFiles::keyPathsMatchWithoutCase()
{
    // Key and value names differ in case from the ones asked for, the Database key ends in a
    // backslash, and blanks surround the equals sign; all of these must still match.
    writeRaw(Root::LocalMachine, "[hkey_local_machine\\software\\FORELANE\\fl32\\dAtAbAsE\\]\r\n"
                                 "\"defaultdatabase\"=\"Demo\"\r\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\DEBUG]\r\n"
                                 "\"DEBUGLEVEL\" = dword:00000003\r\n");
    const TFL32Reg reg;
    QCOMPARE(reg.readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QString()),
             QStringLiteral("Demo"));
    QCOMPARE(reg.readInteger(debug, debugLevel, 0), 3);
}

void TestRegistryFiles::continuedHexLineIsOneValue()
{
    // The hex data continues onto an indented next line after a trailing backslash. Reading
    // DebugLevel as an integer throws because its type is hex rather than dword. Next, which
    // follows the continuation line, must still be found as a value of its own.
    writeRaw(Root::LocalMachine, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Debug]\r\n"
                                 "\"DebugLevel\"=hex:01,00,\\\r\n  00,00\r\n\"Next\"=dword:00000002\r\n");
    const TFL32Reg reg;
    QVERIFY_THROWS_EXCEPTION(RegistryError, reg.readInteger(debug, debugLevel, 0));
    QCOMPARE(reg.readInteger(debug, QStringLiteral("Next"), 0), 2);
}

void TestRegistryFiles::fileCutOffInsideAQuoteIsMalformed()
{
    // The file ends inside the quoted value, with no closing quote and no line end.
    writeRaw(Root::LocalMachine, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Database]\r\n"
                                 "\"DefaultDatabase\"=\"SHO");
    try {
        TFL32Reg().readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QString());
        QFAIL("no error for a cut-off file");
    } catch (const RegistryError &error) {
        const QString text = QString::fromUtf8(error.what());
        // The message must give the line counted from 1 and the file name, and must not use the
        // wording for a wrong data type.
        QVERIFY2(text.contains(QLatin1String("malformed at line 2")), error.what());
        QVERIFY2(text.contains(registry::regFileName(Root::LocalMachine)), error.what());
        QVERIFY2(!text.contains(QLatin1String("data type")), error.what());
    }
}

void TestRegistryFiles::escapesWrittenAsRegeditDoes()
{
    // Holds backslashes, quotes, a non-ASCII letter and a trailing backslash, so every case that
    // needs escaping or encoding appears.
    const QString value = QStringLiteral(u"C:\\Program Files\\\"Forelane\" Müller\\");
    // An empty section name puts the value directly in the product key.
    fRegistry->setString(Root::LocalMachine, QString(), QStringLiteral("ProgramFolder"), value);
    // Each backslash and quote is written with a backslash before it, and the non-ASCII letter as
    // its UTF-8 bytes; reading back must give the original value.
    QVERIFY(fileBytes(registry::regFileName(Root::LocalMachine))
                .contains("\"ProgramFolder\"=\"C:\\\\Program Files\\\\\\\"Forelane\\\" M\xC3\xBCller\\\\\""));
    QCOMPARE(TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString()), value);
}

void TestRegistryFiles::cacheNoticesChangedFile()
{
    fRegistry->setDword(Root::LocalMachine, debug, debugLevel, 1);
    const QString machineFile = registry::regFileName(Root::LocalMachine);
    // This first read parses the file and caches it with value 1.
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 1);
    const QByteArray original = fileBytes(machineFile);
    const QDateTime modified = QFileInfo(machineFile).lastModified();

    // Same size and time stamp: taken for unchanged, so the file is not parsed again.
    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000002"), modified);
    // Still 1: the stale cached value shows the file was not read again.
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 1);

    // Same size, but the time is two seconds later; the change in time alone makes the reader
    // parse again, giving 3.
    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000003"),
              modified.addSecs(2));
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 3);

    // Same time as the previous step, but the file is longer; the change in size alone forces a
    // new parse, giving 5.
    overwrite(machineFile, QByteArray(original).replace("dword:00000001", "dword:00000005\r\n\"X\"=\"y\""),
              modified.addSecs(2));
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 5);

    QVERIFY(QFile::remove(machineFile));
    // With the file removed, the value is not found and the given default 0 comes back.
    QCOMPARE(TFL32Reg().readInteger(debug, debugLevel, 0), 0);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRegistryFiles)
#include "tst_registryfiles.moc"
