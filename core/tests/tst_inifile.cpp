/*
 * Tests IniFile, the reader and writer of sectioned key=value files, on files written into a fresh
 * temporary folder. init runs before each test and gives it a new folder and the file FL32.FLD;
 * write puts raw bytes there and contents reads them back, so checks compare exact bytes. The
 * tests cover lookups that ignore case, saves that rewrite only changed lines and keep comments
 * and unparsed lines, and the per-line choice between UTF-8 and Windows-1252 on reading. They also
 * cover UTF-8 on writing and writes refused before they change anything.
 */
#include "core/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void reads_data();
    void reads();
    void missingFileIsEmpty();
    void readSectionKeepsOrder();
    void writeChangesOnlyItsLine();
    void writeAddsKeysAndSections();
    void eraseAndDelete();
    void windows1252Fallback();
    void writesUtf8();
    void decodesLineByLine();
    void refusesLinesThatWouldBreakTheFile_data();
    void refusesLinesThatWouldBreakTheFile();
    void saveFailureNamesTheFile();

private:
    QString write(const QByteArray &bytes);
    QByteArray contents() const;

    // Held by pointer so init can replace it; the previous folder and its files are removed when
    // the old object is destroyed.
    std::unique_ptr<QTemporaryDir> fDir;
    QString fFileName;
};

namespace {

// Holds blanks around =, a value that contains =, an empty value, comments, a line without = and
// blank lines; saved files are compared against these exact bytes.
const QByteArray installationData = "; written by the installer\r\n"
                                    "[Current]\r\n"
                                    "InstVer = 30562\r\n"
                                    "Path=c:\\forelane=main\r\n"
                                    "Empty=\r\n"
                                    "\r\n"
                                    "[Other]\r\n"
                                    "; a comment line\r\n"
                                    "Key=Value\r\n"
                                    "not a key line\r\n"
                                    "\r\n";

} // namespace

void TestIniFile::init()
{
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
    fFileName = fDir->filePath(QStringLiteral("FL32.FLD"));
}

QString TestIniFile::write(const QByteArray &bytes)
{
    QFile file(fFileName);
    // qFatal ends the whole run, since no test can go on without its file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file");
    return fFileName;
}

QByteArray TestIniFile::contents() const
{
    QFile file(fFileName);
    // A file that cannot be opened reads as no bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestIniFile::reads_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks around =") << "Current"
                                     << "InstVer"
                                     << "30562";
    QTest::newRow("names without case") << "CURRENT"
                                        << "instver"
                                        << "30562";
    // Only the first = splits key from value, so Path keeps =main in its value.
    QTest::newRow("first = splits") << "Current"
                                    << "Path"
                                    << "c:\\forelane=main";
    // An empty value still counts as present, so the default is not returned.
    QTest::newRow("empty value is no default") << "Current"
                                               << "Empty"
                                               << "";
    QTest::newRow("missing key") << "Current"
                                 << "Nothing"
                                 << "default";
    QTest::newRow("missing section") << "Nowhere"
                                     << "InstVer"
                                     << "default";
    QTest::newRow("other section") << "other"
                                   << "KEY"
                                   << "Value";
    // A comment line is never a key, even when asked for by its full text.
    QTest::newRow("comment is no key") << "Other"
                                       << "; a comment line"
                                       << "default";
}

void TestIniFile::reads()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniFile ini(write(installationData));
    QCOMPARE(ini.readString(section, key, QStringLiteral("default")), expected);
}

void TestIniFile::missingFileIsEmpty()
{
    const IniFile ini(fDir->filePath(QStringLiteral("missing.ini")));
    QVERIFY(!ini.sectionExists(QStringLiteral("Current")));
    QCOMPARE(ini.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 0), 0);

    // A key under another section is not found under Current.
    const IniFile noCurrent(write("[Setup]\r\nInstVer=30562\r\n"));
    QCOMPARE(noCurrent.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 0), 0);
    QCOMPARE(noCurrent.readInteger(QStringLiteral("Setup"), QStringLiteral("InstVer"), 0), 30562);

    const IniFile notANumber(write("[Current]\r\nInstVer=30562a\r\n"));
    // A value with trailing non-digits is no number and gives the default, not its leading digits.
    QCOMPARE(notANumber.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), -1), -1);
}

void TestIniFile::readSectionKeepsOrder()
{
    const IniFile ini(write("[APPLIED]\nz=1\na=2\nM=3\n"));
    QVERIFY(ini.sectionExists(QStringLiteral("applied")));
    // Keys come back in file order and with their stored case; a missing section gives an empty
    // list.
    QCOMPARE(ini.readSection(QStringLiteral("Applied")), QStringList({"z", "a", "M"}));
    QCOMPARE(ini.readSection(QStringLiteral("missing")), QStringList());
}

void TestIniFile::writeChangesOnlyItsLine()
{
    write(installationData);
    IniFile ini(fFileName);
    ini.writeInteger(QStringLiteral("current"), QStringLiteral("INSTVER"), 30600);
    ini.save();

    QByteArray expected = installationData;
    // The rewritten line loses the blanks around =; every other byte, comments and the unparsed
    // line included, stays.
    expected.replace("InstVer = 30562", "InstVer=30600");
    QCOMPARE(contents(), expected);
    QCOMPARE(IniFile(fFileName).readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 0), 30600);
}

void TestIniFile::writeAddsKeysAndSections()
{
    write("[Current]\r\nInstVer=1\r\n\r\n[Other]\r\nKey=Value\r\n");
    IniFile ini(fFileName);
    ini.writeString(QStringLiteral("Current"), QStringLiteral("Added"), QStringLiteral("x"));
    // A write is visible to reads before save.
    ini.writeString(QStringLiteral("APPLIED"), QStringLiteral("17"), QStringLiteral("42"));
    QCOMPARE(ini.readString(QStringLiteral("applied"), QStringLiteral("17"), QString()),
             QStringLiteral("42"));
    ini.save();
    // A new key goes after the last key of its section, ahead of the blank line, and a new section
    // is appended at the end, both with CR LF.
    QCOMPARE(contents(), QByteArray("[Current]\r\nInstVer=1\r\nAdded=x\r\n\r\n[Other]\r\nKey=Value\r\n"
                                    "[APPLIED]\r\n17=42\r\n"));
}

void TestIniFile::eraseAndDelete()
{
    write(installationData);
    IniFile ini(fFileName);
    // Deleting ignores case, and deleting from a section that is not there does nothing.
    ini.deleteKey(QStringLiteral("CURRENT"), QStringLiteral("path"));
    // Erasing a section drops its comment and non-key lines too; the blank line before it stays
    // with Current.
    ini.eraseSection(QStringLiteral("other"));
    ini.deleteKey(QStringLiteral("Nowhere"), QStringLiteral("Key"));
    QVERIFY(!ini.sectionExists(QStringLiteral("Other")));
    ini.save();
    QCOMPARE(contents(),
             QByteArray("; written by the installer\r\n[Current]\r\nInstVer = 30562\r\nEmpty=\r\n\r\n"));
}

void TestIniFile::windows1252Fallback()
{
    // Bytes that are not valid UTF-8 are read as Windows-1252: E9, FC and 80 give é, ü and €.
    const IniFile ini(write("[Current]\r\nOwner=Caf\xE9 M\xFCller \x80\r\n"));
    QCOMPARE(ini.readString(QStringLiteral("Current"), QStringLiteral("Owner"), QString()),
             QStringLiteral(u"Café Müller €"));
}

void TestIniFile::writesUtf8()
{
    write("[Current]\r\nOwner=Caf\xE9\r\n");
    IniFile ini(fFileName);
    ini.writeString(QStringLiteral("Current"), QStringLiteral("Town"), QStringLiteral(u"Zürich"));
    ini.save();
    // On save the whole file is written as UTF-8, so the old é in Owner becomes C3 A9 although
    // Owner itself was not written.
    QCOMPARE(contents(), QByteArray("[Current]\r\nOwner=Caf\xC3\xA9\r\nTown=Z\xC3\xBCrich\r\n"));
    QCOMPARE(IniFile(fFileName).readString(QStringLiteral("Current"), QStringLiteral("Owner"), QString()),
             QStringLiteral(u"Café"));
}

void TestIniFile::refusesLinesThatWouldBreakTheFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // A line break would let the value start a new section of its own.
    QTest::newRow("line break in value") << "Current"
                                         << "Key"
                                         << "a\r\n[Evil]";
    QTest::newRow("= in key") << "Current"
                              << "a=b"
                              << "v";
    // A key that is blank after trimming would leave a line with nothing before =.
    QTest::newRow("empty key") << "Current"
                               << " "
                               << "v";
    // A leading ; or [ would make the line read back as a comment or a section header.
    QTest::newRow("key like a comment") << "Current"
                                        << ";k"
                                        << "v";
    QTest::newRow("key like a section") << "Current"
                                        << "[k]"
                                        << "v";
    QTest::newRow("line break in section") << "Cur\nrent"
                                           << "k"
                                           << "v";
}

void TestIniFile::refusesLinesThatWouldBreakTheFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    write(installationData);
    IniFile ini(fFileName);
    // The write raises std::invalid_argument, and the save after it shows that nothing changed:
    // the file keeps its exact bytes.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ini.writeString(section, key, value));
    ini.save();
    QCOMPARE(contents(), installationData);
}

void TestIniFile::saveFailureNamesTheFile()
{
    // The folder does not exist, so save must fail, and its error text has to name the file.
    IniFile ini(fDir->filePath(QStringLiteral("no such folder/merge.ini")));
    ini.writeInteger(QStringLiteral("APPLIED"), QStringLiteral("1"), 2);
    try {
        ini.save();
        QFAIL("saving into a missing folder succeeded");
    } catch (const std::runtime_error &error) {
        QVERIFY2(QString::fromStdString(error.what()).contains(QStringLiteral("merge.ini")), error.what());
    }
}

void TestIniFile::decodesLineByLine()
{
    // One old Windows-1252 line among UTF-8 ones, and one line no encoding reads.
    write("[APPLIED]\r\nCr\xC3\xA8me & Caf\xC3\xA9=0020\r\nCaf\xE9 Old=0021\r\nOdd\x81\xE9=0022\r\n");
    IniFile ini(fFileName);
    // Each line is decoded on its own: the first as UTF-8, the second as Windows-1252, and the
    // third, valid in neither, keeps byte 81 as U+0081.
    QCOMPARE(ini.readSection(QStringLiteral("APPLIED")),
             (QStringList{QStringLiteral(u"Crème & Café"), QStringLiteral(u"Café Old"),
                          QStringLiteral(u"Odd\u0081é")}));
    ini.writeString(QStringLiteral("APPLIED"), QStringLiteral("New"), QStringLiteral("0023"));
    ini.save();
    // The UTF-8 key is not encoded twice, and the unreadable line keeps its bytes.
    QCOMPARE(contents(), QByteArray("[APPLIED]\r\nCr\xC3\xA8me & Caf\xC3\xA9=0020\r\nCaf\xC3\xA9 Old=0021\r\n"
                                    "Odd\x81\xE9=0022\r\nNew=0023\r\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
