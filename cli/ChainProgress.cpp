/*
 * Keeps one status line per store as a block at the bottom of a terminal stream and redraws it in
 * place. Each change erases the block with ANSI escapes, moving up fDrawn lines and clearing to
 * the end of the screen, then writes every line again. printAbove writes a permanent line above
 * the block.
 */
#include "cli/ChainProgress.h"

#include "cli/Terminal.h"

#include <algorithm>

void ChainProgress::set(const QString &store, const QString &text)
{
    auto line = std::find_if(fLines.begin(), fLines.end(), [&](const auto &l) { return l.first == store; });
    if (line == fLines.end())
        fLines.append({store, text});
    else
        line->second = text;
    erase();
    draw();
}

void ChainProgress::remove(const QString &store)
{
    fLines.removeIf([&](const auto &line) { return line.first == store; });
    erase();
    draw();
}

void ChainProgress::printAbove(const QString &line)
{
    erase();
    std::fputs((line + u'\n').toUtf8().constData(), fStream);
    draw();
}

void ChainProgress::erase()
{
    if (fDrawn > 0)
        std::fprintf(fStream, "\033[%dA", fDrawn);
    std::fputs("\r\033[J", fStream);
    fDrawn = 0;
}

void ChainProgress::draw()
{
    // A line wider than the terminal would wrap and spoil the count of lines to erase.
    const int width = Terminal::width(fStream) - 1;
    for (const auto &[store, text] : fLines) {
        QString line = store + QStringLiteral(": ") + text;
        if (line.size() > width)
            line = line.left(width - 1) + QChar(0x2026);
        std::fputs((line + u'\n').toUtf8().constData(), fStream);
        ++fDrawn;
    }
    std::fflush(fStream);
}
