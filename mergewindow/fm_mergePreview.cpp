/*
 * Builds the modal preview of the pending merges from a MergePreviewResult held by value. It shows
 * a summary line with the merge count and the number of predicted failures, then a two-column tree
 * with one bold top-level item per department. Below each department sit its predicted problems,
 * the tables whose rows are re-pointed or deleted, the sub-departments that go and the attributes
 * carried over. A defaults clash adds a checkable item that carries the department key, and
 * keepTargetDefaults collects the ticked keys once the dialog has ended. ShowMergePreview builds
 * the dialog, gives it to the test hook when one is set or runs it modally otherwise, and returns
 * whether "Apply" ended it.
 */
#include "mergewindow/fm_mergePreview.h"

#include "gui/FormDesign.h"
#include "gui/WrappedItemText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// Empty until SetMergePreviewHook fills it; while it stays empty, ShowMergePreview runs the dialog
// with exec.
MergePreviewHook previewHook;

// Used for a department predicted to fail and for its "Will fail:" lines, so both read the same.
const QColor failureColour(0xB0, 0x00, 0x00);
// The department key on the choice to keep the target's defaults.
constexpr int DepartmentKeyRole = Qt::UserRole;
// Colours the "Note:" lines, which are problems that do not stop the merge.
const QColor warningColour(0x9A, 0x60, 0x00);

// Formats counts with the system locale's digit grouping, so the figures match what the test
// builds with QLocale::system().
QString number(qint64 value)
{
    return QLocale::system().toString(value);
}

// Column 1 holds a count and is right-aligned so digits line up; items without a count leave it
// empty.
QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &text, const QString &rows = QString())
{
    auto *item = new QTreeWidgetItem(parent, QStringList{text, rows});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Adds nothing and returns nullptr for an empty list, so a department with no such tables gets no
// empty heading. The group's own row shows the total passed in, and each child shows the table,
// its caption and its rows.
QTreeWidgetItem *addTables(QTreeWidgetItem *parent, const QString &heading, const QList<TableRows> &tables,
                           qint64 total)
{
    if (tables.isEmpty())
        return nullptr;
    QTreeWidgetItem *group = addItem(parent, heading, number(total));
    for (const TableRows &table : tables)
        addItem(group, QStringLiteral("%1 (%2)").arg(table.table, table.caption), number(table.rows));
    return group;
}

// Singular only for exactly one merge: 1 gives "Apply 1 Merge", 2 gives "Apply 2 Merges" and 0
// gives "Apply 0 Merges".
QString mergesCaption(int count)
{
    return count == 1 ? QStringLiteral("Apply 1 Merge") : QStringLiteral("Apply %1 Merges").arg(count);
}

} // namespace

TfmMergePreview::TfmMergePreview(const MergePreviewResult &preview, QWidget *parent)
    : QDialog(parent), fPreview(preview)
{
    setObjectName(QStringLiteral("fmMergePreview"));
    setWindowTitle(QStringLiteral("Preview of the Pending Merges"));
    setFont(SegoeUi(11));
    resize(640, 560);
    KeepOpenOnEscape(this);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 8);
    Panel1 = CaptionPanel("Panel1", QStringLiteral("What \"Apply Changes\" Will Do"), 41, this);
    form->addWidget(Panel1);

    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    lbSummary->setWordWrap(true);
    lbSummary->setTextFormat(Qt::PlainText);
    lbSummary->setContentsMargins(8, 0, 8, 0);
    form->addWidget(lbSummary);

    tvPreview = new QTreeWidget(this);
    tvPreview->setObjectName(QStringLiteral("tvPreview"));
    tvPreview->setColumnCount(2);
    tvPreview->setHeaderLabels({QStringLiteral("Department, table or problem"), QStringLiteral("Rows")});
    tvPreview->header()->setStretchLastSection(false);
    tvPreview->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvPreview->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    WrapItemText(tvPreview);
    form->addWidget(tvPreview, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each department in the preview is one pending merge, so the button caption and the summary
    // line both use this count.
    const int merges = int(fPreview.departments.size());
    cmApply = new QPushButton(mergesCaption(merges), this);
    cmApply->setObjectName(QStringLiteral("cmApply"));
    cmBack = new QPushButton(QStringLiteral("Back to the Board"), this);
    cmBack->setObjectName(QStringLiteral("cmBack"));
    // Going back is the safe answer, so Enter gives it.
    cmBack->setDefault(true);
    // An auto-default button takes over as default when it gets focus, so turning this off keeps
    // Enter on "Back to the Board" even after Tab reaches "Apply".
    cmApply->setAutoDefault(false);
    buttons->addWidget(cmApply);
    buttons->addWidget(cmBack);
    buttons->addStretch(1);
    form->addLayout(buttons);
    connect(cmApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmBack, &QPushButton::clicked, this, &QDialog::reject);

    // The count decides which of three sentences follows: none, exactly one, or several, each
    // telling the user that a failing merge changes nothing.
    const int failures = fPreview.predictedFailures();
    QString summary =
        merges == 1 ? QStringLiteral("1 pending merge.") : QStringLiteral("%1 pending merges.").arg(merges);
    summary +=
        failures == 0 ? QStringLiteral(" No failure is expected.")
        : failures == 1
            ? QStringLiteral(" 1 merge will fail as things stand; it changes nothing and stays on the board.")
            : QStringLiteral(
                  " %1 merges will fail as things stand; they change nothing and stay on the board.")
                  .arg(failures);
    lbSummary->setText(summary);
    // Runs after every widget exists, because fillTree writes straight into tvPreview.
    fillTree();
    PressButtonsOnEnter(this);
}

void TfmMergePreview::fillTree()
{
    for (const DepartmentPreview &department : fPreview.departments) {
        auto *item = new QTreeWidgetItem(
            tvPreview, {QStringLiteral("%1  →  %2").arg(department.DEPARTMENT, department.HIERARCHY),
                        number(department.repointedTotal())});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        if (department.predictedToFail())
            item->setForeground(0, failureColour);
        for (const PredictedProblem &problem : department.problems) {
            QTreeWidgetItem *line =
                addItem(item,
                        (problem.failsMerge() ? QStringLiteral("Will fail: ") : QStringLiteral("Note: ")) +
                            problem.text,
                        problem.rows > 0 ? number(problem.rows) : QString());
            line->setForeground(0, problem.failsMerge() ? failureColour : warningColour);
            // The choice goes in right after the clash it settles, so the department's children
            // read problem, then remedy.
            if (problem.isDefaultsClash()) {
                QTreeWidgetItem *choice =
                    addItem(item, QStringLiteral(
                                      "Keep the target's defaults: delete the row of %1 in TBL_DEPT_DEFAULTS "
                                      "so that the merge can go on")
                                      .arg(department.DEPARTMENT));
                choice->setFlags(choice->flags() | Qt::ItemIsUserCheckable);
                choice->setCheckState(0, Qt::Unchecked);
                // Only these choice items carry data in DepartmentKeyRole, which is how
                // keepTargetDefaults tells them apart from every other row.
                choice->setData(0, DepartmentKeyRole, department.DID);
            }
        }
        addTables(item, QStringLiteral("Rows re-pointed"), department.repointed, department.repointedTotal());
        addItem(item, QStringLiteral("Products that get new references"), number(department.products));
        addTables(item, QStringLiteral("Rows deleted"), department.deleted, department.deletedTotal());
        if (!department.subDepartments.isEmpty()) {
            QTreeWidgetItem *group = addItem(item, QStringLiteral("Sub-departments that go"),
                                             number(department.subDepartments.size()));
            for (const QString &name : department.subDepartments)
                addItem(group, name);
        }
        if (!department.attributes.isEmpty()) {
            QTreeWidgetItem *group = addItem(item, QStringLiteral("Attributes carried over"));
            for (const AttributeCopy &copy : department.attributes)
                addItem(group, QStringLiteral("%1: %2 → %3")
                                   .arg(copy.column,
                                        copy.from.isEmpty() ? QStringLiteral("(none)") : copy.from, copy.to));
        }
        // A department stays open when it needs attention, or when it is the only one and opening
        // it costs nothing.
        item->setExpanded(department.predictedToFail() || fPreview.departments.size() == 1);
    }
}

// Walks every item in the tree, children included, and keeps the keys of the ticked items that
// carry a department key. With nothing ticked, or no clash at all, the set is empty.
QSet<qint32> TfmMergePreview::keepTargetDefaults() const
{
    QSet<qint32> keys;
    for (QTreeWidgetItemIterator it(tvPreview); *it; ++it) {
        if ((*it)->data(0, DepartmentKeyRole).isValid() && (*it)->checkState(0) == Qt::Checked)
            keys.insert((*it)->data(0, DepartmentKeyRole).toInt());
    }
    return keys;
}

// Used both by the merge window and, through the hook, by tests that click the buttons themselves.
bool ShowMergePreview(const MergePreviewResult &preview, QWidget *parent, QSet<qint32> *keepTargetDefaults)
{
    TfmMergePreview form(preview, parent);
    // With a hook set, the hook's return value stands in for exec's result, so a test decides the
    // answer without a modal loop.
    const int result = previewHook ? previewHook(form) : form.exec();
    // The ticked keys are copied out whatever the answer, before the dialog on the stack goes
    // away.
    if (keepTargetDefaults)
        *keepTargetDefaults = form.keepTargetDefaults();
    return result == QDialog::Accepted;
}

MergePreviewHook SetMergePreviewHook(MergePreviewHook hook)
{
    // Returns the previous hook, so a fixture can put it back when it is destroyed and hooks can
    // nest.
    return std::exchange(previewHook, std::move(hook));
}
