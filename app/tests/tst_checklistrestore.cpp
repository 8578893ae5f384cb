// "Restore Safety Copy…" on the checklist, driven through its real widgets.
#include "app/fm_main.h"
#include "app/fm_restoreSafetyCopy.h"
#include "core/db/dm_main.h"
#include "gui/AdvDialogs.h"
#include "gui/DialogReporter.h"
#include "safety/SafetyCopy.h"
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
    YesToEverything()
    {
        previous = SetMessageDialogHook([this](TMessageForm &form) {
            texts.append(form.text());
            return TMessageForm::ButtonResultBase + int(form.buttons().size()) - 1;
        });
    }
    ~YesToEverything() { SetMessageDialogHook(std::move(previous)); }
    QStringList texts;
    MessageDialogHook previous;
};

bool ticked(const QLabel *image)
{
    return !image->pixmap().isNull();
}

} // namespace

class TestChecklistRestore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoreBringsTheChecksBack();
    void nothingToRestore();

private:
    QString databasePath() const { return fDir.filePath(QStringLiteral("data/fl32.fdb")); }

    QTemporaryDir fDir;
    std::unique_ptr<RegistryFixture> fRegistry;
    std::unique_ptr<Tdm> fDm;
};

void TestChecklistRestore::init()
{
    QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("data"))));
    QFile::remove(databasePath());
    QDir(fDir.filePath(QStringLiteral("data/backups"))).removeRecursively();
    QVERIFY(QFile::copy(demoTemplatePath(), databasePath()));
    QFile::setPermissions(databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile ini(fDir.filePath(QStringLiteral("FL32.FLD")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Current]\r\nInstVer=30562\r\n");
    ini.close();
    fRegistry = std::make_unique<RegistryFixture>();
    fRegistry->setDatabase(Root::LocalMachine, QStringLiteral("shop"), databasePath(), databasePath());
    fDm = std::make_unique<Tdm>();
    dm = fDm.get();
}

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
    YesToEverything answers;
    fDm->conx.setDatabase(databasePath());
    fDm->conx.Open();
    DialogReporter reporter;
    QVERIFY(MakeSafetyCopy(*fDm, reporter));
    fDm->q1.setSQL(QStringLiteral("update TBL_SETUP set DB_VERSION = 1980"));
    fDm->q1.ExecSQL();
    fDm->conx.Close();

    TfmMain form;
    QVERIFY(!ticked(child<QLabel>(form, "Image2")));
    QVERIFY(!child<QPushButton>(form, "cmMergeDepartments")->isEnabled());
    QVERIFY(child<QPushButton>(form, "cmRestoreSafetyCopy")->isEnabled());
    QCOMPARE(child<QPushButton>(form, "cmRestoreSafetyCopy")->text(),
             QStringLiteral("Restore Safety Copy\u2026"));
    // Below everything the checklist shows, the database line last.
    QVERIFY(child<QPushButton>(form, "cmRestoreSafetyCopy")->geometry().top() >
            child<QLabel>(form, "lbDatabase")->geometry().bottom());
    QVERIFY(form.rect().contains(child<QPushButton>(form, "cmRestoreSafetyCopy")->geometry()));

    int listed = -1;
    QTimer::singleShot(0, this, [&] {
        auto *window = qobject_cast<TfmRestoreSafetyCopy *>(QApplication::activeModalWidget());
        QVERIFY(window);
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("lvCopies"));
        listed = list->topLevelItemCount();
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmRestore")), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);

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
    QCOMPARE(fDm->q1.Fields(0).AsInteger(), 1981);
    fDm->q1.Close();
    QCOMPARE(
        QDir(fDir.filePath(QStringLiteral("data"))).entryList({QStringLiteral("fl32-replaced-*.fdb")}).size(),
        1);
}

void TestChecklistRestore::nothingToRestore()
{
    YesToEverything answers;
    TfmMain form;
    QTest::mouseClick(child<QPushButton>(form, "cmRestoreSafetyCopy"), Qt::LeftButton);
    QCOMPARE(answers.texts.size(), 1);
    QVERIFY2(answers.texts.at(0).startsWith(QStringLiteral("There is no safety copy of this database in ")),
             qPrintable(answers.texts.at(0)));
    QVERIFY(ticked(child<QLabel>(form, "Image2")));
}

QTEST_MAIN(TestChecklistRestore)
#include "tst_checklistrestore.moc"
