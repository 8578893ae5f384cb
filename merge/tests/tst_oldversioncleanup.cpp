// The read after a run that clears the old versions of the rows it changed, on a copy of the
// demo database.
#include "MergeFixture.h"

#include "core/db/Query.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/OldVersionCleanup.h"
#include "merge/RunRecord.h"
#include "testkit/DroppedVersions.h"

#include <QtTest>

namespace {

// The old record versions the tool's attachment has dropped so far.
qint64 droppedVersions(Tdm &tool)
{
    tool.conx.StartReadOnlyTransaction();
    tool.q1.Close();
    tool.q1.setSQL(DroppedVersionsSql);
    tool.q1.Open();
    const qint64 dropped = tool.q1.Fields(0).AsLargeInt();
    tool.q1.Close();
    tool.conx.Rollback();
    return dropped;
}

} // namespace

class TestOldVersionCleanup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fLog = std::make_unique<TestLog>(); }
    void clearsWhatTheRunChanged();
    void leavesNothingOpenWhenATableIsMissing();

private:
    std::unique_ptr<TestLog> fLog;
};

// Household (10) into SOFT DRINKS & WATER (102): its rows in the sales tables and its
// products change, its own rows go.
void TestOldVersionCleanup::clearsWhatTheRunChanged()
{
    MergeFixture f;
    MergeStateFile stateFile(f.stateFileName());
    HierarchyTree tree;
    QVERIFY(forceAndLoad(f, tree));
    RunRecord run(f.tool, stateFile, QStringLiteral("tst_oldversioncleanup"));
    run.begin(f.reporter);
    MergeEngine engine(f.tool, tree, stateFile, f.reporter);
    engine.setRun(run);
    const QList<DepartmentResult> results =
        engine.applyChanges({{10, QStringLiteral("Household"), 0, 102, QString()}});
    QVERIFY(results.value(0).merged);
    QVERIFY(!results.value(0).repointed.isEmpty());

    // While the run's lock is held, its commit is not old enough for anything to go.
    const qint64 before = droppedVersions(f.tool);
    CleanUpOldVersions(f.tool, results, f.reporter);
    QCOMPARE(droppedVersions(f.tool), before);

    run.end();
    CleanUpOldVersions(f.tool, results, f.reporter);
    const qint64 dropped = droppedVersions(f.tool);
    QVERIFY2(dropped > before, qPrintable(QString::number(dropped)));
    QVERIFY(!f.tool.conx.InTransaction());
    QVERIFY(
        f.reporter.progressTexts.contains(QStringLiteral("Clearing the old versions of the changed rows")));
    // Cleared once for all: the next read finds nothing left.
    CleanUpOldVersions(f.tool, results, f.reporter);
    QCOMPARE(droppedVersions(f.tool), dropped);
}

void TestOldVersionCleanup::leavesNothingOpenWhenATableIsMissing()
{
    MergeFixture f;
    DepartmentResult result;
    result.merged = true;
    result.repointed = {{QStringLiteral("TBL_NOT_THERE"), QStringLiteral("Nowhere"), 3}};
    CleanUpOldVersions(f.tool, {result}, f.reporter);
    QVERIFY(!f.tool.conx.InTransaction());
    QVERIFY((f.reporter.errors + f.reporter.failures).isEmpty());
    QVERIFY(fLog->text().contains(QStringLiteral("Old row versions not cleared")));
}

QTEST_GUILESS_MAIN(TestOldVersionCleanup)
#include "tst_oldversioncleanup.moc"
