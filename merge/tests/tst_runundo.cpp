// "Undo Last Run…" against copies of the demo database: a run and its undo leave the store
// as it was, but for what the tills wrote meanwhile, which stays.
#include "MergeFixture.h"

#include "core/db/Connection.h"
#include "core/db/FbError.h"
#include "core/db/Query.h"
#include "merge/LateSales.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/RunUndo.h"
#include "testkit/DatabaseContent.h"

#include <QThread>
#include <QtTest>
#include <atomic>
#include <ibase.h>

namespace {

// Demo keys: store departments 1 Confectionery, 2 Soft Drinks (listed with the target by
// promotion 2), 3 Grocery (defaults, as its target 103), 10 Household; hierarchy
// departments 101 with level-3 department 1001, 102, 103.
const PendingMerge confectionery{1, QStringLiteral("Confectionery"), 2, 1001, QString()};
const PendingMerge softDrinks{2, QStringLiteral("Soft Drinks"), 0, 102, QString()};
const PendingMerge grocery{3, QStringLiteral("Grocery"), 0, 103, QString()};
const PendingMerge household{10, QStringLiteral("Household"), 0, 102, QString()};

// A till on its own connection: sells in a bounded loop, now and then corrects one of its
// own sales, each in a transaction of its own, as the shop's tills do. A correction of a sale
// that the run changed meanwhile meets an update conflict once the run commits; the till
// tries it again, as tills do. Any other error, a lock time-out above all, is the tool's fault.
class Till
{
public:
    explicit Till(const QString &path) : fPath(path) {}

    void start()
    {
        fThread.reset(QThread::create([this] { sell(); }));
        fThread->start();
    }
    void stop()
    {
        fStop = true;
        fThread->wait();
    }

    QStringList errors;
    qint64 sold = 0;
    double value = 0;

private:
    void sell()
    {
        db::Connection connection;
        connection.setDatabase(fPath);
        connection.setLockTimeout(10);
        connection.Open();
        db::Query query(connection);
        const int departments[] = {1, 2, 10, 101, 102};
        for (int sale = 0; sale < 2000 && !fStop; ++sale) {
            try {
                query.setSQL(
                    QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY, SALES_VALUE, "
                                   "TRANS_DATE) values (%1, %2, 1, 1.25, current_timestamp)")
                        .arg(900000 + sale)
                        .arg(departments[sale % 5]));
                query.ExecSQL();
                ++sold;
                value += 1.25;
                if (sale % 7 == 6)
                    correct(query, 900000 + sale - 3);
            } catch (const std::exception &error) {
                errors.append(QString::fromUtf8(error.what()));
            }
            QThread::msleep(1);
        }
        query.Close();
        connection.Close();
    }

    static void correct(db::Query &query, int sale)
    {
        query.setSQL(QStringLiteral("update TBL_SALES set SALES_QTY = 2 where SALES_ID = %1").arg(sale));
        for (int attempt = 1;; ++attempt) {
            try {
                query.ExecSQL();
                return;
            } catch (const db::FbError &error) {
                if (attempt == 20 || (error.code() != isc_update_conflict && error.code() != isc_deadlock))
                    throw;
            }
        }
    }

    QString fPath;
    std::unique_ptr<QThread> fThread;
    std::atomic_bool fStop = false;
};

} // namespace

class TestRunUndo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void undoPutsTheStoreBack_data();
    void undoPutsTheStoreBack();
    void salesWrittenSinceStayWhereTheyAre();
    void keysFarApartGoBack();
    void takenDescriptionOrKeyFailsAlone_data();
    void takenDescriptionOrKeyFailsAlone();
    void anotherProgramsRunRefusesTheUndo();
    void tradingStoreThroughApplySweepAndUndo();

private:
    QList<DepartmentResult> apply(const QList<PendingMerge> &rows,
                                  const QSet<qint32> &keepTargetDefaults = {});
    QList<DepartmentResult> undoLastRun();

    std::unique_ptr<TestLog> fLog;
    std::unique_ptr<MergeFixture> f;
    std::unique_ptr<MergeStateFile> fStateFile;
    HierarchyTree fTree;
};

void TestRunUndo::initTestCase()
{
    fLog = std::make_unique<TestLog>();
}

void TestRunUndo::init()
{
    f = std::make_unique<MergeFixture>();
    fStateFile = std::make_unique<MergeStateFile>(f->stateFileName());
    QVERIFY(forceAndLoad(*f, fTree));
}

void TestRunUndo::cleanup()
{
    fStateFile.reset();
    f.reset();
}

QList<DepartmentResult> TestRunUndo::apply(const QList<PendingMerge> &rows,
                                           const QSet<qint32> &keepTargetDefaults)
{
    MergeEngine engine(f->tool, fTree, *fStateFile, f->reporter);
    engine.setKeepTargetDefaults(keepTargetDefaults);
    return engine.applyChanges(rows);
}

QList<DepartmentResult> TestRunUndo::undoLastRun()
{
    const std::optional<UndoableRun> run = LastUndoableRun(f->tool.conx);
    if (!run)
        return {};
    // Nothing may wait on a person while a department's transaction is open.
    int messagesInTransaction = 0;
    f->reporter.onMessage = [&](const QString &) { messagesInTransaction += f->tool.conx.InTransaction(); };
    const QList<DepartmentResult> results = RunUndo(f->tool, *fStateFile, f->reporter).undo(run->runId);
    f->reporter.onMessage = nullptr;
    [&] { QCOMPARE(messagesInTransaction, 0); }();
    return results;
}

void TestRunUndo::undoPutsTheStoreBack_data()
{
    QTest::addColumn<QList<PendingMerge>>("merges");
    QTest::addColumn<QSet<qint32>>("keepTargetDefaults");
    QTest::addColumn<QList<bool>>("merged");

    // Into a level-3 department and a department; a promotion listing both loses the
    // original's row; Grocery fails on its defaults and has nothing to put back.
    QTest::newRow("three departments, one failed") << QList<PendingMerge>{confectionery, softDrinks, grocery}
                                                   << QSet<qint32>{} << QList<bool>{true, true, false};
    QTest::newRow("the target kept its defaults")
        << QList<PendingMerge>{grocery} << QSet<qint32>{3} << QList<bool>{true};
    QTest::newRow("two into one target")
        << QList<PendingMerge>{household, softDrinks} << QSet<qint32>{} << QList<bool>{true, true};
}

void TestRunUndo::undoPutsTheStoreBack()
{
    QFETCH(QList<PendingMerge>, merges);
    QFETCH(QSet<qint32>, keepTargetDefaults);
    QFETCH(QList<bool>, merged);
    QVERIFY(!LastUndoableRun(f->tool.conx));
    const QList<QVariantList> before = databaseContent(f->check);

    QCOMPARE(mergedFlags(apply(merges, keepTargetDefaults)), merged);
    const std::optional<UndoableRun> run = LastUndoableRun(f->tool.conx);
    QVERIFY(run);
    QCOMPARE(run->departments.size(), merged.count(true));
    const QList<DepartmentResult> results = undoLastRun();
    QCOMPARE(mergedFlags(results), QList<bool>(merged.count(true), true));
    // Last merged, first put back.
    QCOMPARE(results.constFirst().DID, run->departments.constLast().original);
    QVERIFY(results.constFirst().repointedTotal() > 0 || results.constFirst().products > 0);

    const QList<QVariantList> after = databaseContent(f->check);
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
    QVERIFY(!LastUndoableRun(f->tool.conx));
    // Nothing is left for the sweep of late sales to move back to the targets.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TARVIK_RUN_MERGED where SWEPT = 0")), 0);
}

void TestRunUndo::salesWrittenSinceStayWhereTheyAre()
{
    const int householdSales =
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 10"));
    QCOMPARE(mergedFlags(apply({household})), QList<bool>{true});
    // After the run: a sale in the target, and a till still ringing up Household's key.
    f->check.exec(QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY, SALES_VALUE) values "
                                 "(950001, 102, 1, 3)"));
    f->check.exec(QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY, SALES_VALUE) values "
                                 "(950002, 10, 1, 3)"));
    QCOMPARE(SweepDueRuns(f->tool).size(), 1);

    QCOMPARE(mergedFlags(undoLastRun()), QList<bool>{true});
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 10")),
             householdSales);
    QCOMPARE(
        f->check.count(QStringLiteral("select count(*) from TBL_SALES where SALES_ID in (950001, 950002) and "
                                      "DEPT_ID = 102")),
        2);
}

void TestRunUndo::keysFarApartGoBack()
{
    // Household's lines far apart from each other, a line of the target's own between them.
    for (const auto &[sale, department] :
         {std::pair{100000, 10}, {120000, 102}, {140000, 10}, {2000000000, 10}})
        f->check.exec(
            QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY, SALES_VALUE) values "
                           "(%1, %2, 1, 3)")
                .arg(sale)
                .arg(department));
    const QList<QVariantList> before = databaseContent(f->check);
    QCOMPARE(mergedFlags(apply({household})), QList<bool>{true});
    QCOMPARE(mergedFlags(undoLastRun()), QList<bool>{true});
    const QList<QVariantList> after = databaseContent(f->check);
    QVERIFY2(after == before, qPrintable(firstDifference(before, after)));
}

void TestRunUndo::takenDescriptionOrKeyFailsAlone_data()
{
    QTest::addColumn<QString>("since");
    QTest::addColumn<QString>("reason");
    QTest::newRow("description")
        << QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (77, 'Household')")
        << QStringLiteral("its description \"Household\" has been taken since by the "
                          "department with key 77");
    QTest::newRow("key") << QStringLiteral(
                                "insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (10, 'Garden')")
                         << QStringLiteral("its key 10 has been taken since by the department \"Garden\"");
}

void TestRunUndo::takenDescriptionOrKeyFailsAlone()
{
    QFETCH(QString, since);
    QFETCH(QString, reason);
    QCOMPARE(mergedFlags(apply({confectionery, household})), (QList<bool>{true, true}));
    f->check.exec(since);

    const QList<DepartmentResult> results = undoLastRun();
    QCOMPARE(mergedFlags(results), (QList<bool>{false, true}));
    QCOMPARE(results.first().failure.reason, reason);
    QCOMPARE(f->reporter.failures.size(), 1);
    QVERIFY(
        f->reporter.failures.first().startsWith(QStringLiteral("\"Household\" was not put back: ") + reason));
    // Household stays merged, and stays on offer; Confectionery is back.
    QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 10")), 0);
    QVERIFY(f->check.count(QStringLiteral("select count(*) from TBL_SALES where DEPT_ID = 1")) > 0);
    const std::optional<UndoableRun> left = LastUndoableRun(f->tool.conx);
    QVERIFY(left);
    QCOMPARE(left->departments.size(), 1);
    QCOMPARE(left->departments.first().original, 10);
}

void TestRunUndo::anotherProgramsRunRefusesTheUndo()
{
    QCOMPARE(mergedFlags(apply({household})), QList<bool>{true});
    const QList<QVariantList> merged = databaseContent(f->check);
    Tdm other;
    other.conx.setDatabase(f->check.path());
    other.conx.Open();
    RunRecord otherRun(other, *fStateFile, QStringLiteral("TarvikHierarchy"));
    otherRun.begin(f->reporter);
    QVERIFY_THROWS_EXCEPTION(RunActiveError, undoLastRun());
    otherRun.end();
    QCOMPARE(databaseContent(f->check), merged);
}

// A till sells throughout the run, its sweep and its undo: no sale is lost, every department
// is merged or put back whole, and the till is never refused.
void TestRunUndo::tradingStoreThroughApplySweepAndUndo()
{
    const auto sales = [&] {
        return f->check.rows(QStringLiteral("select count(*), coalesce(sum(SALES_VALUE), 0) from TBL_SALES"))
            .first();
    };
    const QVariantList before = sales();
    const QList<QVariantList> ownSales = f->check.rows(
        QStringLiteral("select SALES_ID, DEPT_ID from TBL_SALES where DEPT_ID in (1, 2, 10) order by 1"));
    Till till(f->check.path());
    till.start();
    QThread::msleep(50);
    const QList<DepartmentResult> results = apply({confectionery, softDrinks, household});
    SweepDueRuns(f->tool);
    for (const DepartmentResult &result : results) {
        if (result.merged)
            QCOMPARE(f->check.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1")
                                        .arg(result.DID)),
                     0);
    }
    const QList<DepartmentResult> undone = undoLastRun();
    till.stop();

    QVERIFY2(till.errors.isEmpty(), qPrintable(till.errors.join(u'\n')));
    QVERIFY(till.sold > 0);
    QCOMPARE(mergedFlags(undone), QList<bool>(mergedFlags(results).count(true), true));
    const QVariantList after = sales();
    QCOMPARE(after.at(0).toLongLong(), before.at(0).toLongLong() + till.sold);
    QCOMPARE(after.at(1).toDouble(), before.at(1).toDouble() + till.value);
    // Every sale of the originals from before the run refers to its own department again.
    QCOMPARE(
        f->check.rows(QStringLiteral("select SALES_ID, DEPT_ID from TBL_SALES where SALES_ID < 900000 and "
                                     "DEPT_ID in (1, 2, 10) order by 1")),
        ownSales);
}

QTEST_GUILESS_MAIN(TestRunUndo)
#include "tst_runundo.moc"
