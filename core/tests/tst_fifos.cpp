#include "core/IniFile.h"
#include "core/RegistryBackend.h"
#include "core/RegistryFiles.h"
#include "testkit/RegistryFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// A FIFO where a settings file is expected: opening it for reading would wait for a writer for
// good, so it reads as no file. There are no FIFOs in the Windows file system.
class TestFifos : public QObject
{
    Q_OBJECT

private slots:
    void iniFileReadsAsEmpty();
    void registryFileReadsAsNoFile();
};

void TestFifos::iniFileReadsAsEmpty()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("FL32.FLD"));
    QVERIFY(::mkfifo(QFile::encodeName(fileName).constData(), 0600) == 0);
    const IniFile ini(fileName);
    QCOMPARE(ini.readInteger(QStringLiteral("Current"), QStringLiteral("InstVer"), 7), 7);
}

void TestFifos::registryFileReadsAsNoFile()
{
    const RegistryFixture registry;
    const QByteArray name = QFile::encodeName(registry::regFileName(registry::Root::CurrentUser));
    QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    QVERIFY(!registry::readValue(registry::Root::CurrentUser,
                                 QStringLiteral("SOFTWARE\\Forelane\\FL32\\Database"),
                                 QStringLiteral("DefaultDatabase")));
}

QTEST_GUILESS_MAIN(TestFifos)
#include "tst_fifos.moc"
