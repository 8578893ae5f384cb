/*
 * Tests the database helpers against real Firebird databases. They check that createDatabase runs
 * scripts with SET TERM triggers and non-ASCII text and sets page size and character set. They
 * also check that a failing statement raises an error naming it, that the demo template is reused
 * until a script becomes newer, and that demo copies share no data. TreeOverride swaps the two
 * tree environment variables for one test and restores the saved values afterwards, so that
 * demoTemplatePath builds in temporary folders.
 */
#include "testkit/TestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

void writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    // A failing QVERIFY returns from writeFile only; the calling test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Points the template machinery at a source and build tree of the test's own while it lives.
class TreeOverride
{
public:
    TreeOverride(const QString &source, const QString &build)
        : fSource(qgetenv("TARVIK_SOURCE_DIR")), fBuild(qgetenv("TARVIK_BUILD_DIR"))
    {
        qputenv("TARVIK_SOURCE_DIR", source.toUtf8());
        qputenv("TARVIK_BUILD_DIR", build.toUtf8());
    }
    ~TreeOverride()
    {
        qputenv("TARVIK_SOURCE_DIR", fSource);
        qputenv("TARVIK_BUILD_DIR", fBuild);
    }
    Q_DISABLE_COPY_MOVE(TreeOverride)

private:
    QByteArray fSource;
    QByteArray fBuild;
};

} // namespace

class TestTestDatabase : public QObject
{
    Q_OBJECT

private slots:
    void createRunsScriptWithTriggers();
    void createReportsFailingStatement();
    void templateBuiltOnceAndRebuiltWhenScriptIsNewer();
    void demoCopiesAreIndependent();
};

void TestTestDatabase::createRunsScriptWithTriggers()
{
    QTemporaryDir dir;
    const QString path = createDatabase(dir.filePath(QStringLiteral("t.fdb")), QStringLiteral(R"(
create table T (ID integer, NOTE varchar(10));
set term ^ ;
create trigger T_NOTE for T before insert as begin new.NOTE = 'süß'; end^
set term ; ^
insert into T (ID) values (1);
)"));
    TestDatabase db(path);
    // The insert gave only ID, so NOTE comes from the trigger; the non-ASCII text checks UTF8
    // through both the script and the connection.
    QCOMPARE(db.scalar(QStringLiteral("select NOTE from T")).toString(), QStringLiteral("süß"));
    QCOMPARE(db.count(QStringLiteral("select count(*) from T")), 1);
    QCOMPARE(
        db.scalar(QStringLiteral("select rdb$character_set_name from rdb$database")).toString().trimmed(),
        QStringLiteral("UTF8"));
    // count returns any integer scalar, here the page size.
    QCOMPARE(db.count(QStringLiteral("select mon$page_size from mon$database")), 8192);
    db.exec(QStringLiteral("insert into T (ID) values (2)"));
    // The row written by exec is visible to the next query, in ID order.
    QCOMPARE(db.rows(QStringLiteral("select ID from T order by ID")),
             QList<QVariantList>({QVariantList{1}, QVariantList{2}}));
}

void TestTestDatabase::createReportsFailingStatement()
{
    QTemporaryDir dir;
    try {
        createDatabase(dir.filePath(QStringLiteral("t.fdb")),
                       QStringLiteral("create table T (ID integer);\ninsert into NOPE values (1);\n"));
        // Reached only if createDatabase returned without throwing.
        QFAIL("no error raised");
    } catch (const std::runtime_error &error) {
        // The message carries isql's output, which names the missing table.
        QVERIFY2(QByteArray(error.what()).contains("NOPE"), error.what());
    }
}

void TestTestDatabase::templateBuiltOnceAndRebuiltWhenScriptIsNewer()
{
    QTemporaryDir source;
    QTemporaryDir build;
    QVERIFY(QDir(source.path()).mkpath(QStringLiteral("demo")));
    const QString schema = source.filePath(QStringLiteral("demo/schema.sql"));
    const QString data = source.filePath(QStringLiteral("demo/sample-data.sql"));
    writeFile(schema, "create table T (ID integer);\n");
    writeFile(data, "insert into T values (1);\n");
    // Declared after the directories, so it is destroyed first and the variables are restored
    // before the folders go.
    const TreeOverride tree(source.path(), build.path());

    const QString path = demoTemplatePath();
    QCOMPARE(path, build.filePath(QStringLiteral("testdata/demo-template.fdb")));
    const QDateTime built = QFileInfo(path).lastModified();
    QCOMPARE(demoTemplatePath(), path);
    // The second call found the template up to date and did not rewrite it.
    QCOMPARE(QFileInfo(path).lastModified(), built);
    QCOMPARE(TestDatabase(copyOfDemoDatabase()).count(QStringLiteral("select count(*) from T")), 1);

    writeFile(data, "insert into T values (1);\ninsert into T values (2);\n");
    // Dated five seconds after the template so that it is newer even when both writes fall in the
    // same second.
    QFile(data).setFileTime(built.addSecs(5), QFileDevice::FileModificationTime);
    // The rebuild happens here; copyOfDemoDatabase would also trigger it.
    demoTemplatePath();
    QCOMPARE(TestDatabase(copyOfDemoDatabase()).count(QStringLiteral("select count(*) from T")), 2);
}

void TestTestDatabase::demoCopiesAreIndependent()
{
    TestDatabase first;
    TestDatabase second;
    // Each default-constructed TestDatabase gets its own numbered copy.
    QVERIFY(first.path() != second.path());
    const QString version = QStringLiteral("select DB_VERSION from TBL_SETUP where SETUP_ID = 1");
    QCOMPARE(first.count(version), 1981);
    first.exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 1"));
    QCOMPARE(first.count(version), 1);
    // The update in first left second at the template's value.
    QCOMPARE(second.count(version), 1981);
}

QTEST_GUILESS_MAIN(TestTestDatabase)
#include "tst_testdatabase.moc"
