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
    // Where the work that follows stands in a longer run: part `position` of `count`, for
    // example "Department 3 of 20: GROCERY → 0023 GROCERY"; position 0 ends the run. Those
    // who show no such thing leave it out.
    virtual void showRunPosition(int position, int count, const QString &text)
    {
        Q_UNUSED(position);
        Q_UNUSED(count);
        Q_UNUSED(text);
    }

    virtual void showError(const QString &text) = 0;
    // A part of a longer run failed and the run goes on. Called while the run's transaction
    // is open, so it never waits on a person: the window program adds it to the progress
    // window's list of the run's failures, the command line writes it out.
    virtual void listFailure(const QString &text) = 0;
    virtual void showInfo(const QString &text) = 0;
    // A yes/no question; where nobody can answer, the reporter gives its own default.
    virtual bool confirm(const QString &question) = 0;
};
