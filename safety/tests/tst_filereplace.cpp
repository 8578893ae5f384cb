/*
 * Tests MoveIntoPlace and LinkFile on real files, in a fresh temporary folder for each test, with
 * paths in native separators. MoveIntoPlace must put the replacement at the target whether or not
 * the target exists. When the replacement is missing, it must raise std::runtime_error naming both
 * paths. LinkFile must give a second name that keeps the old contents after the first name is
 * replaced, return false where hard links are not available, and raise rather than overwrite an
 * existing name.
 */
#include "safety/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

// The file steps of a restore on the platform's own calls (on Windows MoveFileExW and
// CreateHardLinkW), with the paths as the settings give them: native separators, and on
// Windows a drive letter.
class TestFileReplace : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function, and assigning a new folder deletes the previous
    // one along with its files.
    void init();

    void replacementTakesThePlaceOfTheFile_data();
    void replacementTakesThePlaceOfTheFile();
    void missingReplacementNamesBothFiles();
    void secondNameSharesTheFile();
    void secondNameNeverReplacesAFile();

private:
    // Native separators give backslashes on Windows, the form the settings use.
    QString path(const QString &name) const { return QDir::toNativeSeparators(fDir->filePath(name)); }
    void write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;

    std::unique_ptr<QTemporaryDir> fDir;
};

void TestFileReplace::init()
{
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
}

void TestFileReplace::write(const QString &name, const QByteArray &bytes)
{
    QFile file(path(name));
    // A failure to open the file, or a short write, fails the test at once.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

QByteArray TestFileReplace::read(const QString &name) const
{
    QFile file(path(name));
    // Returns an empty array when the file cannot be opened, so a missing file compares unequal to
    // any written contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestFileReplace::replacementTakesThePlaceOfTheFile_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("over the database") << true;
    QTest::newRow("where it is missing") << false;
}

// The restoring name must be gone afterwards, so the replacement was moved rather than copied.
void TestFileReplace::replacementTakesThePlaceOfTheFile()
{
    QFETCH(bool, fileThere);
    if (fileThere)
        write(QStringLiteral("shop.fdb"), "replaced");
    write(QStringLiteral("shop.fdb.restoring"), "safety copy");
    MoveIntoPlace(path(QStringLiteral("shop.fdb.restoring")), path(QStringLiteral("shop.fdb")));
    QCOMPARE(read(QStringLiteral("shop.fdb")), QByteArray("safety copy"));
    QVERIFY(!QFile::exists(path(QStringLiteral("shop.fdb.restoring"))));
}

void TestFileReplace::missingReplacementNamesBothFiles()
{
    write(QStringLiteral("shop.fdb"), "kept");
    try {
        MoveIntoPlace(path(QStringLiteral("gone.fdb")), path(QStringLiteral("shop.fdb")));
        QFAIL("no error for a missing replacement");
    } catch (const std::runtime_error &error) {
        const QString text = QString::fromStdString(error.what());
        QVERIFY2(text.contains(path(QStringLiteral("gone.fdb"))) &&
                     text.contains(path(QStringLiteral("shop.fdb"))),
                 error.what());
    }
    // The target keeps its contents when the move fails.
    QCOMPARE(read(QStringLiteral("shop.fdb")), QByteArray("kept"));
}

void TestFileReplace::secondNameSharesTheFile()
{
    write(QStringLiteral("shop.fdb"), "database");
    // A false return means the file system has no hard links, and the test is skipped.
    if (!LinkFile(path(QStringLiteral("shop.fdb")), path(QStringLiteral("shop-replaced.fdb"))))
        QSKIP("this file system has no hard links: the restore copies instead");
    QCOMPARE(read(QStringLiteral("shop-replaced.fdb")), QByteArray("database"));
    // Replacing the first name leaves the second with the old file.
    write(QStringLiteral("copy.fdb"), "safety copy");
    MoveIntoPlace(path(QStringLiteral("copy.fdb")), path(QStringLiteral("shop.fdb")));
    QCOMPARE(read(QStringLiteral("shop-replaced.fdb")), QByteArray("database"));
    QCOMPARE(read(QStringLiteral("shop.fdb")), QByteArray("safety copy"));
}

void TestFileReplace::secondNameNeverReplacesAFile()
{
    write(QStringLiteral("shop.fdb"), "database");
    write(QStringLiteral("shop-replaced.fdb"), "earlier");
    // Linking onto an existing second name must raise and leave that file's contents alone.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, LinkFile(path(QStringLiteral("shop.fdb")),
                                                          path(QStringLiteral("shop-replaced.fdb"))));
    QCOMPARE(read(QStringLiteral("shop-replaced.fdb")), QByteArray("earlier"));
}

QTEST_GUILESS_MAIN(TestFileReplace)
#include "tst_filereplace.moc"
