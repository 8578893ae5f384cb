// tarvik-merge on one store, run as a real process on copies of the demo database.
#include "CliFixture.h"

#include "cli/CliOptions.h"
#include "cli/StoreOutcome.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergeSuggestions.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/TriggerSwitch.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The user triggers that are off, as the demo has one switched off on purpose.
QList<QVariantList> inactiveTriggers(TestDatabase &db)
{
    return db.rows(
        QStringLiteral("select trim(rdb$TRIGGER_NAME) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                       "rdb$TRIGGER_INACTIVE = 1 order by 1"));
}

} // namespace

class TestTarvikMerge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void applyLeavesTheDatabaseAsTheWindowsEngineDoes();
    void previewChangesNothing();
    void previewAsJson();
    void exitCodes_data();
    void exitCodes();
    void registrysLastDatabaseWithoutDatabaseOption();
    void credentialsNeverShown();
    void staleTriggersRepairedBeforeTheRun();
    void safetyCopyHoldsTheStoreBeforeTheRun();
    void safetyCopyThatCannotBeMade_data();
    void safetyCopyThatCannotBeMade();

private:
    QString path(const QString &name) const { return fFolder.filePath(name); }
    QStringList applyArguments(const QString &database, const QString &report = QString()) const;

    QTemporaryDir fFolder;
    QString fMapping;
};

void TestTarvikMerge::initTestCase()
{
    QVERIFY(fFolder.isValid());
    fMapping = writeMapping(path(QStringLiteral("first-store.ini")), demoMapping);
}

QStringList TestTarvikMerge::applyArguments(const QString &database, const QString &report) const
{
    QStringList arguments{QStringLiteral("apply"),
                          QStringLiteral("--database"),
                          database,
                          QStringLiteral("--mapping"),
                          fMapping,
                          QStringLiteral("--state"),
                          path(QStringLiteral("tarvik-merge.ini")),
                          QStringLiteral("--no-safety-copy")};
    if (!report.isEmpty())
        arguments << QStringLiteral("--report") << report;
    return arguments;
}

void TestTarvikMerge::applyLeavesTheDatabaseAsTheWindowsEngineDoes()
{
    // The window's way, in this process: repair, forcing step, the lists and tree of its
    // opening, "Add Suggestions" from the state file, "Apply Changes".
    const QString byWindow = copyOfDemoDatabase();
    {
        Tdm tool;
        tool.conx.setDatabase(byWindow);
        tool.conx.Open();
        RecordingReporter reporter;
        const MergeStateFile stateFile(path(QStringLiteral("window.ini")));
        RepairAfterConnect(tool, stateFile, reporter);
        QVERIFY(HierarchyForcing(tool, reporter).run());
        QStringList fOList;
        QStringList fHList;
        HierarchyTree tree;
        HierarchyLoader(tool, reporter).loadAll(fOList, fHList, tree);
        const QList<PendingMerge> rows = MergeSuggestions(MergeStateFile(fMapping), fOList, tree);
        QCOMPARE(rows.size(), 3);
        MergeEngine(tool, tree, stateFile, reporter).applyChanges(rows);
    }

    const QString byCli = copyOfDemoDatabase();
    const QString report = path(QStringLiteral("one-store.json"));
    const CliRun run = runTarvikMerge(applyArguments(byCli, report));
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    QVERIFY2(run.lastErrorLine().startsWith(QStringLiteral("tarvik-merge: 1 of 3 department(s) failed")),
             qPrintable(run.err));
    // The failed department is named by the server's own words on the error stream.
    QVERIFY(run.err.contains(QStringLiteral("TBL_DEPT_DEFAULTS")));
    QVERIFY(run.out.contains(QStringLiteral("[1/3] Confectionery: Item Sales")));
    QVERIFY(run.out.contains(QStringLiteral("2 of 3 departments merged, 1 failed.")));

    TestDatabase expected(byWindow);
    TestDatabase actual(byCli);
    const QList<QVariantList> expectedContent = databaseContent(expected);
    const QList<QVariantList> actualContent = databaseContent(actual);
    QVERIFY2(expectedContent == actualContent, qPrintable(firstDifference(expectedContent, actualContent)));
    // Not a pair of unchanged databases.
    QCOMPARE(actual.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
             1);

    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(report, outcome));
    QCOMPARE(outcome.exitCode, int(ExitSomeFailed));
    QCOMPARE(outcome.mergedCount(), 2);
    QCOMPARE(outcome.departments.size(), 3);
    for (const DepartmentResult &department : outcome.departments)
        QCOMPARE(department.merged, department.DEPARTMENT != QLatin1String("Grocery"));
    QVERIFY(outcome.leftAlone.contains(QStringLiteral("Household")));
    QVERIFY(outcome.departments.first().repointedTotal() > 0);
    for (const DepartmentResult &department : outcome.departments) {
        if (!department.merged)
            QVERIFY(department.failure.reason.contains(QStringLiteral("TBL_DEPT_DEFAULTS")));
    }
    // The window's HTML report, beside the JSON one, and named in the summary.
    QCOMPARE(outcome.htmlReport, path(QStringLiteral("one-store.html")));
    QVERIFY(run.out.contains(QStringLiteral("The report is saved as ") + outcome.htmlReport));
    QFile html(outcome.htmlReport);
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Confectionery")));
    // The run is recorded like the window records it, in the state file it was given.
    QCOMPARE(MergeStateFile(path(QStringLiteral("tarvik-merge.ini"))).appliedMerges().size(), 3);
}

void TestTarvikMerge::previewChangesNothing()
{
    const QString database = copyOfDemoDatabase();
    QList<QVariantList> before;
    {
        TestDatabase db(database);
        before = databaseContent(db);
    }
    const CliRun run = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--database"), database,
                                       QStringLiteral("--mapping"), fMapping});
    QCOMPARE(run.exitCode, int(ExitAllMerged));
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("3 department(s) to merge, 1 predicted to fail")));
    QVERIFY(run.out.contains(QStringLiteral("WILL FAIL: 1 row(s) in TBL_DEPT_DEFAULTS")));
    QVERIFY(run.out.contains(QStringLiteral("Confectionery")));
    QVERIFY(run.out.contains(QStringLiteral("Left alone (not in the mapping)")));
    QVERIFY(run.out.contains(QStringLiteral("Household")));
    TestDatabase db(database);
    QVERIFY(databaseContent(db) == before);
}

void TestTarvikMerge::previewAsJson()
{
    QList<AppliedMerge> mapping = demoMapping;
    mapping.append({QStringLiteral("Not In This Store"), QStringLiteral("0021")});
    mapping.append({QStringLiteral("Household"), QStringLiteral("0099")});
    const QString mappingFile = writeMapping(path(QStringLiteral("with-unused.ini")), mapping);
    const CliRun run =
        runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--database"), copyOfDemoDatabase(),
                        QStringLiteral("--mapping"), mappingFile, QStringLiteral("--json")});
    QCOMPARE(run.exitCode, int(ExitAllMerged));
    QJsonParseError error;
    const QJsonObject preview = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
    const QJsonArray merges = preview.value(QStringLiteral("merges")).toArray();
    QCOMPARE(merges.size(), 3);
    // Grocery and its target both have department defaults.
    for (const QJsonValue &merge : merges) {
        const QJsonObject department = merge.toObject();
        QCOMPARE(department.value(QStringLiteral("predictedToFail")).toBool(),
                 department.value(QStringLiteral("department")).toString() == QLatin1String("Grocery"));
        QVERIFY(!department.value(QStringLiteral("repointed")).toArray().isEmpty());
    }
    QCOMPARE(preview.value(QStringLiteral("merges"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("did"))
                 .toInt(),
             1);
    const QJsonArray unused = preview.value(QStringLiteral("unusedMappings")).toArray();
    QCOMPARE(unused.size(), 2);
    QCOMPARE(unused.at(0).toObject().value(QStringLiteral("reason")).toString(),
             QStringLiteral("the store has no such department"));
    QVERIFY(
        unused.at(1).toObject().value(QStringLiteral("reason")).toString().contains(QStringLiteral("0099")));
    bool householdLeftAlone = false;
    for (const QJsonValue &department : preview.value(QStringLiteral("leftAlone")).toArray())
        householdLeftAlone |= department.toObject().value(QStringLiteral("did")).toInt() == 10;
    QVERIFY(householdLeftAlone);
}

void TestTarvikMerge::exitCodes_data()
{
    QTest::addColumn<QString>("setUp"); // statements the database gets before the run, "\n--\n" apart
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<int>("departmentsLeft"); // of 1, 2, 3; -1 when not checked

    const QString db = QStringLiteral("<db>");
    const QString map = QStringLiteral("<map>");
    const QStringList apply{
        QStringLiteral("apply"),           QStringLiteral("--database"), db, QStringLiteral("--mapping"), map,
        QStringLiteral("--no-safety-copy")};
    QTest::newRow("all merged") << QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = 3") << apply
                                << int(ExitAllMerged) << QString() << 0;
    QTest::newRow("one failed") << QString() << apply << int(ExitSomeFailed)
                                << QStringLiteral("tarvik-merge: 1 of 3 department(s) failed") << 1;
    QTest::newRow("no command") << QString() << QStringList{QStringLiteral("--database"), db}
                                << int(ExitNothingDone) << QStringLiteral("tarvik-merge: no command") << 3;
    QTest::newRow("unknown option") << QString() << (QStringList(apply) << QStringLiteral("--fast"))
                                    << int(ExitNothingDone) << QStringLiteral("tarvik-merge: Unknown option")
                                    << 3;
    QTest::newRow("mapping missing") << QString()
                                     << QStringList{QStringLiteral("apply"), QStringLiteral("--database"), db,
                                                    QStringLiteral("--mapping"),
                                                    QStringLiteral("/nonexistent/map.ini")}
                                     << int(ExitNothingDone)
                                     << QStringLiteral("tarvik-merge: mapping file \"/nonexistent/map.ini\"")
                                     << 3;
    QTest::newRow("database missing")
        << QString()
        << QStringList{QStringLiteral("apply"), QStringLiteral("--database"),
                       QStringLiteral("/nonexistent/x.fdb"), QStringLiteral("--mapping"), map}
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: nothing was done: cannot connect to") << -1;
    QTest::newRow("not a database") << QStringLiteral("<garble>") << apply << int(ExitNothingDone)
                                    << QStringLiteral("tarvik-merge: nothing was done: cannot connect to")
                                    << -1;
    QTest::newRow("pre-flight fails")
        << QStringLiteral("drop table TBL_WHS_UPDATES") << apply << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: the database lacks what merging needs") << 3;
    QTest::newRow("forcing fails")
        << QStringLiteral(
               "create exception E_REFUSED 'refused'\n--\ncreate trigger T_REFUSED for TBL_DEPARTMENTS "
               "before insert or update as begin exception E_REFUSED; end")
        << apply << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: the forcing step failed") << 3;
    QTest::newRow("report in another format")
        << QString() << (QStringList(apply) << QStringLiteral("--report") << QStringLiteral("r.txt"))
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: --report must end in .html or .json") << 3;
    QTest::newRow("jobs without stores")
        << QString() << (QStringList(apply) << QStringLiteral("-j") << QStringLiteral("2"))
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: -j belongs to a chain") << 3;
}

void TestTarvikMerge::exitCodes()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    QFETCH(int, departmentsLeft);

    const QString database = copyOfDemoDatabase();
    QList<QVariantList> inactiveBefore;
    {
        TestDatabase db(database);
        inactiveBefore = inactiveTriggers(db);
    }
    if (setUp == QLatin1String("<garble>")) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(16384, 'x'));
    } else if (!setUp.isEmpty()) {
        TestDatabase db(database);
        for (const QString &statement : setUp.split(QStringLiteral("\n--\n")))
            db.exec(statement);
        inactiveBefore = inactiveTriggers(db);
    }
    arguments.replaceInStrings(QStringLiteral("<db>"), database);
    arguments.replaceInStrings(QStringLiteral("<map>"), fMapping);
    arguments << QStringLiteral("--state") << path(QStringLiteral("exit-codes.ini"));

    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, exitCode);
    if (errorLine.isEmpty())
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    else
        QVERIFY2(run.lastErrorLine().startsWith(errorLine), qPrintable(run.err));
    if (departmentsLeft >= 0) {
        TestDatabase db(database);
        QCOMPARE(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
                 departmentsLeft);
        QCOMPARE(inactiveTriggers(db), inactiveBefore);
    }
}

void TestTarvikMerge::registrysLastDatabaseWithoutDatabaseOption()
{
    const QString database = copyOfDemoDatabase();
    RegistryFixture registry;
    registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("SHOP"), database, database);
    const CliRun run = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--mapping"), fMapping});
    QCOMPARE(run.exitCode, int(ExitAllMerged));
    QVERIFY2(run.out.startsWith(database + QStringLiteral(": 3 department(s) to merge")),
             qPrintable(run.out));

    registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("OTHER"), QString(), QString());
    const CliRun none = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--mapping"), fMapping});
    QCOMPARE(none.exitCode, int(ExitNothingDone));
    QVERIFY2(none.lastErrorLine().contains(QStringLiteral("the registry names no last database")),
             qPrintable(none.err));
}

void TestTarvikMerge::credentialsNeverShown()
{
    // The embedded engine takes any password, so the whole run goes through with it; the
    // log writes every statement and its parameters.
    RegistryFixture registry;
    registry.setDword(registry::Root::LocalMachine, QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 1);
    const QString password = QStringLiteral("Zq7-secret-Wv3");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    const QString report = path(QStringLiteral("credentials.json"));
    const QString stateFile = path(QStringLiteral("tarvik-merge.ini"));

    const CliRun applied = runTarvikMerge(applyArguments(copyOfDemoDatabase(), report), environment);
    QCOMPARE(applied.exitCode, int(ExitSomeFailed));
    const CliRun unreachable = runTarvikMerge(
        {QStringLiteral("apply"), QStringLiteral("--database"), QStringLiteral("127.0.0.1/1:/nowhere.fdb"),
         QStringLiteral("--mapping"), fMapping, QStringLiteral("--state"), stateFile},
        environment);
    QCOMPARE(unreachable.exitCode, int(ExitNothingDone));

    QFile reportFile(report);
    QVERIFY(reportFile.open(QIODevice::ReadOnly));
    QFile state(stateFile);
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QString log = tarvikMergeLog();
    QVERIFY(log.contains(QStringLiteral("update TBL_SALES set DEPT_ID")));
    for (const QString &text : {applied.out, applied.err, unreachable.out, unreachable.err, log,
                                QString::fromUtf8(reportFile.readAll()), QString::fromUtf8(state.readAll())})
        QVERIFY(!text.contains(password));
}

void TestTarvikMerge::staleTriggersRepairedBeforeTheRun()
{
    // A run of the window cut short left the triggers off, recorded in the database.
    const QString database = copyOfDemoDatabase();
    const QString stateFile = path(QStringLiteral("cut-short.ini"));
    QString trigger;
    QList<QVariantList> inactiveBefore;
    {
        TestDatabase db(database);
        inactiveBefore = inactiveTriggers(db);
        trigger = db.scalar(QStringLiteral("select first 1 trim(rdb$TRIGGER_NAME) from rdb$TRIGGERS where "
                                           "rdb$SYSTEM_FLAG = 0 and rdb$TRIGGER_INACTIVE = 0 order by 1"))
                      .toString();
    }
    {
        Tdm tool;
        tool.conx.setDatabase(database);
        tool.conx.Open();
        RecordingReporter reporter;
        const MergeStateFile windowsStateFile(path(QStringLiteral("window-cut-short.ini")));
        RunRecord run(tool, windowsStateFile, QStringLiteral("TarvikHierarchy"));
        run.begin(reporter);
        TriggerSwitch(tool, windowsStateFile, run.id()).SetAllTriggers(false);
    }

    QStringList arguments = applyArguments(database);
    arguments.replaceInStrings(path(QStringLiteral("tarvik-merge.ini")), stateFile);
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    QVERIFY2(run.out.contains(QStringLiteral("(TarvikHierarchy (process ")) &&
                 run.out.contains(QStringLiteral("These triggers have been switched on again: ")) &&
                 run.out.contains(trigger),
             qPrintable(run.out));
    TestDatabase db(database);
    QCOMPARE(inactiveTriggers(db), inactiveBefore);
}

void TestTarvikMerge::safetyCopyHoldsTheStoreBeforeTheRun()
{
    const QString database = copyOfDemoDatabase();
    QList<QVariantList> before;
    {
        TestDatabase db(database);
        before = databaseContent(db);
    }
    QStringList arguments = applyArguments(database, path(QStringLiteral("with-copy.json")));
    arguments.removeAll(QStringLiteral("--no-safety-copy"));
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(path(QStringLiteral("with-copy.json")), outcome));
    QVERIFY2(outcome.safetyCopy.startsWith(QFileInfo(database).absolutePath() + QStringLiteral("/backups/")),
             qPrintable(outcome.safetyCopy));
    QVERIFY(run.out.contains(QStringLiteral("Safety copy: ") + outcome.safetyCopy));
    // Taken before the forcing step: the store as it was before the run.
    TestDatabase copy(outcome.safetyCopy);
    const QList<QVariantList> copied = databaseContent(copy);
    QVERIFY2(copied == before, qPrintable(firstDifference(before, copied)));
}

void TestTarvikMerge::safetyCopyThatCannotBeMade_data()
{
    QTest::addColumn<bool>("assumeYes");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("stops the run") << false << int(ExitNothingDone);
    QTest::newRow("--yes goes on without") << true << int(ExitSomeFailed);
}

void TestTarvikMerge::safetyCopyThatCannotBeMade()
{
    QFETCH(bool, assumeYes);
    QFETCH(int, exitCode);
    // A file where the copies' folder would go.
    QTemporaryDir store;
    const QString database = store.filePath(QStringLiteral("shop.fdb"));
    QVERIFY(QFile::copy(demoTemplatePath(), database));
    QFile(database).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile blocker(store.filePath(QStringLiteral("backups")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QList<QVariantList> before;
    {
        TestDatabase db(database);
        before = databaseContent(db);
    }

    QStringList arguments = applyArguments(database);
    arguments.removeAll(QStringLiteral("--no-safety-copy"));
    if (assumeYes)
        arguments.append(QStringLiteral("--yes"));
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(QStringLiteral("The safety copy of the database could not be made")),
             qPrintable(run.err));
    TestDatabase db(database);
    if (assumeYes) {
        QVERIFY(run.err.contains(QStringLiteral("Go on without a safety copy? yes (--yes)")));
        QCOMPARE(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
                 1);
    } else {
        QVERIFY(run.err.contains(QStringLiteral("Go on without a safety copy? no (nobody to ask")));
        QCOMPARE(run.lastErrorLine(),
                 QStringLiteral("tarvik-merge: nothing was done: no safety copy was made, and "
                                "the run did not go on without one"));
        QVERIFY(databaseContent(db) == before);
    }
}

QTEST_GUILESS_MAIN(TestTarvikMerge)
#include "tst_tarvikmerge.moc"
