/*
 * Lets the user tick which departments merged by the last run to put back, then runs the undo.
 * cmUndoClick drives the order: undo() sets fUndoing and disables the dialog, takes a safety copy
 * while holding a run record, undoes the ticked departments and removes old versions; showResult
 * then writes a report and shows the summary. fUndoing keeps Escape, closing and a second click
 * out while that runs. The dialog ends with 1 only when some department was put back, else 2.
 */
#include "fm_undoLastRun.h"

#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "gui/AdvDialogs.h"
#include "gui/FormDesign.h"
#include "gui/fm_progress.h"
#include "merge/MergeStateFile.h"
#include "merge/OldVersionCleanup.h"
#include "merge/RunRecord.h"
#include "merge/UndoReport.h"
#include "mergewindow/fm_mergeSummary.h"
#include "safety/SafetyCopy.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The merge summary window is reused, with undo words, title, caption and the no-safety-copy line.
SummaryWording undoWording()
{
    SummaryWording wording;
    wording.words = UndoWords;
    wording.title = QStringLiteral("Undo Last Run: the Result");
    wording.caption = QStringLiteral("What \"Undo\" Did");
    wording.noSafetyCopy = QStringLiteral("No safety copy was made before the undo.");
    return wording;
}

} // namespace

TfmUndoLastRun::TfmUndoLastRun(const UndoableRun &run, QWidget *parent) : QDialog(parent), fRun(run)
{
    setObjectName(QStringLiteral("fmUndoLastRun"));
    setWindowTitle(QStringLiteral("Undo Last Run"));
    setFont(SegoeUi(11));
    resize(600, 420);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 8);
    Panel1 = CaptionPanel("Panel1", QStringLiteral("Undo Last Run"), 41, this);
    form->addWidget(Panel1);

    lbRun = new QLabel(this);
    lbRun->setObjectName(QStringLiteral("lbRun"));
    lbRun->setTextFormat(Qt::PlainText);
    lbRun->setWordWrap(true);
    lbRun->setContentsMargins(8, 0, 8, 4);
    lbRun->setText(
        QStringLiteral("The run of %1 by %2 on %3 merged these departments. Undo puts the ticked "
                       "ones back as they were before it; sales written since the run stay "
                       "where they are.")
            .arg(QLocale().toString(fRun.started, QLocale::ShortFormat), fRun.program, fRun.machine));
    form->addWidget(lbRun);

    lvDepartments = new QTreeWidget(this);
    lvDepartments->setObjectName(QStringLiteral("lvDepartments"));
    lvDepartments->setRootIsDecorated(false);
    lvDepartments->setHeaderLabels({QStringLiteral("Department"), QStringLiteral("Merged Into")});
    lvDepartments->header()->setStretchLastSection(true);
    for (const JournaledDepartment &department : fRun.departments) {
        auto *item = new QTreeWidgetItem(lvDepartments, {department.description, department.targetPath});
        // Every department starts ticked, so Undo starts on whenever the run has any.
        item->setCheckState(0, Qt::Checked);
        // The department's original id is kept on the row, so tickedOriginals reads ids without
        // matching text.
        item->setData(0, Qt::UserRole, department.original);
        item->setToolTip(1, department.targetPath);
    }
    lvDepartments->setCurrentItem(lvDepartments->topLevelItem(0));
    // Names keep at most half of the width, with a little air before the targets.
    lvDepartments->resizeColumnToContents(0);
    // Example: in the 600 px window a name column measuring 340 px becomes min(352, 300) = 300.
    lvDepartments->header()->resizeSection(0,
                                           qMin(lvDepartments->header()->sectionSize(0) + 12, width() / 2));
    // As wide as the longest target needs, as far as the screen allows (CenterOnScreen).
    lvDepartments->resizeColumnToContents(1);
    // The dialog only grows, never shrinks, to hold both columns, the frame on both sides and 40
    // px more.
    const int wanted = lvDepartments->header()->sectionSize(0) + lvDepartments->header()->sectionSize(1) +
                       2 * lvDepartments->frameWidth() + 16 + 24;
    resize(qMax(width(), wanted), height());
    auto *list = new QVBoxLayout;
    list->setContentsMargins(8, 0, 8, 0);
    list->addWidget(lvDepartments);
    form->addLayout(list, 1);

    cmUndo = new QPushButton(QStringLiteral("Undo"), this);
    cmUndo->setObjectName(QStringLiteral("cmUndo"));
    // Not auto-default, so focusing Undo never makes Enter run it.
    cmUndo->setAutoDefault(false);
    cmCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmCancel->setObjectName(QStringLiteral("cmCancel"));
    // As in the restore: Enter never changes the store's database by accident.
    cmCancel->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    buttons->addWidget(cmUndo);
    buttons->addWidget(cmCancel);
    form->addLayout(buttons);

    connect(lvDepartments, &QTreeWidget::itemChanged, this, &TfmUndoLastRun::lvDepartmentsItemChanged);
    connect(cmUndo, &QPushButton::clicked, this, &TfmUndoLastRun::cmUndoClick);
    // Cancel goes through reject, so it is also ignored while undoing.
    connect(cmCancel, &QPushButton::clicked, this, &TfmUndoLastRun::reject);
    PressButtonsOnEnter(this);
    lvDepartments->setFocus(Qt::OtherFocusReason);
    CenterOnScreen(this);
}

void TfmUndoLastRun::reject()
{
    // While undoing, Escape and closing the window are ignored, so the dialog cannot end halfway.
    if (!fUndoing)
        done(2);
}

void TfmUndoLastRun::lvDepartmentsItemChanged()
{
    // Undo turns off whenever no row is ticked.
    cmUndo->setEnabled(!tickedOriginals().isEmpty());
}

QList<qint32> TfmUndoLastRun::tickedOriginals() const
{
    QList<qint32> originals;
    for (int row = 0; row < lvDepartments->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = lvDepartments->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            originals.append(item->data(0, Qt::UserRole).toInt());
    }
    return originals;
}

void TfmUndoLastRun::cmUndoClick()
{
    const QList<qint32> originals = tickedOriginals();
    // Also stops a second click while an undo runs.
    if (fUndoing || originals.isEmpty())
        return;
    // Taken before the undo, for the report's start time.
    const QDateTime started = QDateTime::currentDateTime();
    const std::optional<QList<DepartmentResult>> results = undo(originals);
    // Empty when the undo did not run or failed; that has already been reported.
    if (!results)
        return;
    showResult(*results, started);
    bool putBack = false;
    // Example: results with merged false, true, false give putBack true and a result of 1.
    for (const DepartmentResult &result : *results)
        putBack = putBack || result.merged;
    done(putBack ? 1 : 2);
}

std::optional<QList<DepartmentResult>> TfmUndoLastRun::undo(const QList<qint32> &originals)
{
    // The flag and the disabled dialog come first; the guard closes the progress, re-enables the
    // dialog and clears the flag on every exit, throw included.
    fUndoing = true;
    setEnabled(false);
    const auto ends = qScopeGuard([this] {
        CloseProgress();
        setEnabled(true);
        fUndoing = false;
    });
    try {
        const MergeStateFile stateFile;
        // No undo without a safety copy; false ends here before anything is undone.
        if (!makeSafetyCopy(stateFile))
            return std::nullopt;
        const QList<DepartmentResult> results =
            RunUndo(*dm, stateFile, fReporter).undo(fRun.runId, originals);
        // As after "Apply Changes": the old versions go now, not at the next window's read.
        CleanUpOldVersions(*dm, results, fReporter);
        return results;
    } catch (const std::exception &error) {
        // Another program holding the run, or anything else before the first department:
        // nothing has changed.
        CloseProgress();
        LogDebug(ExceptionText(error), 0);
        ShowErrorBox(ExceptionText(error));
        return std::nullopt;
    }
}

bool TfmUndoLastRun::makeSafetyCopy(const MergeStateFile &stateFile)
{
    // Held from before the copy, so that another program holding the run is told at once,
    // before anything is copied or changed.
    RunRecord run(*dm, stateFile, QCoreApplication::applicationName() + QStringLiteral(" (undo)"));
    // Whatever begin throws leaves before anything is copied, and reaches undo()'s catch.
    run.begin(fReporter);
    // The run record is ended on every exit, success or not.
    const auto runEnds = qScopeGuard([&run] { run.end(); });
    // Emptied first, so a failed copy leaves no earlier copy's name for the summary.
    fSafetyCopy.clear();
    return MakeSafetyCopy(*dm, fReporter, &run, &fSafetyCopy);
}

void TfmUndoLastRun::showResult(const QList<DepartmentResult> &results, const QDateTime &started)
{
    QString reportFile;
    QString reportError;
    try {
        // A failed report does not stop the summary: its error text is logged and shown in place
        // of the file.
        reportFile = writeUndoReport(results, dm->conx.database(), started);
    } catch (const std::exception &error) {
        reportError = ExceptionText(error);
    }
    LogDebug(undoSummary(results, reportFile, reportError), 0);
    ShowMergeSummary({results, reportFile, reportError, fSafetyCopy, undoWording()}, this);
}
