#pragma once

#include "merge/DepartmentResult.h"
#include "merge/MergeReport.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// The words of a summary: the run's by default; an undo's result reads the same way in its
// own words.
struct SummaryWording
{
    ResultWords words = MergeWords;
    QString title = QStringLiteral("Apply Changes: the Result");
    QString caption = QStringLiteral("What \"Apply Changes\" Did");
    QString noSafetyCopy = QStringLiteral("No safety copy was made before this run.");
};

// What one run of "Apply Changes" leaves for the user to read and keep.
struct MergeRunSummary
{
    QList<DepartmentResult> results;
    QString reportFile;  // the saved report; empty when none was saved
    QString reportError; // why none was saved
    QString safetyCopy;  // the run's safety copy; empty when it went on without one
    SummaryWording wording = {};
};

// "Apply Changes: the Result" (or another wording's title): after a run, a list of its departments with the
// result and the reason of each, which scrolls however many there are, and the report and the safety copy,
// each with a button that opens it. Fits the screen like every window.
class TfmMergeSummary : public QDialog
{
    Q_OBJECT
public:
    explicit TfmMergeSummary(const MergeRunSummary &summary, QWidget *parent = nullptr);

private:
    void fillList();
    void cmOpenReportClick();
    void cmShowSafetyCopyClick();

    QLabel *Panel1 = nullptr;
    QLabel *lbSummary = nullptr;
    QTreeWidget *tvResults = nullptr; // per department: the result and its reason
    QLabel *lbReport = nullptr;
    QPushButton *cmOpenReport = nullptr;
    QLabel *lbSafetyCopy = nullptr;
    QPushButton *cmShowSafetyCopy = nullptr;
    QPushButton *cmOK = nullptr;

    MergeRunSummary fSummary;
};

// Shows the summary modally.
void ShowMergeSummary(const MergeRunSummary &summary, QWidget *parent);

// Test hook, as for the preview: when set, the built window goes to the hook instead of
// being shown modally. Returns the previous hook.
using MergeSummaryHook = std::function<void(TfmMergeSummary &)>;
MergeSummaryHook SetMergeSummaryHook(MergeSummaryHook hook);
