/*
 * Shows what one run of "Apply Changes", or another action with its own wording, did, from a
 * MergeRunSummary held by value. The dialog has a caption, a count line and a flat list of the
 * attempted departments, each with its result or failure reason. Two selectable path lines name
 * the report and the safety copy, each with a button that hands it to the desktop. The constructor
 * lays out the widgets, sets the path texts and enables the buttons, fills the list, then narrows
 * the name column and centres the dialog. ShowMergeSummary builds it and either passes it to the
 * test hook or runs it modally.
 */
#include "mergewindow/fm_mergeSummary.h"

#include "core/CountText.h"
#include "gui/AdvDialogs.h"
#include "gui/FormDesign.h"
#include "gui/WrappedItemText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Empty unless a test sets it; while it stays empty, ShowMergeSummary runs exec.
MergeSummaryHook summaryHook;

// The same colour as the merge window's failed rows, which the test checks there as 0xB0, 0x00,
// 0x00.
const QColor failureColour(0xB0, 0x00, 0x00);

QString number(qint64 value)
{
    return QLocale::system().toString(value);
}

// "Merged into 0102 SOFT DRINKS: 12 rows re-pointed, 3 products.", or why not.
QString resultText(const ResultWords &words, const DepartmentResult &result)
{
    // A failure skips the counts altogether: with the merge wording it reads "Not merged: "
    // followed by the reason and a full stop, as runSaysWhatHappened expects.
    if (!result.merged)
        return QStringLiteral("Not %1: ").arg(words.done) + result.failure.reason + u'.';
    QString text =
        QStringLiteral("%1 %2 %3: %4 %5, %6.")
            .arg(words.doneCaption, words.relation, result.HIERARCHY,
                 CountText(result.repointedTotal(), QStringLiteral("row"), QStringLiteral("rows")),
                 words.moved,
                 CountText(result.products, QStringLiteral("product"), QStringLiteral("products")));
    // Appended only when the user chose to keep the target's defaults, so the result names that
    // choice.
    if (result.keptTargetDefaults)
        text += u' ' + KeptTargetDefaultsNote;
    return text;
}

// A path on one line of its own, selectable for copying.
QLabel *pathLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfmMergeSummary::TfmMergeSummary(const MergeRunSummary &summary, QWidget *parent)
    : QDialog(parent), fSummary(summary)
{
    setObjectName(QStringLiteral("fmMergeSummary"));
    setWindowTitle(fSummary.wording.title);
    setFont(SegoeUi(11));
    resize(640, 520);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 8);
    Panel1 = CaptionPanel("Panel1", fSummary.wording.caption, 41, this);
    form->addWidget(Panel1);

    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    lbSummary->setTextFormat(Qt::PlainText);
    lbSummary->setContentsMargins(8, 0, 8, 0);
    form->addWidget(lbSummary);

    tvResults = new QTreeWidget(this);
    tvResults->setObjectName(QStringLiteral("tvResults"));
    tvResults->setColumnCount(2);
    tvResults->setHeaderLabels({QStringLiteral("Department"), QStringLiteral("Result")});
    // The list has no children, so the expand decoration would only waste indentation.
    tvResults->setRootIsDecorated(false);
    tvResults->header()->setStretchLastSection(true);
    tvResults->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    WrapItemText(tvResults);
    form->addWidget(tvResults, 1);

    auto *files = new QGridLayout;
    files->setContentsMargins(8, 0, 8, 0);
    lbReport = pathLabel("lbReport", this);
    cmOpenReport = new QPushButton(QStringLiteral("Open Report"), this);
    cmOpenReport->setObjectName(QStringLiteral("cmOpenReport"));
    lbSafetyCopy = pathLabel("lbSafetyCopy", this);
    cmShowSafetyCopy = new QPushButton(QStringLiteral("Show Folder"), this);
    cmShowSafetyCopy->setObjectName(QStringLiteral("cmShowSafetyCopy"));
    files->addWidget(lbReport, 0, 0);
    files->addWidget(cmOpenReport, 0, 1);
    files->addWidget(lbSafetyCopy, 1, 0);
    files->addWidget(cmShowSafetyCopy, 1, 1);
    files->setColumnStretch(0, 1);
    form->addLayout(files);

    auto *buttons = new QHBoxLayout;
    cmOK = new QPushButton(QStringLiteral("OK"), this);
    cmOK->setObjectName(QStringLiteral("cmOK"));
    // Enter in the dialog closes it with Accepted, which summaryFitsTheScreenAndOpensItsFiles
    // checks.
    cmOK->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cmOK);
    buttons->addStretch(1);
    form->addLayout(buttons);
    // Keeps the two file buttons from becoming default when focused, so Enter always means "OK".
    for (QPushButton *button : {cmOpenReport, cmShowSafetyCopy})
        button->setAutoDefault(false);
    connect(cmOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmOpenReport, &QPushButton::clicked, this, &TfmMergeSummary::cmOpenReportClick);
    connect(cmShowSafetyCopy, &QPushButton::clicked, this, &TfmMergeSummary::cmShowSafetyCopyClick);

    // Without a report file, the line gives the reason instead, and the "Open Report" button is
    // disabled below.
    if (!fSummary.reportFile.isEmpty())
        lbReport->setText(QStringLiteral("Report: ") + QDir::toNativeSeparators(fSummary.reportFile));
    else
        lbReport->setText(QStringLiteral("No report was saved: ") + fSummary.reportError);
    cmOpenReport->setEnabled(!fSummary.reportFile.isEmpty());
    if (!fSummary.safetyCopy.isEmpty())
        lbSafetyCopy->setText(QStringLiteral("Safety copy: ") +
                              QDir::toNativeSeparators(fSummary.safetyCopy));
    else
        lbSafetyCopy->setText(fSummary.wording.noSafetyCopy);
    // A server's copy may lie in a folder this computer cannot see.
    cmShowSafetyCopy->setEnabled(!fSummary.safetyCopy.isEmpty() &&
                                 QFileInfo(fSummary.safetyCopy).dir().exists());
    fillList();
    PressButtonsOnEnter(this);
    // Names keep at most a third of the width; the results wrap in the rest.
    tvResults->resizeColumnToContents(0);
    tvResults->header()->resizeSection(0, qMin(tvResults->header()->sectionSize(0), width() / 3));
    // Runs last, once the list is filled and the column sizes are known.
    CenterOnScreen(this);
}

void TfmMergeSummary::fillList()
{
    int merged = 0;
    int failed = 0;
    for (const DepartmentResult &result : fSummary.results) {
        // A department the run never reached is neither listed nor counted, so the totals cover
        // attempted ones only.
        if (!result.attempted)
            continue;
        (result.merged ? merged : failed)++;
        auto *item =
            new QTreeWidgetItem(tvResults, {result.DEPARTMENT, resultText(fSummary.wording.words, result)});
        // Both columns turn red, so the name and the reason stand out together.
        if (!result.merged) {
            item->setForeground(0, failureColour);
            item->setForeground(1, failureColour);
        }
    }
    // Example from the tests: 40 attempted, every tenth failing, gives "36 of 40 departments
    // merged, 4 failed."
    lbSummary->setText(
        QStringLiteral("%1 of %2 %3, %4 failed.")
            .arg(number(merged),
                 CountText(merged + failed, QStringLiteral("department"), QStringLiteral("departments")),
                 fSummary.wording.words.done, number(failed)));
}

// A computer with nothing set up to open the file says nothing itself; the button must.
void TfmMergeSummary::cmOpenReportClick()
{
    // openUrl returns false when nothing handles the file; the message then gives the full path in
    // native separators so the user can find it.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fSummary.reportFile)))
        ShowErrorBox(QStringLiteral("No program on this computer opened the report. It is saved as %1.")
                         .arg(QDir::toNativeSeparators(fSummary.reportFile)));
}

void TfmMergeSummary::cmShowSafetyCopyClick()
{
    // Takes the folder that holds the copy rather than the file itself, and opens that folder.
    const QString folder = QFileInfo(fSummary.safetyCopy).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowErrorBox(QStringLiteral("No program on this computer showed the folder %1.")
                         .arg(QDir::toNativeSeparators(folder)));
}

void ShowMergeSummary(const MergeRunSummary &summary, QWidget *parent)
{
    TfmMergeSummary form(summary, parent);
    // The hook returns nothing, and the dialog's result is never read; the summary only informs.
    if (summaryHook)
        summaryHook(form);
    else
        form.exec();
}

MergeSummaryHook SetMergeSummaryHook(MergeSummaryHook hook)
{
    // Gives back the previous hook, so SummaryAnswer can restore it on destruction.
    return std::exchange(summaryHook, std::move(hook));
}
