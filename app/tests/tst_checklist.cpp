/*
 * Qt Test cases for the checklist window TfmMain, each run against a throwaway store installation.
 * A test builds an Installation, sometimes with a database copied from the template and an
 * FL32.FLD install version, and releases the test's own connection. Then it constructs TfmMain
 * while a MessageDialogRecorder captures any dialogs, and checks the row ticks, hints, enabled
 * buttons, focus order, log lines and messages. init and cleanup give every test a fresh Tdm
 * behind the global dm, which the form and the step callbacks use. Step windows are replaced
 * through setMergeWindow, setProductsWindow and setCheckWindow by callbacks that return a modal
 * result, where 1 ticks the row and 2 does not.
 */
#include "app/fm_main.h"
#include "app/tests/Installation.h"
#include "core/Preconditions.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "gui/AdvDialogs.h"
#include "gui/fm_progress.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "merge/TriggerSwitch.h"
#include "mergewindow/fm_mergeDepartments.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using registry::Root;

namespace {

// A row counts as ticked when its image label holds a pixmap. A null pixmap means the row is
// unticked.
bool ticked(const QLabel *image)
{
    return !image->pixmap().isNull();
}

// The store's departments that have no hierarchy below them yet.
int originalDepartments(TestDatabase &database)
{
    // Counts departments with an id above zero where none of their TBL_SUB_DEPARTMENTS rows leads,
    // through L2DID, to a TBL_L3DEPARTMENTS row. It is read through the test's own connection, so
    // call it before release().
    return database.count(QStringLiteral(
        "select count(*) from TBL_DEPARTMENTS d where d.DEPT_ID > 0 and not exists (select 1 from "
        "TBL_SUB_DEPARTMENTS s join TBL_L3DEPARTMENTS l on l.L2DID = s.SUB_DEPT where s.DEPT_ID = "
        "d.DEPT_ID)"));
}

} // namespace

// Qt Test calls init before each test slot and cleanup after it, and runs each _data slot once per
// row of its matching test.
class TestChecklist : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets its own data module, so no connection or query state carries over from the
    // previous test.
    void init()
    {
        fDm = std::make_unique<Tdm>();
        dm = fDm.get();
    }
    // dm is cleared before the module is destroyed, so nothing can reach it through the global
    // once it is gone.
    void cleanup()
    {
        dm = nullptr;
        fDm.reset();
    }

    // Rows 1 to 6 stand 40 pixels apart from y=40. "Quit" is centred under them: 68 + 281/2 and
    // 156 + 105/2 both give 208.5.
    void windowTexts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("row 1") << "Label1"
                               << "1. Install Version 62" << QRect(68, 40, 281, 25);
        QTest::newRow("row 2") << "Label2"
                               << "2. Run Kelderon to Update Database" << QRect(68, 80, 281, 25);
        QTest::newRow("row 3") << "Label3"
                               << "3. Import Masterfile(s)" << QRect(68, 120, 281, 25);
        QTest::newRow("row 4") << "cmMergeDepartments"
                               << "4. Merge Departments" << QRect(68, 160, 281, 25);
        QTest::newRow("row 5") << "cmCheckDepartments"
                               << "5. Check Departments" << QRect(68, 200, 281, 25);
        QTest::newRow("row 6") << "cmProducts"
                               << "6. Assign Local Products" << QRect(68, 240, 281, 25);
        QTest::newRow("quit") << "Button3"
                              << "Quit" << QRect(156, 280, 105, 25);
    }
    // Controls that are not labels are read as push buttons.
    void windowTexts()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        // No createDatabase here, so the registry names no database and the form reports an error,
        // which the recorder absorbs.
        Installation shop;
        MessageDialogRecorder messages; // no database in the registry
        TfmMain form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Tarvik Hierarchy Checklist"));
        const QWidget *widget = form.findChild<QWidget *>(control);
        QVERIFY(widget);
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<const QPushButton *>(widget)->text(), text);
        QCOMPARE(widget->geometry(), geometry);
    }

    // Focus starts at the first step, Tab walks the steps as the screen shows them (4, 5, 6),
    // then "Quit", the undo and the restore beside it; Enter on a focused button presses it, as
    // Space does.
    void startOrderAndQuit()
    {
        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        // Released before the form opens, so the checklist sees committed data and not this test's
        // attachment.
        shop.release();

        MessageDialogRecorder messages;
        TfmMain form;
        QVERIFY(child<QPushButton>(form, "cmCheckDepartments")->isEnabled()); // else Tab passes over it
        int opened = 0;
        // The merge window is a stub that counts how often it opens and returns 2, as a cancelled
        // window would.
        form.setMergeWindow([&] {
            ++opened;
            return 2;
        });
        form.show();
        form.activateWindow();
        // Tab and focusWidget only act once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QStringList order;
        // Seven presses record seven focused widgets. The seventh shows that focus wraps from the
        // restore button back to step 4.
        for (int press = 0; press < 7; ++press) {
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            order.append(focused->objectName());
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QCOMPARE(order,
                 (QStringList{QStringLiteral("cmMergeDepartments"), QStringLiteral("cmCheckDepartments"),
                              QStringLiteral("cmProducts"), QStringLiteral("Button3"),
                              QStringLiteral("cmUndoLastRun"), QStringLiteral("cmRestoreSafetyCopy"),
                              QStringLiteral("cmMergeDepartments")}));
        child<QPushButton>(form, "cmMergeDepartments")->setFocus();
        // Return on the focused step button opens its window exactly once.
        QTest::keyClick(child<QPushButton>(form, "cmMergeDepartments"), Qt::Key_Return);
        QCOMPARE(opened, 1);

        child<QPushButton>(form, "Button3")->setFocus();
        // Enter from the keypad arrives with KeypadModifier. Pressing it on "Quit" hides the form.
        QTest::keyClick(child<QPushButton>(form, "Button3"), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!form.isVisible());
    }

    // Row 4 says how many original departments are merged, whatever the window's result.
    void mergeProgressBesideStep4()
    {
        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        // Department 950 has no hierarchy below it, so it is counted as one more original
        // department before the window runs.
        shop.database->exec(QStringLiteral(
            "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (950, 950, 'Spare')"));
        const int originals = originalDepartments(*shop.database);
        shop.release();

        MessageDialogRecorder messages;
        TfmMain form;
        // The window merges one department (as far as the database shows) and is cancelled.
        form.setMergeWindow([] {
            // Runs on the form's own connection. Any open result in q1 is closed before it takes
            // new SQL, and the commit makes the delete visible to the count that follows.
            dm->q1.Close();
            dm->q1.setSQL(QStringLiteral("delete from TBL_DEPARTMENTS where DEPT_ID = 950"));
            dm->q1.ExecSQL();
            dm->conx.Commit();
            return 2;
        });
        QTest::mouseClick(child<QPushButton>(form, "cmMergeDepartments"), Qt::LeftButton);
        // The progress counts against the originals found before the window opened. With 12
        // originals and 950 deleted, 11 remain unmerged, so the label reads "1 of 12".
        QCOMPARE(child<QLabel>(form, "lbMergeProgress")->text(),
                 QStringLiteral("1 of %1 original departments merged").arg(originals));
        // A result of 2 leaves row 4 unticked, although the progress text still counts the merge.
        QVERIFY(!ticked(child<QLabel>(form, "Image4")));
        // Counting left no progress window over the checklist.
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<TfmProgress *>(window) || !window->isVisible());
    }

    // Opening the merge window adopts some of the store's departments into the hierarchy; they
    // were never offered for merging, so row 4 counts against what the window offered.
    void mergeProgressCountsWhatTheWindowOffered()
    {
        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        const int beforeForcing = originalDepartments(*shop.database);
        shop.release();

        MessageDialogRecorder messages;
        TfmMain form;
        // -1 means the merge window was never seen by the timer.
        int offered = -1;
        QTimer closer;
        // The click below opens the merge window modally. The timer fires every 20 ms inside that
        // window's event loop, reads how many originals the window offers and presses its
        // "cmClose".
        connect(&closer, &QTimer::timeout, [&] {
            auto *window = qobject_cast<TfmMergeDepartments *>(QApplication::activeModalWidget());
            if (!window)
                return;
            // Stopped first, so a later tick cannot click a second time.
            closer.stop();
            offered = int(window->originalDepartments().size());
            QTest::mouseClick(child<QPushButton>(*window, "cmClose"), Qt::LeftButton);
        });
        closer.start(20);
        QTest::mouseClick(child<QPushButton>(form, "cmMergeDepartments"), Qt::LeftButton);
        // Offered is above zero but below the count taken before opening. This shows that opening
        // the window adopted some departments without offering them.
        QVERIFY(offered > 0);
        QVERIFY(offered < beforeForcing);
        // Closed without merging, so the count is 0 against what the window offered, not against
        // the earlier count.
        QCOMPARE(child<QLabel>(form, "lbMergeProgress")->text(),
                 QStringLiteral("0 of %1 original departments merged").arg(offered));
    }

    // Another program holding the database: said in plain words, and "Try Again" checks again
    // once it has let go.
    void heldDatabaseOffersTryAgain()
    {
        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        const QString path = shop.database->path();
        shop.release();
        // isql-fb attaches from a separate process, the way another program in the shop would.
        QProcess holder;
        holder.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        QVERIFY(holder.waitForStarted());
        // The query forces the attachment. The wait ends once isql has printed something or has
        // exited.
        holder.write("select count(*) from rdb$database;\n");
        QTRY_VERIFY(holder.bytesAvailable() > 0 || holder.state() != QProcess::Running);

        MessageDialogRecorder messages;
        TfmMain form;
        form.show();
        // Exactly one error is shown at start-up for the held database.
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY2(
            messages.errors().at(0).startsWith(QStringLiteral("Another program has the store's database (")),
            qPrintable(messages.errors().at(0)));
        // The message must not use the "engine instance" wording.
        QVERIFY(!messages.errors().at(0).contains(QLatin1String("engine instance")));
        QPushButton *tryAgain = child<QPushButton>(form, "cmTryAgain");
        QVERIFY(tryAgain->isVisible());
        QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());

        // Closing isql's input ends it, which releases the database.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
        QTest::mouseClick(tryAgain, Qt::LeftButton);
        // The count stays at one, so the retry raised no new error.
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY(!tryAgain->isVisible());
        // After the retry, row 3 is ticked and the steps are enabled, with no restart needed.
        QVERIFY(ticked(child<QLabel>(form, "Image3")));
        QVERIFY(child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    }

    void installationDataFile_data()
    {
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("expected");
        // FL32.FLD is looked for in the parent of the database's folder, two levels above the
        // file. Backslash paths work as well.
        QTest::newRow("windows path") << "d:\\program files\\forelane\\data\\fl32.gdb"
                                      << "d:\\program files\\forelane\\FL32.FLD";
        QTest::newRow("unix path") << "/srv/forelane/data/fl32.fdb"
                                   << "/srv/forelane/FL32.FLD";
        // A file with no folder above its own, and an empty path, both give the bare name.
        QTest::newRow("file in the root folder has no parent") << "/fl32.fdb"
                                                               << "FL32.FLD";
        QTest::newRow("empty path") << ""
                                    << "FL32.FLD";
    }
    void installationDataFile()
    {
        QFETCH(QString, localPath);
        QFETCH(QString, expected);
        QCOMPARE(InstallationDataFileName(localPath), expected);
    }

    void thresholds_data()
    {
        QTest::addColumn<QByteArray>("installVersion");
        QTest::addColumn<QStringList>("setupChange");
        QTest::addColumn<int>("databaseVersion"); // as read
        QTest::addColumn<bool>("emptyLevel3");
        QTest::addColumn<bool>("row1");
        QTest::addColumn<bool>("row2");
        QTest::addColumn<bool>("row3");

        // Builds the one statement that sets DB_VERSION on setup row 1.
        const auto version = [](const char *value) {
            return QStringList{QStringLiteral("update TBL_SETUP set DB_VERSION = %1 where SETUP_ID = 1")
                                   .arg(QLatin1String(value))};
        };
        // 30562 and 1981 are the lowest passing values: each "one short" row fails only its own
        // row. Row 3 depends only on level-3 departments existing.
        QTest::newRow("all hold") << QByteArray("30562") << version("1981") << 1981 << false << true << true
                                  << true;
        QTest::newRow("install version one short")
            << QByteArray("30561") << version("1981") << 1981 << false << false << true << true;
        QTest::newRow("database version one short")
            << QByteArray("30562") << version("1980") << 1980 << false << true << false << true;
        QTest::newRow("no level-3 department")
            << QByteArray("30562") << version("1981") << 1981 << true << true << true << false;
        // An install version that is not a number fails row 1 as a too-low version does, with no
        // error.
        QTest::newRow("install version not a number")
            << QByteArray("sixty-two") << version("1981") << 1981 << false << false << true << true;
        // Only row 1 counts, however current another row is.
        QTest::newRow("no setup row 1")
            << QByteArray("30562")
            << QStringList{QStringLiteral(
                   "update TBL_SETUP set SETUP_ID = 2, DB_VERSION = 1981 where SETUP_ID = 1")}
            << 0 << false << true << false << true;
        // The column must accept null before null can be stored. Like a missing setup row 1, this
        // reads as version 0 and fails row 2.
        QTest::newRow("database version null")
            << QByteArray("30562")
            << (QStringList{QStringLiteral("alter table TBL_SETUP alter DB_VERSION drop not null")} +
                version("null"))
            << 0 << false << true << false << true;
    }
    void thresholds()
    {
        QFETCH(QByteArray, installVersion);
        QFETCH(QStringList, setupChange);
        QFETCH(int, databaseVersion);
        QFETCH(bool, emptyLevel3);
        QFETCH(bool, row1);
        QFETCH(bool, row2);
        QFETCH(bool, row3);

        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion(installVersion);
        // Setup changes go through the test's connection before it is released.
        for (const QString &statement : setupChange)
            shop.database->exec(statement);
        if (emptyLevel3) {
            // Products' L3DID is cleared first, so no product still points at a level-3 row once
            // they are deleted.
            shop.database->exec(QStringLiteral("update TBL_PRODUCTS set L3DID = null"));
            shop.database->exec(QStringLiteral("delete from TBL_L3DEPARTMENTS"));
            QCOMPARE(shop.database->count(QStringLiteral("select count(*) from TBL_L3DEPARTMENTS")), 0);
        }
        shop.release();

        MessageDialogRecorder messages;
        TfmMain form;
        // Failing conditions show as unticked rows and hints, never as error dialogs.
        QVERIFY2(messages.errors().isEmpty(), qPrintable(messages.errors().join(QLatin1Char('\n'))));
        QCOMPARE(ticked(child<QLabel>(form, "Image1")), row1);
        QCOMPARE(ticked(child<QLabel>(form, "Image2")), row2);
        QCOMPARE(ticked(child<QLabel>(form, "Image3")), row3);

        // The three step buttons are enabled only when rows 1 to 3 all hold.
        const bool all = row1 && row2 && row3;
        QCOMPARE(child<QPushButton>(form, "cmMergeDepartments")->isEnabled(), all);
        QCOMPARE(child<QPushButton>(form, "cmProducts")->isEnabled(), all);
        QCOMPARE(child<QPushButton>(form, "cmCheckDepartments")->isEnabled(), all);
        // Rows 4 to 6 always start unticked, whatever the preconditions.
        QVERIFY(!ticked(child<QLabel>(form, "Image4")) && !ticked(child<QLabel>(form, "Image5")) &&
                !ticked(child<QLabel>(form, "Image6")));
        // The version as read is 0 when there is no setup row 1 or the value is null.
        QCOMPARE(CheckPreconditions(*dm).databaseVersion, databaseVersion);

        // A failing condition says why, beside its line and in its hint.
        QCOMPARE(child<QLabel>(form, "lbHint1")->text().isEmpty(), row1);
        QCOMPARE(child<QLabel>(form, "lbHint2")->text().isEmpty(), row2);
        QCOMPARE(child<QLabel>(form, "lbHint3")->text().isEmpty(), row3);
        // The hint names the version found and the lowest one accepted.
        if (installVersion == "30561")
            QCOMPARE(child<QLabel>(form, "lbHint1")->text(),
                     QStringLiteral("installed version 30561, 30562 or later needed"));
        if (!row3)
            QCOMPARE(child<QLabel>(form, "Label3")->toolTip(),
                     QStringLiteral("no level-3 departments: import the masterfile first"));
        // The label shows the database, and its tooltip holds the full name of the open
        // connection.
        QVERIFY(child<QLabel>(form, "lbDatabase")->text().startsWith(QStringLiteral("Database: ")));
        QVERIFY(child<QLabel>(form, "lbDatabase")->toolTip().contains(dm->conx.database()));
    }

    // Without FL32.FLD, row 1 fails quietly: no message at all. The database rows still tick, but
    // the steps stay disabled.
    void missingInstallationFileIsNoError()
    {
        Installation shop;
        shop.createDatabase();
        shop.release();

        MessageDialogRecorder messages;
        TfmMain form;
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!ticked(child<QLabel>(form, "Image1")));
        QVERIFY(ticked(child<QLabel>(form, "Image2")));
        QVERIFY(ticked(child<QLabel>(form, "Image3")));
        QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "cmProducts")->isEnabled());
    }

    void installationFileNameIsLogged_data()
    {
        QTest::addColumn<QVariant>("debugLevel"); // none: no value in the registry
        QTest::addColumn<bool>("withFile");
        // Debug level 0, no value, and a string value all still produce the one line. So does the
        // absent file, whose name is logged anyway.
        QTest::newRow("debug level 0") << QVariant(0) << true;
        QTest::newRow("no debug level") << QVariant() << true;
        QTest::newRow("debug level of the wrong type") << QVariant(QStringLiteral("all")) << true;
        QTest::newRow("file absent") << QVariant(0) << false;
    }
    // Level 0 is written whatever the debug level says, so the log always tells where
    // the installation version was looked for.
    void installationFileNameIsLogged()
    {
        QFETCH(QVariant, debugLevel);
        QFETCH(bool, withFile);
        Installation shop;
        shop.createDatabase();
        if (withFile)
            shop.writeInstallVersion("30562");
        shop.release();
        const QString debug = QStringLiteral("Debug");
        const QString level = QStringLiteral("DebugLevel");
        // An int is stored as a DWORD, any other valid value as a string, and an invalid QVariant
        // stores nothing.
        if (debugLevel.typeId() == QMetaType::Int)
            shop.registry.setDword(Root::LocalMachine, debug, level, debugLevel.toUInt());
        else if (debugLevel.isValid())
            shop.registry.setString(Root::LocalMachine, debug, level, debugLevel.toString());
        // The log is tied to an executable path in bin, and its files are read below from
        // bin/logs.
        QVERIFY(QDir().mkpath(shop.dir.filePath(QStringLiteral("bin"))));
        CLog log(shop.dir.filePath(QStringLiteral("bin/TarvikHierarchy.exe")));

        MessageDialogRecorder messages;
        TfmMain form;
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(ticked(child<QLabel>(form, "Image1")), withFile);

        // Every log file, so that a run over a week's end still sees its line.
        QString text;
        const QDir logs(shop.dir.filePath(QStringLiteral("bin/logs")));
        for (const QString &name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            text += QString::fromUtf8(file.readAll());
        }
        // A line is a two-digit date and time followed by the FL32.FLD path. Lines end in CR LF,
        // and with MultilineOption "$" matches before LF, hence the "\r".
        const QRegularExpression line(
            QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d %1\r$")
                .arg(QRegularExpression::escape(shop.dir.filePath(QStringLiteral("FL32.FLD")))),
            QRegularExpression::MultilineOption);
        // Exactly one such line: written once, whether or not the file exists.
        QCOMPARE(text.count(line), 1);
    }

    void failedStartupDisablesSteps_data()
    {
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<bool>("withDatabaseName");
        QTest::newRow("no database in the registry") << QString() << false;
        QTest::newRow("database file does not exist")
            << QStringLiteral("/nonexistent/folder/fl32.fdb") << true;
        QTest::newRow("no server listening") << QStringLiteral("127.0.0.1/1:/srv/fl32.fdb") << true;
    }
    // No database is created here. The registry has either no entry or a SHOP entry whose server
    // path fails.
    void failedStartupDisablesSteps()
    {
        QFETCH(QString, serverPath);
        QFETCH(bool, withDatabaseName);
        Installation shop;
        shop.writeInstallVersion("30562");
        if (withDatabaseName)
            shop.registry.setDatabase(Root::LocalMachine, QStringLiteral("SHOP"),
                                      shop.dataFolder() + QStringLiteral("/fl32.fdb"), serverPath);

        MessageDialogRecorder messages;
        TfmMain form;
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY(!messages.errors().first().isEmpty());
        // The error names the full registry value holding the server path, so the user knows which
        // setting to change.
        if (withDatabaseName)
            QVERIFY2(messages.errors().first().contains(QStringLiteral(
                         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Forelane\\FL32\\Database\\List\\SHOP\\ServerPath")),
                     qPrintable(messages.errors().first()));
        // With no connection, none of rows 1 to 3 ticks, not even the install version, which
        // FL32.FLD would pass.
        for (const QLabel *image :
             {child<QLabel>(form, "Image1"), child<QLabel>(form, "Image2"), child<QLabel>(form, "Image3")})
            QVERIFY(!ticked(image));
        QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "cmProducts")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "cmCheckDepartments")->isEnabled());
    }

    void defaultDatabaseWithoutEntryIsNamed()
    {
        Installation shop;
        // The default names "North" but no list entry exists. The single error quotes the name in
        // upper case, "NORTH".
        shop.registry.setString(Root::LocalMachine, QStringLiteral("Database"),
                                QStringLiteral("DefaultDatabase"), QStringLiteral("North"));
        MessageDialogRecorder messages;
        TfmMain form;
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY2(messages.errors().first().contains(QLatin1String("\"NORTH\"")),
                 qPrintable(messages.errors().first()));
        QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    }

    void lockTimeoutComesFromTheRegistry_data()
    {
        QTest::addColumn<int>("stored"); // -1: none
        QTest::addColumn<int>("seconds");
        // No value gives 10 seconds, a stored 25 is used as is, and 0 is raised to 1.
        QTest::newRow("default") << -1 << 10;
        QTest::newRow("set") << 25 << 25;
        QTest::newRow("zero is bounded") << 0 << 1;
    }
    void lockTimeoutComesFromTheRegistry()
    {
        QFETCH(int, stored);
        QFETCH(int, seconds);
        Installation shop;
        shop.createDatabase();
        shop.release();
        // Written after release and before the form, which reads it when connecting.
        if (stored >= 0)
            shop.registry.setDword(Root::LocalMachine, QStringLiteral("Database"),
                                   QStringLiteral("LockTimeout"), quint32(stored));
        MessageDialogRecorder messages;
        TfmMain form;
        QCOMPARE(dm->conx.lockTimeout(), seconds);
    }

    // A run of "Apply Changes" cut short left triggers off: the next start switches them on
    // before the checklist ticks, and says which.
    void connectingRepairsTriggersOfACutShortRun()
    {
        const TestLog log; // before the installation: it has a registry of its own
        Installation shop;
        shop.createDatabase();
        shop.release();
        // Whether the state file existed beforehand decides at the end whether the test removes
        // it.
        const MergeStateFile stateFile;
        const bool existed = QFile::exists(stateFile.fileName());
        {
            // A run of the command line, cut short with the triggers off.
            Tdm tool;
            tool.conx.setDatabase(shop.dataFolder() + QStringLiteral("/fl32.fdb"));
            tool.conx.Open();
            RecordingReporter reporter;
            RunRecord run(tool, stateFile, QStringLiteral("tarvik-merge"));
            run.begin(reporter);
            TriggerSwitch(tool, stateFile, run.id()).SetAllTriggers(false);
        }
        MessageDialogRecorder messages;
        {
            // Constructing the form alone must repair the triggers.
            TfmMain form;
        }
        // The form's connection is closed before another attachment checks committed data.
        dm->conx.Close();
        TestDatabase check(shop.dataFolder() + QStringLiteral("/fl32.fdb"));
        // coalesce treats a null inactive flag as 0, so 0 means TRG_SALES_BU is active again.
        QCOMPARE(check
                     .scalar(QStringLiteral("select coalesce(rdb$TRIGGER_INACTIVE, 0) from rdb$TRIGGERS "
                                            "where rdb$TRIGGER_NAME = 'TRG_SALES_BU'"))
                     .toInt(),
                 0);
        // One message names the repaired trigger, and the same text appears in the log.
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY2(messages.messages().first().text.contains(QLatin1String("TRG_SALES_BU")),
                 qPrintable(messages.messages().first().text));
        QVERIFY(log.text().contains(messages.messages().first().text));
        // The repair also clears the switched-off triggers from the state file.
        QVERIFY(stateFile.switchedOffTriggers().isEmpty());
        if (!existed)
            QFile::remove(stateFile.fileName());
    }

    void wrongRegistryTypeIsReported()
    {
        Installation shop;
        // DefaultDatabase stored as a DWORD rather than a string gives one error and disabled
        // steps.
        shop.registry.setDword(Root::LocalMachine, QStringLiteral("Database"),
                               QStringLiteral("DefaultDatabase"), 7);

        MessageDialogRecorder messages;
        TfmMain form;
        QCOMPARE(messages.errors().size(), 1);
        QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    }

    void stepResultTicksItsRow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("modalResult");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("tick");
        // Image names do not follow row numbers. "Assign" ticks Image5, beside row 6 at y=240, and
        // "Check" ticks Image6, beside row 5 at y=200, as the geometry checks below confirm.
        QTest::newRow("merge OK") << "cmMergeDepartments" << 1 << "Image4" << true;
        QTest::newRow("merge cancelled") << "cmMergeDepartments" << 2 << "Image4" << false;
        QTest::newRow("assign OK ticks row 6") << "cmProducts" << 1 << "Image5" << true;
        QTest::newRow("assign cancelled") << "cmProducts" << 2 << "Image5" << false;
        QTest::newRow("check confirmed ticks row 5") << "cmCheckDepartments" << 1 << "Image6" << true;
        QTest::newRow("check closed") << "cmCheckDepartments" << 2 << "Image6" << false;
    }
    void stepResultTicksItsRow()
    {
        QFETCH(QString, button);
        QFETCH(int, modalResult);
        QFETCH(QString, image);
        QFETCH(bool, tick);

        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        shop.release();

        TfmMain form;
        int opened = 0;
        // One stub serves all three windows, and only the clicked step's window runs.
        const auto window = [&] {
            ++opened;
            return modalResult;
        };
        form.setMergeWindow(window);
        form.setProductsWindow(window);
        form.setCheckWindow(window);
        auto *step = form.findChild<QPushButton *>(button);
        QVERIFY(step && step->isEnabled());
        // Two clicks open the window twice: a step button stays enabled after its window closes,
        // whatever the result.
        QTest::mouseClick(step, Qt::LeftButton);
        QTest::mouseClick(step, Qt::LeftButton);
        QCOMPARE(opened, 2);
        QVERIFY(step->isEnabled());
        QCOMPARE(ticked(form.findChild<QLabel *>(image)), tick);
        QCOMPARE(child<QLabel>(form, "Image5")->geometry().top(), 240);
        QCOMPARE(child<QLabel>(form, "Image6")->geometry().top(), 200);
    }

    void failingStepWindowIsReported()
    {
        Installation shop;
        shop.createDatabase();
        shop.writeInstallVersion("30562");
        shop.release();

        TfmMain form;
        // The stub throws. Its text becomes the only error, and row 4 stays unticked with its
        // button still enabled.
        form.setMergeWindow([]() -> int { throw std::runtime_error("window failed"); });
        MessageDialogRecorder messages;
        QTest::mouseClick(child<QPushButton>(form, "cmMergeDepartments"), Qt::LeftButton);
        QCOMPARE(messages.errors(), QStringList{QStringLiteral("window failed")});
        QVERIFY(!ticked(child<QLabel>(form, "Image4")));
        QVERIFY(child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    }

private:
    // Owns the current test's data module, and dm borrows it between init and cleanup.
    std::unique_ptr<Tdm> fDm;
};

// QTEST_MAIN supplies main with an application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestChecklist)
#include "tst_checklist.moc"
