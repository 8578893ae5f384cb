/*
 * Tests the data module and the department level descriptors. One test checks the settings a fresh
 * module carries and that both queries sit on its connection. Another runs a select and two
 * updates through a module on a copy of the demo database, then reads the week's log file to see
 * that only the executed statements and their parameter values were written. The descriptor tests
 * compare each level's table, key, parent, code and generator names with a table, then use those
 * names in statements on the demo database.
 */
#include "core/db/DeptLevels.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void designedConnection();
    void executedStatementsAreLogged();
    void levelDescriptor_data();
    void levelDescriptor();
    void levelsWorkOnTheDemoDatabase();
};

void TestDataModule::designedConnection()
{
    Tdm module;
    QCOMPARE(module.conx.database(), QStringLiteral("d:\\program files\\forelane\\data\\fl32.gdb"));
    QCOMPARE(module.conx.userName(), QStringLiteral("SYSDBA"));
    // Constructing the module only sets the connection's properties and does not attach, so this
    // test needs no database.
    QVERIFY(!module.conx.Connected());
    QCOMPARE(&module.q1.connection(), &module.conx);
    QCOMPARE(&module.q2.connection(), &module.conx);
}

// Both queries pass executed statements to the log at level 1; opening one to read does not.
void TestDataModule::executedStatementsAreLogged()
{
    QTemporaryDir dir;
    RegistryFixture registry;
    // DebugLevel 1 is set before the writer is made, so the level-1 records that
    // queryBeforeExecute sends are written.
    registry.setDword(registry::Root::LocalMachine, QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 1);
    const QString program = dir.filePath(QStringLiteral("TarvikHierarchy"));
    // The writer must exist before anything executes; without one, LogDebug writes nowhere (see
    // TestLog::withoutWriter).
    CLog log(program);

    Tdm module;
    module.conx.setDatabase(copyOfDemoDatabase());
    module.conx.Open();
    module.q1.setSQL(QStringLiteral("select DB_VERSION from TBL_SETUP where SETUP_ID = :SID"));
    module.q1.ParamByName(QStringLiteral("SID")).setValue(1);
    // Opening for reading does not pass through BeforeExecute, so this select must be missing from
    // the log, as checked below.
    module.q1.Open();
    QCOMPARE(module.q1.Fields(0).AsInteger(), 1981);
    module.q1.Close();
    module.q1.setSQL(QStringLiteral("update TBL_SETUP set DB_VERSION = :V where SETUP_ID = 1"));
    module.q1.ParamByName(QStringLiteral("V")).setValue(1982);
    module.q1.ExecSQL();
    module.q2.setSQL(
        QStringLiteral("update TBL_SETUP set DB_VERSION = DB_VERSION + 1 where SETUP_ID = :SID"));
    module.q2.ParamByName(QStringLiteral("SID")).setValue(1);
    module.q2.ExecSQL();

    // The file name comes from the program path and today's ISO week, so this is the same file the
    // writer chose.
    QFile file(LogFileNameFor(program, QDate::currentDate()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(!text.contains(QLatin1String("select DB_VERSION")));
    QVERIFY2(text.contains(QLatin1String("update TBL_SETUP set DB_VERSION = :V where SETUP_ID = 1")),
             qPrintable(text));
    // Each parameter follows the statement as "###name: value", so the integer 1982 appears as its
    // decimal text.
    QVERIFY(text.contains(QLatin1String("###V: 1982")));
    QVERIFY(text.contains(QLatin1String("DB_VERSION + 1 where SETUP_ID = :SID")));
    QVERIFY(text.contains(QLatin1String("###SID: 1")));
}

void TestDataModule::levelDescriptor_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("generator");

    QTest::newRow("1") << 1 << "TBL_DEPARTMENTS"
                       << "DEPT_ID"
                       << ""
                       << "L1CODE"
                       << "GEN_DEPARTMENT";
    QTest::newRow("2") << 2 << "TBL_SUB_DEPARTMENTS"
                       << "SUB_DEPT"
                       << "DEPT_ID"
                       << "L2CODE"
                       << "GEN_SUB_DEPT";
    QTest::newRow("3") << 3 << "TBL_L3DEPARTMENTS"
                       << "L3DID"
                       << "L2DID"
                       << "L3CODE"
                       << "GEN_L3DID";
}

void TestDataModule::levelDescriptor()
{
    QFETCH(int, level);
    const DeptLevel &d = DeptLevelOf(level);
    QCOMPARE(d.level, level);
    QTEST(d.table, "table");
    QTEST(d.key, "key");
    QTEST(d.parent, "parent");
    QTEST(d.code, "code");
    QTEST(d.generator, "generator");
}

// Every name of the descriptor exists in the demo database: one statement per level
// touching the table, its key, parent, code and generator.
void TestDataModule::levelsWorkOnTheDemoDatabase()
{
    TestDatabase db;
    for (int level = 1; level <= kDeptLevelCount; ++level) {
        const DeptLevel &d = DeptLevelOf(level);
        // Level 1 has an empty parent. The literal 0 takes its place so that one where clause fits
        // every level: "0 >= 0" holds for every row.
        const QString parent = d.parent.isEmpty() ? QStringLiteral("0") : d.parent;
        // The count is not checked. The statement only has to prepare and run, and that fails if
        // the table, key, parent or code name is wrong.
        db.scalar(QStringLiteral("select count(*) from %1 where %2 > 0 and %3 >= 0 and %4 >= 0")
                      .arg(d.table, d.key, parent, d.code));
        // The statement fails if the generator name is wrong. Reading next value also advances the
        // generator in the demo copy.
        QVERIFY(db.count(QStringLiteral("select next value for %1 from rdb$database").arg(d.generator)) > 0);
    }
    // 0 and 4 lie just outside the three levels in the table above, so both must throw
    // std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DeptLevelOf(0));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, DeptLevelOf(4));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
