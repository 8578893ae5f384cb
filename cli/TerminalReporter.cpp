#include "cli/TerminalReporter.h"

#include "cli/Terminal.h"

#include <QCoreApplication>
#include <QDateTime>

TerminalReporter::Setup TerminalReporter::setupForStreams(bool assumeYes)
{
    Setup setup;
    setup.progressBar = Terminal::isTerminal(stdout);
    setup.canAsk = Terminal::isTerminal(stdin) && Terminal::isTerminal(stderr);
    setup.assumeYes = assumeYes;
    return setup;
}

void TerminalReporter::countDepartments(int count)
{
    fDepartments = count;
    fDepartment = count > 0 ? 1 : 0;
}

QString TerminalReporter::progressLine() const
{
    QString line = fText;
    line.replace(u'\n', QStringLiteral(": "));
    if (fDepartments > 0)
        line = QStringLiteral("[%1/%2] ").arg(qMin(fDepartment, fDepartments)).arg(fDepartments) + line;
    return line;
}

void TerminalReporter::showProgress(const QString &text)
{
    // As the window's progress does: a signal that arrived is taken in here, and the work
    // stops at its next clean point.
    QCoreApplication::processEvents();
    if (text == fText)
        return;
    fText = text;
    fMax = 0;
    fStep = 0;
    if (fSetup.progressBar)
        drawBar();
    else if (fSetup.progressLines)
        writeLine(fSetup.out, progressLine());
}

void TerminalReporter::setProgressMax(int count)
{
    fMax = qMax(count, 0);
    fStep = 0;
    if (fSetup.progressBar)
        drawBar();
}

void TerminalReporter::stepProgress()
{
    ++fStep;
    // Redrawing for every row would cost more than the row.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (fSetup.progressBar && (now - fLastDraw >= 100 || fStep == fMax))
        drawBar();
}

void TerminalReporter::closeProgress()
{
    QCoreApplication::processEvents();
    clearBar();
    fText.clear();
    fMax = 0;
    fStep = 0;
    if (fDepartments > 0 && fDepartment <= fDepartments)
        ++fDepartment;
}

void TerminalReporter::showError(const QString &text)
{
    clearBar();
    writeLine(fSetup.err, text);
}

void TerminalReporter::showInfo(const QString &text)
{
    clearBar();
    writeLine(fSetup.out, text);
}

bool TerminalReporter::confirm(const QString &question)
{
    clearBar();
    if (fSetup.assumeYes) {
        writeLine(fSetup.err, question + QStringLiteral(" yes (--yes)"));
        return true;
    }
    if (!fSetup.canAsk) {
        writeLine(fSetup.err, question + QStringLiteral(" no (nobody to ask; --yes answers yes)"));
        return false;
    }
    std::fputs((question + QStringLiteral(" [y/N] ")).toUtf8().constData(), fSetup.err);
    std::fflush(fSetup.err);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, fSetup.answers))
        return false;
    const QString text = QString::fromLocal8Bit(answer).trimmed().toLower();
    return text == QLatin1String("y") || text == QLatin1String("yes");
}

void TerminalReporter::drawBar()
{
    fLastDraw = QDateTime::currentMSecsSinceEpoch();
    const int width = Terminal::width(fSetup.out) - 1;
    QString counter;
    if (fMax > 0) {
        constexpr int barWidth = 20;
        const int filled = int(qint64(qMin(fStep, fMax)) * barWidth / fMax);
        counter = QStringLiteral(" [") + QString(filled, u'#') + QString(barWidth - filled, u'.') +
                  QStringLiteral("] %1/%2 rows").arg(fStep).arg(fMax);
    }
    QString line = progressLine();
    if (line.size() + counter.size() > width)
        line = line.left(qMax(0, int(width - counter.size() - 1))) + QChar(0x2026);
    std::fputs((QStringLiteral("\r\033[K") + line + counter).toUtf8().constData(), fSetup.out);
    std::fflush(fSetup.out);
    fBarShown = true;
}

void TerminalReporter::clearBar()
{
    if (!fBarShown)
        return;
    std::fputs("\r\033[K", fSetup.out);
    std::fflush(fSetup.out);
    fBarShown = false;
}

void TerminalReporter::writeLine(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
