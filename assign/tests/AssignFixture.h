#pragma once

#include "core/db/dm_main.h"
#include "testkit/TestDatabase.h"

#include <QDateTime>
#include <QTest>

// A copy of the demo database with the data module on it, and two departments whose
// products and sales the tests control:
//   900 "Zest Bakery": seven free products with known sales since 28 February 2025
//     (six months before Now()), one product already in a level-3 department;
//   901 "Zulu Solo": one free product.
// Both sort after every demo department (codes 900 and 901).
class AssignFixture
{
public:
    // 31 August: six months back lands on the last day of February.
    static QDateTime Now() { return QDateTime(QDate(2025, 8, 31), QTime(15, 30)); }

    // Free products of the bakery, best sellers since 28 February 2025 first, and their
    // rounded sales (empty for none since then).
    static QList<qint32> BakeryOrder() { return {9002, 9001, 9003, 9007, 9006, 9004, 9005}; }
    static QStringList BakerySales() { return {"4", "3", "2", "1", "0", "", ""}; }
    static constexpr qint32 Bakery = 900;
    static constexpr qint32 Solo = 901;
    static constexpr qint32 SoloProduct = 9101;
    static constexpr qint32 AssignedBakeryProduct = 9008;
    static constexpr qint32 Level3 = 1001; // "COUNTLINES", active

    AssignFixture()
    {
        addDepartment(Bakery, QStringLiteral("Zest Bakery"));
        addDepartment(Solo, QStringLiteral("Zulu Solo"));
        addProduct(9001, "Apple Pie", Bakery, "null");
        addProduct(9002, "Bread Roll", Bakery, "null");
        addProduct(9003, "Carrot Cake", Bakery, "0");
        addProduct(9004, "Doughnut", Bakery, "null");
        addProduct(9005, "Eclair", Bakery, "null");
        addProduct(9006, "Flapjack", Bakery, "-1");
        addProduct(9007, "Hot Cross Bun", Bakery, "0");
        addProduct(AssignedBakeryProduct, "Iced Bun", Bakery, "1001");
        addProduct(SoloProduct, "Lonely Loaf", Solo, "null");

        // Each line is rounded before summing: three lines of 1.4 make 3, not 4.
        addSale(9001, "2025-05-01 10:00", "1.4");
        addSale(9001, "2025-05-02 10:00", "1.4");
        addSale(9001, "2025-05-03 10:00", "1.4");
        addSale(9002, "2025-06-01 10:00", "3.6");
        // The day before the first counted day does not count; its midnight does.
        addSale(9003, "2025-02-27 23:59:59", "100");
        addSale(9003, "2025-02-28 00:00:00", "2");
        addSale(9005, "2025-01-15 10:00", "50");
        addSale(9006, "2025-07-01 10:00", "0.4");
        addSale(9007, "2025-07-01 10:00", "0.5");
        addSale(AssignedBakeryProduct, "2025-07-01 10:00", "99");

        module.conx.setDatabase(database.path());
        module.conx.Open();
        dm = &module;
    }
    ~AssignFixture() { dm = nullptr; }
    Q_DISABLE_COPY_MOVE(AssignFixture)

    // The level-3 departments of products, in key order (-99 for null).
    QList<qint32> level3Of(const QList<qint32> &sids)
    {
        QList<qint32> result;
        for (const qint32 sid : sids) {
            const QVariant value =
                database.scalar(QStringLiteral("select L3DID from TBL_PRODUCTS where SID = %1").arg(sid));
            result.append(value.isNull() ? -99 : value.toInt());
        }
        return result;
    }

    // Makes the update of the given product fail, as a locked or guarded row would.
    void failUpdateOf(qint32 sid)
    {
        database.exec(QStringLiteral("create exception E_TEST_LOCKED 'Product %1 is locked'").arg(sid));
        database.exec(
            QStringLiteral("create trigger TRG_TEST_LOCKED for TBL_PRODUCTS active before update position 5 "
                           "as begin if (new.SID = %1) then exception E_TEST_LOCKED; end")
                .arg(sid));
    }

    // Every free product of every department goes to the level-3 department.
    void assignEverything()
    {
        database.exec(QStringLiteral("update TBL_PRODUCTS set L3DID = %1 where L3DID is null or L3DID <= 0")
                          .arg(Level3));
    }

    int freeTotal()
    {
        return database.count(
            QStringLiteral("select count(*) from TBL_PRODUCTS where L3DID is null or L3DID <= 0"));
    }

    TestDatabase database;
    Tdm module;

private:
    void addDepartment(qint32 id, const QString &description)
    {
        database.exec(
            QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (%1, %1, '%2')")
                .arg(id)
                .arg(description));
    }
    void addProduct(qint32 sid, const char *description, qint32 department, const char *level3)
    {
        database.exec(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, L3DID) "
                                     "values (%1, '%2', %3, %4)")
                          .arg(sid)
                          .arg(QLatin1String(description))
                          .arg(department)
                          .arg(QLatin1String(level3)));
    }
    void addSale(qint32 sid, const char *when, const char *quantity)
    {
        database.exec(QStringLiteral("insert into TBL_SALES (SID, DEPT_ID, TRANS_DATE, SALES_QTY) "
                                     "values (%1, %2, '%3', %4)")
                          .arg(sid)
                          .arg(sid / 100 == 91 ? Solo : Bakery)
                          .arg(QLatin1String(when))
                          .arg(QLatin1String(quantity)));
    }
};
