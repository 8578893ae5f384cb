// "Undo Last Run…" on the checklist, driven through its real widgets after a real Apply of
// the demo.
#include "app/fm_main.h"
#include "app/fm_undoLastRun.h"
#include "app/tests/Installation.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "mergewindow/fm_mergeSummary.h"
#include "testkit/DatabaseContent.h"
#include "testkit/DroppedVersions.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RecordingReporter.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

namespace {

// Department ids that the merges and the final TBL_DEPARTMENTS counts use.
constexpr qint32 household = 10;
constexpr qint32 confectionery = 1;
// Household into SOFT DRINKS & WATER (department 102), Confectionery into its level-3
// department.
const QList<PendingMerge> demoMerges{{household, QStringLiteral("Household"), 0, 102, QString()},
                                     {confectionery, QStringLiteral("Confectionery"), 2, 1001, QString()}};

// What the summary after the undo showed: its line and per department the result.
struct UndoSummary
{
    // Each field stays empty when no summary was shown. anotherProgramHoldsTheRun relies on that
    // for title. results holds "name: result" for each row of tvResults.
    QString title;
    QString line;
    QStringList results;
    QString report;
    QString safetyCopy;
};

} // namespace

// Every slot gets a fresh Installation and an open Tdm from init. The demo merges are applied
// through the real engine before the checklist's undo is driven.
class TestChecklistUndo : public QObject
{
    Q_OBJECT

private slots:
    // One log serves the whole run rather than each test function.
    void initTestCase() { fLog = std::make_unique<TestLog>(); }
    void init();
    void cleanup();
    void undoPutsTheStoreBack();
    void departmentWhoseDescriptionWasTakenFailsAlone();
    void nothingToUndo();
    void anotherProgramHoldsTheRun();
    void keyboard();

private:
    // "Apply Changes" as the merge window runs it, after the forcing step of its opening.
    void apply(const QList<PendingMerge> &merges);
    // Opens "Undo Last Run…" from the checklist; inWindow acts in the window, which the
    // test must close, and the summary that may follow is read and closed.
    UndoSummary undoFromChecklist(TfmMain &form, const std::function<void(TfmUndoLastRun &)> &inWindow);

    std::unique_ptr<TestLog> fLog;
    std::unique_ptr<Installation> fShop;
    std::unique_ptr<Tdm> fDm;
};

// Creates the installation's database and install version, then opens fDm on it. The global dm is
// set last, so the form built in each test finds an open connection.
void TestChecklistUndo::init()
{
    fShop = std::make_unique<Installation>();
    fShop->createDatabase();
    fShop->writeInstallVersion("30562");
    fDm = std::make_unique<Tdm>();
    fDm->conx.setDatabase(fShop->database->path());
    fDm->conx.Open();
    dm = fDm.get();
}

// dm is cleared before its Tdm is destroyed, and the installation goes last, after the connection
// to its database.
void TestChecklistUndo::cleanup()
{
    dm = nullptr;
    fDm.reset();
    fShop.reset();
}

// Loads the hierarchy and brackets applyChanges with begin and end on a run named TarvikHierarchy.
// The undo window later names the run after it, as lbRun's "by TarvikHierarchy on".
void TestChecklistUndo::apply(const QList<PendingMerge> &merges)
{
    RecordingReporter reporter;
    QStringList originals;
    QStringList hierarchy;
    HierarchyTree tree;
    HierarchyLoader(*fDm, reporter).loadAll(originals, hierarchy, tree);
    const MergeStateFile stateFile;
    RunRecord run(*fDm, stateFile, QStringLiteral("TarvikHierarchy"));
    run.begin(reporter);
    MergeEngine engine(*fDm, tree, stateFile, reporter);
    engine.setRun(run);
    const QList<DepartmentResult> results = engine.applyChanges(merges);
    run.end();
    for (const DepartmentResult &result : results)
        QVERIFY2(result.merged, qPrintable(result.failure.reason));
}

// Sets the summary hook before the click and restores it after. inWindow only runs if the undo
// window itself becomes the active modal widget.
UndoSummary TestChecklistUndo::undoFromChecklist(TfmMain &form,
                                                 const std::function<void(TfmUndoLastRun &)> &inWindow)
{
    UndoSummary summary;
    // Reads every label and row of the summary, then presses OK. That closes the summary and lets
    // the checklist click return.
    const MergeSummaryHook previous = SetMergeSummaryHook([&summary](TfmMergeSummary &shown) {
        summary.title = shown.windowTitle();
        summary.line = child<QLabel>(shown, "lbSummary")->text();
        auto *list = child<QTreeWidget>(shown, "tvResults");
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            summary.results.append(list->topLevelItem(row)->text(0) + QStringLiteral(": ") +
                                   list->topLevelItem(row)->text(1));
        summary.report = child<QLabel>(shown, "lbReport")->text();
        summary.safetyCopy = child<QLabel>(shown, "lbSafetyCopy")->text();
        QTest::mouseClick(child<QPushButton>(shown, "cmOK"), Qt::LeftButton);
    });
    // Runs inside the modal loop of the click below. When a message appears instead of the undo
    // window, the cast fails and inWindow is never called, which nothingToUndo relies on.
    QTimer::singleShot(0, this, [&] {
        if (auto *window = qobject_cast<TfmUndoLastRun *>(QApplication::activeModalWidget()))
            inWindow(*window);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmUndoLastRun"), Qt::LeftButton);
    // Restored after the click returns, so later tests keep whichever hook was active before.
    SetMergeSummaryHook(previous);
    return summary;
}

// The window names the run and lists its departments ticked; "Undo" puts every back-office
// table back as it was before the Apply, except the sales the tills wrote since, which stay
// where they were written; the summary says so, and the report is written.
void TestChecklistUndo::undoPutsTheStoreBack()
{
    // Forcing runs before the snapshot. So before differs from the undone database only by what
    // the Apply did.
    MessageDialogRecorder messages;
    RecordingReporter reporter;
    QVERIFY(HierarchyForcing(*fDm, reporter).run());
    const QList<QVariantList> before = databaseContent(*fShop->database);
    apply(demoMerges);
    const QList<QVariantList> merged = databaseContent(*fShop->database);
    // Proves the Apply changed something. Otherwise the equality after the undo would prove
    // nothing.
    QVERIFY(merged != before);
    // A till goes on selling on the department Household went into.
    fShop->database->exec(
        QStringLiteral("insert into TBL_SALES (SALES_ID, DEPT_ID, SALES_QTY, SALES_VALUE) values "
                       "(990001, 102, 1, 4.20)"));
    // A second till row, in TBL_LIVE_SALES, also on department 102. Both rows are checked to
    // survive the undo.
    fShop->database->exec(QStringLiteral("insert into TBL_LIVE_SALES (TRX_ID, DEPT_ID, QTY, AMOUNT) values "
                                         "(990002, 102, 2, 8.40)"));

    TfmMain form;
    QString runLine;
    QStringList listed;
    // Starts true and is ANDed with each row's check state. One unticked department makes it
    // false.
    bool allTicked = true;
    const UndoSummary summary = undoFromChecklist(form, [&](TfmUndoLastRun &window) {
        runLine = child<QLabel>(window, "lbRun")->text();
        auto *list = child<QTreeWidget>(window, "lvDepartments");
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            listed.append(list->topLevelItem(row)->text(0) + QStringLiteral(" \u2192 ") +
                          list->topLevelItem(row)->text(1));
            allTicked = allTicked && list->topLevelItem(row)->checkState(0) == Qt::Checked;
        }
        QTest::mouseClick(child<QPushButton>(window, "cmUndo"), Qt::LeftButton);
    });

    QVERIFY2(runLine.contains(QLatin1String("by TarvikHierarchy on ")), qPrintable(runLine));
    QCOMPARE(listed.size(), 2);
    QVERIFY2(listed.at(0).startsWith(QStringLiteral("Household \u2192 ")), qPrintable(listed.join(u'\n')));
    QVERIFY2(listed.at(1).startsWith(QStringLiteral("Confectionery \u2192 ")),
             qPrintable(listed.join(u'\n')));
    QVERIFY(allTicked);
    // The undo must finish without any message dialog. Each recorded text fails the test and is
    // shown.
    for (const RecordedMessage &message : messages.messages())
        QFAIL(qPrintable(message.text));
    QCOMPARE(summary.title, QStringLiteral("Undo Last Run: the Result"));
    QCOMPARE(summary.line, QStringLiteral("2 of 2 departments put back, 0 failed."));
    QCOMPARE(summary.results.size(), 2);
    for (const QString &result : summary.results)
        QVERIFY2(result.contains(QLatin1String(": Put back from ")), qPrintable(result));
    QVERIFY2(summary.report.startsWith(QStringLiteral("Report: ")), qPrintable(summary.report));
    // mid(8) drops "Report: ", which is 8 characters, leaving the path of the written report.
    QVERIFY(QFile::exists(QDir::fromNativeSeparators(summary.report.mid(8))));
    // Taken before the undo changed anything, as before "Apply Changes".
    QVERIFY2(summary.safetyCopy.startsWith(QStringLiteral("Safety copy: ")), qPrintable(summary.safetyCopy));
    // mid(13) drops "Safety copy: ", which is 13 characters, leaving the copy's path.
    QVERIFY(QFile::exists(QDir::fromNativeSeparators(summary.safetyCopy.mid(13))));

    // The undo cleared the old versions it left, as "Apply Changes" does.
    const int dropped = VersionsDroppedByReading(*fShop->database, QStringLiteral("TBL_SALES"));
    // Reading TBL_SALES drops at most 10 old row versions. A larger number would mean the undo
    // left its old versions behind.
    QVERIFY2(dropped <= 10, qPrintable(QString::number(dropped)));
    // The sale written after the Apply is still on department 102, where the till wrote it.
    QCOMPARE(fShop->database->count(
                 QStringLiteral("select count(*) from TBL_SALES where SALES_ID = 990001 and DEPT_ID = 102")),
             1);
    QCOMPARE(fShop->database->count(QStringLiteral(
                 "select count(*) from TBL_LIVE_SALES where TRX_ID = 990002 and DEPT_ID = 102")),
             1);
    // The till rows are removed before comparing. With them gone, everything else must match the
    // snapshot taken before the Apply exactly.
    fShop->database->exec(QStringLiteral("delete from TBL_SALES where SALES_ID = 990001"));
    fShop->database->exec(QStringLiteral("delete from TBL_LIVE_SALES where TRX_ID = 990002"));
    const QList<QVariantList> undone = databaseContent(*fShop->database);
    // On failure, the first differing row is printed.
    QVERIFY2(undone == before, qPrintable(firstDifference(before, undone)));
}

// A department whose description another has taken since cannot come back: it says why,
// and the other is put back.
void TestChecklistUndo::departmentWhoseDescriptionWasTakenFailsAlone()
{
    // A new department 951 takes the description Household. Department 10 then cannot come back
    // under it, while Confectionery still can.
    MessageDialogRecorder messages;
    RecordingReporter reporter;
    QVERIFY(HierarchyForcing(*fDm, reporter).run());
    apply(demoMerges);
    fShop->database->exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (951, 951, 'Household')"));

    TfmMain form;
    const UndoSummary summary = undoFromChecklist(form, [](TfmUndoLastRun &window) {
        QTest::mouseClick(child<QPushButton>(window, "cmUndo"), Qt::LeftButton);
    });

    QCOMPARE(summary.line, QStringLiteral("1 of 2 departments put back, 1 failed."));
    QCOMPARE(summary.results.size(), 2);
    // filter plus value(0) gives an empty string when no row matches. The startsWith check then
    // fails and shows the whole list.
    const QString householdResult = summary.results.filter(QStringLiteral("Household: ")).value(0);
    QVERIFY2(householdResult.startsWith(QStringLiteral("Household: Not put back: ")),
             qPrintable(summary.results.join(u'\n')));
    QVERIFY2(householdResult.contains(QLatin1String("Household")), qPrintable(householdResult));
    QVERIFY2(summary.results.filter(QStringLiteral("Confectionery: Put back from ")).size() == 1,
             qPrintable(summary.results.join(u'\n')));
    // Household's id 10 is absent after the undo and Confectionery's id 1 is present, so one
    // failure did not stop the other.
    QCOMPARE(fShop->database->count(
                 QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(household)),
             0);
    QCOMPARE(
        fShop->database->count(
            QStringLiteral("select count(*) from TBL_DEPARTMENTS where DEPT_ID = %1").arg(confectionery)),
        1);
}

// With no run to undo the button says so instead of opening an empty window.
void TestChecklistUndo::nothingToUndo()
{
    // No Apply ran here, so the database holds no run to undo.
    MessageDialogRecorder messages;
    TfmMain form;
    bool opened = false;
    undoFromChecklist(form, [&opened](TfmUndoLastRun &window) {
        opened = true;
        // Closes the window if it does open anyway, so the click returns and opened can report it.
        window.reject();
    });
    QVERIFY(!opened);
    QCOMPARE(messages.messages().size(), 1);
    QCOMPARE(messages.messages().at(0).text,
             QStringLiteral("There is nothing to undo in this database: no run has merged a department that "
                            "can still be put back."));
}

// Another program holding the database's run: told who, and nothing changes.
void TestChecklistUndo::anotherProgramHoldsTheRun()
{
    MessageDialogRecorder messages;
    RecordingReporter reporter;
    QVERIFY(HierarchyForcing(*fDm, reporter).run());
    apply(demoMerges);
    const QList<QVariantList> merged = databaseContent(*fShop->database);
    // A second connection of its own begins a run named tarvik-merge and holds it until holder.end
    // at the very end. The undo must name that holder in its error.
    Tdm other;
    other.conx.setDatabase(fShop->database->path());
    other.conx.Open();
    RunRecord holder(other, MergeStateFile(), QStringLiteral("tarvik-merge"));
    holder.begin(reporter);

    TfmMain form;
    bool stillOpen = false;
    const UndoSummary summary = undoFromChecklist(form, [&stillOpen](TfmUndoLastRun &window) {
        QTest::mouseClick(child<QPushButton>(window, "cmUndo"), Qt::LeftButton);
        // Read right after the click, before reject. After the error the window stays open and
        // usable.
        stillOpen = window.isVisible() && window.isEnabled();
        window.reject();
    });

    // The summary hook never ran, so no summary followed the refused undo.
    QVERIFY(summary.title.isEmpty());
    QCOMPARE(messages.errors().size(), 1);
    QVERIFY2(messages.errors().at(0).contains(QLatin1String("tarvik-merge")),
             qPrintable(messages.errors().at(0)));
    QVERIFY(stillOpen);
    QCOMPARE(databaseContent(*fShop->database), merged);
    // No safety copy was taken, because the undo stopped before changing anything.
    QVERIFY(QDir(fShop->dataFolder() + QStringLiteral("/backups")).isEmpty());
    holder.end();
}

// Tab walks the window as it reads; Space unticks a department, and with none ticked there
// is nothing to press; Enter answers the default, Cancel, as Escape does: nothing changes.
void TestChecklistUndo::keyboard()
{
    // The window is built straight from an UndoableRun with two departments, without any run in
    // the database.
    const UndoableRun run{
        7,
        QDateTime::currentDateTime(),
        QStringLiteral("TarvikHierarchy"),
        QStringLiteral("shop-pc"),
        {{household, QStringLiteral("Household"), 102, QStringLiteral("0102 SOFT DRINKS & WATER")},
         {confectionery, QStringLiteral("Confectionery"), 1001,
          QStringLiteral("0020 CONFECTIONERY / 1001 CHOCOLATE")}}};
    // Each key gets a fresh window, so the second pass does not start from the first pass's
    // unticked rows.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        TfmUndoLastRun window(run);
        window.show();
        window.activateWindow();
        // The window must be active before key clicks reach its focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *list = child<QTreeWidget>(window, "lvDepartments");
        QCOMPARE(QApplication::focusWidget(), list);
        QStringList order;
        // Three Tabs visit cmUndo and cmCancel, then come back round to lvDepartments.
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(QApplication::focusWidget()->objectName());
        }
        QCOMPARE(order, (QStringList{QStringLiteral("cmUndo"), QStringLiteral("cmCancel"),
                                     QStringLiteral("lvDepartments")}));
        // Space unticks the current, first row. Undo stays enabled while the second row is still
        // ticked, and unticking it too disables the button.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QVERIFY(child<QPushButton>(window, "cmUndo")->isEnabled());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!child<QPushButton>(window, "cmUndo")->isEnabled());
        // The key goes to the list. Escape and Return both close the window with result 2.
        QTest::keyClick(list, key);
        QCOMPARE(window.result(), 2);
        QVERIFY(!window.isVisible());
    }
}

// Builds the application and runs every slot of TestChecklistUndo.
QTEST_MAIN(TestChecklistUndo)
#include "tst_checklistundo.moc"
