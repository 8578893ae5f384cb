#pragma once

#include "core/Reporter.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

// For the helper programs that tests kill at a chosen point: every report is one line on
// stdout, flushed at once ("progress:", "max:", "step", "close", "error:", "info:"), so that
// a test can act on any of them. TARVIK_DIE_AT=N in the environment kills the process with
// SIGKILL at the Nth report after the line "ready", exactly there.
class LineReporter : public Reporter
{
public:
    void showProgress(const QString &text) override { line(QStringLiteral("progress:") + text); }
    void setProgressMax(int count) override { line(QStringLiteral("max:") + QString::number(count)); }
    void stepProgress() override { line(QStringLiteral("step")); }
    void closeProgress() override { line(QStringLiteral("close")); }
    void showError(const QString &text) override { line(QStringLiteral("error:") + text); }
    void listFailure(const QString &text) override { line(QStringLiteral("error:") + text); }
    void showInfo(const QString &text) override { line(QStringLiteral("info:") + text); }
    bool confirm(const QString &) override { return false; }

    static void line(QString text)
    {
        static const int dieAt = qEnvironmentVariableIntValue("TARVIK_DIE_AT");
        static int reported = -1;
        if (text == QLatin1String("ready"))
            reported = 0;
        else if (reported >= 0 && ++reported == dieAt && dieAt > 0)
            std::raise(SIGKILL);
        text.replace(u'\n', u' ');
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // As the progress window does: signals are taken in here.
        QCoreApplication::processEvents();
    }
};
