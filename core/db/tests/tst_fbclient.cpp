/*
 * Tests how the Firebird client library is found and loaded at run time. findClientLibrary tries
 * each place in turn. When every place fails, it builds one problem text naming each place with
 * its reason. loadClientLibrary refuses a library that lacks fb_get_master_interface. The last two
 * tests depend on the machine: one skips when the system has a client, the other when it has none,
 * so exactly one of them runs.
 */
#include "core/db/Connection.h"
#include "core/db/FbClientLibrary.h"
#include "core/db/FbError.h"

#include <QDir>
#include <QTest>

#include <firebird/Interface.h>

using namespace db::fb;

// Finding the Firebird client at run time, and the one message when there is none.
class TestFbClient : public QObject
{
    Q_OBJECT

private slots:
    void eachPlaceTriedIsNamed();
    void libraryWithoutTheEntryPointIsRefused();
    void clientOfThisSystemLoads();
    void missingClientStopsTheConnectionWithOneMessage();
};

void TestFbClient::eachPlaceTriedIsNamed()
{
    const QString nowhere =
        QDir::toNativeSeparators(QDir::temp().filePath(QStringLiteral("no-such-folder/fbclient")));
    QString problem;
    // A false MasterEntry means no place worked. Each place tried is listed with its reason,
    // joined by "; " and with no line breaks.
    QVERIFY(!findClientLibrary({nowhere, QStringLiteral("no-such-fbclient")}, problem));
    QVERIFY2(
        problem.startsWith(QStringLiteral("No Firebird client was found: ") + nowhere + QStringLiteral(": ")),
        qPrintable(problem));
    QVERIFY2(problem.contains(QStringLiteral("; no-such-fbclient: ")), qPrintable(problem));
    QVERIFY2(!problem.contains(u'\n'), qPrintable(problem));
}

void TestFbClient::libraryWithoutTheEntryPointIsRefused()
{
    // A library that loads but is no Firebird client.
    QString problem;
    QVERIFY(!loadClientLibrary(QStringLiteral(FAKEPROG_PATH), problem));
    QCOMPARE(problem, QStringLiteral("it has no fb_get_master_interface (Firebird 3 or later is needed)"));
}

void TestFbClient::clientOfThisSystemLoads()
{
    QString problem;
    // clientLibraryPlaces gives the real search order, so this loads whatever client the system
    // has.
    const MasterEntry entry = findClientLibrary(clientLibraryPlaces(), problem);
    if (!entry)
        QSKIP(qPrintable(QStringLiteral("no Firebird client on this system: ") + problem));
    // A non-null util interface shows that the entry point returned a working master interface.
    QVERIFY(entry()->getUtilInterface());
}

void TestFbClient::missingClientStopsTheConnectionWithOneMessage()
{
    QString problem;
    if (findClientLibrary(clientLibraryPlaces(), problem))
        QSKIP("this system has a Firebird client");
    // On Windows the first place is the program's own folder.
    QVERIFY2(problem.contains(clientLibraryPlaces().constFirst()), qPrintable(problem));
    db::Connection connection;
    connection.setDatabase(QStringLiteral("localhost:C:\\Forelane\\Data\\SHOP.FDB"));
    try {
        connection.Open();
        QFAIL("connected without a client");
    } catch (const db::FbError &error) {
        // Open raises exactly the text findClientLibrary produced, so the user sees one message
        // covering every place tried.
        QCOMPARE(error.message(), problem);
    }
}

QTEST_GUILESS_MAIN(TestFbClient)
#include "tst_fbclient.moc"
