/*
 * Builds and drives the checklist window: fixed-position labels and ticks for three
 * pre-conditions, step buttons that open the merge, check and product windows through replaceable
 * StepWindow callbacks, and the undo and safety-copy restore buttons. FormCreate runs the checks:
 * it finishes a cut-short restore, reads the pre-conditions, repairs an interrupted run, then sets
 * ticks, hints, enabled steps and focus. A failed check turns the steps off and shows "Try Again";
 * that button and a successful restore both go through refreshChecks, which clears every tick and
 * re-enables the steps before calling FormCreate again. fOriginalsAtStart is shared by the merge
 * button, the merge window callback, undo and the "merged so far" line.
 */
#include "fm_main.h"

#include "assign/fm_categoriseProducts.h"
#include "check/fm_Departments.h"
#include "core/CountText.h"
#include "core/ErrorReport.h"
#include "core/Preconditions.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "fm_restoreSafetyCopy.h"
#include "fm_undoLastRun.h"
#include "gui/AdvDialogs.h"
#include "gui/DialogReporter.h"
#include "gui/FormDesign.h"
#include "gui/TextFit.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRepair.h"
#include "mergewindow/fm_mergeDepartments.h"
#include "safety/SafetyRestore.h"
#include "safety/SalesSinceCopy.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <exception>
#include <utility>

namespace {

// The one mark the checklist shows: a blue tick in a light grey rounded square.
QPixmap TickPicture()
{
    // Drawn in code at 24 by 24 px; the 0.5 offset with a 23 px square puts the 1 px grey border
    // on whole pixels under antialiasing.
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(200, 200, 200));
    painter.setBrush(QColor(236, 236, 236));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4, 4);
    QPainterPath tick;
    // Three points make the tick: a short stroke down to (10, 17), then a long one up to (18.5,
    // 7).
    tick.moveTo(5.5, 12.5);
    tick.lineTo(10, 17);
    tick.lineTo(18.5, 7);
    painter.setPen(QPen(QColor(30, 100, 220), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return picture;
}

// Each copy with the sales rows written since it was taken; one that cannot be counted
// reads as not known.
QList<RestorableCopy> withSalesSince(const QList<SafetyCopyFile> &copies)
{
    QList<RestorableCopy> listed;
    for (const SafetyCopyFile &copy : copies) {
        // salesSince starts as nullopt, so a copy whose count throws is still listed and reads as
        // not known.
        RestorableCopy restorable{copy, std::nullopt};
        try {
            restorable.salesSince = SalesRowsSinceCopy(dm->conx, copy.path);
        } catch (const std::exception &error) {
            LogDebug(ExceptionText(error), 0);
        }
        listed.append(restorable);
    }
    return listed;
}

} // namespace

TfmMain::TfmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Tarvik Hierarchy Checklist"));
    // Fixed size, because every widget below is placed by absolute geometry.
    setFixedSize(418, 384);
    setFont(SegoeUi(11));

    // The step labels share one column, x 68 and 281 px wide, 25 px high; only the top changes, 40
    // px apart.
    auto makeLabel = [this](const char *name, const QString &text, int top) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(68, top, 281, 25);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(SegoeUi(13));
        return label;
    };
    auto makeButton = [this](const char *name, const QString &text, int left, int top, int width) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, top, width, 25);
        button->setFont(SegoeUi(13));
        return button;
    };
    auto makeImage = [this](const char *name, int top) {
        auto *image = new QLabel(this);
        image->setObjectName(QLatin1String(name));
        // Tick images sit right of the steps at x 355, lining up with the rows at tops 40 to 240.
        image->setGeometry(355, top, 25, 25);
        image->setAlignment(Qt::AlignCenter);
        return image;
    };

    Label1 = makeLabel("Label1", QStringLiteral("1. Install Version 62"), 40);
    Label2 = makeLabel("Label2", QStringLiteral("2. Run Kelderon to Update Database"), 80);
    Label3 = makeLabel("Label3", QStringLiteral("3. Import Masterfile(s)"), 120);
    Button3 = makeButton("Button3", QStringLiteral("Quit"), 156, 280, 105);
    cmMergeDepartments =
        makeButton("cmMergeDepartments", QStringLiteral("4. Merge Departments"), 68, 160, 281);
    cmProducts = makeButton("cmProducts", QStringLiteral("6. Assign Local Products"), 68, 240, 281);
    cmCheckDepartments =
        makeButton("cmCheckDepartments", QStringLiteral("5. Check Departments"), 68, 200, 281);
    // Starts off; FormCreate enables it only when all three pre-conditions hold.
    cmCheckDepartments->setEnabled(false);
    // The way back that keeps the day's sales comes first.
    cmUndoLastRun = makeButton("cmUndoLastRun", QStringLiteral("Undo Last Run\u2026"), 20, 336, 184);
    cmRestoreSafetyCopy =
        makeButton("cmRestoreSafetyCopy", QStringLiteral("Restore Safety Copy\u2026"), 214, 336, 184);
    cmTryAgain = makeButton("cmTryAgain", QStringLiteral("Try Again"), 156, 8, 105);
    WidenToText(cmTryAgain);
    // Hidden until FormCreate cannot check the pre-conditions.
    cmTryAgain->hide();
    // As the eye reads the checklist: the steps from the top, then "Quit", the undo and the
    // restore.
    setTabOrder(cmTryAgain, cmMergeDepartments);
    setTabOrder(cmMergeDepartments, cmCheckDepartments);
    setTabOrder(cmCheckDepartments, cmProducts);
    setTabOrder(cmProducts, Button3);
    setTabOrder(Button3, cmUndoLastRun);
    setTabOrder(cmUndoLastRun, cmRestoreSafetyCopy);
    PressButtonsOnEnter(this);

    Image1 = makeImage("Image1", 40);
    Image2 = makeImage("Image2", 80);
    Image3 = makeImage("Image3", 120);
    Image4 = makeImage("Image4", 160);
    // Image6 sits at top 200, beside step 5 (Check Departments), and Image5 at 240, beside step 6;
    // the click handlers tick them by these positions.
    Image6 = makeImage("Image6", 200);
    Image5 = makeImage("Image5", 240);
    // A single picture: SetStepMark always takes entry 0.
    ImageList1 = {TickPicture()};

    auto makeHint = [this](const char *name, const QWidget *step) {
        auto *hint = new QLabel(this);
        hint->setObjectName(QLatin1String(name));
        // Each hint fills the 14 px just under its step, e.g. Label1 at top 40 and 25 high has
        // bottom() 64, so its hint starts at 65.
        hint->setGeometry(20, step->geometry().bottom() + 1, 378, 14);
        hint->setAlignment(Qt::AlignCenter);
        hint->setTextFormat(Qt::PlainText);
        hint->setStyleSheet(QStringLiteral("color: #e07a5f;"));
        return hint;
    };
    lbHint1 = makeHint("lbHint1", Label1);
    lbHint2 = makeHint("lbHint2", Label2);
    lbHint3 = makeHint("lbHint3", Label3);
    // Placed like a hint under the merge button, but with the coloured style removed so the
    // progress reads in the normal colour.
    lbMergeProgress = makeHint("lbMergeProgress", cmMergeDepartments);
    lbMergeProgress->setStyleSheet(QString());
    // Spans the window between Quit and the lower buttons; plain text so a path is never read as
    // markup.
    lbDatabase = new QLabel(this);
    lbDatabase->setObjectName(QStringLiteral("lbDatabase"));
    lbDatabase->setGeometry(8, 312, 402, 16);
    lbDatabase->setAlignment(Qt::AlignCenter);
    lbDatabase->setTextFormat(Qt::PlainText);

    connect(cmMergeDepartments, &QPushButton::clicked, this, &TfmMain::cmMergeDepartmentsClick);
    connect(cmCheckDepartments, &QPushButton::clicked, this, &TfmMain::cmCheckDepartmentsClick);
    connect(cmProducts, &QPushButton::clicked, this, &TfmMain::cmProductsClick);
    connect(Button3, &QPushButton::clicked, this, &TfmMain::Button3Click);
    connect(cmUndoLastRun, &QPushButton::clicked, this, &TfmMain::cmUndoLastRunClick);
    connect(cmRestoreSafetyCopy, &QPushButton::clicked, this, &TfmMain::cmRestoreSafetyCopyClick);
    connect(cmTryAgain, &QPushButton::clicked, this, &TfmMain::cmTryAgainClick);

    // The window's own list replaces the count taken before it, once: std::exchange sets the flag
    // on the first opening whose preflight passes, so later openings leave fOriginalsAtStart
    // alone.
    setMergeWindow([this] {
        TfmMergeDepartments window;
        // The departments it offers to merge are what "merged" is counted against.
        if (!window.preflightFailed() && !std::exchange(fOriginalsCountedInWindow, true))
            fOriginalsAtStart = int(window.originalDepartments().size());
        return window.exec();
    });
    // A step window's exec result decides its tick: 1 means done.
    setCheckWindow([] {
        TfmCheckDepartments window;
        return window.exec();
    });
    setProductsWindow([] {
        TfmCategoriseProducts window;
        return window.exec();
    });

    // Centred after setFixedSize, so the rect it uses is final.
    CenterOnScreen(this);

    // The checks run as the window is built.
    FormCreate();
}

void TfmMain::FormCreate()
{
    // First, so the database's name shows even when the checks below fail.
    ShowDatabase();
    // One reporter serves both the unfinished-restore step and the repair.
    DialogReporter reporter;
    try {
        // Before connecting: the file at the database's path is whole, but a restore cut short
        // is finished or undone first.
        SafetyRestore::finishCutShortRestore(
            SafetyCopyPlace::fromRegistry(LastUsedDatabase().path).localFile(), reporter);
    } catch (const std::exception &) {
        // The check that follows reports the registry's error.
    }
    // Default-built so the try block can assign it.
    Preconditions conditions;
    try {
        conditions = CheckPreconditions(*dm);
    } catch (...) {
        // A checklist that could not check anything must not offer the steps, only to
        // check again once the cause is put right.
        ReportError(std::current_exception());
        // Quit, undo and restore stay usable, so the user can still recover or leave.
        DisableSteps();
        cmTryAgain->show();
        cmTryAgain->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Hidden again once a check succeeds, as when "Try Again" has just worked.
    cmTryAgain->hide();
    // A run cut short by either program, here or elsewhere, must not leave the store's
    // triggers off or the database in backup mode until someone opens the merge window.
    RepairAfterConnect(*dm, MergeStateFile(), reporter);
    // SetStepMark turns all the step buttons off on any failure, so one failing pre-condition
    // keeps them off until refreshChecks turns them on again.
    SetStepMark(Image1, conditions.installed());
    SetStepMark(Image2, conditions.databaseUpdated());
    SetStepMark(Image3, conditions.masterfileImported());
    SetStepHint(lbHint1, Label1, conditions.installHint());
    SetStepHint(lbHint2, Label2, conditions.databaseHint());
    SetStepHint(lbHint3, Label3, conditions.masterfileHint());
    // Reviewing the departments makes sense once the hierarchy can exist at all.
    cmCheckDepartments->setEnabled(conditions.allHold());
    // The eye starts at the first step the user can take.
    for (QPushButton *step : {cmMergeDepartments, cmCheckDepartments, cmProducts, Button3}) {
        // Quit is never disabled by this window, so the loop stops on it at the latest.
        if (step->isEnabled()) {
            step->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void TfmMain::cmTryAgainClick()
{
    // Same path as after a restore: ticks cleared, steps re-enabled, checks run again.
    refreshChecks();
}

int TfmMain::countOriginalDepartments()
{
    // Any std::exception gives -1, which showMergeProgress takes as nothing to show.
    try {
        QStringList originals;
        QStringList hierarchy;
        DialogReporter reporter;
        // The loader leaves its progress for a window that goes on loading; this count ends here.
        const auto closes = qScopeGuard([&reporter] { reporter.closeProgress(); });
        HierarchyLoader(*dm, reporter).loadDepartmentLists(originals, hierarchy);
        // Only the originals are counted; the hierarchy list is not used.
        return int(originals.size());
    } catch (const std::exception &error) {
        LogDebug(ExceptionText(error), 0);
        return -1;
    }
}

// The tick keeps its meaning (the window ended with everything applied); beside it, what is
// true of the departments themselves.
void TfmMain::showMergeProgress()
{
    const int left = countOriginalDepartments();
    // No line without both counts. Example: 40 at start and 15 left give "25 of 40 original
    // departments merged"; qMax keeps the merged count at 0 if more are left than were counted at
    // start.
    if (left < 0 || fOriginalsAtStart <= 0)
        return;
    lbMergeProgress->setText(QStringLiteral("%1 of %2 original departments merged")
                                 .arg(qMax(0, fOriginalsAtStart - left))
                                 .arg(fOriginalsAtStart));
}

void TfmMain::SetStepMark(QLabel *image, bool passed)
{
    // Cleared first, so a failing step also loses an earlier tick.
    image->clear();
    if (passed)
        image->setPixmap(ImageList1.at(0));
    else
        DisableSteps();
}

void TfmMain::SetStepHint(QLabel *hint, QLabel *step, const QString &text)
{
    // The same reason goes into the step's tooltip.
    hint->setText(text);
    step->setToolTip(text);
}

void TfmMain::ShowDatabase()
{
    try {
        // Whatever this throws leaves the label empty through the catch below.
        const DatabaseInUse database = LastUsedDatabase();
        const QString text = database.name.isEmpty()
                                 ? QStringLiteral("Database: none named in the registry")
                                 : QStringLiteral("Database: %1, %2").arg(database.name, database.path);
        // Elided in the middle to the label's width so the name's start and the path's end both
        // stay visible; the tooltip carries the whole text and the registry entry.
        lbDatabase->setText(lbDatabase->fontMetrics().elidedText(text, Qt::ElideMiddle, lbDatabase->width()));
        lbDatabase->setToolTip(text + u'\n' + database.registryEntry);
    } catch (...) {
        // The check that follows reports the registry's error.
        lbDatabase->clear();
    }
}

void TfmMain::DisableSteps()
{
    // "Quit", undo, restore and "Try Again" are left as they are.
    cmMergeDepartments->setEnabled(false);
    cmCheckDepartments->setEnabled(false);
    cmProducts->setEnabled(false);
}

int TfmMain::RunStep(const StepWindow &window)
{
    // An unset window counts as not done, the same as a cancelled one.
    if (!window)
        return 0;
    try {
        // Any exception from a work window is shown, not logged, and reads as 0, so no tick is
        // set.
        return window();
    } catch (...) {
        ShowErrorBox(ExceptionText(std::current_exception()));
        return 0;
    }
}

void TfmMain::cmMergeDepartmentsClick()
{
    // Counted before the first opening; the merge callback may replace it with the window's own
    // count.
    if (fOriginalsAtStart < 0)
        fOriginalsAtStart = countOriginalDepartments();
    // 1 means the window ended with everything applied.
    if (RunStep(fMergeWindow) == 1)
        SetStepMark(Image4, true);
    // Runs after every opening, ticked or not.
    showMergeProgress();
}

void TfmMain::cmCheckDepartmentsClick()
{
    if (RunStep(fCheckWindow) == 1)
        SetStepMark(Image6, true);
}

void TfmMain::cmProductsClick()
{
    if (RunStep(fProductsWindow) == 1)
        SetStepMark(Image5, true);
}

void TfmMain::Button3Click()
{
    close();
}

void TfmMain::cmRestoreSafetyCopyClick()
{
    try {
        // The copies are looked up from the connection's current database path.
        const SafetyCopyPlace place = SafetyCopyPlace::fromRegistry(dm->conx.database());
        const QList<SafetyCopyFile> copies = place.copies();
        if (copies.isEmpty()) {
            ShowInfoBox(
                QStringLiteral("There is no safety copy of this database in %1.").arg(place.localFolder()));
            return;
        }
        // Each copy's sales count is a database query, made before the list window opens.
        const QList<RestorableCopy> listed = withSalesSince(copies);
        TfmRestoreSafetyCopy window(listed);
        const int chosen = window.exec();
        // The list's undo button takes the same path as "Undo Last Run…", with its own checks.
        if (chosen == TfmRestoreSafetyCopy::UndoInstead) {
            cmUndoLastRunClick();
            return;
        }
        // Only 1 (Restore) goes on; Cancel and closing the window give 2.
        if (chosen != 1)
            return;
        const RestorableCopy chosenCopy = window.chosen();
        const SafetyCopyFile &copy = chosenCopy.file;
        // value_or(0) treats an unknown count like none, so only a known count above 0 gets the
        // longer wording, with CountText choosing its singular or plural phrase.
        const QString lost =
            chosenCopy.salesSince.value_or(0) > 0
                ? QStringLiteral("The %1 not in the copy; the database as it is now, with them, is kept "
                                 "beside it.")
                      .arg(CountText(*chosenCopy.salesSince, QStringLiteral("sales row written since is"),
                                     QStringLiteral("sales rows written since are")))
                : QStringLiteral("The database as it is now is kept beside it.");
        // Nothing is replaced unless the user agrees.
        if (!ShowQuestionBox(QStringLiteral("Replace the database with the safety copy of %1?\n\n%2")
                                 .arg(QLocale().toString(copy.taken, QLocale::ShortFormat), lost)))
            return;
        DialogReporter reporter;
        // Checks run again only when the restore succeeds, since the database under the checklist
        // has changed.
        if (SafetyRestore(*dm, place, reporter).restore(copy))
            refreshChecks();
    } catch (...) {
        // A failure in listing, counting, asking or restoring ends here, logged and shown.
        ReportError(std::current_exception());
    }
}

void TfmMain::cmUndoLastRunClick()
{
    try {
        // Empty when no run has a department that can still be put back.
        const std::optional<UndoableRun> run = LastUndoableRun(dm->conx);
        if (!run) {
            ShowInfoBox(QStringLiteral("There is nothing to undo in this database: no run has merged a "
                                       "department that can still be put back."));
            return;
        }
        TfmUndoLastRun window(*run);
        // Only 1 means some department was put back (see TfmUndoLastRun::cmUndoClick).
        if (window.exec() != 1)
            return;
        // The merges of step 4 are no longer all applied.
        Image4->clear();
        // Recounted now that the undo has changed the departments.
        showMergeProgress();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

// The steps done on the replaced database are undone with it.
void TfmMain::refreshChecks()
{
    // All six ticks go, the step ticks from the work windows as well.
    for (QLabel *image : {Image1, Image2, Image3, Image4, Image5, Image6})
        image->clear();
    // Re-enabled here because FormCreate only ever turns these two off; it sets the check button
    // itself.
    cmMergeDepartments->setEnabled(true);
    cmProducts->setEnabled(true);
    FormCreate();
}
