// "Apply Changes" cut short in a process of its own (tarvik_applyrun) on a copy of the demo
// database: killed with SIGKILL at a spread of points, or asked to end with SIGINT or
// SIGTERM. Only end states are checked, so that any way of running the merge must pass:
// every department fully merged or untouched, row totals kept, and after the next start's
// repair the triggers exactly as they were before the run.
#include "MergeFixture.h"

#include "core/Reporter.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/MergeTables.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/TriggerSwitch.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

namespace {

class SilentReporter : public Reporter
{
public:
    void showProgress(const QString &) override {}
    void setProgressMax(int) override {}
    void stepProgress() override {}
    void closeProgress() override {}
    void showError(const QString &text) override { qWarning("%s", qPrintable(text)); }
    void listFailure(const QString &text) override { qWarning("%s", qPrintable(text)); }
    void showInfo(const QString &) override {}
    bool confirm(const QString &) override { return false; }
};

// The merges of every run: original department, target (depth, HID) and the department key
// the target's rows end up with.
struct Merge
{
    int did;
    int depth;
    int hid;
    int targetDept;
    const char *description;
};
constexpr Merge merges[] = {
    {10, 0, 102, 102, "Household"},
    {2, 1, 101, 101, "Soft Drinks"},
    {6, 2, 1001, 101, "Crème & Café"},
    {9, 0, 102, 102, "Baker's Corner"},
};
constexpr int mergeCount = int(std::size(merges));

QStringList mergeArguments()
{
    QStringList args;
    for (const Merge &merge : merges)
        args.append(QStringLiteral("%1:%2:%3:%4")
                        .arg(merge.did)
                        .arg(merge.depth)
                        .arg(merge.hid)
                        .arg(QString::fromUtf8(merge.description)));
    return args;
}

QString keyList()
{
    QStringList keys;
    for (const Merge &merge : merges)
        keys << QString::number(merge.did) << QString::number(merge.targetDept);
    return keys.join(u',');
}

// Row counts that a merge moves or deletes: per table its total and its rows per department
// key of the merges; "TBL_PRODUCTS" by DEPT_ID.
struct Snapshot
{
    QMap<QString, int> totals;
    QMap<QString, QMap<int, int>> byKey;

    int count(const QString &table, int key) const { return byKey.value(table).value(key); }
};

Snapshot snapshot(TestDatabase &db)
{
    Snapshot result;
    const auto take = [&](const QString &table, const QString &column) {
        result.totals[table] = db.count(QStringLiteral("select count(*) from %1").arg(table));
        for (const QVariantList &row :
             db.rows(QStringLiteral("select %2, count(*) from %1 where %2 in (%3) group by 1")
                         .arg(table, column, keyList())))
            result.byKey[table][row.at(0).toInt()] = row.at(1).toInt();
    };
    for (const RepointedTable &table : repointedTables)
        take(QLatin1String(table.table), QLatin1String(table.column));
    for (const DeletedTable &table : deletedTables)
        take(QLatin1String(table.table), QStringLiteral("DEPT_ID"));
    take(QStringLiteral("TBL_PRODUCTS"), QStringLiteral("DEPT_ID"));
    return result;
}

QList<QVariantList> triggerStates(TestDatabase &db)
{
    return db.rows(
        QStringLiteral("select trim(rdb$TRIGGER_NAME), coalesce(rdb$TRIGGER_INACTIVE, 0) from rdb$TRIGGERS "
                       "where rdb$SYSTEM_FLAG = 0 order by 1"));
}

struct RunResult
{
    QStringList lines;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
};

enum class Stop
{
    None,
    DieAt,
    KillAfter,
    SignalAfter
};

// Runs the helper; with Stop::DieAt it kills itself with SIGKILL at the marker'th report
// after "ready" (exactly there), with KillAfter/SignalAfter the test sends the signal once
// it has read that marker, after delayMs.
RunResult runHelper(const QStringList &args, Stop stop = Stop::None, int marker = 0, int signal = SIGKILL,
                    int delayMs = 0)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (stop == Stop::DieAt)
        env.insert(QStringLiteral("TARVIK_DIE_AT"), QString::number(marker));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(APPLYRUN_PATH), args);
    RunResult result;
    if (!process.waitForStarted())
        return result;
    int seen = -1; // "ready" is marker 0
    bool sent = false;
    QByteArray pending;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            result.lines.append(line);
            if (line == QLatin1String("ready"))
                seen = 0;
            else if (seen >= 0)
                ++seen;
            if (!sent && seen == marker && (stop == Stop::KillAfter || stop == Stop::SignalAfter)) {
                if (delayMs > 0)
                    QThread::msleep(delayMs);
                ::kill(pid_t(process.processId()), stop == Stop::KillAfter ? SIGKILL : signal);
                sent = true;
            }
        }
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
    }
    process.waitForFinished(60000);
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    return result;
}

} // namespace

class TestApplyKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void killedRunLeavesEachDepartmentWholeAndRepairRestoresTriggers_data();
    void killedRunLeavesEachDepartmentWholeAndRepairRestoresTriggers();
    void signalEndsTheRunAfterItsCurrentDepartment_data();
    void signalEndsTheRunAfterItsCurrentDepartment();
    void runOnAnotherDatabaseKeepsTheKilledRunsRecord();
    void repairFindsTheDatabaseByAnotherPath();
    void repairLeavesAnotherDatabaseAtTheSamePathAlone();
    void activeRunBlocksASecondRunAndRepair();

private:
    QStringList applyArgs() const
    {
        return QStringList{QStringLiteral("apply"), fDatabase, fStateFile} + mergeArguments();
    }
    QStringList repairArgs(const QString &database = QString()) const
    {
        return {QStringLiteral("repair"), database.isEmpty() ? fDatabase : database, fStateFile};
    }
    // Each department merged or untouched, totals kept; the departments merged.
    QList<bool> checkWholeDepartments();
    void checkTriggersAsBefore();

    QTemporaryDir fFolder;
    QString fTemplate;
    QString fDatabase;
    QString fStateFile;
    Snapshot fBefore;
    QList<QVariantList> fTriggersBefore;
    int fMarkers = 0;           // reports of a whole run after "ready"
    QList<int> fDepartmentEnds; // the "close" marker that ends each department
    int fRun = 0;
};

void TestApplyKill::initTestCase()
{
    QVERIFY(fFolder.isValid());
    fTemplate = fFolder.filePath(QStringLiteral("template.fdb"));
    QVERIFY(QFile::copy(copyOfDemoDatabase(), fTemplate));
    {
        Tdm tool;
        tool.conx.setDatabase(fTemplate);
        tool.conx.Open();
        SilentReporter reporter;
        QVERIFY(HierarchyForcing(tool, reporter).run());
    }
    {
        TestDatabase db(fTemplate);
        // Every table holds rows of every merged department; only one department per target
        // brings defaults, which a target can hold once.
        int rowKey = 990001;
        QList<int> targetsWithDefaults;
        for (const Merge &merge : merges) {
            for (const RepointedTable &table : repointedTables) {
                if (QLatin1String(table.table) == QLatin1String("TBL_DEPT_DEFAULTS")) {
                    if (targetsWithDefaults.contains(merge.targetDept))
                        continue;
                    targetsWithDefaults.append(merge.targetDept);
                }
                db.exec(fixtureRow(QLatin1String(table.table), QLatin1String(table.column),
                                   QLatin1String(table.keyColumns), merge.did, ++rowKey));
            }
        }
        // The demo's audit trigger is inactive on purpose; it must stay so.
        QVERIFY(triggerStates(db).contains(QVariantList{QStringLiteral("TRG_DEPARTMENTS_AUDIT"), 1}));
        fBefore = snapshot(db);
        fTriggersBefore = triggerStates(db);
    }

    // A whole run, to place the kills.
    init();
    const RunResult whole = runHelper(applyArgs());
    QVERIFY2(whole.lines.last() == QLatin1String("merged:1111"),
             qPrintable(whole.lines.filter(QStringLiteral("error")).join(u'\n')));
    const qsizetype ready = whole.lines.indexOf(QStringLiteral("ready"));
    for (qsizetype i = ready + 1; i < whole.lines.size() - 1; ++i) {
        if (whole.lines.at(i) == QLatin1String("close"))
            fDepartmentEnds.append(int(i - ready));
    }
    fMarkers = int(whole.lines.size() - 1 - ready);
    QCOMPARE(fDepartmentEnds.size(), mergeCount);
    QCOMPARE(checkWholeDepartments(), QList<bool>(mergeCount, true));
    checkTriggersAsBefore();
}

void TestApplyKill::init()
{
    // A fresh database and state file for every run.
    ++fRun;
    fDatabase = fFolder.filePath(QStringLiteral("run%1.fdb").arg(fRun));
    fStateFile = fFolder.filePath(QStringLiteral("run%1/TarvikHierarchy.ini").arg(fRun));
    QVERIFY(QDir().mkpath(QFileInfo(fStateFile).path()));
    QVERIFY(QFile::copy(fTemplate, fDatabase));
    QFile::setPermissions(fDatabase, QFile::ReadOwner | QFile::WriteOwner);
}

QList<bool> TestApplyKill::checkWholeDepartments()
{
    TestDatabase db(fDatabase);
    const Snapshot after = snapshot(db);
    QList<bool> merged;
    QMap<QString, QMap<int, int>> expected = fBefore.byKey;
    for (const Merge &merge : merges) {
        int left = 0;
        int kept = 0;
        int tables = 0;
        for (auto table = fBefore.byKey.cbegin(); table != fBefore.byKey.cend(); ++table) {
            const int before = table->value(merge.did);
            const int now = after.count(table.key(), merge.did);
            if (before == 0)
                continue;
            ++tables;
            left += now;
            kept += now == before ? 1 : 0;
        }
        const bool done = left == 0;
        if (!done && kept != tables)
            qWarning("Department %d is half merged", merge.did);
        [&] { QVERIFY2(done || kept == tables, merge.description); }();
        merged.append(done);
        if (done) {
            for (const RepointedTable &table : repointedTables) {
                const QString name = QLatin1String(table.table);
                expected[name][merge.targetDept] += expected[name][merge.did];
                expected[name][merge.did] = 0;
            }
            expected[QStringLiteral("TBL_PRODUCTS")][merge.targetDept] +=
                expected[QStringLiteral("TBL_PRODUCTS")][merge.did];
            expected[QStringLiteral("TBL_PRODUCTS")][merge.did] = 0;
            for (const DeletedTable &table : deletedTables)
                expected[QLatin1String(table.table)][merge.did] = 0;
        }
    }
    // Every row moved went to its target; totals change only by the deleted department
    // rows (and a promotion that would list a department twice).
    for (auto table = expected.cbegin(); table != expected.cend(); ++table) {
        const bool deletion =
            std::any_of(std::begin(deletedTables), std::end(deletedTables),
                        [&](const DeletedTable &t) { return table.key() == QLatin1String(t.table); });
        const bool duplicatesGo = table.key() == QLatin1String("TBL_PROMO_DEPTS");
        int deleted = 0;
        for (auto key = table->cbegin(); key != table->cend(); ++key) {
            const int now = after.count(table.key(), key.key());
            if (duplicatesGo)
                [&] { QVERIFY2(now <= key.value(), qPrintable(table.key())); }();
            else
                [&] { QCOMPARE(now, key.value()); }();
            deleted += fBefore.count(table.key(), key.key()) - key.value();
        }
        if (deletion)
            [&] { QCOMPARE(after.totals.value(table.key()), fBefore.totals.value(table.key()) - deleted); }();
        else if (duplicatesGo)
            [&] { QVERIFY(after.totals.value(table.key()) <= fBefore.totals.value(table.key())); }();
        else
            [&] { QCOMPARE(after.totals.value(table.key()), fBefore.totals.value(table.key())); }();
    }
    return merged;
}

void TestApplyKill::checkTriggersAsBefore()
{
    TestDatabase db(fDatabase);
    QCOMPARE(triggerStates(db), fTriggersBefore);
}

void TestApplyKill::killedRunLeavesEachDepartmentWholeAndRepairRestoresTriggers_data()
{
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("marker");
    QTest::addColumn<int>("delayMs");

    // Placed from the whole run of initTestCase; a fixed seed keeps the spread repeatable.
    QTest::newRow("while switching the triggers off") << int(Stop::KillAfter) << 0 << 0;
    QTest::newRow("first table of the first department") << int(Stop::DieAt) << 1 << 0;
    QRandomGenerator spread(20240611);
    for (int i = 0; i < 4; ++i) {
        const int department = i % mergeCount;
        const int first = department == 0 ? 2 : fDepartmentEnds.at(department - 1) + 2;
        const int marker = first + int(spread.bounded(fDepartmentEnds.at(department) - first));
        QTest::addRow("inside the updates of department %d, report %d", department + 1, marker)
            << int(Stop::DieAt) << marker << 0;
    }
    for (int department = 0; department + 1 < mergeCount; ++department)
        QTest::addRow("between departments %d and %d", department + 1, department + 2)
            << int(Stop::DieAt) << fDepartmentEnds.at(department) << 0;
    for (const int delay : {0, 10, 25})
        QTest::addRow("while switching the triggers back on, after %d ms", delay)
            << int(Stop::KillAfter) << fDepartmentEnds.last() << delay;
}

void TestApplyKill::killedRunLeavesEachDepartmentWholeAndRepairRestoresTriggers()
{
    QFETCH(int, stop);
    QFETCH(int, marker);
    QFETCH(int, delayMs);

    const RunResult killed = runHelper(applyArgs(), Stop(stop), marker, SIGKILL, delayMs);
    // A kill from outside may come after a short run's end; the end state holds either way.
    if (Stop(stop) == Stop::DieAt)
        QCOMPARE(killed.exitStatus, QProcess::CrashExit);
    const QList<bool> merged = checkWholeDepartments();
    if (QTest::currentTestFailed())
        return;
    // Killed between departments: none after the kill is merged, and what is merged comes
    // first (the run commits once at its end, so a kill before that leaves none merged).
    if (Stop(stop) == Stop::DieAt && fDepartmentEnds.contains(marker)) {
        QVERIFY(!merged.mid(fDepartmentEnds.indexOf(marker) + 1).contains(true));
        const qsizetype firstUntouched = merged.indexOf(false);
        QVERIFY(firstUntouched < 0 || !merged.mid(firstUntouched).contains(true));
    }

    bool triggersWereBack = false;
    {
        TestDatabase db(fDatabase);
        triggersWereBack = triggerStates(db) == fTriggersBefore;
    }
    const RunResult repair = runHelper(repairArgs());
    QCOMPARE(repair.exitCode, 0);
    checkTriggersAsBefore();
    QVERIFY(MergeStateFile(fStateFile).switchedOffTriggers().isEmpty());
    // Killed after switching them back on: the repair switched none, and says none.
    if (triggersWereBack)
        QVERIFY2(!repair.lines.join(u'\n').contains(QLatin1String("switched on again")),
                 qPrintable(repair.lines.join(u'\n')));
    // A second start finds nothing left to do.
    QVERIFY(!runHelper(repairArgs()).lines.join(u'\n').contains(QLatin1String("info:")));
}

void TestApplyKill::signalEndsTheRunAfterItsCurrentDepartment_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestApplyKill::signalEndsTheRunAfterItsCurrentDepartment()
{
    QFETCH(int, signal);
    // In the middle of the first department.
    const RunResult ended = runHelper(applyArgs(), Stop::SignalAfter, fDepartmentEnds.first() / 2, signal);
    QCOMPARE(ended.exitStatus, QProcess::NormalExit);
    QCOMPARE(ended.exitCode, 0);
    QVERIFY2(!ended.lines.join(u'\n').contains(QLatin1String("error:")), qPrintable(ended.lines.join(u'\n')));
    QCOMPARE(ended.lines.last(), QStringLiteral("merged:1000"));
    QCOMPARE(checkWholeDepartments(), (QList<bool>{true, false, false, false}));
    // No repair needed: the run switched them on itself.
    checkTriggersAsBefore();
    QVERIFY(MergeStateFile(fStateFile).switchedOffTriggers().isEmpty());
}

void TestApplyKill::runOnAnotherDatabaseKeepsTheKilledRunsRecord()
{
    const QString first = fDatabase;
    runHelper(applyArgs(), Stop::DieAt, fDepartmentEnds.first());
    {
        TestDatabase db(first);
        QCOMPARE(db.count(QStringLiteral("select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                                         "rdb$TRIGGER_INACTIVE = 0")),
                 0);
    }
    // The same program, another store's database, a whole run.
    const QString stateFile = fStateFile;
    init();
    fStateFile = stateFile;
    QCOMPARE(runHelper(applyArgs()).lines.last(), QStringLiteral("merged:1111"));
    checkTriggersAsBefore();

    fDatabase = first;
    const RunResult repair = runHelper(repairArgs());
    QVERIFY2(repair.lines.join(u'\n').contains(QLatin1String("TRG_SALES_BU")),
             qPrintable(repair.lines.join(u'\n')));
    checkTriggersAsBefore();
    QVERIFY(MergeStateFile(fStateFile).switchedOffTriggers().isEmpty());
}

void TestApplyKill::repairFindsTheDatabaseByAnotherPath()
{
    runHelper(applyArgs(), Stop::DieAt, 1);
    const QFileInfo file(fDatabase);
    runHelper(repairArgs(file.path() + QStringLiteral("/./") + file.fileName()));
    checkTriggersAsBefore();
}

void TestApplyKill::repairLeavesAnotherDatabaseAtTheSamePathAlone()
{
    runHelper(applyArgs(), Stop::DieAt, 1);
    // Another installation at the same path: its trigger of the same name is off on purpose.
    const QString away = fDatabase + QStringLiteral(".away");
    QVERIFY(QFile::rename(fDatabase, away));
    createDatabase(fDatabase,
                   QStringLiteral("create table TBL_SALES (SALES_ID integer);\n"
                                  "set term ^;\n"
                                  "create trigger TRG_SALES_BU for TBL_SALES inactive before update as "
                                  "begin end^\n"
                                  "set term ;^\n"));
    const RunResult other = runHelper(repairArgs());
    QVERIFY2(!other.lines.join(u'\n').contains(QLatin1String("info:")), qPrintable(other.lines.join(u'\n')));
    {
        TestDatabase db(fDatabase);
        QCOMPARE(triggerStates(db), (QList<QVariantList>{{QStringLiteral("TRG_SALES_BU"), 1}}));
    }
    QVERIFY(!MergeStateFile(fStateFile).switchedOffTriggers().isEmpty());

    QVERIFY(QFile::remove(fDatabase));
    QVERIFY(QFile::rename(away, fDatabase));
    runHelper(repairArgs());
    checkTriggersAsBefore();
}

// Another attachment stands for the program that holds the run: in this process, since the
// engine opens a database for one process only (through a server, see tst_faultrecovery).
void TestApplyKill::activeRunBlocksASecondRunAndRepair()
{
    const MergeStateFile stateFile(fStateFile);
    SilentReporter reporter;
    Tdm holder;
    holder.conx.setDatabase(fDatabase);
    holder.conx.Open();
    auto running = std::make_unique<RunRecord>(holder, stateFile, QStringLiteral("TarvikHierarchy"));
    running->begin(reporter);
    TriggerSwitch(holder, stateFile, running->id()).SetAllTriggers(false);

    Tdm second;
    second.conx.setDatabase(fDatabase);
    second.conx.Open();
    RecordingReporter told;
    RepairAfterConnect(second, stateFile, told);
    QCOMPARE(told.infos.size(), 1);
    QVERIFY2(told.infos.at(0).startsWith(QLatin1String(
                 "Another program is applying changes to this database: TarvikHierarchy (process ")),
             qPrintable(told.infos.at(0)));
    {
        HierarchyTree tree;
        QStringList fOList;
        QStringList fHList;
        HierarchyLoader(second, reporter).loadAll(fOList, fHList, tree);
        QList<PendingMerge> rows;
        for (const Merge &merge : merges)
            rows.append({merge.did, QString::fromUtf8(merge.description), merge.depth, merge.hid, {}});
        QVERIFY_THROWS_EXCEPTION(RunActiveError,
                                 MergeEngine(second, tree, stateFile, reporter).applyChanges(rows));
    }
    {
        TestDatabase db(fDatabase);
        QVERIFY(db.count(QStringLiteral("select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                                        "rdb$TRIGGER_INACTIVE = 0")) == 0);
    }
    QCOMPARE(checkWholeDepartments(), QList<bool>(mergeCount, false));

    // The holder dies, its lock with it; the next start repairs.
    running.reset();
    holder.conx.Close();
    second.conx.Close();
    runHelper(repairArgs());
    checkTriggersAsBefore();
}

QTEST_MAIN(TestApplyKill)
#include "tst_applykill.moc"
