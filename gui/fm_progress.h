#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

// Percentage of a step, cur already counting it: 100 when max is 0, otherwise
// cur * 100 / max truncated. Not clamped, so extra steps go above 100.
int ProgressPercent(int cur, int max);
// Clockwise sweep of the ring for a percentage, in whole degrees.
int ProgressSweepDegrees(int percent);

// Borderless status window: a text line above a ring that fills clockwise.
// Callers use the four functions below, never the window itself.
class TfmProgress : public QWidget
{
    Q_OBJECT
public:
    TfmProgress();

    // The status text's colour, which the ring's arc shares, whatever the active style.
    static constexpr QRgb TextColour = qRgb(128, 128, 255);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend void ShowProgress(const QString &text);
    friend void SetProgressMax(int count);
    friend void StepProgress();
    friend void SetProgressRun(int position, int count, const QString &text);
    friend void AddProgressFailure(const QString &text);

    void FormCreate();
    void DrawProgress();
    void drawRing(int percent);
    // The list of the run's failures below the ring, and the window's height to show it.
    void showFailures();

    QFrame *pnMain = nullptr;
    QLabel *pLabel = nullptr;
    // The place in a longer run, above the status text; empty outside a run.
    QLabel *pRun = nullptr;
    QWidget *imgProgress = nullptr;
    QLabel *lbFailures = nullptr; // the run's failures; hidden while nothing failed

    int fCurProgress = 0;
    int fMaxProgress = 0;
    QImage fImgTemp;
    int fDrawnPercent = -1;
    int fRunPercent = 0; // the ring's share of the run: it never goes back within one part
    QElapsedTimer fEventClock;
};

// Logs the text (level 1), shows the window if needed and sets its status line.
void ShowProgress(const QString &text);
// Starts a new count of `count` steps for 100 %.
void SetProgressMax(int count);
// Shows the window if needed and takes one step.
void StepProgress();
// Hides and frees the window; nothing when none is shown.
void CloseProgress();

// Marks the work that follows as part `position` of `count` in a longer run (for example one
// department of a merge), described by `text`. Until the run ends (position 0), every
// progress window shows the text above its status line and its ring shows the share of the
// whole run done: the parts before plus this part's percentage of its own.
void SetProgressRun(int position, int count, const QString &text);
// Adds a failure to the list every progress window shows below its ring, and shows the window.
// The list grows while the work goes on, and nobody has to answer it: a failure inside a
// transaction is listed here, never in a message box. The list lasts from the first failure
// to the closing of the progress window outside a run; the next failure starts a new one.
void AddProgressFailure(const QString &text);
// The failures of the list shown now, or of the last one.
QStringList ProgressFailures();

// The ring's percentage for a step percentage within part `position` of `count`.
int ProgressRunPercent(int position, int count, int stepPercent);
