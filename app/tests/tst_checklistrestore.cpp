// "Restore Safety Copy…" on the checklist, driven through its real widgets.
#include "app/fm_main.h"
#include "app/fm_restoreSafetyCopy.h"
#include "core/db/dm_main.h"
#include "gui/AdvDialogs.h"
#include "gui/DialogReporter.h"
#include "safety/SafetyCopy.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

using registry::Root;

namespace {

// Answers questions with "&Yes" and every other message with its one button, recording
// the texts.
struct YesToEverything
{
    // Installs the hook for this object's lifetime and keeps the hook it replaces in previous, so
    // the destructor can put that one back and one test's answers do not reach the next.
    YesToEverything()
    {
        previous = SetMessageDialogHook([this](TMessageForm &form) {
            texts.append(form.text());
            // Picks the form's last button. With one button the result is ButtonResultBase + 0;
            // with three it is ButtonResultBase + 2.
            return TMessageForm::ButtonResultBase + int(form.buttons().size()) - 1;
        });
    }
    // Puts back the hook that was active before construction. Nested or later recorders therefore
    // see the hook they expect.
    ~YesToEverything() { SetMessageDialogHook(std::move(previous)); }
    // Each message's text, in the order the messages were shown. The tests count these to know how
    // many dialogs appeared.
    QStringList texts;
    MessageDialogHook previous;
};

// A checklist tick is a label showing an image. An empty pixmap means that check's tick is not
// shown.
bool ticked(const QLabel *image)
{
    return !image->pixmap().isNull();
}

} // namespace

// Every slot runs between init and cleanup. So each one starts from a fresh copy of the demo
// database with no safety copies beside it.
class TestChecklistRestore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoreBringsTheChecksBack();
    void salesWrittenSinceTheCopy_data();
    void salesWrittenSinceTheCopy();
    void undoInsteadOfRestoring();
    void nothingToRestore();

private:
    // The database sits in the data folder of the temporary directory. The safety copies are
    // looked for in data/backups and the replaced databases in data.
    QString databasePath() const { return fDir.filePath(QStringLiteral("data/fl32.fdb")); }

    // One temporary directory serves every test function of the object. That is why init, not
    // cleanup, has to clear what the previous function left in it.
    QTemporaryDir fDir;
    std::unique_ptr<RegistryFixture> fRegistry;
    std::unique_ptr<Tdm> fDm;
};

void TestChecklistRestore::init()
{
    QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("data"))));
    // QFile::copy does not overwrite an existing file. So the old database has to go before the
    // template is copied over it.
    QFile::remove(databasePath());
    QDir(fDir.filePath(QStringLiteral("data/backups"))).removeRecursively();
    for (const QString &replaced :
         QDir(fDir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("fl32-replaced-*.fdb")}))
        QFile::remove(fDir.filePath(QStringLiteral("data/") + replaced));
    QVERIFY(QFile::copy(demoTemplatePath(), databasePath()));
    // The copy keeps the template's permissions. Owner read and write are set so the tests can
    // change the database and later remove it.
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(fDir.filePath(QStringLiteral("FL32.FLD")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // A minimal FL32.FLD with a [Current] section and CRLF line ends, written beside the data
    // folder.
    ini.write("[Current]\r\nInstVer=30562\r\n");
    ini.close();
    // Built after the database file exists, so the registered paths point at a real file.
    fRegistry = std::make_unique<RegistryFixture>();
    fRegistry->setDatabase(Root::LocalMachine, QStringLiteral("shop"), databasePath(), databasePath());
    // The global dm must point at this test's Tdm while the form is built. Cleanup clears it
    // before the object is destroyed.
    fDm = std::make_unique<Tdm>();
    dm = fDm.get();
}

// Tears down in the reverse order of init. dm is cleared first, so nothing is left pointing at a
// destroyed Tdm.
void TestChecklistRestore::cleanup()
{
    dm = nullptr;
    fDm.reset();
    fRegistry.reset();
}

// A copy taken while the database passed the checks, then a database that fails one: the
// copy chosen in the list and confirmed puts the ticks and the step buttons back.
void TestChecklistRestore::restoreBringsTheChecksBack()
{
    // Every dialog in this test is answered with its last button. Its texts are checked
    // afterwards.
    YesToEverything answers;
    // The copy is taken while DB_VERSION still holds the value the final query expects, 1981. The
    // update to 1980 changes only the live database.
    fDm->conx.setDatabase(databasePath());
    fDm->conx.Open();
    DialogReporter reporter;
    QVERIFY(MakeSafetyCopy(*fDm, reporter));
    fDm->q1.setSQL(QStringLiteral("update TBL_SETUP set DB_VERSION = 1980"));
    fDm->q1.ExecSQL();
    fDm->conx.Close();

    TfmMain form;
    // The form runs its checks when built. The changed version leaves Image2 unticked and the
    // merge step disabled, while restoring stays available.
    QVERIFY(!ticked(child<QLabel>(form, "Image2")));
    QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    QVERIFY(child<QPushButton>(form, "cmRestoreSafetyCopy")->isEnabled());
    QCOMPARE(child<QPushButton>(form, "cmRestoreSafetyCopy")->text(),
             QStringLiteral("Restore Safety Copy\u2026"));
    // Below everything the checklist shows, the database line last.
    QVERIFY(child<QPushButton>(form, "cmRestoreSafetyCopy")->geometry().top() >
            child<QLabel>(form, "lbDatabase")->geometry().bottom());
    // The button must lie fully inside the form, not clipped by its edge.
    QVERIFY(form.rect().contains(child<QPushButton>(form, "cmRestoreSafetyCopy")->geometry()));

    // Starts at -1, so the comparison fails if the timer never ran, instead of passing on a stale
    // value.
    int listed = -1;
    // The click below blocks in the restore window's modal loop. This zero-delay timer runs inside
    // that loop, and that is how the test acts in the window.
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<TfmRestoreSafetyCopy *>(QApplication::activeModalWidget());
        QVERIFY(window);
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("lvCopies"));
        listed = list->topLevelItemCount();
        // Restoring shows a question and then a result message, both answered by YesToEverything.
        // That gives the two texts checked below.
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmRestore")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);

    // One copy is listed because init emptied data/backups and MakeSafetyCopy ran once.
    QCOMPARE(listed, 1);
    QCOMPARE(answers.texts.size(), 2);
    QVERIFY2(answers.texts.at(0).startsWith(QStringLiteral("Replace the database with the safety copy of ")),
             qPrintable(answers.texts.at(0)));
    QVERIFY2(answers.texts.at(1).contains(QLatin1String("has been restored")),
             qPrintable(answers.texts.at(1)));
    QVERIFY(ticked(child<QLabel>(form, "Image1")) && ticked(child<QLabel>(form, "Image2")) &&
            ticked(child<QLabel>(form, "Image3")));
    QVERIFY(child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    QVERIFY(child<QPushButton>(form, "cmProducts")->isEnabled());
    fDm->q1.setSQL(QStringLiteral("select DB_VERSION from TBL_SETUP"));
    fDm->q1.Open();
    // The copy's DB_VERSION is back, replacing the 1980 written after the copy.
    QCOMPARE(fDm->q1.Fields(0).AsInteger(), 1981);
    fDm->q1.Close();
    // The database as it was before the restore is kept beside it as exactly one fl32-replaced
    // file.
    QCOMPARE(
        QDir(fDir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("fl32-replaced-*.fdb")}).size(),
        1);
}

// The list and the line below it say how many sales rows restoring a copy throws away, and
// point to the undo, which keeps them; a copy taken before the tool counted says so. The
// question before the restore repeats the count, and "No" leaves the database alone.
void TestChecklistRestore::salesWrittenSinceTheCopy_data()
{
    // recorded chooses whether TARVIK_COPY_SALES keeps its rows. listed is column 2 of the copy's
    // row, line is lbSalesSince, and question is the last line of the confirmation.
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("question");
    // The four writes in the test give an expected count of 3. Three of them insert a row and one
    // updates an existing row.
    QTest::newRow("counted")
        << true << "3"
        << "3 sales rows have been written since this copy was taken. Restoring it "
           "throws them away; \"Undo Last Run\u2026\" takes the last run back and keeps them."
        << "The 3 sales rows written since are not in the copy; the database as it is "
           "now, with them, is kept beside it.";
    // With the count table emptied, the list shows "not known". The question then drops the count
    // and keeps only its last sentence.
    QTest::newRow("copy older than the count")
        << false << "not known"
        << "How many sales rows have been written since this copy was taken is not known: the copy is older "
           "than that count. Restoring it throws away every sale written since; \"Undo Last Run\u2026\" "
           "takes "
           "the last run back and keeps them."
        << "The database as it is now is kept beside it.";
}

void TestChecklistRestore::salesWrittenSinceTheCopy()
{
    QFETCH(bool, recorded);
    QFETCH(QString, listed);
    QFETCH(QString, line);
    QFETCH(QString, question);
    // Only the question appears, no replaced file is made, and the void row stays. So the
    // recorder's answer leaves the database as it is.
    MessageDialogRecorder answers;
    fDm->conx.setDatabase(databasePath());
    fDm->conx.Open();
    DialogReporter reporter;
    QVERIFY(MakeSafetyCopy(*fDm, reporter));
    for (const QString &sale :
         {QStringLiteral("insert into TBL_SALES (DEPT_ID, SALES_QTY, SALES_VALUE) values (1, 1, 2.50)"),
          QStringLiteral("insert into TBL_SALES (DEPT_ID, SALES_QTY, SALES_VALUE) values (2, 1, 1.20)"),
          QStringLiteral("insert into TBL_VOIDS (VOID_ID, DEPT_ID, AMOUNT) values (880001, 1, 2.50)"),
          QStringLiteral("update TBL_SALES set SALES_VALUE = 2.60 where SALES_ID = (select min(SALES_ID) "
                         "from TBL_SALES)")}) {
        fDm->q1.setSQL(sale);
        fDm->q1.ExecSQL();
    }
    // Emptying TARVIK_COPY_SALES makes the copy look as if it were taken before the tool counted
    // sales rows.
    if (!recorded) {
        fDm->q1.setSQL(QStringLiteral("delete from TARVIK_COPY_SALES"));
        fDm->q1.ExecSQL();
    }
    fDm->conx.Close();

    TfmMain form;
    QString shownInList;
    QString shownBelow;
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<TfmRestoreSafetyCopy *>(QApplication::activeModalWidget());
        QVERIFY(window);
        // Reads the first, and only, copy's row.
        shownInList = window->findChild<QTreeWidget *>(QStringLiteral("lvCopies"))->topLevelItem(0)->text(2);
        shownBelow = window->findChild<QLabel *>(QStringLiteral("lbSalesSince"))->text();
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmRestore")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);

    QCOMPARE(shownInList, listed);
    QCOMPARE(shownBelow, line);
    QCOMPARE(answers.messages().size(), 1);
    // The question must end with its own line. Anything before the newline is not compared.
    QVERIFY2(answers.messages().at(0).text.endsWith(u'\n' + question),
             qPrintable(answers.messages().at(0).text));
    QVERIFY(QDir(fDir.filePath(QStringLiteral("data")))
                .entryList({QStringLiteral("fl32-replaced-*.fdb")})
                .isEmpty());
    // The void written after the copy is still there, which proves nothing was restored.
    fDm->q1.setSQL(QStringLiteral("select count(*) from TBL_VOIDS where VOID_ID = 880001"));
    fDm->q1.Open();
    QCOMPARE(fDm->q1.Fields(0).AsInteger(), 1);
    fDm->q1.Close();
}

// "Undo Last Run…" in the list of copies leaves it for the undo, which here has nothing to
// take back and says so.
void TestChecklistRestore::undoInsteadOfRestoring()
{
    MessageDialogRecorder answers;
    fDm->conx.setDatabase(databasePath());
    fDm->conx.Open();
    DialogReporter reporter;
    QVERIFY(MakeSafetyCopy(*fDm, reporter));
    fDm->conx.Close();

    TfmMain form;
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<TfmRestoreSafetyCopy *>(QApplication::activeModalWidget());
        QVERIFY(window);
        // Pressing cmUndoLastRun hands over to the undo. With no merge run in this database it
        // shows a single message and makes no replaced file.
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmUndoLastRun")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);
    QCOMPARE(answers.messages().size(), 1);
    QVERIFY2(answers.messages().at(0).text.startsWith(QStringLiteral("There is nothing to undo")),
             qPrintable(answers.messages().at(0).text));
    QVERIFY(QDir(fDir.filePath(QStringLiteral("data")))
                .entryList({QStringLiteral("fl32-replaced-*.fdb")})
                .isEmpty());
}

void TestChecklistRestore::nothingToRestore()
{
    // No safety copy was made and init emptied the backups. So the click shows a message at once
    // instead of a modal window, and no timer is needed.
    YesToEverything answers;
    TfmMain form;
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.at(0).startsWith(QStringLiteral("There is no safety copy of this database in ")),
             qPrintable(answers.texts.at(0)));
    // The database was never changed, so the second check still passes.
    QVERIFY(ticked(child<QLabel>(form, "Image2")));
}

QTEST_MAIN(TestChecklistRestore)
#include "tst_checklistrestore.moc"
