// Safety copies of real databases, and putting them back after a real merge.
#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "safety/DatabaseFileCopy.h"
#include "safety/SafetyCopy.h"
#include "safety/SafetyRestore.h"
#include "safety/SalesSinceCopy.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using registry::Root;

namespace {

// Records what a run tells the user and answers its questions with `answer`.
struct RecordingReporter : Reporter
{
    // What confirm returns for every question; the default, false, declines.
    bool answer = false;
    QStringList errors;
    QStringList infos;
    QStringList questions;
    // 1 while a progress window is shown and 0 once it is closed, so a test can check that none
    // was left open.
    int progressOpen = 0;

    void showProgress(const QString &) override { progressOpen = 1; }
    void setProgressMax(int) override {}
    void stepProgress() override {}
    void closeProgress() override { progressOpen = 0; }
    void showError(const QString &text) override { errors.append(text); }
    // Listed failures are kept with the errors, so a count of errors covers both.
    void listFailure(const QString &text) override { errors.append(text); }
    void showInfo(const QString &text) override { infos.append(text); }
    bool confirm(const QString &question) override
    {
        questions.append(question);
        return answer;
    }
};

// Every user table but the tool's own run tables, all rows, in a fixed order.
QMap<QString, QList<QVariantList>> everyTable(TestDatabase &db)
{
    QMap<QString, QList<QVariantList>> tables;
    // Only user tables are read, without views and without the TARVIK_ tables, which the tool's
    // copies and runs change themselves.
    const QList<QVariantList> names =
        db.rows(QStringLiteral("select trim(rdb$RELATION_NAME) from rdb$RELATIONS where rdb$SYSTEM_FLAG = 0 "
                               "and rdb$VIEW_BLR is null and rdb$RELATION_NAME not starting with 'TARVIK_'"));
    for (const QVariantList &name : names) {
        QList<QVariantList> rows = db.rows(QStringLiteral("select * from ") + name.at(0).toString());
        // Rows are sorted by the string form of each column in turn, so the order a select returns
        // does not matter and two reads of unchanged data compare equal.
        std::sort(rows.begin(), rows.end(), [](const QVariantList &a, const QVariantList &b) {
            for (qsizetype i = 0; i < a.size(); ++i) {
                const QString left = a.at(i).toString();
                const QString right = b.at(i).toString();
                if (left != right)
                    return left < right;
            }
            return false;
        });
        tables.insert(name.at(0).toString(), rows);
    }
    return tables;
}

int backupState(TestDatabase &db)
{
    // Firebird's MON$BACKUP_STATE is 0 in normal mode and 1 while a backup mode keeps changes in
    // the delta file.
    return db.count(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
}

// A store's database in a folder of its own, "shop.fdb", with the settings pointing at it
// and the tool's data module attached.
struct Shop
{
    // The demo template is copied in and made readable and writable by its owner. Two attachments
    // are then opened: the check database and the tool's data module.
    Shop()
    {
        const QString path = dir.filePath(QStringLiteral("shop.fdb"));
        QFile::copy(demoTemplatePath(), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        registry.setDatabase(Root::LocalMachine, QStringLiteral("SHOP"), path, path);
        check = std::make_unique<TestDatabase>(path);
        tool.conx.setDatabase(path);
        tool.conx.Open();
    }
    QString path() const { return check->path(); }
    QString backups() const { return dir.filePath(QStringLiteral("backups")); }
    SafetyCopyPlace place() const { return SafetyCopyPlace::fromRegistry(path()); }

    // Members are destroyed in reverse order, so the tool's connection and the check database
    // close before the settings and the folder go.
    QTemporaryDir dir;
    RegistryFixture registry;
    std::unique_ptr<TestDatabase> check;
    Tdm tool;
};

} // namespace

class TestSafetyCopy : public QObject
{
    Q_OBJECT

private slots:
    // One log serves the whole run and is read by the tests that look for a logged line.
    void initTestCase() { fLog = std::make_unique<TestLog>(); }

    void copyNamesAndPlaces_data();
    void copyNamesAndPlaces();
    void restoreUndoesAMerge();
    void copyThatCannotBeWritten_data();
    void copyThatCannotBeWritten();
    void spaceProblem();
    void restoredDatabaseMustPassTheChecks();
    void copiesOfRunsWithinOneSecondAreKeptEach();
    void restoreEndsTheBackupModeACopyLeftFirst();
    void restoreOverSomeoneElsesBackupModeIsRefused();
    void serverBackupAndRestore();

private:
    std::unique_ptr<TestLog> fLog;
};

void TestSafetyCopy::copyNamesAndPlaces_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("writerPath");
    QTest::addColumn<QString>("localFolder");

    // A copy's name is the database's base name, then the date, the time to the second and the
    // milliseconds. Embedded copies end in .fdb and server copies in .fbk, so a .gdb database
    // still gets a .fdb copy.
    QTest::newRow("embedded") << "/data/shop.fdb"
                              << ""
                              << ""
                              << "/data/backups/shop-20240102-030405-006.fdb"
                              << "/data/backups";
    QTest::newRow("windows drive") << "d:\\fl\\data\\fl32.gdb"
                                   << ""
                                   << ""
                                   << "d:\\fl\\data\\backups\\fl32-20240102-030405-006.fdb"
                                   << "d:\\fl\\data\\backups";
    // For a server database, writerPath is the server's own path, and localFolder is where this
    // computer sees that folder through the local path. With no local path, as in the port row,
    // localFolder is empty.
    QTest::newRow("server") << "localhost:/srv/shop.fdb"
                            << "/mnt/srv/shop.fdb"
                            << ""
                            << "/srv/backups/shop-20240102-030405-006.fbk"
                            << "/mnt/srv/backups";
    QTest::newRow("server and port, unseen") << "shop/3051:c:\\db\\shop.fdb"
                                             << ""
                                             << ""
                                             << "c:\\db\\backups\\shop-20240102-030405-006.fbk"
                                             << "";
    // A folder named in the settings takes the place of the backups folder beside the database.
    QTest::newRow("folder from settings") << "/data/shop.fdb"
                                          << ""
                                          << "/copies"
                                          << "/copies/shop-20240102-030405-006.fdb"
                                          << "/copies";
}

void TestSafetyCopy::copyNamesAndPlaces()
{
    QFETCH(QString, database);
    QFETCH(QString, localPath);
    QFETCH(QString, folder);
    QFETCH(QString, writerPath);
    QFETCH(QString, localFolder);
    const SafetyCopyPlace place(database, localPath, folder);
    QCOMPARE(place.writerPath(place.copyName(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)))), writerPath);
    QCOMPARE(place.localFolder(), localFolder);
}

// Opening the merge window forces the hierarchy; "Apply Changes" then copies and merges.
// The copy put back gives every table as it was before the merge, and the merged database
// is kept beside it.
void TestSafetyCopy::restoreUndoesAMerge()
{
    Shop shop;
    MessageDialogRecorder messages;
    RecordingReporter reporter;
    // The hierarchy is forced before the snapshot, so the data after the restore is compared with
    // what the merge started from.
    QVERIFY(HierarchyForcing(shop.tool, reporter).run());
    const QMap<QString, QList<QVariantList>> before = everyTable(*shop.check);

    QVERIFY(SafetyCopy(shop.tool, shop.place(), reporter).makeOrAsk());
    QVERIFY(reporter.questions.isEmpty());
    // After the copy the database must be back in normal mode, with no delta file left beside it.
    QCOMPARE(backupState(*shop.check), 0);
    QVERIFY(!QFile::exists(shop.path() + QStringLiteral(".delta")));
    const QList<SafetyCopyFile> copies = shop.place().copies();
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.at(0).size > 0);
    QVERIFY(!copies.at(0).isServerBackup());
    // The copy's taken time must lie within two minutes of now.
    QVERIFY(qAbs(copies.at(0).taken.secsTo(QDateTime::currentDateTime())) < 120);

    QTemporaryDir stateFolder;
    MergeStateFile stateFile(stateFolder.filePath(QStringLiteral("TarvikHierarchy.ini")));
    QStringList fOList;
    QStringList fHList;
    HierarchyTree tree;
    HierarchyLoader(shop.tool, reporter).loadAll(fOList, fHList, tree);
    // Household into SOFT DRINKS & WATER, Confectionery into its level-3 department.
    const QList<PendingMerge> rows{{10, QStringLiteral("Household"), 0, 102, QString()},
                                   {1, QStringLiteral("Confectionery"), 2, 1001, QString()}};
    QCOMPARE(mergedFlags(MergeEngine(shop.tool, tree, stateFile, reporter).applyChanges(rows)),
             (QList<bool>{true, true}));
    const QMap<QString, QList<QVariantList>> merged = everyTable(*shop.check);
    QVERIFY(merged != before);

    // Our own second attachment is another connection too.
    QVERIFY(!SafetyRestore(shop.tool, shop.place(), reporter).restore(copies.at(0)));
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors.at(0).contains(QLatin1String("in use by other connections:\nSYSDBA")),
             qPrintable(reporter.errors.at(0)));
    QCOMPARE(everyTable(*shop.check), merged);

    // With the check attachment closed, only the tool's own data module remains attached.
    shop.check->connection().Close();
    reporter.errors.clear();
    QVERIFY2(SafetyRestore(shop.tool, shop.place(), reporter).restore(copies.at(0)),
             qPrintable(reporter.errors.join(u'\n')));
    // After the restore the data module is connected again, and its one info message names the
    // kept file.
    QVERIFY(shop.tool.conx.Connected());
    QCOMPARE(reporter.infos.size(), 1);
    shop.check->connection().Open();
    const QMap<QString, QList<QVariantList>> restored = everyTable(*shop.check);
    QCOMPARE(restored.keys(), before.keys());
    for (auto table = before.cbegin(); table != before.cend(); ++table)
        QVERIFY2(restored.value(table.key()) == table.value(), qPrintable(table.key()));

    // The replaced database is kept beside the restored one under a shop-replaced-* name, and it
    // still holds the merged data.
    const QStringList kept =
        QDir(shop.dir.path()).entryList({QStringLiteral("shop-replaced-*.fdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(reporter.infos.at(0).contains(kept.at(0)));
    TestDatabase replaced(shop.dir.filePath(kept.at(0)));
    QCOMPARE(everyTable(replaced), merged);
}

void TestSafetyCopy::copyThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("fromSettings");
    // A file where the folder belongs: nobody, not even root, can write into it.
    QTest::newRow("backups is a file") << false;
    QTest::newRow("settings name a folder below a file") << true;
}

// The user is asked, "no" is the default answer, and nothing of the database changes.
void TestSafetyCopy::copyThatCannotBeWritten()
{
    QFETCH(bool, fromSettings);
    Shop shop;
    // A plain file is made to block either the backups folder itself or a folder named in the
    // settings below it.
    const QString blocker = fromSettings ? shop.dir.filePath(QStringLiteral("plain")) : shop.backups();
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (fromSettings)
        shop.registry.setString(Root::LocalMachine, QStringLiteral("Database\\List\\SHOP"),
                                QStringLiteral("BackupFolder"), blocker + QStringLiteral("/copies"));
    const QMap<QString, QList<QVariantList>> before = everyTable(*shop.check);

    RecordingReporter reporter;
    // The user is asked once, with the reason and the question. Declining leaves no progress
    // window open, logs the stop, and leaves the data and the backup mode unchanged.
    QVERIFY(!MakeSafetyCopy(shop.tool, reporter));
    QCOMPARE(reporter.questions.size(), 1);
    QVERIFY2(reporter.questions.at(0).startsWith(
                 QStringLiteral("The safety copy of the database could not be made:\nThe folder ")),
             qPrintable(reporter.questions.at(0)));
    QVERIFY(reporter.questions.at(0).endsWith(QStringLiteral("Go on without a safety copy?")));
    QCOMPARE(reporter.progressOpen, 0);
    QVERIFY(fLog->text().contains(QStringLiteral("Stopped before any change: no safety copy")));
    QCOMPARE(everyTable(*shop.check), before);
    QCOMPARE(backupState(*shop.check), 0);

    // Answering yes lets the run go on without a copy.
    reporter.answer = true;
    QVERIFY(MakeSafetyCopy(shop.tool, reporter));
}

void TestSafetyCopy::spaceProblem()
{
    const QString folder = QDir::tempPath();
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    // One byte always fits, while the free space plus one tebibyte never does, and the reason
    // given names the folder.
    QVERIFY(SafetyCopy::spaceProblem(folder, 1).isEmpty());
    const QString problem = SafetyCopy::spaceProblem(folder, free + (qint64(1) << 40));
    QVERIFY2(problem.startsWith(QStringLiteral("There is not enough free space in ") + folder),
             qPrintable(problem));
}

// A copy that is no database of the tool (here: its hierarchy gone) is not left in place.
void TestSafetyCopy::restoredDatabaseMustPassTheChecks()
{
    Shop shop;
    RecordingReporter reporter;
    // The level-3 departments are deleted before the copy, so the copy fails the pre-conditions.
    // DB_VERSION 1995 then marks the live database, so reading it back shows that the replaced one
    // returned.
    shop.check->exec(QStringLiteral("delete from TBL_L3DEPARTMENTS"));
    QVERIFY(SafetyCopy(shop.tool, shop.place(), reporter).makeOrAsk());
    shop.check->exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 1995"));
    // Closed so that the tool's connection is the only attachment left.
    shop.check->connection().Close();

    QVERIFY(!SafetyRestore(shop.tool, shop.place(), reporter).restore(shop.place().copies().at(0)));
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors.at(0).contains(QLatin1String("no level-3 departments")),
             qPrintable(reporter.errors.at(0)));
    QVERIFY(reporter.errors.at(0).endsWith(QLatin1String("The database it replaced is back in place.")));
    // Even after a failed restore the data module is connected again.
    QVERIFY(shop.tool.conx.Connected());
    shop.check->connection().Open();
    QCOMPARE(shop.check->count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1995);
}

// Each run's copy has a name of its own, and a copy never replaces a file: the copy taken
// before the first run is still there after the second.
void TestSafetyCopy::copiesOfRunsWithinOneSecondAreKeptEach()
{
    Shop shop;
    RecordingReporter reporter;
    // Two copies made back to back get different names and both stay. The first holds DB_VERSION
    // 1981, from before the update, and the second holds 1990.
    const QString first = SafetyCopy(shop.tool, shop.place(), reporter).make();
    shop.check->exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 1990"));
    const QString second = SafetyCopy(shop.tool, shop.place(), reporter).make();
    QVERIFY(first != second);
    QCOMPARE(shop.place().copies().size(), 2);
    QCOMPARE(TestDatabase(first).count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1981);
    QCOMPARE(TestDatabase(second).count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1990);

    // Copying onto an existing copy's path raises an error and leaves that copy as it was.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, CopyDatabaseFile(shop.path(), first, false, reporter));
    QCOMPARE(TestDatabase(first).count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1981);
}

// A copy cut short left the database in backup mode, where every later change lives in the
// delta file: the restore ends the backup mode first, so that the kept file holds them.
void TestSafetyCopy::restoreEndsTheBackupModeACopyLeftFirst()
{
    Shop shop;
    RecordingReporter reporter;
    QVERIFY(SafetyCopy(shop.tool, shop.place(), reporter).makeOrAsk());
    {
        const MergeStateFile stateFile(shop.dir.filePath(QStringLiteral("TarvikHierarchy.ini")));
        // The run record marks the backup mode as begun by the tool.
        RunRecord run(shop.tool, stateFile, QStringLiteral("TarvikHierarchy"));
        run.begin(reporter);
        run.setBackupBegun(true);
        shop.check->exec(QStringLiteral("alter database begin backup"));
        // Gone without its end, as after a kill.
    }
    // In backup mode this change goes to the delta file, which backup state 1 confirms.
    shop.check->exec(QStringLiteral("update TBL_SETUP set DB_VERSION = 1990"));
    QCOMPARE(backupState(*shop.check), 1);
    shop.check->connection().Close();

    QVERIFY2(SafetyRestore(shop.tool, shop.place(), reporter).restore(shop.place().copies().at(0)),
             qPrintable(reporter.errors.join(u'\n')));
    shop.check->connection().Open();
    // The restored copy has the value from before the update. The kept file has the update merged
    // into it and is in normal mode, and no delta file is left.
    QCOMPARE(shop.check->count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1981);
    QCOMPARE(backupState(*shop.check), 0);
    const QStringList kept =
        QDir(shop.dir.path()).entryList({QStringLiteral("shop-replaced-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The kept name keeps the database's .fdb extension.
    QVERIFY(kept.at(0).endsWith(QLatin1String(".fdb")));
    TestDatabase replaced(shop.dir.filePath(kept.at(0)));
    QCOMPARE(replaced.count(QStringLiteral("select DB_VERSION from TBL_SETUP")), 1990);
    QCOMPARE(backupState(replaced), 0);
    QVERIFY(QDir(shop.dir.path()).entryList({QStringLiteral("*.delta")}, QDir::Files).isEmpty());
}

void TestSafetyCopy::restoreOverSomeoneElsesBackupModeIsRefused()
{
    Shop shop;
    RecordingReporter reporter;
    QVERIFY(SafetyCopy(shop.tool, shop.place(), reporter).makeOrAsk());
    // A backup mode begun without a run record is not the tool's, so the restore refuses to go on.
    shop.check->exec(QStringLiteral("alter database begin backup"));
    shop.check->connection().Close();

    QVERIFY(!SafetyRestore(shop.tool, shop.place(), reporter).restore(shop.place().copies().at(0)));
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(
        reporter.errors.at(0).contains(QLatin1String("physical backup mode, which this tool did not begin")),
        qPrintable(reporter.errors.at(0)));
    shop.check->connection().Open();
    // Nothing changed: the database is still in backup mode and no kept file exists.
    QCOMPARE(backupState(*shop.check), 1);
    QVERIFY(QDir(shop.dir.path()).entryList({QStringLiteral("shop-replaced-*")}, QDir::Files).isEmpty());
    // Ends the backup mode so that the test leaves the database in normal mode.
    shop.check->exec(QStringLiteral("alter database end backup"));
}

// Through the server: its own backup, a restore refused while another attachment is in,
// then the backup put back.
void TestSafetyCopy::serverBackupAndRestore()
{
    if (qgetenv("TARVIK_FB_SERVER") != "1")
        QSKIP("Needs a Firebird server on localhost (TARVIK_FB_SERVER=1, TARVIK_FB_SERVER_DIR)");
    const QString folder = qEnvironmentVariable("TARVIK_FB_SERVER_DIR");
    // The process id in the name keeps the files of different test runs apart. The clean-up
    // removes every file with that prefix in the folder and in its backups folder.
    const QString file = folder + QStringLiteral("/safety-%1.fdb").arg(QCoreApplication::applicationPid());
    const QString server = QStringLiteral("localhost:") + file;
    QFile::remove(file);
    QVERIFY(QFile::copy(demoTemplatePath(), file));
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::WriteGroup));
    RegistryFixture registry;
    registry.setDatabase(Root::LocalMachine, QStringLiteral("SHOP"), file, server);
    const auto cleanUp = qScopeGuard([&] {
        const QString pattern = QStringLiteral("safety-%1*").arg(QCoreApplication::applicationPid());
        for (const QString &dir : {folder, folder + QStringLiteral("/backups")})
            for (const QString &name : QDir(dir).entryList({pattern}, QDir::Files))
                QFile::remove(dir + u'/' + name);
    });

    Tdm tool;
    tool.conx.setDatabase(server);
    tool.conx.Open();
    RecordingReporter reporter;
    // A folder the server cannot reach and this computer cannot see: the server's reason.
    const SafetyCopyPlace unreachable(QStringLiteral("localhost:") + folder +
                                      QStringLiteral("/none/../x.fdb"));
    // The copy fails, and the one question carries the server's reason, which names the /none/
    // folder.
    QVERIFY(!SafetyCopy(tool, unreachable, reporter).makeOrAsk());
    QCOMPARE(reporter.questions.size(), 1);
    QVERIFY2(reporter.questions.at(0).contains(QLatin1String("/none/")),
             qPrintable(reporter.questions.at(0)));
    reporter.questions.clear();

    const SafetyCopyPlace place = SafetyCopyPlace::fromRegistry(server);
    QVERIFY2(SafetyCopy(tool, place, reporter).makeOrAsk(), qPrintable(reporter.questions.join(u'\n')));
    const QList<SafetyCopyFile> copies = place.copies();
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.at(0).isServerBackup());
    // The server's backup lands in the backups folder beside the database file.
    QCOMPARE(QFileInfo(copies.at(0).path).absolutePath(), folder + QStringLiteral("/backups"));

    tool.q1.setSQL(QStringLiteral("update TBL_SETUP set DB_VERSION = 1990"));
    tool.q1.ExecSQL();
    // One void row is a sales row written after the copy; the DB_VERSION update is not counted.
    tool.q1.setSQL(QStringLiteral("insert into TBL_VOIDS (VOID_ID, DEPT_ID, AMOUNT) values (880001, 1, 1)"));
    tool.q1.ExecSQL();
    QCOMPARE(SalesRowsSinceCopy(tool.conx, copies.at(0).path), std::optional<qint64>(1));
    // A second data module is another attachment, and the refusal names its user and where it
    // comes from.
    auto other = std::make_unique<Tdm>();
    other->conx.setDatabase(server);
    other->conx.Open();
    QVERIFY(!SafetyRestore(tool, place, reporter).restore(copies.at(0)));
    QCOMPARE(reporter.errors.size(), 1);
    QVERIFY2(reporter.errors.at(0).contains(QLatin1String("in use by other connections:\nSYSDBA from ")),
             qPrintable(reporter.errors.at(0)));
    // Dropping it detaches it, so the next restore can go ahead.
    other.reset();

    reporter.errors.clear();
    QVERIFY2(SafetyRestore(tool, place, reporter).restore(copies.at(0)),
             qPrintable(reporter.errors.join(u'\n')));
    tool.q1.setSQL(QStringLiteral("select DB_VERSION from TBL_SETUP"));
    tool.q1.Open();
    // The restored database holds the value from the copy.
    QCOMPARE(tool.q1.Fields(0).AsInteger(), 1981);
    tool.q1.Close();
    // The server's backup holds the record of its own sales keys, made before it.
    QCOMPARE(SalesRowsSinceCopy(tool.conx, copies.at(0).path), std::optional<qint64>(0));
    tool.conx.Close();
}

QTEST_GUILESS_MAIN(TestSafetyCopy)
#include "tst_safetycopy.moc"
