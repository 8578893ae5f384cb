// The sales rows written since a safety copy, counted in the live database against what was
// recorded when the copy was taken.
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "safety/SafetyCopy.h"
#include "safety/SalesSinceCopy.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

void insertVoid(TestDatabase &db, qint64 key)
{
    db.exec(QStringLiteral("insert into TBL_VOIDS (VOID_ID, DEPT_ID, AMOUNT) values (%1, 1, 1.50)").arg(key));
}

} // namespace

class TestSalesSinceCopy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fLog = std::make_unique<TestLog>(); }
    void rowsWrittenSinceTheCopy_data();
    void rowsWrittenSinceTheCopy();
    void unknownWithoutARecord();
    void theCopyHoldsItsOwnRecord();

private:
    std::unique_ptr<TestLog> fLog;
};

// The keys a table holds when the copy is taken, as tills and imports leave them: the
// highest is found however they are spread.
void TestSalesSinceCopy::rowsWrittenSinceTheCopy_data()
{
    QTest::addColumn<QList<qint64>>("keys");
    QTest::newRow("empty table") << QList<qint64>{};
    QTest::newRow("one row") << QList<qint64>{1};
    QTest::newRow("a run of keys") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    QTest::newRow("far apart") << QList<qint64>{3, 17, 1000, 65537, 900000};
    QTest::newRow("below zero") << QList<qint64>{-40, -2};
    QTest::newRow("near the top of integer") << QList<qint64>{5, 2147483000};
}

void TestSalesSinceCopy::rowsWrittenSinceTheCopy()
{
    QFETCH(QList<qint64>, keys);
    TestDatabase db;
    db.exec(QStringLiteral("delete from TBL_VOIDS"));
    for (const qint64 key : keys)
        insertVoid(db, key);
    const int salesBefore = db.count(QStringLiteral("select count(*) from TBL_SALES"));
    QVERIFY(salesBefore > 0);

    RecordSalesAtCopy(db.connection(), QStringLiteral("/data/backups/shop-20261213-101500-000.fdb"));
    const QVariant recorded = db.scalar(QStringLiteral(
        "select LAST_KEY from TARVIK_COPY_SALES where TABLE_NAME = 'TBL_VOIDS' and COPY_NAME = "
        "'shop-20261213-101500-000.fdb'"));
    if (keys.isEmpty())
        QVERIFY(recorded.isNull());
    else
        QCOMPARE(recorded.toLongLong(), *std::max_element(keys.cbegin(), keys.cend()));
    QCOMPARE(SalesRowsSinceCopy(db.connection(), QStringLiteral("shop-20261213-101500-000.fdb")),
             std::optional<qint64>(0));

    // Two voids and three item sales written since; an older sale corrected, then removed,
    // is no new row.
    const qint64 next = keys.isEmpty() ? 1 : *std::max_element(keys.cbegin(), keys.cend()) + 1;
    insertVoid(db, next);
    insertVoid(db, next + 40);
    for (int sale = 0; sale < 3; ++sale)
        db.exec(
            QStringLiteral("insert into TBL_SALES (DEPT_ID, SALES_QTY, SALES_VALUE) values (1, 1, 2.00)"));
    db.exec(QStringLiteral("update TBL_SALES set SALES_VALUE = 3.00 where SALES_ID = (select min(SALES_ID) "
                           "from TBL_SALES)"));
    db.exec(QStringLiteral("delete from TBL_SALES where SALES_ID = (select min(SALES_ID) from TBL_SALES)"));
    // The copy as a server names it, from another computer.
    QCOMPARE(
        SalesRowsSinceCopy(db.connection(), QStringLiteral("c:\\db\\backups\\shop-20261213-101500-000.fdb")),
        std::optional<qint64>(5));
}

// Copies taken before the tool kept the record, in a database without the table or with
// records of other copies only, cannot be counted.
void TestSalesSinceCopy::unknownWithoutARecord()
{
    TestDatabase db;
    QCOMPARE(SalesRowsSinceCopy(db.connection(), QStringLiteral("shop-20250101-080000.fdb")), std::nullopt);
    RecordSalesAtCopy(db.connection(), QStringLiteral("shop-20261213-101500-000.fdb"));
    QCOMPARE(SalesRowsSinceCopy(db.connection(), QStringLiteral("shop-20250101-080000.fdb")), std::nullopt);
    QCOMPARE(db.count(QStringLiteral("select count(*) from TARVIK_COPY_SALES")), 9);
}

// The record is committed before the copy is taken, so the copy holds it too: once put
// back, the copy counts nothing written since itself.
void TestSalesSinceCopy::theCopyHoldsItsOwnRecord()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shop.fdb"));
    QVERIFY(QFile::copy(demoTemplatePath(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    RegistryFixture registry;
    registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("SHOP"), path, path);
    Tdm tool;
    tool.conx.setDatabase(path);
    tool.conx.Open();
    RecordingReporter reporter;
    const QString copy = SafetyCopy(tool, SafetyCopyPlace::fromRegistry(path), reporter).make();
    const QString name = QFileInfo(copy).fileName();

    TestDatabase live(path);
    live.exec(
        QStringLiteral("insert into TBL_LIVE_SALES (TRX_ID, DEPT_ID, QTY, AMOUNT) values (990001, 1, 1, 1)"));
    QCOMPARE(SalesRowsSinceCopy(live.connection(), copy), std::optional<qint64>(1));

    TestDatabase copied(copy);
    QCOMPARE(copied.count(
                 QStringLiteral("select count(*) from TARVIK_COPY_SALES where COPY_NAME = '%1'").arg(name)),
             9);
    QCOMPARE(SalesRowsSinceCopy(copied.connection(), name), std::optional<qint64>(0));
}

QTEST_GUILESS_MAIN(TestSalesSinceCopy)
#include "tst_salessincecopy.moc"
