#pragma once

#include <QString>

// How logic classes tell the user what they are doing without opening windows: the
// window program shows the progress window and the message dialog, the command line
// writes to the terminal. Callers log what must be logged themselves.
class Reporter
{
public:
    virtual ~Reporter() = default;

    virtual void showProgress(const QString &text) = 0;
    // Starts a new count of `count` steps for the current stretch of work.
    virtual void setProgressMax(int count) = 0;
    virtual void stepProgress() = 0;
    virtual void closeProgress() = 0;

    virtual void showError(const QString &text) = 0;
    virtual void showInfo(const QString &text) = 0;
    // A yes/no question; where nobody can answer, the reporter gives its own default.
    virtual bool confirm(const QString &question) = 0;
};
