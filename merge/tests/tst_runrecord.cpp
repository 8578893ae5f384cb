// The record of each run in the store's database: one program at a time, and what a run
// cut short left behind put right by the next one to connect, and said only when done.
#include "MergeFixture.h"

#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/RunRepair.h"
#include "merge/RunTables.h"
#include "merge/TriggerSwitch.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QtTest>

namespace {

int activeTriggerCount(TestDatabase &db)
{
    return db.count(QStringLiteral("select count(*) from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 and "
                                   "coalesce(rdb$TRIGGER_INACTIVE, 0) = 0"));
}

int backupState(TestDatabase &db)
{
    return db.count(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
}

} // namespace

class TestRunRecord : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<MergeFixture>(); }
    void cleanup() { f.reset(); }

    void secondRunIsRefusedAtOnceNamingTheFirst();
    void cutShortRunIsRepairedOnceAndSaidOnce();
    void endedRunLeavesNothingToRepair();
    void foreignBackupModeIsNamedAndLeftAlone();

private:
    std::unique_ptr<MergeFixture> f;
};

// Another attachment stands for another program: embedded in this process, or through a
// server from another computer, the lock is the database's own.
void TestRunRecord::secondRunIsRefusedAtOnceNamingTheFirst()
{
    const MergeStateFile stateFile(f->stateFileName());
    RunRecord first(f->tool, stateFile, QStringLiteral("tarvik-merge"));
    first.begin(f->reporter);
    QVERIFY(first.id() > 0);

    Tdm other;
    other.conx.setDatabase(f->check.path());
    other.conx.Open();
    RunRecord second(other, stateFile, QStringLiteral("TarvikHierarchy"));
    try {
        second.begin(f->reporter);
        QFAIL("a second run began");
    } catch (const RunActiveError &error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.startsWith(QStringLiteral("Another program is applying changes to this database: "
                                                "tarvik-merge (process %1 on %2), since ")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QSysInfo::machineHostName())),
                 qPrintable(text));
    }
    QVERIFY(!second.isActive());
    // Nor does it repair what the first has switched off on purpose.
    TriggerSwitch(f->tool, stateFile, first.id()).SetAllTriggers(false);
    RepairAfterConnect(other, stateFile, f->reporter);
    QCOMPARE(activeTriggerCount(f->check), 0);
    QCOMPARE(f->reporter.infos.size(), 1);
    QVERIFY(f->reporter.infos.at(0).startsWith(QLatin1String("Another program is applying changes")));

    TriggerSwitch(f->tool, stateFile, first.id()).SetAllTriggers(true);
    first.end();
    second.begin(f->reporter);
    QVERIFY(second.id() > first.id());
    second.end();
}

void TestRunRecord::cutShortRunIsRepairedOnceAndSaidOnce()
{
    const MergeStateFile stateFile(f->stateFileName());
    const int active = activeTriggerCount(f->check);
    QVERIFY(active > 0);
    {
        RunRecord run(f->tool, stateFile, QStringLiteral("tarvik-merge"));
        run.begin(f->reporter);
        TriggerSwitch(f->tool, stateFile, run.id()).SetAllTriggers(false);
        run.setBackupBegun(true);
        QVERIFY(!stateFile.switchedOffTriggers().isEmpty());
        // Gone without its end, as after a kill: the lock goes with it, the record stays.
    }
    QCOMPARE(activeTriggerCount(f->check), 0);
    QCOMPARE(UnendedRuns(f->check.connection()).size(), 1);

    RepairAfterConnect(f->tool, stateFile, f->reporter);
    QCOMPARE(activeTriggerCount(f->check), active);
    QCOMPARE(f->reporter.infos.size(), 1);
    QVERIFY2(
        f->reporter.infos.at(0).contains(QLatin1String("These triggers have been switched on again: ")) &&
            f->reporter.infos.at(0).contains(QLatin1String("TRG_SALES_BU")),
        qPrintable(f->reporter.infos.at(0)));
    // Its copy had not reached backup mode: nothing to end, nothing said.
    QVERIFY(!f->reporter.infos.at(0).contains(QLatin1String("backup")));
    QVERIFY(UnendedRuns(f->check.connection()).isEmpty());
    QVERIFY(stateFile.switchedOffTriggers().isEmpty());

    RepairAfterConnect(f->tool, stateFile, f->reporter);
    QCOMPARE(f->reporter.infos.size(), 1);
    QVERIFY(f->reporter.errors.isEmpty());
}

void TestRunRecord::endedRunLeavesNothingToRepair()
{
    const MergeStateFile stateFile(f->stateFileName());
    RunRecord run(f->tool, stateFile, QStringLiteral("TarvikHierarchy"));
    run.begin(f->reporter);
    TriggerSwitch(f->tool, stateFile, run.id()).SetAllTriggers(false);
    TriggerSwitch(f->tool, stateFile, run.id()).SetAllTriggers(true);
    run.end();
    QCOMPARE(f->check.scalar(QStringLiteral("select RUN_STATE from TARVIK_RUN")).toString(), RunState::Ended);
    RepairAfterConnect(f->tool, stateFile, f->reporter);
    QVERIFY((f->reporter.infos + f->reporter.errors).isEmpty());
}

// Someone's own nbackup: not the tool's to end.
void TestRunRecord::foreignBackupModeIsNamedAndLeftAlone()
{
    const MergeStateFile stateFile(f->stateFileName());
    f->check.exec(QStringLiteral("alter database begin backup"));
    RepairAfterConnect(f->tool, stateFile, f->reporter);
    QCOMPARE(backupState(f->check), 1);
    QCOMPARE(f->reporter.infos.size(), 1);
    QVERIFY2(f->reporter.infos.at(0).startsWith(
                 QLatin1String("The database is in physical backup mode, which this tool did not begin")),
             qPrintable(f->reporter.infos.at(0)));
    f->check.exec(QStringLiteral("alter database end backup"));
}

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
