#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// The checklist: three pre-conditions with their ticks, and the step buttons that
// open the work windows modally.
class TfmMain : public QWidget
{
    Q_OBJECT
public:
    // Opens a work window modally and returns its modal result (1 for OK).
    using StepWindow = std::function<int()>;

    explicit TfmMain(QWidget *parent = nullptr);

    void setMergeWindow(StepWindow window) { fMergeWindow = std::move(window); }
    void setCheckWindow(StepWindow window) { fCheckWindow = std::move(window); }
    void setProductsWindow(StepWindow window) { fProductsWindow = std::move(window); }

    void FormCreate();

private:
    void cmMergeDepartmentsClick();
    void cmCheckDepartmentsClick();
    void cmProductsClick();
    void Button3Click();
    void cmRestoreSafetyCopyClick();
    void cmUndoLastRunClick();
    void refreshChecks();
    void cmTryAgainClick();
    // Original departments the database still has; -1 when they cannot be counted.
    static int countOriginalDepartments();
    void showMergeProgress();

    void SetStepMark(QLabel *image, bool passed);
    void SetStepHint(QLabel *hint, QLabel *step, const QString &text);
    void ShowDatabase();
    void DisableSteps();
    int RunStep(const StepWindow &window);

    StepWindow fMergeWindow;
    StepWindow fCheckWindow;
    StepWindow fProductsWindow;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *cmMergeDepartments = nullptr;
    QPushButton *cmProducts = nullptr;
    QPushButton *Button3 = nullptr;
    QLabel *Image1 = nullptr;
    QList<QPixmap> ImageList1;
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Image4 = nullptr;
    QLabel *Image5 = nullptr;
    QPushButton *cmCheckDepartments = nullptr;
    QLabel *Image6 = nullptr;
    // Below the designed rows: takes the last run back, keeping the sales written since,
    // and beside it, puts a safety copy of the database back.
    QPushButton *cmUndoLastRun = nullptr;
    QPushButton *cmRestoreSafetyCopy = nullptr;
    // Why a pre-condition fails, under its line; empty while it holds.
    QLabel *lbHint1 = nullptr;
    QLabel *lbHint2 = nullptr;
    QLabel *lbHint3 = nullptr;
    // The database the checklist works on: name and path.
    QLabel *lbDatabase = nullptr;
    // Under step 4: how many of the original departments are merged so far.
    QLabel *lbMergeProgress = nullptr;
    // Shown when the checks could not run (another program holding the database): runs them again.
    QPushButton *cmTryAgain = nullptr;
    // The original departments when step 4 was first opened: counted before the window, and
    // counted again once the window has forced the hierarchy, which may adopt some of them.
    int fOriginalsAtStart = -1;
    bool fOriginalsCountedInWindow = false;
};
