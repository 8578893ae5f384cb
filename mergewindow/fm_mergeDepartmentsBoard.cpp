// The merge window's board: dragging department buttons onto the tree, the pending
// merges, "Apply Changes" and closing.
#include "mergewindow/fm_mergeDepartments.h"

#include "controls/FL32StringGrid.h"
#include "core/CountText.h"
#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "gui/AdvDialogs.h"
#include "gui/fm_progress.h"
#include "merge/MergeEngine.h"
#include "merge/MergePreview.h"
#include "merge/MergeReport.h"
#include "merge/OldVersionCleanup.h"
#include "merge/PreflightCheck.h"
#include "merge/RunRecord.h"
#include "mergewindow/drag/AutoScrollTimer.h"
#include "mergewindow/drag/DragObjects.h"
#include "mergewindow/drag/TreeDrop.h"
#include "mergewindow/fm_mergePreview.h"
#include "mergewindow/fm_mergeSummary.h"
#include "safety/SafetyCopy.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

// Holds the window still while "Apply Changes" runs: the progress window lets events
// through, and the run relies on the board not changing under it.
class TfmMergeDepartments::InputBlock
{
public:
    // Sets fApplying before disabling anything, so every handler that returns early on fApplying
    // already does so by the time the panels go grey. Disabling Panel6 and Panel7 also disables
    // every child widget inside them.
    explicit InputBlock(TfmMergeDepartments &form) : fForm(form)
    {
        fForm.fApplying = true;
        fForm.Panel6->setEnabled(false);
        fForm.Panel7->setEnabled(false);
    }
    // Runs on every way out of the scope that made the block in cmConfirmClick: a declined
    // preview, a failed safety copy, a thrown exception or a finished run. Each of these leaves
    // the window usable again.
    ~InputBlock()
    {
        fForm.Panel6->setEnabled(true);
        fForm.Panel7->setEnabled(true);
        fForm.fApplying = false;
    }
    Q_DISABLE_COPY_MOVE(InputBlock)

private:
    TfmMergeDepartments &fForm;
};

namespace {

// "<process id>:<key>": a drag from another copy of the tool knows other departments.
QByteArray departmentPayload(qint32 key)
{
    // Only digits and one colon, so toLatin1 loses nothing. For example, process 4120 dragging key
    // 17 sends "4120:17".
    return (QString::number(QCoreApplication::applicationPid()) + u':' + QString::number(key)).toLatin1();
}

} // namespace

// Uses the same payload format that btnStartDrag hands to Execute, so draggedDepartment can read
// either.
QMimeData *TfmMergeDepartments::departmentMimeData(qint32 key)
{
    return TDragControlObject::CreateMimeData(departmentPayload(key));
}

// Returns 0 in these cases: no data, a foreign format, anything other than exactly two
// colon-separated parts, or another process id. "4120:17" seen in process 4120 gives 17, and
// "999:17" gives 0. A key that does not parse becomes 0 through toInt, and qMax turns a negative
// key into 0. Callers treat any key not above 0 as no department.
qint32 TfmMergeDepartments::draggedDepartment(const QMimeData *mimeData)
{
    if (!mimeData || !mimeData->hasFormat(TDragControlObject::MimeType()))
        return 0;
    const QList<QByteArray> parts = mimeData->data(TDragControlObject::MimeType()).split(':');
    if (parts.size() != 2 || parts.at(0).toLongLong() != QCoreApplication::applicationPid())
        return 0;
    return qMax(parts.at(1).toInt(), 0);
}

bool TfmMergeDepartments::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tv->viewport()) {
        // The three handlers are for the drag moving over the viewport, leaving it, and dropping
        // on it. Leaving only clears the drag line.
        const TreeDropHandlers handlers{[this](QDragMoveEvent *over) { tvDragOver(over); },
                                        [this] { lbDrag->clear(); },
                                        [this](QDropEvent *drop) { tvDragDrop(drop); }};
        // When dispatchTreeDrop does not consume the event, it goes on to the default filter like
        // any other viewport event.
        return dispatchTreeDrop(event, handlers) || QDialog::eventFilter(watched, event);
    }
    // The resize is not consumed. It only re-places the bottom panel and then continues through
    // the checks below.
    if (watched == Panel7 && event->type() == QEvent::Resize)
        placeBottomPanel();
    if (watched == tv && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmMergeSelectedClick();
            // The next department is picked; the tree keeps the focus for its node.
            tv->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // Only buttons that carry the department key property count as department buttons. Every other
    // push button falls through to the default filter.
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && button->property(DepartmentKeyProperty).isValid()) {
        switch (event->type()) {
        // Focus arriving by Tab or by a click picks the department for keyboard merging. The event
        // is not consumed, so the button still draws its focus.
        case QEvent::FocusIn:
            fKeyboardDepartment = button;
            showKeyboardPick();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                mergeIntoSelected(button);
                return true;
            }
            break;
        }
        // A quick second press arrives as a double click; it grabs the button all the same.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            btnMouseDown(button, static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        // Press and release are both consumed, so the QPushButton never becomes pressed and never
        // emits clicked. Grabbing for a drag is the only mouse behaviour these buttons have.
        case QEvent::MouseButtonRelease:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmMergeDepartments::btnMouseDown(QPushButton *sender, const QPoint &position)
{
    // Ignores a press while "Apply Changes" runs or while another drag is still in progress.
    if (fApplying || fDragObject)
        return;
    // A click that drops nothing leaves the department picked for "Merge into Selected".
    fKeyboardDepartment = sender;
    showKeyboardPick();
    // The drag starts once the press has been delivered: the drop rebuilds the buttons,
    // and a button must not go while its own event is being handled.
    QMetaObject::invokeMethod(
        this, [this, button = QPointer<QPushButton>(sender), position] { btnStartDrag(button, position); },
        Qt::QueuedConnection);
}

void TfmMergeDepartments::btnStartDrag(QPushButton *sender, const QPoint &hotSpot)
{
    // The QPointer is null when the button was deleted before the queued call arrived. No mouse
    // button held means the press was already released, so it was a plain click and no drag
    // starts.
    if (!sender || fApplying || fDragObject || QGuiApplication::mouseButtons() == Qt::NoButton)
        return;
    fDragObject = TControlDragObject::CreateWithHotSpot(sender, hotSpot.x(), hotSpot.y());
    TAutoScrollTimer::Create(tv);
    // fDragObject stays set while Execute runs. A drop handled meanwhile by tvDragDrop sees it and
    // defers the rebuild to btnEndDrag instead of deleting the dragged button.
    fDragObject->Execute(Qt::MoveAction, departmentPayload(sender->property(DepartmentKeyProperty).toInt()));
    btnEndDrag();
}

void TfmMergeDepartments::btnEndDrag()
{
    // Reset first: showKeyboardPick blanks its line while a drag object exists. std::exchange
    // clears the flag so the deferred rebuild happens only once.
    fDragObject.reset();
    showKeyboardPick();
    if (std::exchange(fReloadAfterDrag, false))
        ReloadButtons();
}

QTreeWidgetItem *TfmMergeDepartments::nodeAt(const QDropEvent *event) const
{
    // The events come to the viewport, so their positions are already in the coordinates itemAt
    // expects. The result is null over empty space below the last node.
    return tv->itemAt(event->position().toPoint());
}

void TfmMergeDepartments::tvDragOver(QDropEvent *event)
{
    // While applying, the key is forced to 0, so neither a hover nor a drop is accepted.
    const qint32 key = fApplying ? 0 : draggedDepartment(event->mimeData());
    const DepartmentEntry department = fBoard.original(key);
    const QTreeWidgetItem *node = nodeAt(event);
    if (department.key > 0 && node) {
        lbDrag->setText(QStringLiteral("Merge ") + department.description + QStringLiteral(" into ") +
                        node->text(0));
        event->acceptProposedAction();
        return;
    }
    lbDrag->clear();
    // Accepting the entry keeps the moves coming, so a node further on can still take it.
    if (event->type() == QEvent::DragEnter && department.key > 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfmMergeDepartments::tvDragDrop(QDropEvent *event)
{
    // A drop during "Apply Changes", a foreign drag or empty space under the cursor all end up
    // with row -1 and an ignored event.
    const qint32 key = fApplying ? 0 : draggedDepartment(event->mimeData());
    const QTreeWidgetItem *node = nodeAt(event);
    // Read before AddPendingMerge, because after the add the key always has a row. This tells a
    // new merge apart from a re-targeted one.
    const bool pending = fBoard.rowOf(key) >= 0;
    const int row = node ? fBoard.AddPendingMerge(key, NodeDepth(node), NodeData(node).ID) : -1;
    if (row < 0) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    lbDrag->clear();
    lbStatus->setText(pendingText(fBoard.rows().at(row)));
    forgetFailures(key);
    // A new row leaves the selection where it was; a re-targeted one becomes selected.
    showPendingMerges(pending ? row : -1);
    // The dragged button goes with the rebuild, which must wait until its drag is over.
    if (fDragObject)
        fReloadAfterDrag = true;
    else
        ReloadButtons();
}

QString TfmMergeDepartments::pendingText(const PendingMerge &row)
{
    // Shows only the last step of the target path. For example, "Food >> Dairy >> Milk" with
    // department "Cheese" gives "Cheese into Milk: pending until …".
    return QStringLiteral("%1 into %2: pending until \"Apply Changes\".")
        .arg(row.DEPARTMENT, row.HIERARCHY.split(QStringLiteral(" >> ")).constLast());
}

void TfmMergeDepartments::showPendingMerges(int selectRow)
{
    const QList<PendingMerge> &rows = fBoard.rows();
    const int fixed = sg->FixedRows();
    // Taken before the row count changes, so an existing selection survives the redraw.
    const int selected = selectRow >= 0 ? fixed + selectRow : sg->Row();
    sg->BeginUpdate();
    // At least one normal row is kept even when the board is empty. That row stays blank because
    // the cells are cleared below.
    sg->setRowCount(fixed + qMax(int(rows.size()), 1));
    // Clears the normal cells because the board may have shrunk or shifted, and rows past its end
    // must not keep stale text.
    sg->ClearNormalCells();
    for (int i = 0; i < rows.size(); ++i) {
        const PendingMerge &pending = rows.at(i);
        sg->SetCell(QStringLiteral("DID"), QString::number(pending.DID), fixed + i);
        sg->SetCell(QStringLiteral("DEPARTMENT"), pending.DEPARTMENT, fixed + i);
        sg->SetCell(QStringLiteral("LEVEL"), QString::number(pending.LEVEL), fixed + i);
        sg->SetCell(QStringLiteral("HID"), QString::number(pending.HID), fixed + i);
        sg->SetCell(QStringLiteral("HIERARCHY"), pending.HIERARCHY, fixed + i);
    }
    sg->EndUpdate();
    // The clamp keeps the cursor on a real row. With one fixed row, a board shrinking from five
    // rows to two and cursor row 5, the row count becomes 3 and the cursor moves to row 2.
    sg->GotoCell(sg->ColumnID(QStringLiteral("DEPARTMENT")), qBound(fixed, selected, sg->RowCount() - 1));
}

void TfmMergeDepartments::showKeyboardPick()
{
    const QTreeWidgetItem *node = tv->currentItem();
    // During a drag the line belongs to tvDragOver. fKeyboardDepartment becomes null once its
    // button is deleted.
    if (!fKeyboardDepartment || !node || fDragObject) {
        lbDrag->clear();
        return;
    }
    const QString department =
        fBoard.original(fKeyboardDepartment->property(DepartmentKeyProperty).toInt()).description;
    lbDrag->setText(
        QStringLiteral("Merge %1 into %2: Enter or \"Merge into Selected\".").arg(department, node->text(0)));
}

void TfmMergeDepartments::cmMergeSelectedClick()
{
    // Also reached through Enter in the tree, so this message is the one a keyboard user sees
    // first.
    if (!fKeyboardDepartment) {
        lbStatus->setText(QStringLiteral("Select a department button first (Tab or a click), then a "
                                         "hierarchy department in the tree."));
        return;
    }
    mergeIntoSelected(fKeyboardDepartment);
}

void TfmMergeDepartments::mergeIntoSelected(QPushButton *departmentButton)
{
    // A merge through the keyboard path is refused while applying or while a drag is in progress.
    if (fApplying || fDragObject)
        return;
    const QTreeWidgetItem *node = tv->currentItem();
    if (!node) {
        lbStatus->setText(QStringLiteral("Select the hierarchy department to merge into in the tree."));
        return;
    }
    const qint32 key = departmentButton->property(DepartmentKeyProperty).toInt();
    // Read before the add for the same reason as in tvDragDrop.
    const bool pending = fBoard.rowOf(key) >= 0;
    const int row = fBoard.AddPendingMerge(key, NodeDepth(node), NodeData(node).ID);
    // The board refused the merge. Nothing changes and no status is shown.
    if (row < 0)
        return;
    forgetFailures(key);
    lbStatus->setText(pendingText(fBoard.rows().at(row)));
    // Read before ReloadButtons, which may remove this button from the layout.
    const int place = fButtonLayout->indexOf(departmentButton);
    showPendingMerges(pending ? row : -1);
    ReloadButtons();
    // The next department waits where this one was, ready for the next Enter.
    const int buttons = fButtonLayout->count() - 1;
    if (buttons > 0)
        fButtonLayout->itemAt(qBound(0, place, buttons - 1))->widget()->setFocus(Qt::TabFocusReason);
    else
        tv->setFocus(Qt::TabFocusReason);
}

void TfmMergeDepartments::Button1Click()
{
    if (fApplying)
        return;
    // Grid row minus the fixed rows gives the board row. The blank placeholder row of an empty
    // board falls outside the board's range and is rejected.
    const int row = sg->Row() - sg->FixedRows();
    if (row < 0 || row >= fBoard.rows().size() || fBoard.rows().at(row).DID <= 0) {
        lbStatus->setText(QStringLiteral("No pending merge is selected."));
        return;
    }
    const QString department = fBoard.rows().at(row).DEPARTMENT;
    // Removed before the redraw. showPendingMerges then clamps the grid cursor to the shorter
    // list.
    fBoard.removeRow(row);
    showPendingMerges();
    // The department goes back among the buttons at once, to be merged elsewhere.
    ReloadButtons();
    lbStatus->setText(QStringLiteral("%1 is no longer pending; its button is back.").arg(department));
}

void TfmMergeDepartments::cmAddSuggestionsClick()
{
    if (fApplying)
        return;
    int selectRow = -1;
    // Cleared first, so a thrown error does not leave the previous message standing next to the
    // error report.
    lbStatus->clear();
    try {
        const MergeBoard::SuggestionsAdded added = fBoard.addSuggestions(fStateFile);
        selectRow = added.lastRetargetedRow;
        if (added.count == 0)
            lbStatus->setText(
                QStringLiteral("No suggestions: no merge applied earlier matches a department here."));
        else
            lbStatus->setText(CountText(added.count, QStringLiteral("suggested merge"),
                                        QStringLiteral("suggested merges")) +
                              QStringLiteral(" added."));
    } catch (const std::exception &error) {
        // Even after an error the grid and buttons are redrawn below, so they match whatever the
        // board holds.
        reportError(error);
    }
    showPendingMerges(selectRow);
    ReloadButtons();
}

void TfmMergeDepartments::forgetFailures(qint32 key)
{
    // Both maps are keyed by DID and feed the red rows and their hints. A new target makes either
    // reason stale.
    fFailures.remove(key);
    fPredictedFailures.remove(key);
}

void TfmMergeDepartments::cmSuggestByNameClick()
{
    if (fApplying)
        return;
    // New rows are found by comparing DIDs before and after. Existing rows that addNameSuggestions
    // changed are not predicted.
    QSet<qint32> before;
    for (const PendingMerge &row : fBoard.rows())
        before.insert(row.DID);
    const int added = fBoard.addNameSuggestions();
    QList<qint32> suggested;
    for (const PendingMerge &row : fBoard.rows()) {
        if (!before.contains(row.DID))
            suggested.append(row.DID);
    }
    // Marked before the grid is redrawn, so the red rows appear in the same redraw.
    const int failing = markPredictedFailures(suggested);
    showPendingMerges();
    ReloadButtons();
    if (added == 0) {
        lbStatus->setText(
            QStringLiteral("No suggestions: no original department without a pending merge has a "
                           "name close enough to a hierarchy department."));
        return;
    }
    QString status = CountText(added, QStringLiteral("merge"), QStringLiteral("merges")) +
                     QStringLiteral(" suggested by name.");
    // For example, three failing rows read "3 of them will fail as things stand (…)".
    if (failing > 0)
        status += QStringLiteral(" %1 as things stand (in red; the row's hint says why).")
                      .arg(failing == 1 ? QStringLiteral("1 of them will fail")
                                        : QStringLiteral("%1 of them will fail").arg(failing));
    lbStatus->setText(status);
}

int TfmMergeDepartments::markPredictedFailures(const QList<qint32> &keys)
{
    // With nothing new, no preview is computed.
    if (keys.isEmpty())
        return 0;
    QList<PendingMerge> rows;
    for (const PendingMerge &row : fBoard.rows()) {
        if (keys.contains(row.DID))
            rows.append(row);
    }
    int failing = 0;
    try {
        // The preview is computed only for the rows whose DIDs were passed in, not for the whole
        // board.
        for (const DepartmentPreview &department :
             MergePreview(*dm, fTree, fReporter).compute(rows).departments) {
            for (const PredictedProblem &problem : department.problems) {
                // Only the first problem that fails a department is kept, so failing counts
                // departments rather than problems. A later mark for the same DID replaces the
                // earlier one.
                if (problem.failsMerge()) {
                    fPredictedFailures.insert(department.DID, problem.text);
                    ++failing;
                    break;
                }
            }
        }
    } catch (const std::exception &error) {
        // The suggestions stand; only their marks are missing.
        LogDebug(ExceptionText(error), 0);
    }
    return failing;
}

void TfmMergeDepartments::cmConfirmClick()
{
    if (fApplying)
        return;
    // Runs before InputBlock, so a failed check leaves the window fully usable and nothing
    // started.
    if (!PreflightCheck(*dm).run(fReporter))
        return;
    const InputBlock block(*this);
    lbStatus->clear();
    // A copy, because applyPendingMerges removes merged rows from the board while the preview and
    // the engine still use this list.
    const QList<PendingMerge> rows = fBoard.rows();
    try {
        // With nothing pending the run only records the board and switches the triggers.
        QSet<qint32> keepTargetDefaults;
        if (fBoard.hasPending() &&
            !ShowMergePreview(MergePreview(*dm, fTree, fReporter).compute(rows), this, &keepTargetDefaults))
            return;
        // The preview is confirmed and nothing is changed yet. The run holds the database from
        // before the safety copy, which comes before the engine's first statement, to after the
        // triggers are back on.
        RunRecord run(*dm, fStateFile, QStringLiteral("TarvikHierarchy"));
        run.begin(fReporter);
        // Ends the run on every exit from here, including a failed safety copy or an exception.
        // applyPendingMerges ends it earlier itself on its normal path.
        const auto runEnds = qScopeGuard([&run] { run.end(); });
        QString safetyCopy;
        // Without the safety copy, nothing is merged.
        if (!MakeSafetyCopy(*dm, fReporter, &run, &safetyCopy))
            return;
        applyPendingMerges(rows, keepTargetDefaults, safetyCopy, run);
    } catch (const std::exception &error) {
        reportError(error);
    }
    // Reached after a finished run or a caught error. The early returns inside the try skip it.
    showPendingMerges();
}

void TfmMergeDepartments::applyPendingMerges(const QList<PendingMerge> &rows,
                                             const QSet<qint32> &keepTargetDefaults,
                                             const QString &safetyCopy, RunRecord &run)
{
    // Start time of the run, passed on to the written report.
    const QDateTime started = QDateTime::currentDateTime();
    MergeEngine engine(*dm, fTree, fStateFile, fReporter);
    engine.setRun(run);
    engine.setKeepTargetDefaults(keepTargetDefaults);
    // Progress that was shown while applyChanges ran is closed on the next line, before the board,
    // failure maps and summary are handled.
    const QList<DepartmentResult> results = engine.applyChanges(rows);
    // The failures listed while the run went on are in the summary that follows.
    CloseProgress();
    // Only merged rows leave the board. Failed and unattempted rows stay pending for another try.
    fBoard.removeMerged(mergedFlags(results));
    // Triggers whose switch-on failed stay recorded for the next start to repair; until
    // then the step is not done.
    fApplied = run.triggersOff().isEmpty();
    // The run's lock is the last transaction older than the run's commit: once it is freed,
    // the old versions of the changed rows can go, here and not in the next window.
    run.end();
    CleanUpOldVersions(*dm, results, fReporter);
    bool attempted = false;
    // A department that merged loses its old failure. One that was attempted and failed gets the
    // new reason. An unattempted one keeps whatever was recorded before.
    for (const DepartmentResult &result : results) {
        attempted = attempted || result.attempted;
        if (result.merged)
            fFailures.remove(result.DID);
        else if (result.attempted)
            fFailures.insert(result.DID, result.failure.reason);
    }
    // A run with an empty board records the board and switches the triggers, but writes no report
    // and shows no summary.
    if (!attempted)
        return;
    QString reportFile;
    QString reportError;
    // A failed report does not stop the summary. Its error text goes into the summary instead of a
    // file name.
    try {
        reportFile = writeMergeReport(results, dm->conx.database(), started);
    } catch (const std::exception &error) {
        reportError = ExceptionText(error);
    }
    const QString summary = runSummary(results, reportFile, reportError);
    LogDebug(summary, 0);
    // The status line shows only the summary's first line. The full text is logged and shown in
    // the summary window.
    lbStatus->setText(summary.section(u'\n', 0, 0));
    showPendingMerges();
    ShowMergeSummary({results, reportFile, reportError, safetyCopy}, this);
}

void TfmMergeDepartments::cmCloseClick()
{
    // Declining the question keeps the window open with its pending merges.
    if (fApplying || !mayThrowAwayPendingMerges())
        return;
    // For example, after a successful run followed by dragging one more department, this returns 2
    // after the user agrees to throw that merge away.
    done(fApplied && !fBoard.hasPending() ? 1 : 2);
}

bool TfmMergeDepartments::mayThrowAwayPendingMerges()
{
    // No pending rows means nothing is lost, so there is no question to ask.
    const int pending = int(fBoard.rows().size());
    if (pending == 0)
        return true;
    return fReporter.confirm(pending == 1
                                 ? QStringLiteral("1 merge is pending and has not been applied. Close "
                                                  "the window and throw it away?")
                                 : QStringLiteral("%1 merges are pending and have not been applied. "
                                                  "Close the window and throw them away?")
                                       .arg(pending));
}

void TfmMergeDepartments::reject()
{
    // Escape and the title-bar close take the same checks as "Close" but always end with 2, even
    // after a successful run.
    if (!fApplying && mayThrowAwayPendingMerges())
        done(2);
}

void TfmMergeDepartments::cmExpandTreeClick()
{
    tv->expandAll();
}

void TfmMergeDepartments::cmCollapseTreeClick()
{
    tv->collapseAll();
}
