/*
 * Implements the command line's reporter, with the progress mode fixed once at setup. Progress
 * state (the text, step and maximum, and the store position) is kept in members so that drawBar
 * can redraw the whole line from it. Each other kind of output first clears a bar that is on
 * screen, so that messages never land in the middle of it.
 */
#include "cli/TerminalReporter.h"

#include "cli/Terminal.h"

#include <QCoreApplication>
#include <QDateTime>

TerminalReporter::Setup TerminalReporter::setupForStreams(bool assumeYes, bool quiet)
{
    Setup setup;
    // Quiet wins over a terminal; a bar is drawn only when the error stream is a terminal.
    setup.progress = quiet                          ? Progress::None
                     : Terminal::isTerminal(stderr) ? Progress::Bar
                                                    : Progress::DepartmentLines;
    // Asking needs both streams: the question shows on the error stream and the answer is read
    // from the input.
    setup.canAsk = Terminal::isTerminal(stdin) && Terminal::isTerminal(stderr);
    setup.assumeYes = assumeYes;
    return setup;
}

QString TerminalReporter::progressLine() const
{
    QString line = fText;
    line.replace(u'\n', QStringLiteral(": "));
    if (fDepartments > 0)
        line = QStringLiteral("[%1/%2] ").arg(fDepartment).arg(fDepartments) + line;
    return line;
}

void TerminalReporter::showProgress(const QString &text)
{
    // As the window's progress does: a signal that arrived is taken in here, and the work
    // stops at its next clean point.
    QCoreApplication::processEvents();
    // Showing the same text again neither resets the step count nor redraws.
    if (text == fText)
        return;
    fText = text;
    fMax = 0;
    fStep = 0;
    if (fSetup.progress == Progress::Bar)
        drawBar();
}

void TerminalReporter::setProgressMax(int count)
{
    // A negative count becomes 0, which shows the text without a counter.
    fMax = qMax(count, 0);
    fStep = 0;
    if (fSetup.progress == Progress::Bar)
        drawBar();
}

void TerminalReporter::stepProgress()
{
    ++fStep;
    // Redrawing for every row would cost more than the row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Redraws at most every 100 ms, and once more at the last row so that the bar ends full.
    if (fSetup.progress == Progress::Bar && (now - fLastDraw >= 100 || fStep == fMax))
        drawBar();
}

void TerminalReporter::closeProgress()
{
    QCoreApplication::processEvents();
    clearBar();
    fText.clear();
    fMax = 0;
    fStep = 0;
}

void TerminalReporter::showRunPosition(int position, int count, const QString &text)
{
    fDepartment = position;
    // Position 0 turns the "[k/n]" prefix off.
    fDepartments = position > 0 ? count : 0;
    if (position > 0 && fSetup.progress == Progress::DepartmentLines)
        writeLine(text);
}

void TerminalReporter::showError(const QString &text)
{
    clearBar();
    writeLine(text);
}

void TerminalReporter::showInfo(const QString &text)
{
    clearBar();
    writeLine(text);
}

bool TerminalReporter::confirm(const QString &question)
{
    clearBar();
    if (fSetup.assumeYes) {
        writeLine(question + QStringLiteral(" yes (--yes)"));
        return true;
    }
    if (!fSetup.canAsk) {
        writeLine(question + QStringLiteral(" no (nobody to ask; --yes answers yes)"));
        return false;
    }
    std::fputs((question + QStringLiteral(" [y/N] ")).toUtf8().constData(), fSetup.err);
    std::fflush(fSetup.err);
    char answer[64] = {};
    // End of input or a read error counts as no.
    if (!std::fgets(answer, sizeof answer, fSetup.answers))
        return false;
    const QString text = QString::fromLocal8Bit(answer).trimmed().toLower();
    // Anything but y or yes, in any case, is no, an empty line included.
    return text == QLatin1String("y") || text == QLatin1String("yes");
}

void TerminalReporter::drawBar()
{
    fLastDraw = QDateTime::currentMSecsSinceEpoch();
    const int width = Terminal::width(fSetup.err) - 1;
    QString counter;
    if (fMax > 0) {
        constexpr int barWidth = 20;
        // Example: 37 of 200 rows gives 37 * 20 / 200 = 3 filled marks; qint64 keeps the product
        // from overflowing, and qMin caps it when the steps run past the maximum.
        const int filled = int(qint64(qMin(fStep, fMax)) * barWidth / fMax);
        counter = QStringLiteral(" [") + QString(filled, u'#') + QString(barWidth - filled, u'.') +
                  QStringLiteral("] %1/%2 rows").arg(fStep).arg(fMax);
    }
    QString line = progressLine();
    // Width is one less than the terminal's so the cursor does not wrap; a line too wide is cut
    // and ends in an ellipsis so the counter still fits on the row.
    if (line.size() + counter.size() > width)
        line = line.left(qMax(0, int(width - counter.size() - 1))) + QChar(0x2026);
    // A carriage return and the erase-to-end-of-line sequence draw the bar over the previous one
    // in place.
    std::fputs((QStringLiteral("\r\033[K") + line + counter).toUtf8().constData(), fSetup.err);
    std::fflush(fSetup.err);
    fBarShown = true;
}

void TerminalReporter::clearBar()
{
    if (!fBarShown)
        return;
    std::fputs("\r\033[K", fSetup.err);
    std::fflush(fSetup.err);
    fBarShown = false;
}

void TerminalReporter::writeLine(const QString &text)
{
    std::fputs(text.toUtf8().constData(), fSetup.err);
    std::fputc('\n', fSetup.err);
    std::fflush(fSetup.err);
}
