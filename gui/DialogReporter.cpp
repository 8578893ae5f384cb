/*
 * Adapts the Reporter interface for the window program. Each progress call goes straight to the
 * progress window's free functions, and each message or question goes to the message dialog
 * functions. The class holds no state of its own.
 */
#include "gui/DialogReporter.h"

#include "gui/AdvDialogs.h"
#include "gui/fm_progress.h"

void DialogReporter::showProgress(const QString &text)
{
    ShowProgress(text);
}

void DialogReporter::setProgressMax(int count)
{
    SetProgressMax(count);
}

void DialogReporter::stepProgress()
{
    StepProgress();
}

void DialogReporter::closeProgress()
{
    CloseProgress();
}

void DialogReporter::showRunPosition(int position, int count, const QString &text)
{
    SetProgressRun(position, count, text);
}

void DialogReporter::showError(const QString &text)
{
    // An empty caption makes the dialog show the application's display name.
    ShowErrorBox(text, QString());
}

void DialogReporter::listFailure(const QString &text)
{
    AddProgressFailure(text);
}

void DialogReporter::showInfo(const QString &text)
{
    ShowInfoBox(text, QString());
}

bool DialogReporter::confirm(const QString &question)
{
    // True only when "&Yes" is pressed; "&No" is the default button.
    return ShowQuestionBox(question, QString());
}
