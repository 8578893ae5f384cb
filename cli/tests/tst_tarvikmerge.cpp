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
#include "testkit/DroppedVersions.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The user triggers that are off, as the demo has one switched off on purpose.
QList<QVariantList> inactiveTriggers(TestDatabase &db)
{
    // Trimmed names of the user triggers that are switched off, in name order, so that two reads
    // of the same database give equal lists and a before and an after can be compared with ==.
    // System triggers are left out.
    return db.rows(
        QStringLiteral("select trim(rdb$TRIGGER_NAME) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                       "rdb$TRIGGER_INACTIVE = 1 order by 1"));
}

// Every user generator's value: a generator's step is never rolled back, so a run that
// changes nothing must not take one.
QList<QVariantList> generatorValues(TestDatabase &db)
{
    // Each entry pairs a generator's name with its current value.
    QList<QVariantList> values;
    // Generators are read in name order, so the lists of two reads line up entry by entry.
    // gen_id(name, 0) reads the value without stepping it, so taking this reading changes nothing
    // of what it checks.
    for (const QVariantList &generator : db.rows(
             QStringLiteral("select trim(rdb$GENERATOR_NAME) from rdb$GENERATORS where rdb$SYSTEM_FLAG = 0 "
                            "order by 1")))
        values.append({generator.first(), db.scalar(QStringLiteral("select gen_id(%1, 0) from rdb$database")
                                                        .arg(generator.first().toString()))});
    // An empty list when the database has no user generators.
    return values;
}

// Once the program that changed the sales lines has cleared their old versions, a read finds
// at most the odd one whose change was not yet old enough when the clean-up read it (one, on
// the demo); without the clean-up, thousands.
void verifySalesCleared(TestDatabase &db)
{
    // The count of sales-line versions that one reading pass finds and drops. The bound of 10
    // allows for the odd one seen on the demo, while still failing when the clean-up did not run
    // at all.
    const int dropped = VersionsDroppedByReading(db, QStringLiteral("TBL_SALES"));
    // On failure the message is the count itself.
    QVERIFY2(dropped <= 10, qPrintable(QString::number(dropped)));
}

// Names of the plain files in the "backups" folder beside the database, where the safety copies
// go. Folders are not counted, and the list is empty while that folder does not exist. Tests
// compare its size before and after a run to learn whether the run made a copy.
QStringList backupsOf(const QString &database)
{
    return QDir(QFileInfo(database).absolutePath() + QStringLiteral("/backups")).entryList(QDir::Files);
}

} // namespace

// QtTest runs each private slot below as one test, in the order declared. Each slot that has a
// _data partner runs once per row that the partner adds. Every file a test writes goes into the
// one temporary folder, so files with the same name are shared by the tests that use them.
class TestTarvikMerge : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test, and writes the demo mapping that applyArguments passes to every
    // apply.
    void initTestCase();

    void applyLeavesTheDatabaseAsTheWindowsEngineDoes();
    void previewChangesNothing();
    void previewAsJson();
    void previewOfAFreshStoreMatchesItsApply();
    void exitCodes_data();
    void exitCodes();
    void registrysLastDatabaseWithoutDatabaseOption();
    void credentialsNeverShown();
    void staleTriggersRepairedBeforeTheRun();
    void safetyCopyHoldsTheStoreBeforeTheRun();
    void safetyCopyThatCannotBeMade_data();
    void safetyCopyThatCannotBeMade();
    void applyTwiceSecondHasNothingToDo();
    void databaseHeldByAnotherProgramSaidInWords();
    void suggestProposesAndChangesNothing();
    void undoPutsTheStoreBackAndKeepsLaterSales();
    void undoExitCodes_data();
    void undoExitCodes();

private:
    // The path of a file inside the shared temporary folder. The same name gives the same file in
    // every test.
    QString path(const QString &name) const { return fFolder.filePath(name); }
    QStringList applyArguments(const QString &database, const QString &report = QString()) const;
    QStringList undoArguments(const QString &database) const;

    // Removed with everything in it when the test object goes away.
    QTemporaryDir fFolder;
    // Path of the demo mapping written in initTestCase.
    QString fMapping;
};

void TestTarvikMerge::initTestCase()
{
    // A temporary folder that could not be made would leave every later path pointing nowhere, so
    // the whole run stops here.
    QVERIFY(fFolder.isValid());
    // writeMapping returns the path it wrote, which is what every apply's --mapping is given.
    fMapping = writeMapping(path(QStringLiteral("first-store.ini")), demoMapping);
}

QStringList TestTarvikMerge::applyArguments(const QString &database, const QString &report) const
{
    // Every apply goes to the same state file, tarvik-merge.ini. --no-safety-copy keeps most runs
    // from filling a backups folder; the tests that check the copy remove this option.
    QStringList arguments{QStringLiteral("apply"),
                          QStringLiteral("--database"),
                          database,
                          QStringLiteral("--mapping"),
                          fMapping,
                          QStringLiteral("--state"),
                          path(QStringLiteral("tarvik-merge.ini")),
                          QStringLiteral("--no-safety-copy")};
    // An empty report means the run is given no --report option at all.
    if (!report.isEmpty())
        arguments << QStringLiteral("--report") << report;
    return arguments;
}

QStringList TestTarvikMerge::undoArguments(const QString &database) const
{
    // --yes answers the undo's confirmation question. Without it, a run with nobody to ask does
    // not confirm, as the "nobody to confirm" row of undoExitCodes shows.
    return {QStringLiteral("undo"),
            QStringLiteral("--database"),
            database,
            QStringLiteral("--state"),
            path(QStringLiteral("tarvik-merge.ini")),
            QStringLiteral("--yes")};
}

// The same demo database is copied twice. One copy goes through the window's classes inside this
// process, the other through the tarvik-merge process, and the two must end up with the same
// content.
void TestTarvikMerge::applyLeavesTheDatabaseAsTheWindowsEngineDoes()
{
    // The window's way, in this process: repair, forcing step, the lists and tree of its
    // opening, "Add Suggestions" from the state file, "Apply Changes".
    const QString byWindow = copyOfDemoDatabase();
    {
        // A tool connected to the window's copy only.
        Tdm tool;
        tool.conx.setDatabase(byWindow);
        tool.conx.Open();
        RecordingReporter reporter;
        const MergeStateFile stateFile(path(QStringLiteral("window.ini")));
        // The same order as the window: repair what a cut-short run left, then the forcing step,
        // then load.
        RepairAfterConnect(tool, stateFile, reporter);
        // The forcing result tests as true only when the step succeeded. A failed step would leave
        // nothing fit to compare.
        QVERIFY(HierarchyForcing(tool, reporter).run());
        QStringList fOList;
        QStringList fHList;
        HierarchyTree tree;
        // Fills the two lists and the tree that MergeSuggestions reads next.
        HierarchyLoader(tool, reporter).loadAll(fOList, fHList, tree);
        // The demo mapping file is read as a state file, and its three departments become three
        // pending merges.
        const QList<PendingMerge> rows = MergeSuggestions(MergeStateFile(fMapping), fOList, tree);
        QCOMPARE(rows.size(), 3);
        // Applied inside the block, so the tool is gone before byWindow is opened again below.
        MergeEngine(tool, tree, stateFile, reporter).applyChanges(rows);
    }

    const QString byCli = copyOfDemoDatabase();
    const QString report = path(QStringLiteral("one-store.json"));
    // The same mapping, on a fresh copy, through the command line, with a JSON report.
    const CliRun run = runTarvikMerge(applyArguments(byCli, report));
    // One of the three merges fails on the demo, so "some failed" is the expected code, not "all
    // merged".
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    QVERIFY2(run.lastErrorLine().startsWith(QStringLiteral("tarvik-merge: 1 of 3 department(s) failed")),
             qPrintable(run.err));
    // The failed department is named by the server's own words on the error stream.
    QVERIFY(run.err.contains(QStringLiteral("TBL_DEPT_DEFAULTS")));
    // One progress line per department, on the error stream.
    QVERIFY2(run.err.contains(QStringLiteral("Department 1 of 3: Confectionery \u2192 ")),
             qPrintable(run.err));
    // The error stream must not contain this text.
    QVERIFY(!run.err.contains(QStringLiteral("Item Sales")));
    // The summary goes to the output stream, while progress and failures go to the error stream.
    QVERIFY(run.out.contains(QStringLiteral("2 of 3 departments merged, 1 failed.")));

    // Both databases are opened only after both runs, so neither run is competing for its file.
    TestDatabase expected(byWindow);
    TestDatabase actual(byCli);
    const QList<QVariantList> expectedContent = databaseContent(expected);
    const QList<QVariantList> actualContent = databaseContent(actual);
    // On a mismatch, firstDifference names the first row that differs.
    QVERIFY2(expectedContent == actualContent, qPrintable(firstDifference(expectedContent, actualContent)));
    // Not a pair of unchanged databases.
    QCOMPARE(actual.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
             1);

    StoreOutcome outcome;
    // Reads the JSON report back into the same StoreOutcome type that the run wrote it from.
    QVERIFY(ReadOutcomeJson(report, outcome));
    QCOMPARE(outcome.exitCode, int(ExitSomeFailed));
    QCOMPARE(outcome.mergedCount(), 2);
    QCOMPARE(outcome.departments.size(), 3);
    for (const DepartmentResult &department : outcome.departments)
        QCOMPARE(department.merged, department.DEPARTMENT != QLatin1String("Grocery"));
    // Household is in the store but not in the mapping.
    QVERIFY(outcome.leftAlone.contains(QStringLiteral("Household")));
    // The first merge re-pointed at least one row.
    QVERIFY(outcome.departments.first().repointedTotal() > 0);
    // Each failure keeps the server's reason, which names the table that blocked it.
    for (const DepartmentResult &department : outcome.departments) {
        if (!department.merged)
            QVERIFY(department.failure.reason.contains(QStringLiteral("TBL_DEPT_DEFAULTS")));
    }
    // The window's HTML report, beside the JSON one, and named in the summary.
    QCOMPARE(outcome.htmlReport, path(QStringLiteral("one-store.html")));
    // The HTML report takes the JSON report's name with .html in place of .json: one-store.json
    // gives one-store.html.
    QVERIFY(run.out.contains(QStringLiteral("The report is saved as ") + outcome.htmlReport));
    QFile html(outcome.htmlReport);
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Confectionery")));
    // The run is recorded like the window records it, in the state file it was given: the
    // merges that were made, not Grocery's.
    const QList<AppliedMerge> recorded =
        MergeStateFile(path(QStringLiteral("tarvik-merge.ini"))).appliedMerges();
    // Only the two merges that were made are recorded. This is the first test, in declared order,
    // to write tarvik-merge.ini, so the file holds nothing older.
    QCOMPARE(recorded.size(), 2);
    for (const AppliedMerge &merge : recorded)
        QVERIFY(merge.description != QLatin1String("Grocery"));
}

// Preview must leave every row as it was, while still predicting the failure. Its exit code is
// "all merged" even with one department predicted to fail.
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
    // Any text on the error stream fails the test as well as a wrong code, and the message shows
    // both streams.
    QVERIFY2(run.exitCode == int(ExitAllMerged) && run.err.isEmpty(),
             qPrintable(QStringLiteral("exit code %1: %2 %3").arg(run.exitCode).arg(run.err, run.out)));
    // Worked numbers from the demo: 3 departments are mapped and 1 of them is predicted to fail.
    QVERIFY(run.out.contains(QStringLiteral("3 department(s) to merge, 1 predicted to fail")));
    QVERIFY(run.out.contains(QStringLiteral("WILL FAIL: 1 row in TBL_DEPT_DEFAULTS")));
    QVERIFY(run.out.contains(QStringLiteral("Confectionery")));
    QVERIFY(run.out.contains(QStringLiteral("Left alone (not in the mapping)")));
    QVERIFY(run.out.contains(QStringLiteral("Household")));
    // The preview also states what the forcing step would do, here 139 departments created and 3
    // adopted, although forcing does not run.
    QVERIFY(run.out.contains(QStringLiteral("Before merging, forcing the wholesaler hierarchy will create "
                                            "139 departments, adopt 3 departments")));
    TestDatabase db(database);
    QVERIFY(databaseContent(db) == before);
}

void TestTarvikMerge::previewAsJson()
{
    // Two lines beyond the demo's three: a department the store lacks, and Household mapped to
    // 0099. The merges stay at three, and both new lines come back as unused.
    QList<AppliedMerge> mapping = demoMapping;
    mapping.append({QStringLiteral("Not In This Store"), QStringLiteral("0021")});
    mapping.append({QStringLiteral("Household"), QStringLiteral("0099")});
    const QString mappingFile = writeMapping(path(QStringLiteral("with-unused.ini")), mapping);
    const CliRun run =
        runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--database"), copyOfDemoDatabase(),
                        QStringLiteral("--mapping"), mappingFile, QStringLiteral("--json")});
    QCOMPARE(run.exitCode, int(ExitAllMerged));
    QJsonParseError error;
    // A parse error is checked next, with the raw output shown if the output is not one JSON
    // document.
    const QJsonObject preview = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
    const QJsonArray merges = preview.value(QStringLiteral("merges")).toArray();
    // Only the three mapped departments the store has are merges; the two extra lines are not.
    QCOMPARE(merges.size(), 3);
    // Grocery and its target both have department defaults.
    for (const QJsonValue &merge : merges) {
        const QJsonObject department = merge.toObject();
        // For each merge, predictedToFail is true exactly for Grocery, and every merge, failing or
        // not, lists rows it would re-point.
        QCOMPARE(department.value(QStringLiteral("predictedToFail")).toBool(),
                 department.value(QStringLiteral("department")).toString() == QLatin1String("Grocery"));
        QVERIFY(!department.value(QStringLiteral("repointed")).toArray().isEmpty());
    }
    // The first merge is the department whose did is 1.
    QCOMPARE(preview.value(QStringLiteral("merges"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("did"))
                 .toInt(),
             1);
    // Unused lines come in mapping order: the department the store lacks first, then Household,
    // whose reason names its target code 0099.
    const QJsonArray unused = preview.value(QStringLiteral("unusedMappings")).toArray();
    QCOMPARE(unused.size(), 2);
    QCOMPARE(unused.at(0).toObject().value(QStringLiteral("reason")).toString(),
             QStringLiteral("the store has no such department"));
    QVERIFY(
        unused.at(1).toObject().value(QStringLiteral("reason")).toString().contains(QStringLiteral("0099")));
    bool householdLeftAlone = false;
    // Household is still left alone although the mapping names it, since its line is unused. It is
    // found by its did of 10.
    for (const QJsonValue &department : preview.value(QStringLiteral("leftAlone")).toArray())
        householdLeftAlone |= department.toObject().value(QStringLiteral("did")).toInt() == 10;
    QVERIFY(householdLeftAlone);
}

// A mapping whose targets the forcing step has to create. The preview must predict that step
// without running it, and its merge-by-merge predictions must match the apply.
void TestTarvikMerge::previewOfAFreshStoreMatchesItsApply()
{
    // Targets that only the forcing step creates (CHILLED & FROZEN, HOUSEHOLD & NON-FOOD)
    // beside the demo's own mapping.
    QList<AppliedMerge> mapping = demoMapping;
    // This target and the two below exist only once the forcing step has run. The third
    // description also carries double quotes, which the mapping file must keep.
    mapping.append({QStringLiteral("Dairy & Chilled"), QStringLiteral("0024-2401")});
    mapping.append({QStringLiteral("Household"), QStringLiteral("0027")});
    mapping.append({QStringLiteral("Frozen \"Ready\" Meals"), QStringLiteral("0024-2405-24051")});
    const QString mappingFile = writeMapping(path(QStringLiteral("fresh-store.ini")), mapping);
    const QString database = copyOfDemoDatabase();
    // gen_id(..., 0) reads each of the three generators without stepping it.
    const QString generators = QStringLiteral("select gen_id(GEN_DEPARTMENT, 0), gen_id(GEN_SUB_DEPT, 0), "
                                              "gen_id(GEN_L3DID, 0) from rdb$database");
    QList<QVariantList> before;
    QList<QVariantList> generatorsBefore;
    {
        TestDatabase db(database);
        before = databaseContent(db);
        generatorsBefore = db.rows(generators);
    }

    const CliRun preview =
        runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--database"), database,
                        QStringLiteral("--mapping"), mappingFile, QStringLiteral("--json")});
    // Preview's code is "all merged" even when some merges are predicted to fail.
    QCOMPARE(preview.exitCode, int(ExitAllMerged));
    // Parsed without an error check; a bad document gives an empty object, and the comparisons
    // below then fail.
    const QJsonObject json = QJsonDocument::fromJson(preview.out.toUtf8()).object();
    {
        // Nothing changed, not even a generator.
        TestDatabase db(database);
        QVERIFY(databaseContent(db) == before);
        // Equal generators show that the preview did not run the forcing step in a transaction and
        // roll it back, since a generator's step would have stayed.
        QCOMPARE(db.rows(generators), generatorsBefore);
    }
    // The forcing step as the preview predicted it is the one that runs.
    ForcingResult forced;
    {
        // A separate fresh copy, so the real forcing step runs on the same starting point as the
        // preview saw.
        const QString forcedCopy = copyOfDemoDatabase();
        Tdm tool;
        tool.conx.setDatabase(forcedCopy);
        tool.conx.Open();
        RecordingReporter reporter;
        forced = HierarchyForcing(tool, reporter).run();
        QVERIFY(forced);
    }
    const QJsonObject forcing = json.value(QStringLiteral("forcing")).toObject();
    // The description of each department under one key of the preview's forcing section, in the
    // preview's order.
    const auto descriptions = [&](const char *key) {
        QStringList texts;
        for (const QJsonValue &department : forcing.value(QLatin1String(key)).toArray())
            texts.append(department.toObject().value(QStringLiteral("description")).toString());
        return texts;
    };
    // The same list of descriptions, taken from the step that really ran.
    const auto forcedDescriptions = [](const QList<ForcedDepartment> &departments) {
        QStringList texts;
        for (const ForcedDepartment &department : departments)
            texts.append(department.description);
        return texts;
    };
    // Both lists must be non-empty, so the comparisons below cannot pass as two empty lists. The
    // renamed list may be empty on both sides.
    QVERIFY(!forced.created.isEmpty() && !forced.adopted.isEmpty());
    QCOMPARE(descriptions("created"), forcedDescriptions(forced.created));
    QCOMPARE(descriptions("adopted"), forcedDescriptions(forced.adopted));
    QCOMPARE(descriptions("renamed"), forcedDescriptions(forced.renamed));
    // Once forcing has made the targets, each of the six mapping lines is used.
    QVERIFY(json.value(QStringLiteral("unusedMappings")).toArray().isEmpty());

    QStringList arguments = applyArguments(database, path(QStringLiteral("fresh-store.json")));
    // applyArguments always passes the demo mapping. Its one occurrence is swapped for this test's
    // mapping.
    arguments[arguments.indexOf(fMapping)] = mappingFile;
    const CliRun apply = runTarvikMerge(arguments);
    // Grocery still fails here, as in the demo mapping.
    QCOMPARE(apply.exitCode, int(ExitSomeFailed));
    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(path(QStringLiteral("fresh-store.json")), outcome));

    // Department by department, the preview's prediction is the run's result.
    const QJsonArray merges = json.value(QStringLiteral("merges")).toArray();
    // Each of the six mapping lines is one predicted merge.
    QCOMPARE(merges.size(), mapping.size());
    QCOMPARE(outcome.departments.size(), merges.size());
    // The report lists departments in the preview's order, so the two are paired by index.
    for (qsizetype i = 0; i < merges.size(); ++i) {
        const QJsonObject predicted = merges.at(i).toObject();
        const DepartmentResult &result = outcome.departments.at(i);
        QCOMPARE(predicted.value(QStringLiteral("department")).toString(), result.DEPARTMENT);
        // A predicted failure must be a department that was not merged, and the other way round.
        QCOMPARE(predicted.value(QStringLiteral("predictedToFail")).toBool(), !result.merged);
    }
}

void TestTarvikMerge::exitCodes_data()
{
    // The "forcing fails" row needs two statements and uses this separator between them.
    // "<garble>" is a word for exitCodes rather than a statement.
    QTest::addColumn<QString>("setUp"); // statements the database gets before the run, "\n--\n" apart
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    // How many of the departments with DEPT_ID 1, 2 and 3 remain after the run. 0 means all three
    // were merged away, and 3 means none was.
    QTest::addColumn<int>("departmentsLeft");    // of 1, 2, 3; -1 when not checked
    QTest::addColumn<QByteArray>("mappingText"); // written as <map> when not empty
    // Checked only when the departments are counted, which needs a database that can still be
    // opened.
    QTest::addColumn<bool>("unchanged");         // every row of the database as before the run

    // Placeholders that exitCodes replaces with this row's own paths before the run.
    const QString db = QStringLiteral("<db>");
    const QString map = QStringLiteral("<map>");
    // The state file is not set here. exitCodes adds its own unless a row passes --state itself.
    const QStringList apply{
        QStringLiteral("apply"),           QStringLiteral("--database"), db, QStringLiteral("--mapping"), map,
        QStringLiteral("--no-safety-copy")};
    // Deleting department 3's row in TBL_DEPT_DEFAULTS removes the one failure, so all three merge
    // and none of 1, 2, 3 is left. The error stream then holds progress lines only.
    QTest::newRow("all merged") << QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = 3") << apply
                                << int(ExitAllMerged) << QString() << 0 << QByteArray() << false;
    // The demo as it is: two merged, one left.
    QTest::newRow("one failed") << QString() << apply << int(ExitSomeFailed)
                                << QStringLiteral("tarvik-merge: 1 of 3 department(s) failed") << 1
                                << QByteArray() << false;
    // A check on the sales rows that every re-pointing breaks.
    QTest::newRow("all failed") << QStringLiteral("alter table TBL_SALES add constraint CK_SALES_OLD check "
                                                  "(DEPT_ID in (1, 2, 3) or DEPT_ID is null)")
                                << apply << int(ExitNothingDone)
                                << QStringLiteral("tarvik-merge: nothing was merged on <db>: all 3 "
                                                  "department(s) failed")
                                << 3 << QByteArray() << false;
    // The common start of each refusal of the mapping file. These rows are refused before any
    // change, so the database is compared row by row.
    const QString refused = QStringLiteral("tarvik-merge: nothing was done: mapping file \"<map>\" ");
    // Well-formed INI text whose only section is [SETTINGS].
    QTest::newRow("mapping without [APPLIED]")
        << QString() << apply << int(ExitNothingDone)
        << refused + QStringLiteral("has no [APPLIED] section, so it is no merge state file") << 3
        << QByteArray("[SETTINGS]\nConfectionery=0020\n") << true;
    // Content that is not text at all.
    QTest::newRow("mapping of random bytes")
        << QString() << apply << int(ExitNothingDone) << refused + QStringLiteral("is no text file") << 3
        << QByteArray::fromHex("8f00d2e17a3b0001ff9c4410be07") << true;
    // Lines that name databases, one per line, after a comment: the run notes that the file looks
    // like a stores list.
    QTest::newRow("stores list as mapping")
        << QString() << apply << int(ExitNothingDone)
        << refused + QStringLiteral("has no [APPLIED] section, so it is no merge state file (it looks like "
                                    "a stores list")
        << 3 << QByteArray("# the chain\nlocalhost:/data/shop12.fdb\n/data/shop13.fdb\n") << true;
    QTest::newRow("malformed mapping lines")
        << QString() << apply << int(ExitNothingDone) << QStringLiteral("<map>:5: \"abc\" is no code path")
        << 3
        << QByteArray(
               "[APPLIED]\nConfectionery=0020-2001-20011\n; a comment\nSoft Drinks 0021\nGrocery=abc\n")
        << true;
    QTest::newRow("mapping names a department twice")
        << QString() << apply << int(ExitNothingDone)
        << refused + QStringLiteral("names \"AAA\" on line 3 and again on line 5: which target is meant?")
        << 3 << QByteArray("; store 12\n[APPLIED]\nAAA=0001\nGrocery=0023\n aaa =0001-0001\n") << true;
    // The placeholder becomes a real folder that exitCodes creates.
    QTest::newRow("state file is a folder")
        << QString() << (QStringList(apply) << QStringLiteral("--state") << QStringLiteral("<folder>"))
        << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: state file \"<folder>\" is a folder, not a file")
        << 3 << QByteArray() << true;
    // Options without a command word.
    QTest::newRow("no command") << QString() << QStringList{QStringLiteral("--database"), db}
                                << int(ExitNothingDone) << QStringLiteral("tarvik-merge: no command") << 3
                                << QByteArray() << false;
    // An option the tool does not know, added to an otherwise valid apply.
    QTest::newRow("unknown option") << QString() << (QStringList(apply) << QStringLiteral("--fast"))
                                    << int(ExitNothingDone) << QStringLiteral("tarvik-merge: Unknown option")
                                    << 3 << QByteArray() << false;
    // The row checks only the start of the message, up to the file's path.
    QTest::newRow("mapping missing") << QString()
                                     << QStringList{QStringLiteral("apply"), QStringLiteral("--database"), db,
                                                    QStringLiteral("--mapping"),
                                                    QStringLiteral("/nonexistent/map.ini")}
                                     << int(ExitNothingDone)
                                     << QStringLiteral("tarvik-merge: mapping file \"/nonexistent/map.ini\"")
                                     << 3 << QByteArray() << false;
    // -1 skips the department count, since there is no database file to open.
    QTest::newRow("database missing")
        << QString()
        << QStringList{QStringLiteral("apply"), QStringLiteral("--database"),
                       QStringLiteral("/nonexistent/x.fdb"), QStringLiteral("--mapping"), map}
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: nothing was done: cannot connect to") << -1
        << QByteArray() << false;
    // The database file is overwritten with plain bytes, so nothing can open it afterwards and the
    // departments are not counted.
    QTest::newRow("not a database") << QStringLiteral("<garble>") << apply << int(ExitNothingDone)
                                    << QStringLiteral("tarvik-merge: nothing was done: cannot connect to")
                                    << -1 << QByteArray() << false;
    // Without this table, the pre-flight check refuses before any change.
    QTest::newRow("pre-flight fails")
        << QStringLiteral("drop table TBL_WHS_UPDATES") << apply << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: the database lacks what merging needs") << 3
        << QByteArray() << true;
    // An exception raised before every insert or update on TBL_DEPARTMENTS makes the forcing step
    // fail. The run must then leave every row, this trigger included, as it was.
    QTest::newRow("forcing fails")
        << QStringLiteral(
               "create exception E_REFUSED 'refused'\n--\ncreate trigger T_REFUSED for TBL_DEPARTMENTS "
               "before insert or update as begin exception E_REFUSED; end")
        << apply << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: the forcing step failed") << 3 << QByteArray()
        << true;
    // Only .html and .json are accepted report names.
    QTest::newRow("report in another format")
        << QString() << (QStringList(apply) << QStringLiteral("--report") << QStringLiteral("r.txt"))
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: --report must end in .html or .json") << 3
        << QByteArray() << false;
    // -j with a single database is refused.
    QTest::newRow("jobs without stores")
        << QString() << (QStringList(apply) << QStringLiteral("-j") << QStringLiteral("2"))
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: -j belongs to a chain") << 3 << QByteArray()
        << false;
}

void TestTarvikMerge::exitCodes()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    QFETCH(int, departmentsLeft);
    QFETCH(QByteArray, mappingText);
    QFETCH(bool, unchanged);

    // A fresh copy for each row.
    const QString database = copyOfDemoDatabase();
    QList<QVariantList> inactiveBefore;
    {
        TestDatabase db(database);
        // The switched-off triggers as the copy came, for rows that leave the database untouched
        // before the run.
        inactiveBefore = inactiveTriggers(db);
    }
    // The garble row overwrites the whole file with 16 KiB of 'x'.
    if (setUp == QLatin1String("<garble>")) {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(16384, 'x'));
    } else if (!setUp.isEmpty()) {
        TestDatabase db(database);
        for (const QString &statement : setUp.split(QStringLiteral("\n--\n")))
            db.exec(statement);
        // Read again after the set-up, so the check compares against the database as the run
        // received it.
        inactiveBefore = inactiveTriggers(db);
    }
    QString mapping = fMapping;
    // A non-empty mappingText replaces the demo mapping with a file holding exactly those bytes.
    if (!mappingText.isEmpty()) {
        mapping = path(QStringLiteral("bad-mapping.ini"));
        QFile file(mapping);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mappingText);
    }
    QList<QVariantList> contentBefore;
    // Only rows that expect no change pay for reading the whole database first.
    if (unchanged) {
        TestDatabase db(database);
        contentBefore = databaseContent(db);
    }
    // Created for every row. Only the state-file-is-a-folder row points at it.
    const QString folder = path(QStringLiteral("a-folder"));
    QDir().mkpath(folder);
    // A loop over one string applies the three replacements to errorLine only.
    for (QString *text : {&errorLine}) {
        text->replace(QStringLiteral("<db>"), database);
        text->replace(QStringLiteral("<map>"), mapping);
        text->replace(QStringLiteral("<folder>"), folder);
    }
    arguments.replaceInStrings(QStringLiteral("<db>"), database);
    arguments.replaceInStrings(QStringLiteral("<map>"), mapping);
    arguments.replaceInStrings(QStringLiteral("<folder>"), folder);
    // A state file inside the temporary folder unless the row passes its own.
    if (!arguments.contains(QStringLiteral("--state")))
        arguments << QStringLiteral("--state") << path(QStringLiteral("exit-codes.ini"));

    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // With no expected message, every non-empty line on the error stream must be a department's
    // progress line.
    if (errorLine.isEmpty()) {
        // Progress alone: a line per department.
        for (const QString &line : run.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("Department ")), qPrintable(run.err));
    } else
        QVERIFY2(run.lastErrorLine().startsWith(errorLine), qPrintable(run.err));
    // Rows with -1 have no database to count in.
    if (departmentsLeft >= 0) {
        TestDatabase db(database);
        QCOMPARE(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
                 departmentsLeft);
        // Whatever the outcome, the run must leave exactly the same triggers switched off as
        // before it.
        QCOMPARE(inactiveTriggers(db), inactiveBefore);
        if (unchanged) {
            const QList<QVariantList> content = databaseContent(db);
            QVERIFY2(content == contentBefore, qPrintable(firstDifference(contentBefore, content)));
        }
    }
}

// With no --database, preview falls back to the database the registry names last. The output
// starts with that path, then the preview's summary.
void TestTarvikMerge::registrysLastDatabaseWithoutDatabaseOption()
{
    const QString database = copyOfDemoDatabase();
    RegistryFixture registry;
    // The same path is given for both database arguments of setDatabase.
    registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("SHOP"), database, database);
    const CliRun run = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--mapping"), fMapping});
    QCOMPARE(run.exitCode, int(ExitAllMerged));
    QVERIFY2(run.out.startsWith(database + QStringLiteral(": 3 department(s) to merge")),
             qPrintable(run.out));

    // After this entry under another name with empty paths, the run finds no last database and
    // refuses.
    registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("OTHER"), QString(), QString());
    const CliRun none = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--mapping"), fMapping});
    QCOMPARE(none.exitCode, int(ExitNothingDone));
    QVERIFY2(none.lastErrorLine().contains(QStringLiteral("the registry names no last database")),
             qPrintable(none.err));
}

// Credentials come only from the environment. They must appear in none of the streams, the report,
// the state file or the debug log, whether the run succeeds or cannot connect.
void TestTarvikMerge::credentialsNeverShown()
{
    // The embedded engine takes any password, so the whole run goes through with it; the
    // log writes every statement and its parameters.
    RegistryFixture registry;
    // Debug level 1 switches on the log that this test searches.
    registry.setDword(registry::Root::LocalMachine, QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 1);
    const QString password = QStringLiteral("Zq7-secret-Wv3");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    environment.insert(QStringLiteral("ISC_PASSWORD"), password);
    const QString report = path(QStringLiteral("credentials.json"));
    const QString stateFile = path(QStringLiteral("tarvik-merge.ini"));

    // A full apply that runs with the password set.
    const CliRun applied = runTarvikMerge(applyArguments(copyOfDemoDatabase(), report), environment);
    QCOMPARE(applied.exitCode, int(ExitSomeFailed));
    // A network path to port 1 on the local host, where the connection fails. The message for that
    // failure must not show the password either.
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
    // Shows that the log really holds statements, so its lack of the password is not the lack of a
    // log.
    QVERIFY(log.contains(QStringLiteral("update TBL_SALES set DEPT_ID")));
    // Each of the seven texts is searched for the password.
    for (const QString &text : {applied.out, applied.err, unreachable.out, unreachable.err, log,
                                QString::fromUtf8(reportFile.readAll()), QString::fromUtf8(state.readAll())})
        QVERIFY(!text.contains(password));
}

// The window's classes start a run and switch every trigger off, and the block ends without
// finishing that run. The tool's repair must find the record, switch the triggers back on and say
// so.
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
        // The first trigger that is on; it is switched off below and must be named when it is
        // switched on again.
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
        // Begins a run record under this name in the database, the record that the repair later
        // finds.
        RunRecord run(tool, windowsStateFile, QStringLiteral("TarvikHierarchy"));
        run.begin(reporter);
        // Switches every trigger off under this run's id, and the run is never ended, leaving them
        // off.
        TriggerSwitch(tool, windowsStateFile, run.id()).SetAllTriggers(false);
    }

    QStringList arguments = applyArguments(database);
    // The stale run is recorded in the database and in the window's own state file, while the tool
    // is given a different one, so the repair does not depend on sharing a state file with the
    // window.
    arguments.replaceInStrings(path(QStringLiteral("tarvik-merge.ini")), stateFile);
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    // Notes go to the error stream, which the output's JSON never shares.
    QVERIFY2(run.err.contains(QStringLiteral("(TarvikHierarchy (process ")) &&
                 run.err.contains(QStringLiteral("These triggers have been switched on again: ")) &&
                 run.err.contains(trigger),
             qPrintable(run.err));
    TestDatabase db(database);
    // The demo's deliberately off trigger stays off, and every other one is back on.
    QCOMPARE(inactiveTriggers(db), inactiveBefore);
}

// With the safety copy on, the copy goes into the backups folder beside the database, is named in
// the summary and the report, and holds the store as it was before the run.
void TestTarvikMerge::safetyCopyHoldsTheStoreBeforeTheRun()
{
    const QString database = copyOfDemoDatabase();
    QList<QVariantList> before;
    {
        TestDatabase db(database);
        before = databaseContent(db);
    }
    QStringList arguments = applyArguments(database, path(QStringLiteral("with-copy.json")));
    // Removing this option is what turns the safety copy on.
    arguments.removeAll(QStringLiteral("--no-safety-copy"));
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(path(QStringLiteral("with-copy.json")), outcome));
    // The path in the report must lie inside that backups folder.
    QVERIFY2(outcome.safetyCopy.startsWith(QFileInfo(database).absolutePath() + QStringLiteral("/backups/")),
             qPrintable(outcome.safetyCopy));
    QVERIFY(run.out.contains(QStringLiteral("Safety copy: ") + outcome.safetyCopy));
    // Taken before the forcing step: the store as it was before the run.
    TestDatabase copy(outcome.safetyCopy);
    const QList<QVariantList> copied = databaseContent(copy);
    // Equal to the content before the run: the copy was taken before the forcing step or any merge
    // changed a row.
    QVERIFY2(copied == before, qPrintable(firstDifference(before, copied)));
}

// The same blocked copy, once without --yes and once with it.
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
    // A private folder, so its backups path can be blocked without touching the other tests'
    // copies.
    const QString database = store.filePath(QStringLiteral("shop.fdb"));
    QVERIFY(QFile::copy(demoTemplatePath(), database));
    // The copy is made readable and writable by its owner, whatever permissions it took from the
    // template.
    QFile(database).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // An empty file named "backups" sits where the copies' folder would be created.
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
    // --yes answers the "go on without a copy" question. Without it, and with nobody to ask, the
    // answer is no.
    if (assumeYes)
        arguments.append(QStringLiteral("--yes"));
    const CliRun run = runTarvikMerge(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(QStringLiteral("The safety copy of the database could not be made")),
             qPrintable(run.err));
    TestDatabase db(database);
    if (assumeYes) {
        QVERIFY(run.err.contains(QStringLiteral("Go on without a safety copy? yes (--yes)")));
        // With --yes the run goes on and merges as usual: one of the three is left.
        QCOMPARE(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3)")),
                 1);
    } else {
        QVERIFY(run.err.contains(QStringLiteral("Go on without a safety copy? no (nobody to ask")));
        QCOMPARE(run.lastErrorLine(),
                 QStringLiteral("tarvik-merge: nothing was done: no safety copy was made, and "
                                "the run did not go on without one"));
        // Refused before any change, so every row is as before.
        QVERIFY(databaseContent(db) == before);
    }
}

// The first apply merges two departments and makes one safety copy. A second apply with a mapping
// of just those two finds neither, and must do nothing: no copy, no forcing, no generator step.
void TestTarvikMerge::applyTwiceSecondHasNothingToDo()
{
    QTemporaryDir store;
    const QString database = store.filePath(QStringLiteral("shop.fdb"));
    QVERIFY(QFile::copy(demoTemplatePath(), database));
    // The copy is made readable and writable by its owner, as in the test above.
    QFile(database).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QStringList arguments = applyArguments(database);
    arguments.removeAll(QStringLiteral("--no-safety-copy"));
    const CliRun first = runTarvikMerge(arguments);
    QCOMPARE(first.exitCode, int(ExitSomeFailed));
    // The first run made exactly one copy in its own folder.
    QCOMPARE(backupsOf(database).size(), 1);
    QList<QVariantList> before;
    {
        TestDatabase db(database);
        // Generators are included because a forcing step or a merge would step them even where the
        // rows end the same.
        before = databaseContent(db) + generatorValues(db);
    }

    // Grocery is still there but fails; the mapping's other departments are gone: the
    // second run merges Grocery again. A mapping without it has nothing left to do.
    const QString merged = writeMapping(path(QStringLiteral("merged-two.ini")), demoMapping.mid(0, 2));
    // The path of the demo mapping, in the first run's arguments, becomes the two-line mapping.
    arguments.replaceInStrings(fMapping, merged);
    arguments << QStringLiteral("--json");
    const CliRun second = runTarvikMerge(arguments);
    // Nothing left to merge counts as "all merged", with nothing on the error stream.
    QCOMPARE(second.exitCode, int(ExitAllMerged));
    QVERIFY2(second.err.isEmpty(), qPrintable(second.err));
    const QJsonObject outcome = QJsonDocument::fromJson(second.out.toUtf8()).object();
    QCOMPARE(outcome.value(QStringLiteral("exitCode")).toInt(), int(ExitAllMerged));
    QVERIFY2(outcome.value(QStringLiteral("message"))
                 .toString()
                 .contains(QStringLiteral("no department of the "
                                          "mapping is left")),
             qPrintable(second.out));
    // No departments were attempted.
    QCOMPARE(outcome.value(QStringLiteral("departments")).toArray().size(), 0);
    // No safety copy, no forcing step, no change.
    QCOMPARE(backupsOf(database).size(), 1);
    // Rows and generators are both unchanged.
    TestDatabase db(database);
    const QList<QVariantList> after = databaseContent(db) + generatorValues(db);
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
}

void TestTarvikMerge::databaseHeldByAnotherProgramSaidInWords()
{
    const QString database = copyOfDemoDatabase();
    // Opening it here is enough to hold the file while the tool runs.
    TestDatabase holder(database); // this process holds the file through the embedded engine
    // A first query makes sure the file really is in use before the run starts.
    holder.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS"));
    const CliRun run = runTarvikMerge(applyArguments(database));
    // The tool must refuse and name the holder in words, while also giving the engine's own text.
    QCOMPARE(run.exitCode, int(ExitNothingDone));
    QVERIFY2(run.lastErrorLine().contains(QStringLiteral("the database is held by another program")),
             qPrintable(run.err));
    QVERIFY2(run.lastErrorLine().contains(QStringLiteral("The engine said: ")), qPrintable(run.err));
}

// Suggest reads several stores and writes a proposed mapping. It changes none of the stores, and a
// store it cannot read is noted without stopping the others.
void TestTarvikMerge::suggestProposesAndChangesNothing()
{
    // Two separate copies, so "2 of 2 stores" can be counted.
    const QStringList databases{copyOfDemoDatabase(), copyOfDemoDatabase()};
    QList<QVariantList> before;
    for (const QString &database : databases) {
        TestDatabase db(database);
        before += databaseContent(db) + generatorValues(db);
    }
    // The saved merges of a store done before know Soft Drinks; the mapping under review
    // has Confectionery already; the rest goes by name.
    const QString saved = writeMapping(path(QStringLiteral("saved.ini")),
                                       {{QStringLiteral("Soft Drinks"), QStringLiteral("0021")}});
    // Only the first line of the demo mapping, Confectionery, which the proposal must keep as it
    // is.
    const QString mapping = writeMapping(path(QStringLiteral("under-review.ini")), demoMapping.mid(0, 1));
    const QString stores = path(QStringLiteral("suggest-stores.txt"));
    {
        QFile file(stores);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two copies, then a path that cannot be read, one per line.
        file.write((databases.join(u'\n') + QStringLiteral("\n/nowhere/shop.fdb\n")).toUtf8());
    }
    const QString out = path(QStringLiteral("proposed.ini"));
    // --state gives the saved merges, while --out receives the proposal.
    const CliRun run = runTarvikMerge({QStringLiteral("suggest"), QStringLiteral("--stores"), stores,
                                       QStringLiteral("--mapping"), mapping, QStringLiteral("--state"), saved,
                                       QStringLiteral("--out"), out});
    // A store that cannot be read is named, and the others still count.
    QCOMPARE(run.exitCode, int(ExitSomeFailed));
    // Everything goes to the --out file, so the output stream stays empty.
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("tarvik-merge: /nowhere/shop.fdb not read: cannot connect")),
             qPrintable(run.err));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The unreadable store appears in the proposal as a comment line.
    QVERIFY2(text.contains(QStringLiteral("\n; not read: /nowhere/shop.fdb: cannot connect")),
             qPrintable(text));
    // Each proposed line is preceded by a comment naming its rule and how many stores support it.
    // Here Soft Drinks comes from the saved merge, found in 2 of 2 stores.
    QVERIFY2(text.contains(QStringLiteral("\n; saved merge, 2 of 2 stores: 0021 ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nSoft Drinks = 0021\n")), qPrintable(text));
    // Grocery is proposed by name. The comment's percentage varies, so \d+ matches it, and the
    // target's description ends in GROCERY just before the line break.
    QVERIFY2(
        QRegularExpression(QStringLiteral("\n; by name \\d+ %, 2 of 2 stores: [^\n]*GROCERY\nGrocery = 0023"))
            .match(text)
            .hasMatch(),
        qPrintable(text));
    // The mapping's own line stays as it was, and the file is a mapping the next run reads.
    const QList<AppliedMerge> proposed = MergeStateFile(out).appliedMerges();
    // The mapping's own line comes first in the proposal.
    QCOMPARE(proposed.first().description, QStringLiteral("Confectionery"));
    // Grocery is proposed once even though both stores have it.
    QCOMPARE(std::count_if(
                 proposed.begin(), proposed.end(),
                 [](const AppliedMerge &merge) { return merge.description == QLatin1String("Grocery"); }),
             1);
    // The proposal is itself a mapping that preview reads.
    const CliRun preview = runTarvikMerge({QStringLiteral("preview"), QStringLiteral("--database"),
                                           databases.first(), QStringLiteral("--mapping"), out});
    QCOMPARE(preview.exitCode, int(ExitAllMerged));

    // A single --database, no mapping and --quiet. Without a mapping line, Confectionery must now
    // come from the name rule, and --quiet leaves the error stream empty.
    const CliRun json = runTarvikMerge({QStringLiteral("suggest"), QStringLiteral("--database"),
                                        databases.first(), QStringLiteral("--state"), saved,
                                        QStringLiteral("--json"), QStringLiteral("--quiet")});
    QCOMPARE(json.exitCode, int(ExitAllMerged));
    QVERIFY2(json.err.isEmpty(), qPrintable(json.err));
    const QJsonArray lines =
        QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("proposed")).toArray();
    QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QJsonValue &line) {
        return line.toObject().value(QStringLiteral("description")).toString() ==
                   QLatin1String("Confectionery") &&
               line.toObject().value(QStringLiteral("rule")).toString() == QLatin1String("name");
    }));

    QList<QVariantList> after;
    for (const QString &database : databases) {
        TestDatabase db(database);
        after += databaseContent(db) + generatorValues(db);
    }
    // The four runs left both copies' rows and generators as before.
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
}

// An apply, then an undo that must restore every row as it was before the apply, while keeping a
// sale written after the apply where it was written.
void TestTarvikMerge::undoPutsTheStoreBackAndKeepsLaterSales()
{
    // Forced as the window's opening does, so that the run itself changes only what its
    // merges change: an undo puts back the merges, never the forcing step.
    const QString database = copyOfDemoDatabase();
    {
        Tdm tool;
        tool.conx.setDatabase(database);
        tool.conx.Open();
        RecordingReporter reporter;
        // Forced beforehand, so the apply's forcing step has nothing to do and the "before" below
        // is what the undo should return to.
        QVERIFY(HierarchyForcing(tool, reporter).run());
    }
    QList<QVariantList> before;
    int confectionerySale = 0;
    {
        TestDatabase db(database);
        before = databaseContent(db);
        // The lowest sale in department 1, used to learn where the merge moved department 1's
        // sales.
        confectionerySale = db.count(QStringLiteral("select min(SALES_ID) from TBL_SALES where DEPT_ID = 1"));
    }
    QCOMPARE(runTarvikMerge(applyArguments(database)).exitCode, int(ExitSomeFailed));
    // A till's sale in Confectionery's target after the run: it stays where it was written.
    int target = 0;
    {
        TestDatabase db(database);
        verifySalesCleared(db);
        // The department that sale sits in after the merge.
        target = db.count(
            QStringLiteral("select DEPT_ID from TBL_SALES where SALES_ID = %1").arg(confectionerySale));
        // Above 3, so the sale really moved out of departments 1, 2 and 3.
        QVERIFY(target > 3);
        // A new sale in the target after the apply, as a till would write it.
        db.exec(QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY) values (999999, %1, 1)")
                    .arg(target));
    }

    // The backups before the undo, to check that the undo adds one.
    const QStringList backups = backupsOf(database);
    const QString report = path(QStringLiteral("undo.json"));
    // undoArguments has no --no-safety-copy, so the undo makes its copy.
    const CliRun run = runTarvikMerge(undoArguments(database) << QStringLiteral("--report") << report);
    QVERIFY2(run.exitCode == int(ExitAllMerged),
             qPrintable(QStringLiteral("exit code %1: %2 %3").arg(run.exitCode).arg(run.err, run.out)));
    // What it puts back, named before the undo begins.
    QVERIFY2(run.out.contains(QStringLiteral("merged 2 department(s) that can be put back:")) &&
                 run.out.contains(QStringLiteral("\n  Confectionery, merged into ")),
             qPrintable(run.out));
    StoreOutcome outcome;
    QVERIFY(ReadOutcomeJson(report, outcome));
    QCOMPARE(outcome.command, QStringLiteral("undo"));
    QCOMPARE(outcome.exitCode, int(ExitAllMerged));
    QCOMPARE(outcome.mergedCount(), 2);
    QCOMPARE(outcome.departments.size(), 2);
    // As with apply, the HTML report takes the JSON report's name with .html.
    QCOMPARE(outcome.htmlReport, path(QStringLiteral("undo.html")));
    QVERIFY(run.out.contains(outcome.htmlReport));
    QFile html(outcome.htmlReport);
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Soft Drinks")));
    // As the window's undo, it can itself be taken back: a copy of the store as the run left it.
    QCOMPARE(backupsOf(database).size(), backups.size() + 1);
    QVERIFY2(run.out.contains(QStringLiteral("Safety copy: ")), qPrintable(run.out));

    {
        TestDatabase db(database);
        verifySalesCleared(db);
        // The later sale is still in the target department.
        QCOMPARE(
            db.count(QStringLiteral("select count(*) from TBL_SALES where SALES_ID = 999999 and DEPT_ID = %1")
                         .arg(target)),
            1);
        // Removed so the rest of the store can be compared with the state before the apply.
        db.exec(QStringLiteral("delete from TBL_SALES where SALES_ID = 999999"));
        const QList<QVariantList> after = databaseContent(db);
        QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
    }

    // Put back once: a second undo finds nothing left, and changes nothing.
    const CliRun again = runTarvikMerge(undoArguments(database));
    // Nothing left to undo is refused with "nothing done".
    QCOMPARE(again.exitCode, int(ExitNothingDone));
    QVERIFY2(
        again.lastErrorLine().startsWith(QStringLiteral("tarvik-merge: nothing was done: nothing to undo")),
        qPrintable(again.err));
    TestDatabase db(database);
    const QList<QVariantList> after = databaseContent(db);
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
}

// Each row may start from an apply, then changes the database or its surroundings before the undo
// runs.
void TestTarvikMerge::undoExitCodes_data()
{
    QTest::addColumn<bool>("applyFirst");
    QTest::addColumn<QString>("setUp"); // a statement the database gets after the apply
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<QList<int>>("departmentsAfter"); // which of 1, 2 and 3 are there after the undo
    // An empty question means the undo must not ask at all.
    QTest::addColumn<QString>("question");            // on the error stream; none with --yes
    QTest::addColumn<QString>("result");              // a line of the output stream, for a department

    const QString db = QStringLiteral("<db>");
    // --yes answers the confirmation, so the rows that keep it never ask.
    const QStringList undo{QStringLiteral("undo"), QStringLiteral("--database"), db, QStringLiteral("--yes")};
    // All three departments are back, Soft Drinks from target 0021.
    QTest::newRow("all put back") << true << QString() << undo << int(ExitAllMerged) << QString()
                                  << QList<int>{1, 2, 3} << QString()
                                  << QStringLiteral("Put back: \"Soft Drinks\" from 0021 ");
    // A department named Soft Drinks, added after the apply, blocks Soft Drinks' return, so
    // department 2 stays away while 1 comes back. 3 was never merged.
    QTest::newRow("description taken since")
        << true
        << QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (900, 'Soft Drinks')")
        << undo << int(ExitSomeFailed)
        << QStringLiteral("tarvik-merge: 1 of 2 department(s) failed on <db>; the others were put back")
        << QList<int>{1, 3} << QString()
        << QStringLiteral(
               "Not put back: \"Soft Drinks\": its description \"Soft Drinks\" has been taken since");
    // Without an apply there is nothing to put back.
    QTest::newRow("nothing to undo") << false << QString() << undo << int(ExitNothingDone)
                                     << QStringLiteral("tarvik-merge: nothing was done: nothing to undo")
                                     << QList<int>{1, 2, 3} << QString() << QString();
    // mid(0, 3) drops --yes. With nobody to answer the question, the undo stops and only
    // department 3, which Grocery's failed merge left, is there.
    QTest::newRow("nobody to confirm")
        << true << QString() << undo.mid(0, 3) << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: the undo was not confirmed") << QList<int>{3}
        << QStringLiteral("Put back these 2 department(s)? no (nobody to ask; --yes answers yes)")
        << QString();
    // The database file is held by this process while the undo runs.
    QTest::newRow("held by another program")
        << true << QStringLiteral("<hold>") << undo << int(ExitNothingDone)
        << QStringLiteral("tarvik-merge: nothing was done: cannot connect to <db>: the database is held by "
                          "another program")
        << QList<int>{3} << QString() << QString();
    // An undo on a path with no database connects to nothing.
    QTest::newRow("database missing")
        << false << QString()
        << QStringList{QStringLiteral("undo"), QStringLiteral("--database"),
                       QStringLiteral("/nonexistent/x.fdb"), QStringLiteral("--yes")}
        << int(ExitNothingDone) << QStringLiteral("tarvik-merge: nothing was done: cannot connect to")
        << QList<int>{1, 2, 3} << QString() << QString();
    // No --database: the undo takes the registry's last database, and --json gives the outcome as
    // one document.
    QTest::newRow("the registry's database, as JSON")
        << true << QStringLiteral("<registry>")
        << QStringList{QStringLiteral("undo"), QStringLiteral("--yes"), QStringLiteral("--json")}
        << int(ExitAllMerged) << QString() << QList<int>{1, 2, 3} << QString() << QString();
}

void TestTarvikMerge::undoExitCodes()
{
    QFETCH(bool, applyFirst);
    QFETCH(QString, setUp);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errorLine);
    QFETCH(QList<int>, departmentsAfter);
    QFETCH(QString, question);
    QFETCH(QString, result);

    const QString database = copyOfDemoDatabase();
    // Each apply gives "some failed" on the demo, so any other code stops the row before the undo.
    if (applyFirst)
        QCOMPARE(runTarvikMerge(applyArguments(database)).exitCode, int(ExitSomeFailed));
    // The registry fixture exists in every row; only the registry row sets a database in it.
    RegistryFixture registry;
    std::unique_ptr<TestDatabase> holder;
    if (setUp == QLatin1String("<registry>")) {
        registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("SHOP"), database, database);
    } else if (setUp == QLatin1String("<hold>")) {
        // Holds the file through the embedded engine until holder is reset after the run.
        holder = std::make_unique<TestDatabase>(database);
        // A first query makes sure the file is in use.
        holder->count(QStringLiteral("select count(*) from TBL_DEPARTMENTS"));
    } else if (!setUp.isEmpty()) {
        // A temporary TestDatabase runs the statement, and the temporary goes away at the end of
        // the statement, before the run.
        TestDatabase(database).exec(setUp);
    }
    arguments.replaceInStrings(QStringLiteral("<db>"), database);
    // A state file other than the one the apply wrote, yet the rows that apply first still find
    // the merges to put back.
    arguments << QStringLiteral("--state") << path(QStringLiteral("undo-exit-codes.ini"));
    errorLine.replace(QStringLiteral("<db>"), database);

    const CliRun run = runTarvikMerge(arguments);
    // Releases the hold so the database can be opened below.
    holder.reset();
    QVERIFY2(run.exitCode == exitCode,
             qPrintable(QStringLiteral("exit code %1: %2 %3").arg(run.exitCode).arg(run.err, run.out)));
    if (!errorLine.isEmpty())
        QVERIFY2(run.lastErrorLine().startsWith(errorLine), qPrintable(run.err));
    // Either the question must be absent, or this row's question text must be on the error stream.
    QVERIFY2(question.isEmpty() ? !run.err.contains(QStringLiteral("Put back these"))
                                : run.err.contains(question),
             qPrintable(run.err));
    // The leading line break makes the result start a line of the output.
    if (!result.isEmpty())
        QVERIFY2(run.out.contains(u'\n' + result), qPrintable(run.out));
    if (arguments.contains(QStringLiteral("--json"))) {
        const QJsonObject outcome = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(outcome.value(QStringLiteral("command")).toString(), QStringLiteral("undo"));
        QCOMPARE(outcome.value(QStringLiteral("exitCode")).toInt(), exitCode);
    }
    // Without --report, the report goes to the log folder under undo's own name.
    if (exitCode != ExitNothingDone)
        QVERIFY2(run.out.contains(QStringLiteral("/undo-report-")), qPrintable(run.out));
    TestDatabase db(database);
    QList<int> departments;
    // Which of departments 1, 2 and 3 exist after the undo, in order, to compare with the row's
    // list.
    for (const QVariantList &row :
         db.rows(QStringLiteral("select DEPT_ID from TBL_DEPARTMENTS where DEPT_ID in (1, 2, 3) order by 1")))
        departments.append(row.first().toInt());
    QCOMPARE(departments, departmentsAfter);
}

// The test's main function without a GUI application, since every test runs on files and
// processes.
QTEST_GUILESS_MAIN(TestTarvikMerge)
#include "tst_tarvikmerge.moc"
