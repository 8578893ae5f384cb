#pragma once

#include "core/Reporter.h"

// The window program's reporter: the progress window and the message dialog.
class DialogReporter : public Reporter
{
public:
    void showProgress(const QString &text) override;
    void setProgressMax(int count) override;
    void stepProgress() override;
    void closeProgress() override;
    void showRunPosition(int position, int count, const QString &text) override;
    void showError(const QString &text) override;
    void listFailure(const QString &text) override;
    void showInfo(const QString &text) override;
    bool confirm(const QString &question) override;
};
