// Faults around a run, tried as in the field, each in real processes; only end states are
// checked. A kill inside the safety copy or inside "Restore Safety Copy…" (tarvik_saferun),
// a run cut short by one program and repaired by the other (tarvik_applyrun stands for the
// window: the merge window's engine and the checklist's repair), and, through the Firebird
// server, two programs at once and the command line's wait for locked rows. The question
// whether to go on without a safety copy is asked in this process, to act while it waits.
#include "CliFixture.h"

#include "cli/CliOptions.h"
#include "cli/StoreRun.h"
#include "cli/TerminalReporter.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/RunRecord.h"
#include "safety/SafetyCopy.h"
#include "safety/SafetyRestore.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

using registry::Root;

namespace {

struct HelperRun
{
    QStringList lines;
    bool crashed = false;
    int exitCode = -1;

    QString text() const { return lines.join(u'\n'); }
};

// A helper program to its end; with dieAt, it kills itself at that report after "ready".
HelperRun runHelper(const QString &program, const QStringList &arguments, int dieAt = 0)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (dieAt > 0)
        environment.insert(QStringLiteral("TARVIK_DIE_AT"), QString::number(dieAt));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    HelperRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    return run;
}

QString saferun()
{
    return QStringLiteral(SAFERUN_PATH);
}

QString applyrun()
{
    return QStringLiteral(APPLYRUN_PATH);
}

int backupState(const QString &database)
{
    TestDatabase db(database);
    return db.count(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
}

int databaseVersion(const QString &database)
{
    TestDatabase db(database);
    return db.count(QStringLiteral("select DB_VERSION from TBL_SETUP"));
}

QList<QVariantList> triggerStates(TestDatabase &db)
{
    return db.rows(
        QStringLiteral("select trim(rdb$TRIGGER_NAME), coalesce(rdb$TRIGGER_INACTIVE, 0) from rdb$TRIGGERS "
                       "where rdb$SYSTEM_FLAG = 0 order by 1"));
}

// A store's database alone in a folder, as the back-office keeps it.
struct Store
{
    Store()
    {
        QFile::copy(demoTemplatePath(), path());
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString path() const { return dir.filePath(QStringLiteral("shop.fdb")); }
    QStringList files(const QString &pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files);
    }

    QTemporaryDir dir;
};

// The run of "Apply Changes" that tarvik_applyrun makes: Household into SOFT DRINKS & WATER.
QStringList applyArguments(const QString &database, const QString &stateFile)
{
    return {QStringLiteral("apply"), database, stateFile, QStringLiteral("10:0:102:Household")};
}

// A store's database in the server's folder, with an audit trigger on the products and the
// settings' lock timeout, and another back-office connection in the middle of changing a sale
// of Confectionery, which the merge of it waits for.
struct ServerStore
{
    ServerStore(const QString &name, quint32 lockTimeout)
        : file(qEnvironmentVariable("TARVIK_FB_SERVER_DIR") +
               QStringLiteral("/faults-%1-%2.fdb").arg(QCoreApplication::applicationPid()).arg(name)),
          database(QStringLiteral("localhost:") + file)
    {
        QFile::remove(file);
        QFile::copy(demoTemplatePath(), file);
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::WriteGroup);
        {
            TestDatabase db(file);
            db.exec(QStringLiteral("create table TBL_PRODUCT_AUDIT (SID integer)"));
            db.exec(QStringLiteral("create trigger TRG_PRODUCT_AUDIT for TBL_PRODUCTS active after update as "
                                   "begin if (new.DEPT_ID is distinct from old.DEPT_ID) then insert into "
                                   "TBL_PRODUCT_AUDIT (SID) values (new.SID); end"));
        }
        registry.setDword(Root::LocalMachine, QStringLiteral("Database"), QStringLiteral("LockTimeout"),
                          lockTimeout);
        holder = std::make_unique<TestDatabase>(database);
        triggersBefore = triggerStates(*holder);
        holder->connection().StartTransaction();
        holder->exec(QStringLiteral("update TBL_SALES set SALES_QTY = SALES_QTY where DEPT_ID = 1"));
    }
    ~ServerStore()
    {
        holder.reset();
        QFile::remove(file);
    }
    Q_DISABLE_COPY_MOVE(ServerStore)

    void letGo() { holder->connection().Rollback(); }

    QString file;
    QString database;
    RegistryFixture registry;
    std::unique_ptr<TestDatabase> holder;
    QList<QVariantList> triggersBefore;
};

const QString copyQuestion = QStringLiteral("The safety copy of the database could not be made:");

// Who asks: the merge window's Apply (a run around the engine), the merge window's first
// copy before its forcing step (a run of the copy's own), or tarvik-merge apply.
enum class Caller
{
    Apply,
    OpeningCopy,
    CommandLine,
};

// What another program does while the question about going on without a copy waits.
enum class Meanwhile
{
    Nothing,
    HoldsTheRun, // and still holds it when the answer comes
    RanAndEnded, // a whole run, begun and ended
};

// The command line's reporter with a person at the terminal who answers yes, once
// whileAsked has run.
struct AnsweringTerminal : TerminalReporter
{
    AnsweringTerminal() : TerminalReporter({stderr, Progress::None, true, false, nullptr}) {}
    bool confirm(const QString &question) override
    {
        questions.append(question);
        whileAsked();
        return true;
    }
    QStringList questions;
    std::function<void()> whileAsked;
};

} // namespace

class TestFaultRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void killInsideTheCopyThenEitherProgramEndsBackupMode_data();
    void killInsideTheCopyThenEitherProgramEndsBackupMode();
    void killedRestoreLeavesAWholeDatabase_data();
    void killedRestoreLeavesAWholeDatabase();
    void runCutShortInTheWindowIsRepairedByTheCommandLine();
    void twoProgramsAtOnceThroughTheServer();
    void copyQuestionWaitsWithNothingOfTheToolOpen_data();
    void copyQuestionWaitsWithNothingOfTheToolOpen();
    void commandLineCutShortIsRepairedByTheWindow();
    void commandLineHonoursTheLockTimeout();

private:
    QStringList cliApply(const QString &database) const;
    // tarvik-merge on the store, once its run has switched the triggers off.
    bool startHeldUpRun(const ServerStore &store, QProcess &first, TestDatabase &watch) const;
    bool serverAvailable();

    QTemporaryDir fFolder;
    QString fMapping;
    int fRestoreReports = 0; // of a whole restore, after "ready"
};

void TestFaultRecovery::initTestCase()
{
    QVERIFY(fFolder.isValid());
    fMapping = writeMapping(fFolder.filePath(QStringLiteral("first-store.ini")), demoMapping);

    // A whole restore, to place the kills.
    Store store;
    RegistryFixture registry;
    registry.setDatabase(Root::LocalMachine, QStringLiteral("SHOP"), store.path(), store.path());
    QCOMPARE(runHelper(saferun(), {QStringLiteral("copy"), store.path()}).exitCode, 0);
    const QStringList copies = QDir(store.dir.filePath(QStringLiteral("backups"))).entryList(QDir::Files);
    QCOMPARE(copies.size(), 1);
    const HelperRun whole =
        runHelper(saferun(), {QStringLiteral("restore"), store.path(),
                              store.dir.filePath(QStringLiteral("backups/")) + copies.at(0)});
    QVERIFY2(whole.exitCode == 0 && whole.lines.last() == QLatin1String("done"), qPrintable(whole.text()));
    fRestoreReports = int(whole.lines.size() - 2 - whole.lines.indexOf(QStringLiteral("ready")));
    QVERIFY(whole.text().contains(QLatin1String("progress:Putting the safety copy in place")));
}

QStringList TestFaultRecovery::cliApply(const QString &database) const
{
    return {QStringLiteral("apply"),
            QStringLiteral("--database"),
            database,
            QStringLiteral("--mapping"),
            fMapping,
            QStringLiteral("--state"),
            fFolder.filePath(QStringLiteral("tarvik-merge.ini"))};
}

void TestFaultRecovery::killInsideTheCopyThenEitherProgramEndsBackupMode_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("the window") << false;
    QTest::newRow("the command line") << true;
}

void TestFaultRecovery::killInsideTheCopyThenEitherProgramEndsBackupMode()
{
    QFETCH(bool, commandLine);
    Store store;
    // "progress:", "max:", then killed once the first block is written under the backup lock.
    const HelperRun killed = runHelper(saferun(), {QStringLiteral("copy"), store.path()}, 3);
    QVERIFY2(killed.crashed && killed.lines.last().startsWith(QLatin1String("max:")),
             qPrintable(killed.text()));
    QCOMPARE(backupState(store.path()), 1);
    QVERIFY(QFile::exists(store.path() + QStringLiteral(".delta")));

    QString said;
    if (commandLine) {
        const CliRun run = runTarvikMerge(cliApply(store.path()));
        QVERIFY2(run.exitCode != int(ExitNothingDone), qPrintable(run.err));
        // Notes such as the repair's go to the error stream, the result to the output.
        said = run.err;
        // Its own copy was the next one.
        QVERIFY2(run.out.contains(QLatin1String("Safety copy: ")), qPrintable(run.out));
    } else {
        said = runHelper(applyrun(), {QStringLiteral("repair"), store.path(),
                                      fFolder.filePath(QStringLiteral("window.ini"))})
                   .text();
        const HelperRun next = runHelper(saferun(), {QStringLiteral("copy"), store.path()});
        QVERIFY2(next.exitCode == 0, qPrintable(next.text()));
    }
    QVERIFY2(said.contains(QLatin1String("left the database in backup mode. Backup mode has been ended.")),
             qPrintable(said));
    QCOMPARE(backupState(store.path()), 0);
    QVERIFY(!QFile::exists(store.path() + QStringLiteral(".delta")));
    const QStringList copies = QDir(store.dir.filePath(QStringLiteral("backups")))
                                   .entryList({QStringLiteral("shop-*.fdb")}, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(databaseVersion(store.dir.filePath(QStringLiteral("backups/")) + copies.at(0)), 1981);
}

void TestFaultRecovery::killedRestoreLeavesAWholeDatabase_data()
{
    QTest::addColumn<int>("dieAt");
    // The last report tells of the finished restore.
    for (int report = 1; report < fRestoreReports; ++report)
        QTest::addRow("report %d", report) << report;
}

// Between any two steps of the restore the database path holds a whole database, and the
// next start finishes or undoes the restore and says which.
void TestFaultRecovery::killedRestoreLeavesAWholeDatabase()
{
    QFETCH(int, dieAt);
    Store store;
    RegistryFixture registry;
    registry.setDatabase(Root::LocalMachine, QStringLiteral("SHOP"), store.path(), store.path());
    QCOMPARE(runHelper(saferun(), {QStringLiteral("copy"), store.path()}).exitCode, 0);
    const QString copy = QDir(store.dir.filePath(QStringLiteral("backups")))
                             .entryInfoList(QDir::Files)
                             .constFirst()
                             .filePath();
    {
        TestDatabase db(store.path());
        db.exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 1990"));
    }

    const HelperRun killed = runHelper(saferun(), {QStringLiteral("restore"), store.path(), copy}, dieAt);
    QVERIFY2(killed.crashed, qPrintable(killed.text()));
    const int version = databaseVersion(store.path());
    QVERIFY(version == 1990 || version == 1981);
    // Killed before it began, the restore left nothing to say.
    const bool begun = QFile::exists(store.path() + QStringLiteral(".restore"));

    RecordingReporter reporter;
    SafetyRestore::finishCutShortRestore(store.path(), reporter);
    QCOMPARE(reporter.infos.size(), begun ? 1 : 0);
    QVERIFY(!QFile::exists(store.path() + QStringLiteral(".restore")));
    QVERIFY(store.files(QStringLiteral("shop.fdb.restor*")).isEmpty());
    const QStringList kept = store.files(QStringLiteral("shop-replaced-*.fdb"));
    if (version == 1981) {
        QVERIFY2(reporter.infos.value(0).contains(QLatin1String("after it replaced the database")),
                 qPrintable(reporter.infos.value(0)));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(databaseVersion(store.dir.filePath(kept.at(0))), 1990);
    } else {
        if (begun)
            QVERIFY2(reporter.infos.at(0).contains(QLatin1String("The database is as it was.")),
                     qPrintable(reporter.infos.at(0)));
        QVERIFY(kept.isEmpty());
    }
    // Said once.
    SafetyRestore::finishCutShortRestore(store.path(), reporter);
    QCOMPARE(reporter.infos.size(), begun ? 1 : 0);
}

void TestFaultRecovery::runCutShortInTheWindowIsRepairedByTheCommandLine()
{
    Store store;
    QList<QVariantList> before;
    {
        Tdm tool;
        tool.conx.setDatabase(store.path());
        tool.conx.Open();
        RecordingReporter reporter;
        QVERIFY(HierarchyForcing(tool, reporter).run());
    }
    {
        TestDatabase db(store.path());
        before = triggerStates(db);
    }
    // Killed at the first table of its first department, with the triggers off.
    const HelperRun killed = runHelper(
        applyrun(), applyArguments(store.path(), fFolder.filePath(QStringLiteral("window.ini"))), 1);
    QVERIFY(killed.crashed);
    {
        TestDatabase db(store.path());
        QVERIFY(triggerStates(db) != before);
    }
    const CliRun run = runTarvikMerge(cliApply(store.path()) << QStringLiteral("--no-safety-copy"));
    QVERIFY2(run.err.contains(QLatin1String("These triggers have been switched on again: ")) &&
                 run.err.contains(QLatin1String("tarvik_applyrun (process ")),
             qPrintable(run.err));
    TestDatabase db(store.path());
    QCOMPARE(triggerStates(db), before);
}

bool TestFaultRecovery::serverAvailable()
{
    return qgetenv("TARVIK_FB_SERVER") == "1" && !qEnvironmentVariable("TARVIK_FB_SERVER_DIR").isEmpty();
}

bool TestFaultRecovery::startHeldUpRun(const ServerStore &store, QProcess &first, TestDatabase &watch) const
{
    first.setStandardInputFile(QProcess::nullDevice());
    first.start(QStringLiteral(TARVIK_MERGE_PATH), cliApply(store.database)
                                                       << QStringLiteral("--no-safety-copy"));
    if (!first.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    while (watch.count(QStringLiteral("select count(*) from rdb$RELATIONS where rdb$RELATION_NAME = "
                                      "'TARVIK_RUN_TRIGGER'")) == 0 ||
           watch.count(QStringLiteral("select count(*) from TARVIK_RUN_TRIGGER")) == 0) {
        if (waited.elapsed() > 60000 || first.state() != QProcess::Running) {
            qWarning("%s", (first.readAllStandardOutput() + first.readAllStandardError()).constData());
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

// The first program is held up on rows another back-office connection holds, its triggers
// off; the second, of either kind, is refused at once, and no trigger fires.
void TestFaultRecovery::twoProgramsAtOnceThroughTheServer()
{
    if (!serverAvailable())
        QSKIP("Needs a Firebird server on localhost (TARVIK_FB_SERVER=1, TARVIK_FB_SERVER_DIR)");
    ServerStore store(QStringLiteral("two"), 600);
    const QString &database = store.database;
    QProcess first;
    TestDatabase watch(database);
    QVERIFY(startHeldUpRun(store, first, watch));

    const HelperRun window =
        runHelper(applyrun(), applyArguments(database, fFolder.filePath(QStringLiteral("w.ini"))));
    QVERIFY2(
        window.lines.last().startsWith(
            QStringLiteral(
                "failed:Another program is applying changes to this database: tarvik-merge (process %1 on ")
                .arg(first.processId())),
        qPrintable(window.text()));
    // Refused before its safety copy too: no copy made, nothing changed. The first run's
    // merges wait uncommitted meanwhile, so the committed content stands still.
    const QList<QVariantList> before = databaseContent(watch);
    const QString backups = QFileInfo(store.file).dir().filePath(QStringLiteral("backups"));
    const QStringList copyPattern{QFileInfo(store.file).completeBaseName() + QStringLiteral("-*")};
    const auto removeCopies = qScopeGuard([&] {
        for (const QString &name : QDir(backups).entryList(copyPattern, QDir::Files))
            QFile::remove(QDir(backups).filePath(name));
    });
    const QStringList copiesBefore = QDir(backups).entryList(copyPattern, QDir::Files);
    const CliRun second = runTarvikMerge(cliApply(database));
    QCOMPARE(second.exitCode, int(ExitNothingDone));
    QVERIFY2(second.err.contains(
                 QLatin1String("Another program is applying changes to this database: tarvik-merge")),
             qPrintable(second.err));
    QCOMPARE(QDir(backups).entryList(copyPattern, QDir::Files), copiesBefore);
    const QList<QVariantList> after = databaseContent(watch);
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
    QCOMPARE(first.state(), QProcess::Running);

    store.letGo();
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), int(ExitSomeFailed));
    QCOMPARE(watch.count(QStringLiteral("select count(*) from TBL_PRODUCT_AUDIT")), 0);
    QCOMPARE(triggerStates(watch), store.triggersBefore);
    QCOMPARE(watch.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
             1);
}

void TestFaultRecovery::copyQuestionWaitsWithNothingOfTheToolOpen_data()
{
    QTest::addColumn<Caller>("caller");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::newRow("opening copy, nobody else") << Caller::OpeningCopy << Meanwhile::Nothing;
    for (const Caller caller : {Caller::Apply, Caller::CommandLine}) {
        const char *name = caller == Caller::Apply ? "apply" : "command line";
        QTest::addRow("%s, nobody else", name) << caller << Meanwhile::Nothing;
        QTest::addRow("%s, another program holds the run", name) << caller << Meanwhile::HoldsTheRun;
        QTest::addRow("%s, another program ran meanwhile", name) << caller << Meanwhile::RanAndEnded;
    }
}

// The copy cannot be made (a file stands where its folder goes); while the question waits,
// no transaction of the tool is open and its run lock is free. After a yes the run goes on
// only when no other program took the run meanwhile; else it stops before any change,
// saying who holds the run.
void TestFaultRecovery::copyQuestionWaitsWithNothingOfTheToolOpen()
{
    QFETCH(Caller, caller);
    QFETCH(Meanwhile, meanwhile);
    Store store;
    RegistryFixture registry;
    QFile blocker(store.dir.filePath(QStringLiteral("backups")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TestDatabase watch(store.path());
    const QList<QVariantList> before = databaseContent(watch);

    qint64 openTransactions = -1;
    bool lockFree = false;
    Tdm other;
    other.conx.setDatabase(store.path());
    RecordingReporter otherReporter;
    std::unique_ptr<RunRecord> otherRun;
    const auto whileAsked = [&] {
        openTransactions = watch.count(QStringLiteral(
            "select count(*) from MON$TRANSACTIONS t join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = "
            "t.MON$ATTACHMENT_ID where a.MON$SYSTEM_FLAG = 0 and a.MON$ATTACHMENT_ID <> current_connection"));
        RunLock lock(watch.connection());
        lockFree = lock.tryAcquire();
        lock.release();
        if (meanwhile == Meanwhile::Nothing)
            return;
        other.conx.Open();
        otherRun = std::make_unique<RunRecord>(
            other, MergeStateFile(fFolder.filePath(QStringLiteral("o.ini"))), QStringLiteral("OtherProgram"));
        otherRun->begin(otherReporter);
        if (meanwhile == Meanwhile::RanAndEnded)
            otherRun->end();
    };

    QStringList questions;
    QString said;
    if (caller == Caller::CommandLine) {
        AnsweringTerminal terminal;
        terminal.whileAsked = whileAsked;
        const CliOptions options =
            ParseCliOptions(QStringList{QStringLiteral("tarvik-merge")} << cliApply(store.path()));
        StoreRun run(options, terminal);
        const int exitCode = run.apply();
        QCOMPARE(exitCode, int(meanwhile == Meanwhile::Nothing ? ExitSomeFailed : ExitNothingDone));
        said = run.outcome().message;
        questions = terminal.questions;
    } else {
        Tdm tool;
        tool.conx.setDatabase(store.path());
        tool.conx.Open();
        RecordingReporter reporter;
        reporter.answer = true;
        reporter.onMessage = [&](const QString &text) {
            if (text.startsWith(copyQuestion))
                whileAsked();
        };
        if (caller == Caller::OpeningCopy) {
            QVERIFY(MakeSafetyCopy(tool, reporter));
            QVERIFY(HierarchyForcing(tool, reporter).run());
        } else {
            const MergeStateFile stateFile(fFolder.filePath(QStringLiteral("window.ini")));
            RunRecord run(tool, stateFile, QStringLiteral("TarvikHierarchy"));
            run.begin(reporter);
            const auto runEnds = qScopeGuard([&run] { run.end(); });
            try {
                QVERIFY(MakeSafetyCopy(tool, reporter, &run));
                QStringList fOList;
                QStringList fHList;
                HierarchyTree tree;
                HierarchyLoader(tool, reporter).loadAll(fOList, fHList, tree);
                MergeEngine engine(tool, tree, stateFile, reporter);
                engine.setRun(run);
                // Household into SOFT DRINKS & WATER.
                const QList<PendingMerge> rows{{10, QStringLiteral("Household"), 0, 102, QString()}};
                QCOMPARE(mergedFlags(engine.applyChanges(rows)), QList<bool>{true});
            } catch (const RunActiveError &busy) {
                said = QString::fromUtf8(busy.what());
            }
        }
        questions = reporter.questions;
    }

    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.at(0).startsWith(copyQuestion), qPrintable(questions.at(0)));
    QCOMPARE(openTransactions, 0);
    QVERIFY(lockFree);
    const QList<QVariantList> after = databaseContent(watch);
    switch (meanwhile) {
    case Meanwhile::Nothing:
        QVERIFY(after != before);
        break;
    case Meanwhile::HoldsTheRun:
        QVERIFY2(said.startsWith(
                     QStringLiteral(
                         "Another program is applying changes to this database: OtherProgram (process %1 on ")
                         .arg(QCoreApplication::applicationPid())),
                 qPrintable(said));
        QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
        break;
    case Meanwhile::RanAndEnded:
        QVERIFY2(said.startsWith(QStringLiteral("Another program is applying changes to this database.")),
                 qPrintable(said));
        QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
        break;
    }
    // The run this program left is ended, by itself or by the other's repair.
    QCOMPARE(watch.count(QStringLiteral("select count(*) from TARVIK_RUN where RUN_STATE <> 'ended' and "
                                        "PROGRAM <> 'OtherProgram'")),
             0);
}

void TestFaultRecovery::commandLineCutShortIsRepairedByTheWindow()
{
    if (!serverAvailable())
        QSKIP("Needs a Firebird server on localhost (TARVIK_FB_SERVER=1, TARVIK_FB_SERVER_DIR)");
    ServerStore store(QStringLiteral("cut"), 600);
    const QString &database = store.database;
    QProcess first;
    TestDatabase watch(database);
    QVERIFY(startHeldUpRun(store, first, watch));
    const qint64 pid = first.processId();
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(first.waitForFinished());
    store.letGo();
    // The server lets go of the dead program's attachments, and with them its lock.
    QElapsedTimer waited;
    waited.start();
    while (watch.count(
               QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$REMOTE_PID = %1").arg(pid)) >
           0) {
        QVERIFY(waited.elapsed() < 60000);
        QThread::msleep(100);
    }

    const HelperRun repair = runHelper(
        applyrun(), {QStringLiteral("repair"), database, fFolder.filePath(QStringLiteral("w.ini"))});
    QVERIFY2(repair.text().contains(QLatin1String("info:An earlier run of \"Apply Changes\" on this database "
                                                  "(tarvik-merge (process")),
             qPrintable(repair.text()));
    QCOMPARE(triggerStates(watch), store.triggersBefore);
    QCOMPARE(watch.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
             3);
}

// Database\LockTimeout bounds the command line's wait as it bounds the window's.
void TestFaultRecovery::commandLineHonoursTheLockTimeout()
{
    if (!serverAvailable())
        QSKIP("Needs a Firebird server on localhost (TARVIK_FB_SERVER=1, TARVIK_FB_SERVER_DIR)");
    ServerStore store(QStringLiteral("wait"), 2);
    const QString &database = store.database;

    const CliRun run = runTarvikMerge(cliApply(database) << QStringLiteral("--no-safety-copy"));
    store.letGo();
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    QVERIFY2(run.err.contains(QLatin1String("locked by another connection; gave up after waiting 2 s.")),
             qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestFaultRecovery)
#include "tst_faultrecovery.moc"
