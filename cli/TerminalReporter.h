#pragma once

#include "core/Reporter.h"

#include <QString>

#include <cstdio>

// The command line's reporter. Progress goes to the error stream, so that the output
// stream carries only the result: on a terminal one line redrawn in place (department k
// of n, the table, rows done of rows); otherwise one line per department, so that a log
// or a chain's parent reads what happened in order; none when quiet. Errors and notes go
// to the error stream too. Questions are answered by --yes, asked on a terminal, and
// answered no where nobody can be asked. Events are processed at each new text, so that a
// signal is taken in while the work goes on.
class TerminalReporter : public Reporter
{
public:
    enum class Progress
    {
        Bar,             // the error stream is a terminal
        DepartmentLines, // a line as each department starts
        None,            // --quiet
    };
    struct Setup
    {
        std::FILE *err = stderr;
        Progress progress = Progress::DepartmentLines;
        bool canAsk = false; // the user can answer on the terminal
        bool assumeYes = false;
        std::FILE *answers = stdin;
    };

    explicit TerminalReporter(const Setup &setup) : fSetup(setup) {}
    // As the program's streams are: a bar and questions only on a terminal.
    static Setup setupForStreams(bool assumeYes, bool quiet);

    void showProgress(const QString &text) override;
    void setProgressMax(int count) override;
    void stepProgress() override;
    void closeProgress() override;
    void showRunPosition(int position, int count, const QString &text) override;
    void showError(const QString &text) override;
    // As an error: the terminal never waits for anyone to read it.
    void listFailure(const QString &text) override { showError(text); }
    void showInfo(const QString &text) override;
    bool confirm(const QString &question) override;

    // The progress line as the bar shows it, without the bar itself.
    QString progressLine() const;

private:
    void drawBar();
    void clearBar();
    void writeLine(const QString &text);

    Setup fSetup;
    QString fText;
    int fMax = 0;
    int fStep = 0;
    int fDepartment = 0; // the one in progress, from 1
    int fDepartments = 0;
    bool fBarShown = false;
    qint64 fLastDraw = 0;
};
