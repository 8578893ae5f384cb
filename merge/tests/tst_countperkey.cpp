// Rows per key, as the preview and the engine count them, against a count per key.
#include "core/db/Query.h"
#include "core/db/dm_main.h"
#include "merge/CountPerKey.h"
#include "testkit/TestDatabase.h"

#include <QtTest>

class TestCountPerKey : public QObject
{
    Q_OBJECT

private slots:
    void countsEveryKey_data();
    void countsEveryKey();
};

void TestCountPerKey::countsEveryKey_data()
{
    // Keys of the demo's departments; 777 has no products. Passes take a few keys each:
    // one key alone, a pass filled exactly, one key more, a key without rows in a pass of
    // its own and a key asked for twice.
    QTest::addColumn<QList<qint32>>("keys");
    QTest::newRow("one") << QList<qint32>{1};
    QTest::newRow("a full pass") << QList<qint32>{1, 2, 3, 6, 7};
    QTest::newRow("one over a pass") << QList<qint32>{1, 2, 3, 6, 7, 10};
    QTest::newRow("without rows") << QList<qint32>{10, 7, 6, 3, 2, 777};
    QTest::newRow("twice") << QList<qint32>{3, 777, 3, 1};
}

void TestCountPerKey::countsEveryKey()
{
    QFETCH(QList<qint32>, keys);
    TestDatabase db;
    db::Query query(db.connection());
    db.connection().StartTransaction();
    const QHash<qint32, qint64> counts =
        CountPerKey(query, QStringLiteral("TBL_PRODUCTS"), QStringLiteral("DEPT_ID"), keys);
    db.connection().Commit();
    QHash<qint32, qint64> expected;
    for (const qint32 key : keys) {
        if (const int rows =
                db.count(QStringLiteral("select count(*) from TBL_PRODUCTS where DEPT_ID = %1").arg(key));
            rows > 0)
            expected.insert(key, rows);
    }
    QVERIFY(expected.size() >= keys.size() - 2);
    QCOMPARE(counts, expected);
}

QTEST_GUILESS_MAIN(TestCountPerKey)
#include "tst_countperkey.moc"
