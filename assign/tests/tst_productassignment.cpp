/*
 * Tests ProductAssignment against a database prepared by AssignFixture. The tests cover the date
 * from which recent sales count, the department picker items and each department's list of free
 * products, walks over the hierarchy levels, and writing a level-3 department onto products in one
 * transaction. Each test builds its own fixture first, then makes a ProductAssignment on the
 * global dm with the fixture's fixed clock, so results depend on fixture data and not on the real
 * date. Product lists come back in dm->q1, which the test closes when done.
 */
#include "AssignFixture.h"
#include "assign/ProductAssignment.h"
#include "core/db/FbError.h"

#include <QTest>

class TestProductAssignment : public QObject
{
    Q_OBJECT

private slots:
    void salesSince_data();
    void salesSince();
    void salesSinceStartsAtMidnight();

    void productListOrdersByRoundedRecentSales();
    void productListOfUnknownDepartmentIsEmpty();

    void everyFreeProductIsReachableThroughADepartment();
    void departmentsComeInCodeOrderWithTheirCount();
    void levelsListActiveRowsWithParents_data();
    void levelsListActiveRowsWithParents();

    void assignmentWritesEveryProduct();
    void failureHalfwayLeavesEveryProductUnchanged();
    void lastFreeProductRemovesTheDepartment();
    void noDepartmentWithFreeProducts();

    void nodeText_data();
    void nodeText();

private:
    // A fresh object per call over the global data module, with AssignFixture::Now as its clock,
    // so every date-based result is fixed.
    static ProductAssignment assignment() { return ProductAssignment(*dm, &AssignFixture::Now); }
    static QList<qint32> sids(db::Query &list);
};

// Reads the SID of every row from the first to Eof, leaving the query at its end; callers call
// First again before reading it a second time.
QList<qint32> TestProductAssignment::sids(db::Query &list)
{
    QList<qint32> result;
    for (list.First(); !list.Eof(); list.Next())
        result.append(list.FieldByName(QStringLiteral("SID")).AsInteger());
    return result;
}

// Each row pairs a moment with the first day whose sales count: six months back, lowered to the
// last day of that month when the day does not exist, so 31 August 2025 gives 28 February 2025.
// The time of day plays no part.
void TestProductAssignment::salesSince_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("31 August: end of a short February")
        << QDateTime(QDate(2025, 8, 31), QTime(15, 30)) << QDate(2025, 2, 28);
    QTest::newRow("31 August of a leap year")
        << QDateTime(QDate(2024, 8, 31), QTime(9, 0)) << QDate(2024, 2, 29);
    QTest::newRow("29 August: lowered too")
        << QDateTime(QDate(2025, 8, 29), QTime(9, 0)) << QDate(2025, 2, 28);
    // Six months before 31 March 2025 is September 2024, which has only 30 days, so the result is
    // 30 September 2024.
    QTest::newRow("31 March into last year's September")
        << QDateTime(QDate(2025, 3, 31), QTime(12, 0)) << QDate(2024, 9, 30);
    QTest::newRow("30 September keeps the day")
        << QDateTime(QDate(2025, 9, 30), QTime(12, 0)) << QDate(2025, 3, 30);
    QTest::newRow("31 December, last second")
        << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)) << QDate(2025, 6, 30);
    // A moment exactly at midnight still belongs to its own day, so 15 January gives 15 July of
    // the year before.
    QTest::newRow("15 January, midnight") << QDateTime(QDate(2025, 1, 15), QTime(0, 0)) << QDate(2024, 7, 15);
    QTest::newRow("1 July") << QDateTime(QDate(2025, 7, 1), QTime(8, 0)) << QDate(2025, 1, 1);
}

void TestProductAssignment::salesSince()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, expected);
    QCOMPARE(ProductAssignment::SalesSince(now), expected);
}

void TestProductAssignment::salesSinceStartsAtMidnight()
{
    AssignFixture fixture;
    // Under the fixture's clock the window starts at 28 February 2025, 00:00, so every sale of
    // that whole day counts.
    QCOMPARE(assignment().salesSinceMidnight(), QDateTime(QDate(2025, 2, 28), QTime(0, 0)));
}

void TestProductAssignment::productListOrdersByRoundedRecentSales()
{
    AssignFixture fixture;
    ProductAssignment products = assignment();
    // Fills dm->q1 with the department's free products, most rounded recent sales first, in the
    // order BakeryOrder gives.
    products.openProductList(AssignFixture::Bakery);
    db::Query &list = dm->q1;
    QCOMPARE(sids(list), AssignFixture::BakeryOrder());

    QStringList sales;
    for (list.First(); !list.Eof(); list.Next()) {
        const db::Field quantity = list.FieldByName(QStringLiteral("QTY"));
        // QTY is null exactly when it reads as empty text, so a product with no sales in the
        // window shows blank rather than 0.
        QCOMPARE(quantity.IsNull(), quantity.AsString().isEmpty());
        sales.append(quantity.AsString());
    }
    QCOMPARE(sales, AssignFixture::BakerySales());
    list.First();
    QCOMPARE(list.FieldByName(QStringLiteral("DESCRIPTION")).AsString(), QStringLiteral("Bread Roll"));
    list.Close();
}

void TestProductAssignment::productListOfUnknownDepartmentIsEmpty()
{
    AssignFixture fixture;
    // An unknown department gives an open but empty query, which must still be closed.
    assignment().openProductList(-1);
    QVERIFY(dm->q1.IsEmpty());
    dm->q1.Close();
}

void TestProductAssignment::everyFreeProductIsReachableThroughADepartment()
{
    AssignFixture fixture;
    ProductAssignment products = assignment();
    int listed = 0;
    // Picker items read "ID@description (count)"; the ID before '@' goes back into
    // openProductList, and the count in brackets must equal the rows listed.
    const QStringList items = products.departmentItems();
    for (const QString &item : items) {
        const qint32 department = item.section(QLatin1Char('@'), 0, 0).toInt();
        products.openProductList(department);
        const int rows = dm->q1.RecordCount();
        dm->q1.Close();
        QVERIFY2(item.endsWith(QStringLiteral(" (%1)").arg(rows)), qPrintable(item));
        listed += rows;
    }
    // The lists together add up to the free-product total, which in turn matches the fixture's own
    // count.
    QCOMPARE(listed, products.freeProductTotal());
    QCOMPARE(products.freeProductTotal(), fixture.freeTotal());
    // Diesel's free products all carry -1.
    QVERIFY(items.contains(QStringLiteral("12@Diesel (3)")));
    QVERIFY(items.contains(QStringLiteral("900@Zest Bakery (7)")));
}

void TestProductAssignment::departmentsComeInCodeOrderWithTheirCount()
{
    AssignFixture fixture;
    ProductAssignment products = assignment();
    int counted = -1;
    QList<DepartmentRecord> records;
    QList<int> freeCounts;
    // walkDepartments calls the first callback with the number of departments, then the second
    // once per department with its record and free-product count.
    products.walkDepartments([&counted](int count) { counted = count; },
                             [&](const DepartmentRecord &record, int freeProducts) {
                                 records.append(record);
                                 freeCounts.append(freeProducts);
                             });
    QCOMPARE(counted, records.size());
    // Every department with DEPT_ID above zero is walked, not only those with free products.
    QCOMPARE(records.size(), fixture.database.count(
                                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID > 0")));
    // A null code sorts first and shows as no code.
    QCOMPARE(records.first().Data.ID, 4);
    QCOMPARE(records.first().CodeText, QString());
    QCOMPARE(records.first().Data.Code, 0);
    // The last department in code order is Solo, code 901, with one free product.
    QCOMPARE(records.last().Data.ID, AssignFixture::Solo);
    QCOMPARE(records.last().CodeText, QStringLiteral("901"));
    QCOMPARE(records.last().Data.Code, 901);
    QCOMPARE(freeCounts.last(), 1);
    for (const DepartmentRecord &record : std::as_const(records))
        QVERIFY(record.Data.ID > 0);
}

// Each row names a level's table, key column, parent column and code column, from which raw SQL
// builds the expected rows.
void TestProductAssignment::levelsListActiveRowsWithParents_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("code");

    QTest::newRow("sub-departments") << 2 << "TBL_SUB_DEPARTMENTS"
                                     << "SUB_DEPT"
                                     << "DEPT_ID"
                                     << "L2CODE";
    QTest::newRow("level-3 departments") << 3 << "TBL_L3DEPARTMENTS"
                                         << "L3DID"
                                         << "L2DID"
                                         << "L3CODE";
}

void TestProductAssignment::levelsListActiveRowsWithParents()
{
    QFETCH(int, level);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, parent);
    QFETCH(QString, code);

    AssignFixture fixture;
    // Deactivates the row with the smallest key, so the walk has to skip it.
    fixture.database.exec(
        QStringLiteral("update %1 set IS_ACTIVE = 'N' where %2 = (select min(%2) from %1)").arg(table, key));
    // The walk must follow this order: by key value as the SQL sorts it, then parent, code and
    // description.
    const QList<QVariantList> expected = fixture.database.rows(
        QStringLiteral("select %1, %2 from %3 where IS_ACTIVE = 'Y' order by %2, %4, DESCRIPTION")
            .arg(key, parent, table, code));
    QList<QVariantList> walked;
    int counted = -1;
    assignment().walkLevel(
        level, [&counted](int count) { counted = count; },
        [&walked](const DepartmentRecord &r) {
            walked.append({r.Data.ID, r.ParentID});
            // Each walked record's CodeText must be the plain decimal code.
            QCOMPARE(r.CodeText, QString::number(r.Data.Code));
        });
    QCOMPARE(counted, walked.size());
    QCOMPARE(walked.size(), expected.size());
    for (int i = 0; i < walked.size(); ++i) {
        QCOMPARE(walked.at(i).at(0).toInt(), expected.at(i).at(0).toInt());
        QCOMPARE(walked.at(i).at(1).toInt(), expected.at(i).at(1).toInt());
    }
}

void TestProductAssignment::assignmentWritesEveryProduct()
{
    AssignFixture fixture;
    int steps = 0;
    // The callback runs once per product written: three products give three steps.
    assignment().assignProducts({9001, 9006, 9007}, AssignFixture::Level3, [&steps] { ++steps; });
    QCOMPARE(steps, 3);
    QCOMPARE(fixture.level3Of({9001, 9006, 9007}), QList<qint32>({1001, 1001, 1001}));
    // Products left out of the list keep their level-3 values, -99 and 0.
    QCOMPARE(fixture.level3Of({9002, 9003}), QList<qint32>({-99, 0}));
    // The transaction is committed and closed once all the products are written.
    QVERIFY(!dm->conx.InTransaction());
}

void TestProductAssignment::failureHalfwayLeavesEveryProductUnchanged()
{
    AssignFixture fixture;
    // Makes the update of product 9002 fail with an FbError carrying a lock message.
    fixture.failUpdateOf(9002);
    const QList<qint32> drop{9001, 9002, 9003};
    const QList<qint32> before = fixture.level3Of(drop);
    ProductAssignment products = assignment();

    int steps = 0;
    try {
        products.assignProducts(drop, AssignFixture::Level3, [&steps] { ++steps; });
        QFAIL("the locked product was updated");
    } catch (const db::FbError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Product 9002 is locked")),
                 qPrintable(error.message()));
    }
    // Two steps are counted by the time 9002 fails, yet 9001 is rolled back too, and no
    // transaction stays open.
    QCOMPARE(steps, 2);
    QVERIFY(!dm->conx.InTransaction());
    QCOMPARE(fixture.level3Of(drop), before);

    // The program goes on: the next drop works.
    products.assignProducts({9001, 9003}, AssignFixture::Level3);
    // 9002 is not in this drop, so it keeps its -99.
    QCOMPARE(fixture.level3Of(drop), QList<qint32>({1001, -99, 1001}));
}

void TestProductAssignment::lastFreeProductRemovesTheDepartment()
{
    AssignFixture fixture;
    ProductAssignment products = assignment();
    // Solo has a single free product; assigning it removes Solo from the picker while the other
    // departments stay.
    const QString solo = QStringLiteral("901@Zulu Solo (1)");
    QVERIFY(products.departmentItems().contains(solo));
    products.assignProducts({AssignFixture::SoloProduct}, AssignFixture::Level3);
    const QStringList items = products.departmentItems();
    QVERIFY(!items.contains(solo));
    QVERIFY(items.contains(QStringLiteral("900@Zest Bakery (7)")));
}

void TestProductAssignment::noDepartmentWithFreeProducts()
{
    AssignFixture fixture;
    // With every product assigned, the picker is empty, the total is 0 and a product list is
    // empty.
    fixture.assignEverything();
    ProductAssignment products = assignment();
    QCOMPARE(products.departmentItems(), QStringList());
    QCOMPARE(products.freeProductTotal(), 0);
    products.openProductList(-1);
    QVERIFY(dm->q1.IsEmpty());
    dm->q1.Close();
}

// Codes shorter than four digits get leading zeros, longer codes stay whole, and an empty code
// shows as 0000.
void TestProductAssignment::nodeText_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short code padded") << "7"
                                       << "0007 Milk";
    QTest::newRow("four digits") << "2001"
                                 << "2001 Milk";
    QTest::newRow("longer code stays whole") << "20011"
                                             << "20011 Milk";
    QTest::newRow("no code") << ""
                             << "0000 Milk";
}

void TestProductAssignment::nodeText()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(ProductAssignment::nodeText(code, QStringLiteral("Milk")), expected);
}

QTEST_GUILESS_MAIN(TestProductAssignment)
#include "tst_productassignment.moc"
