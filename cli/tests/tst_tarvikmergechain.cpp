// A chain of stores served by a real Firebird server on loopback, two at a time.
#include "CliFixture.h"

#include "cli/CliOptions.h"
#include "cli/StoreOutcome.h"
#include "core/db/dm_main.h"
#include "merge/RunRecord.h"
#include "testkit/RecordingReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// The line of a chain's table for the store, its columns one space apart.
QString summaryLine(const QString &table, const QString &store)
{
    // Splits the table on newlines and returns the first line that starts with the store followed
    // by a space. simplified() collapses the column padding into single spaces, so a row reads
    // like "store merged 3 0 1.2 s path" for the patterns below.
    for (const QString &line : table.split(u'\n')) {
        if (line.startsWith(store + u' '))
            return line.simplified();
    }
    // When no row names the store, the result is an empty string. The callers' checks then fail
    // and print that empty line.
    return QString();
}

} // namespace

// Drives the tarvik-merge program end to end against copies of the demo database reached through
// the server. initTestCase must pass before any slot uses fServerFolder or fMapping, and each copy
// made is recorded in fFiles for removal at the end.
class TestTarvikMergeChain : public QObject
{
    Q_OBJECT

private slots:
    // Skips every test unless the environment announces a server. Otherwise it records the
    // server's folder and writes the one mapping file all tests pass.
    void initTestCase();
    void cleanupTestCase();

    void oneStoreFailingNeverStopsTheOthers();
    void interruptStopsStartingStores_data();
    void interruptStopsStartingStores();
    void refusedPasswordNeverShown();
    void undoOfAChain();

private:
    // A copy of the demo database in the server's folder; setUp runs on it first.
    QString serverDatabase(const QString &name, const QString &setUp = QString());
    // Writes the given stores one per line after a comment line. The file name is fixed in
    // fFolder, so each call overwrites the previous list.
    QString storesFile(const QStringList &stores);
    // Counts how many of departments 1, 2 and 3 still exist in the store. A merged department is
    // gone, so 0 means all three merged and 3 means none did.
    int departmentsLeft(const QString &serverPath);

    // Folder the server reads its databases from; copies and the server's backups folder live
    // here.
    QString fServerFolder;
    // Every copy serverDatabase made, deleted in cleanupTestCase.
    QStringList fFiles;
    QTemporaryDir fFolder;
    // Path of the mapping written once in initTestCase and passed to every apply.
    QString fMapping;
};

void TestTarvikMergeChain::initTestCase()
{
    // Only the exact value "1" runs the tests; an unset or different value skips them all.
    if (qgetenv("TARVIK_FB_SERVER") != "1")
        QSKIP("Needs a Firebird server on localhost: scripts/run-tests.sh starts one with "
              "scripts/firebird-server.sh and sets TARVIK_FB_SERVER=1");
    fServerFolder = qEnvironmentVariable("TARVIK_FB_SERVER_DIR");
    QVERIFY2(!fServerFolder.isEmpty(), "TARVIK_FB_SERVER_DIR names no folder for the server's databases");
    fMapping = writeMapping(fFolder.filePath(QStringLiteral("first-store.ini")), demoMapping);
}

void TestTarvikMergeChain::cleanupTestCase()
{
    for (const QString &file : fFiles)
        QFile::remove(file);
    // Safety copies are named after the copied store, so the filter on this process's id removes
    // only this run's copies.
    QDir backups(fServerFolder + QStringLiteral("/backups"));
    for (const QString &copy :
         backups.entryList({QStringLiteral("chain-%1-*").arg(QCoreApplication::applicationPid())}))
        backups.remove(copy);
}

QString TestTarvikMergeChain::serverDatabase(const QString &name, const QString &setUp)
{
    // The process id separates concurrent runs. For example, pid 4242 and name "good" give
    // chain-4242-good.fdb in the server folder.
    const QString file =
        fServerFolder + QStringLiteral("/chain-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(name);
    // QFile::copy does not overwrite, so a leftover with the same name is removed first; the copy
    // would fail otherwise.
    QFile::remove(file);
    fFiles.append(file);
    if (!QFile::copy(demoTemplatePath(), file))
        qFatal("cannot copy the demo database to %s", qPrintable(file));
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    // setUp runs over a direct file connection before the server path is handed to the program.
    if (!setUp.isEmpty()) {
        TestDatabase db(file);
        db.exec(setUp);
    }
    // The "localhost:" prefix makes the program reach the file through the server. departmentsLeft
    // and the tests strip it again to open the file directly.
    return QStringLiteral("localhost:") + file;
}

QString TestTarvikMergeChain::storesFile(const QStringList &stores)
{
    const QString fileName = fFolder.filePath(QStringLiteral("stores.txt"));
    QFile file(fileName);
    // Truncating drops the previous test's list.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the stores file");
    file.write("# the chain's stores\n");
    for (const QString &store : stores)
        file.write(store.toUtf8() + "\n");
    return fileName;
}

int TestTarvikMergeChain::departmentsLeft(const QString &serverPath)
{
    // The length of "localhost:" (10) is cut from the front, so serverPath must begin with that
    // prefix as serverDatabase returns it.
    TestDatabase db(serverPath.mid(int(qstrlen("localhost:"))));
    return db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)"));
}

void TestTarvikMergeChain::oneStoreFailingNeverStopsTheOthers()
{
    // Only this copy loses department 3's defaults. With that row gone all three departments merge
    // here, while the plain copies fail one department.
    const QString good = serverDatabase(QStringLiteral("good"),
                                        QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = 3"));
    const QString failing = serverDatabase(QStringLiteral("failing"));
    const QString alsoFailing = serverDatabase(QStringLiteral("also-failing"));
    // Port 1 on the loopback address, where nothing is served, so this store can never connect.
    const QString unreachable = QStringLiteral("127.0.0.1/1:/nowhere/shop.fdb");
    const QString reports = fFolder.filePath(QStringLiteral("reports"));
    // With -j 2 two stores run at once. The stores file lists them in this order, which fixes
    // their report numbers.
    const CliRun run =
        runTarvikMerge({QStringLiteral("apply"), QStringLiteral("--stores"),
                        storesFile({good, unreachable, failing, alsoFailing}), QStringLiteral("--mapping"),
                        fMapping, QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--reports"),
                        reports, QStringLiteral("--state"), fFolder.filePath(QStringLiteral("state.ini"))});
    // The exit code reports failed departments even though one store merged fully and another did
    // nothing.
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    // The server made a safety copy of each store it serves, in its own backups folder.
    for (const QString &name :
         {QStringLiteral("good"), QStringLiteral("failing"), QStringLiteral("also-failing")}) {
        // One .fbk per served store, matched by pid and store name.
        const QStringList copies =
            QDir(fServerFolder + QStringLiteral("/backups"))
                .entryList(
                    {QStringLiteral("chain-%1-%2-*.fbk").arg(QCoreApplication::applicationPid()).arg(name)});
        QVERIFY2(copies.size() == 1, qPrintable(name));
    }

    // Each store's progress, a line per department, comes prefixed with the store on the
    // error stream; the output stream holds the result alone.
    QVERIFY2(run.err.contains(QStringLiteral("[%1] Department 1 of 3: Confectionery \u2192 ").arg(good)),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Item Sales")), qPrintable(run.err));
    // Standard output begins with the table's header row; no progress is printed ahead of it.
    QVERIFY2(run.out.startsWith(QStringLiteral("Store ")), qPrintable(run.out));
    QVERIFY2(run.err.contains(
                 QStringLiteral("[%1] tarvik-merge: nothing was done: cannot connect").arg(unreachable)),
             qPrintable(run.err));

    // The summary: store, result, merged, failed, time, report.
    const QString summary = (u'\n' + run.out).section(QStringLiteral("\nStore "), 1);
    QVERIFY2(!summary.isEmpty(), qPrintable(run.out));
    // The good store merged 3 and failed 0, with a time of one decimal and its HTML report last.
    // The number in merge-01 follows the store's place in the list, as the failing store, third,
    // gets merge-03.
    QVERIFY2(QRegularExpression(QStringLiteral(" merged 3 0 \\d+\\.\\d s .*merge-01-.*\\.html$"))
                 .match(summaryLine(summary, good))
                 .hasMatch(),
             qPrintable(summaryLine(summary, good)));
    // The unreachable store shows nothing done, with zero merged and zero failed.
    QVERIFY2(summaryLine(summary, unreachable).contains(QStringLiteral(" nothing done 0 0 ")),
             qPrintable(summaryLine(summary, unreachable)));
    // Two merged and one failed in the third store.
    QVERIFY2(QRegularExpression(QStringLiteral(" some failed 2 1 .*merge-03-.*\\.html$"))
                 .match(summaryLine(summary, failing))
                 .hasMatch(),
             qPrintable(summaryLine(summary, failing)));

    // The good store lost all three departments. Each failing copy keeps the one department that
    // failed.
    QCOMPARE(departmentsLeft(good), 0);
    QCOMPARE(departmentsLeft(failing), 1);
    QCOMPARE(departmentsLeft(alsoFailing), 1);

    // The chain's page beside the stores' reports: Grocery failed alike in two stores, a
    // fault of the mapping; every store links its own report.
    const QString chainReport = run.out.section(QStringLiteral("Chain report: "), 1).trimmed();
    // The chain page is written directly into the reports folder, not a subfolder.
    QCOMPARE(QFileInfo(chainReport).absolutePath(), QFileInfo(reports).absoluteFilePath());
    QFile page(chainReport);
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(run.out));
    const QString html = QString::fromUtf8(page.readAll());
    // Keeps only the text between the heading and the first table end after it, so the checks see
    // that table alone.
    const QString repeated = html.section(QStringLiteral("<h2>Failed in more than one store</h2>"), 1)
                                 .section(QStringLiteral("</table>"), 0, 0);
    QVERIFY2(repeated.contains(QStringLiteral("<td>Grocery</td>")), qPrintable(html));
    // The count is followed by the stores in their listed order.
    QVERIFY2(repeated.contains(QStringLiteral("2 (%1, %2)").arg(failing, alsoFailing)), qPrintable(repeated));
    QVERIFY(!repeated.contains(good));
    QVERIFY2(
        html.contains(QStringLiteral("Stores: 4: 1 merged or nothing to do, 2 with failed departments, 1 "
                                     "with nothing done")),
        qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<a href=\"merge-03-")));
    QVERIFY(html.contains(QStringLiteral("Safety copy: ") + fServerFolder + QStringLiteral("/backups/")));
    StoreOutcome outcome;
    // The last column is the HTML report path. chopped(4) drops "html" but keeps the dot, so
    // appending "json" names the outcome file beside it.
    const QString htmlReport = summaryLine(summary, failing).section(u' ', -1);
    QVERIFY(QFile::exists(htmlReport));
    QVERIFY(ReadOutcomeJson(htmlReport.chopped(4) + QStringLiteral("json"), outcome));
    // The outcome keeps the database exactly as written in the stores file, prefix included.
    QCOMPARE(outcome.database, failing);
    QCOMPARE(outcome.failedCount(), 1);
}

void TestTarvikMergeChain::interruptStopsStartingStores_data()
{
    QTest::addColumn<QByteArray>("signalAfter");   // the first store's output line that triggers Ctrl+C
    QTest::addColumn<bool>("holdFirstDepartment"); // its sales rows locked until after the signal

    // One row sends the signal as soon as "started" appears. The other waits until the first store
    // reports its first department while that department's rows are locked.
    QTest::newRow("before it connects") << QByteArray("started") << false;
    QTest::newRow("during its first department") << QByteArray("Department 1 of 3: Confectionery") << true;
}

void TestTarvikMergeChain::interruptStopsStartingStores()
{
    QFETCH(QByteArray, signalAfter);
    QFETCH(bool, holdFirstDepartment);
    // Spaces become dashes so each row gets its own file names, e.g. "before-it-connects-first".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    const QStringList stores{serverDatabase(tag + QStringLiteral("-first")),
                             serverDatabase(tag + QStringLiteral("-second")),
                             serverDatabase(tag + QStringLiteral("-third"))};
    const QString reports = fFolder.filePath(tag);
    // Another back-office connection holds the first department's sales rows, so that the
    // store is inside that department when the signal comes.
    auto locker = std::make_unique<TestDatabase>(stores.at(0));
    if (holdFirstDepartment) {
        locker->connection().StartTransaction();
        // An update that changes nothing still locks department 1's sales rows, so the store's
        // merge of that department waits on them.
        locker->exec(QStringLiteral("update TBL_SALES set SALES_QTY = SALES_QTY where DEPT_ID = 1"));
    }
    QProcess chain;
    // Started directly so the test can read progress while the program runs and signal it.
    // --no-safety-copy leaves the backups folder untouched.
    chain.start(QStringLiteral(TARVIK_MERGE_PATH),
                {QStringLiteral("apply"), QStringLiteral("--stores"), storesFile(stores),
                 QStringLiteral("--mapping"), fMapping, QStringLiteral("--reports"), reports,
                 QStringLiteral("--state"), fFolder.filePath(QStringLiteral("stopped.ini")),
                 QStringLiteral("--no-safety-copy")});
    QVERIFY(chain.waitForStarted());
    // Progress comes on the error stream.
    chain.setReadChannel(QProcess::StandardError);
    QByteArray errors;
    // Reads the error stream until the trigger text appears. Thirty seconds without output also
    // ends the loop, and the signal is sent regardless.
    while (!errors.contains(signalAfter) && chain.waitForReadyRead(30000))
        errors += chain.readAllStandardError();
    ::kill(pid_t(chain.processId()), SIGINT);
    if (holdFirstDepartment) {
        // The half-second pause lets the signal arrive while the locks still hold. The rollback
        // then releases the waiting department.
        QTest::qWait(500);
        locker->connection().Rollback();
    }
    // Closes the extra connection before waiting, so nothing else holds the first store.
    locker.reset();
    QVERIFY(chain.waitForFinished(120000));
    const QByteArray out = chain.readAllStandardOutput();
    const QString err = QString::fromUtf8(errors + chain.readAllStandardError());
    // The program announces that no more stores start, and its running store is not cut off by a
    // shutdown of its connection.
    QVERIFY2(err.contains(QStringLiteral("stopping: no further store starts")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("connection shutdown")), qPrintable(err));
    const QString text = QString::fromUtf8(out);
    // The second and third stores appear in the table as not started.
    QVERIFY2(text.count(QStringLiteral(" not started ")) == 2, qPrintable(text));
    // Stopped before its first merge, the first store changed nothing, and nor did the
    // chain; stopped inside it, one department merged.
    QCOMPARE(chain.exitCode(), holdFirstDepartment ? int(ExitSomeFailed) : int(ExitNothingDone));
    // Neither of the other stores lost a department.
    QCOMPARE(departmentsLeft(stores.at(1)), 3);
    QCOMPARE(departmentsLeft(stores.at(2)), 3);

    // The running store finished or rolled back its department, switched its triggers back
    // on, and its report tells the truth about each department.
    const QStringList firstReports =
        QDir(reports).entryList({QStringLiteral("merge-01-*.json")}, QDir::Files);
    // Only the first store started, so it alone wrote a report.
    QCOMPARE(firstReports.size(), 1);
    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(QDir(reports).filePath(firstReports.first()), outcome));
    TestDatabase first(stores.at(0).mid(int(qstrlen("localhost:"))));
    QCOMPARE(first.count(QStringLiteral("select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                                        "rdb$TRIGGER_INACTIVE = 1")),
             1); // the demo's own, off on purpose
    // Each merged department is gone, so what remains is 3 minus the merged count.
    QCOMPARE(first.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
             3 - outcome.mergedCount());
    if (holdFirstDepartment) {
        QCOMPARE(outcome.mergedCount(), 1);
        QCOMPARE(outcome.notAttemptedCount(), 2);
        QVERIFY(outcome.interrupted);
        QVERIFY2(err.contains(QStringLiteral(
                                  "tarvik-merge: stopped on %1: 1 merged, 0 failed, 2 left for the next run")
                                  .arg(stores.at(0))),
                 qPrintable(err));
    }
    // Checks every department in the report against the database: merged ones are gone, the rest
    // still exist.
    for (const DepartmentResult &department : outcome.departments)
        QCOMPARE(first.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1")
                                 .arg(department.DID)),
                 department.merged ? 0 : 1);
}

void TestTarvikMergeChain::refusedPasswordNeverShown()
{
    // The server checks the password: every store refuses it, and nobody sees it.
    const QString password = QStringLiteral("Kx9-chain-secret-Pj2");
    // The credentials reach the child through its environment, built on a copy of the system
    // environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    const QString reports = fFolder.filePath(QStringLiteral("refused"));
    const CliRun run =
        runTarvikMerge({QStringLiteral("apply"), QStringLiteral("--stores"),
                        storesFile({serverDatabase(QStringLiteral("refused"))}), QStringLiteral("--mapping"),
                        fMapping, QStringLiteral("--reports"), reports, QStringLiteral("--state"),
                        fFolder.filePath(QStringLiteral("refused.ini")), QStringLiteral("--json")},
                       environment);
    // A refused login means the store never ran a department.
    QCOMPARE(run.exitCode, int(ExitNothingDone));
    // With --json the result is the chain's JSON, also kept beside its page.
    const QJsonObject chain = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(chain.value(QStringLiteral("storesNothingDone")).toInt(), 1);
    QCOMPARE(chain.value(QStringLiteral("storeResults"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("result")),
             QJsonValue(QStringLiteral("nothing done")));
    // Exactly one chain JSON file sits in the reports folder.
    QCOMPARE(QDir(reports).entryList({QStringLiteral("chain-report-*.json")}).size(), 1);
    QString written;
    // Joins every file in the reports folder, so the checks cover all written reports.
    for (const QFileInfo &report : QDir(reports).entryInfoList(QDir::Files)) {
        QFile file(report.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        written += QString::fromUtf8(file.readAll());
    }
    QVERIFY(written.contains(QStringLiteral("cannot connect")));
    // The password must be absent from standard output, standard error, every report and the
    // program's log.
    for (const QString &text : {run.out, run.err, written, tarvikMergeLog()})
        QVERIFY(!text.contains(password));
}

void TestTarvikMergeChain::undoOfAChain()
{
    // Set up like the good store in the apply test, so apply merges all three departments here.
    const QString whole = serverDatabase(QStringLiteral("undo-whole"),
                                         QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = 3"));
    const QString taken = serverDatabase(QStringLiteral("undo-taken"));
    const QString held = serverDatabase(QStringLiteral("undo-held"));
    const QString stores = storesFile({whole, taken, held});
    const QString reports = fFolder.filePath(QStringLiteral("undo"));
    const QString stateFile = fFolder.filePath(QStringLiteral("undo.ini"));
    const CliRun applied = runTarvikMerge(
        {QStringLiteral("apply"), QStringLiteral("--stores"), stores, QStringLiteral("--mapping"), fMapping,
         QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--reports"), reports,
         QStringLiteral("--state"), stateFile, QStringLiteral("--no-safety-copy")});
    // Apply runs first so the undo has changes to put back; the first store merged all three.
    QCOMPARE(applied.exitCode, int(ExitSomeFailed));
    QCOMPARE(departmentsLeft(whole), 0);

    // The undo points at the same stores, reports folder and state file that apply used.
    QStringList undo{QStringLiteral("undo"),
                     QStringLiteral("--stores"),
                     stores,
                     QStringLiteral("-j"),
                     QStringLiteral("2"),
                     QStringLiteral("--reports"),
                     reports,
                     QStringLiteral("--state"),
                     stateFile};
    // Nobody to ask and no --yes: no store starts.
    const CliRun unasked = runTarvikMerge(undo);
    // Without confirmation, the first store still has no departments.
    QCOMPARE(unasked.exitCode, int(ExitNothingDone));
    QVERIFY2(unasked.lastErrorLine() ==
                 QStringLiteral("tarvik-merge: nothing was done: the undo was not confirmed"),
             qPrintable(unasked.err));
    QCOMPARE(departmentsLeft(whole), 0);

    // Since the run, the back-office has a new department under Soft Drinks' name; and
    // another program holds the third store's run.
    TestDatabase(taken.mid(int(qstrlen("localhost:"))))
        .exec(
            QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (900, 'Soft Drinks')"));
    CliRun run;
    {
        // Opens the third store in this process and begins a RunRecord on it. That run stays held
        // for the whole undo, and end() is called only after the program returns.
        Tdm holder;
        holder.conx.setDatabase(held);
        holder.conx.Open();
        RecordingReporter reporter;
        RunRecord otherRun(holder, MergeStateFile(fFolder.filePath(QStringLiteral("holder.ini"))),
                           QStringLiteral("TarvikHierarchy"));
        otherRun.begin(reporter);
        // Appending --yes, in place, supplies the confirmation missing above.
        run = runTarvikMerge(undo << QStringLiteral("--yes"));
        otherRun.end();
    }
    QVERIFY2(run.exitCode == int(ExitSomeFailed), qPrintable(run.out + run.err));
    // The first store gets all three back. The second gets one of its two merged departments back,
    // leaving 2. The third keeps apply's single remaining department.
    QCOMPARE(departmentsLeft(whole), 3);
    QCOMPARE(departmentsLeft(taken), 2);
    QCOMPARE(departmentsLeft(held), 1);

    // The same table as apply's, in undo's words.
    QVERIFY2(run.out.startsWith(QStringLiteral("Store ")) &&
                 run.out.section(u'\n', 0, 0).contains(QStringLiteral(" Put back ")),
             qPrintable(run.out));
    QVERIFY2(QRegularExpression(QStringLiteral(" put back 3 0 \\d+\\.\\d s .*undo-01-.*\\.html$"))
                 .match(summaryLine(run.out, whole))
                 .hasMatch(),
             qPrintable(run.out));
    // The second store put back one department and failed one.
    QVERIFY2(QRegularExpression(QStringLiteral(" some failed 1 1 .*undo-02-.*\\.html$"))
                 .match(summaryLine(run.out, taken))
                 .hasMatch(),
             qPrintable(run.out));
    QVERIFY2(summaryLine(run.out, held).contains(QStringLiteral(" nothing done 0 0 ")), qPrintable(run.out));
    // An indented message under the third store's row explains why it did nothing.
    QVERIFY2(run.out.contains(QStringLiteral("    Another program is applying changes to this database")),
             qPrintable(run.out));

    const QString chainReport = run.out.section(QStringLiteral("Chain report: "), 1).trimmed();
    // The undo's chain page carries its own name prefix, apart from apply's chain report.
    QVERIFY2(QFileInfo(chainReport).fileName().startsWith(QStringLiteral("chain-undo-report-")),
             qPrintable(chainReport));
    QFile page(chainReport);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY2(
        html.contains(QStringLiteral("Stores: 3: 1 put back or nothing to do, 1 with failed departments, 1 "
                                     "with nothing done")),
        qPrintable(html));
    StoreOutcome outcome;
    // The JSON outcome is found the same way as in the apply test, by swapping the report's
    // extension.
    QVERIFY(ReadOutcomeJson(summaryLine(run.out, taken).section(u' ', -1).chopped(4) + QStringLiteral("json"),
                            outcome));
    QCOMPARE(outcome.command, QStringLiteral("undo"));
    QCOMPARE(outcome.database, taken);
    // Every department except Soft Drinks was put back.
    for (const DepartmentResult &department : outcome.departments)
        QCOMPARE(department.merged, department.DEPARTMENT != QLatin1String("Soft Drinks"));
}

QTEST_GUILESS_MAIN(TestTarvikMergeChain)
#include "tst_tarvikmergechain.moc"
