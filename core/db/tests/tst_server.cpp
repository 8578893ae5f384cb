#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "testkit/TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <ibase.h>

// Against a real Firebird server on loopback, which scripts/run-tests.sh starts with
// scripts/firebird-server.sh: the server, unlike the embedded engine, checks passwords and
// opens files as its own user, from the folder named by TARVIK_FB_SERVER_DIR.
class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void selectAndUpdateInTransaction();
    void wrongPasswordRefused();
    void embeddedBesideServer();

private:
    QString serverPath() const { return QStringLiteral("localhost:") + fFile; }

    QString fFile;
};

void TestServer::initTestCase()
{
    if (qgetenv("TARVIK_FB_SERVER") != "1")
        QSKIP("Needs a Firebird server on localhost: scripts/run-tests.sh starts one with "
              "scripts/firebird-server.sh and sets TARVIK_FB_SERVER=1");
    const QString folder = qEnvironmentVariable("TARVIK_FB_SERVER_DIR");
    QVERIFY2(!folder.isEmpty(), "TARVIK_FB_SERVER_DIR names no folder for the server's databases");
    // In the server's folder, readable and writable for the group firebird.
    fFile = folder + QStringLiteral("/server-test-%1.fdb").arg(QCoreApplication::applicationPid());
    QFile::remove(fFile);
    QVERIFY(QFile::copy(demoTemplatePath(), fFile));
    QVERIFY(QFile(fFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup));
}

void TestServer::cleanupTestCase()
{
    if (!fFile.isEmpty())
        QFile::remove(fFile);
}

void TestServer::selectAndUpdateInTransaction()
{
    Tdm module; // with the tool's stored user name and password
    module.conx.setDatabase(serverPath());
    module.conx.Open();
    Tdm observer;
    observer.conx.setDatabase(serverPath());
    observer.conx.Open();
    const QString version = QStringLiteral("select DB_VERSION from TBL_SETUP where SETUP_ID = 1");

    module.q1.setSQL(version);
    module.q1.Open();
    QCOMPARE(module.q1.Fields(0).AsInteger(), 1981);
    module.q1.Close();

    module.conx.StartTransaction();
    module.q2.setSQL(QStringLiteral("update TBL_SETUP set DB_VERSION = :V where SETUP_ID = 1"));
    module.q2.ParamByName(QStringLiteral("V")).setValue(1990);
    module.q2.ExecSQL();
    QCOMPARE(module.q2.RowsAffected(), 1);
    module.q1.Open();
    QCOMPARE(module.q1.Fields(0).AsInteger(), 1990);
    module.q1.Close();
    observer.q1.setSQL(version);
    observer.q1.Open();
    QCOMPARE(observer.q1.Fields(0).AsInteger(), 1981);
    module.conx.Commit();

    observer.q1.Open();
    QCOMPARE(observer.q1.Fields(0).AsInteger(), 1990);
}

void TestServer::wrongPasswordRefused()
{
    db::Connection connection;
    connection.setDatabase(serverPath());
    connection.setPassword(QStringLiteral("wrong"));
    try {
        connection.Open();
        QFAIL("the server accepted a wrong password");
    } catch (const db::FbError &error) {
        QVERIFY2(error.message().contains(QLatin1String("user name and password are not defined")),
                 qPrintable(error.message()));
        QCOMPARE(error.code(), long(isc_login));
    }
    QVERIFY(!connection.Connected());
}

// One process may use the server for one file and the embedded engine for another.
void TestServer::embeddedBesideServer()
{
    Tdm module;
    module.conx.setDatabase(serverPath());
    module.conx.Open();
    TestDatabase local; // an embedded copy of its own
    local.exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 7"));
    QCOMPARE(local.count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 7);

    module.q1.setSQL(QStringLiteral("select count(*) from TBL_SETUP where DB_VERSION = 7"));
    module.q1.Open();
    QCOMPARE(module.q1.Fields(0).AsInteger(), 0);
}

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
