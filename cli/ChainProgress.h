#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdio>

// A chain's progress on a terminal: one line per running store (the store, its department k
// of n), redrawn in place below the lines that stay.
class ChainProgress
{
public:
    explicit ChainProgress(std::FILE *stream) : fStream(stream) {}
    Q_DISABLE_COPY_MOVE(ChainProgress)

    // Adds the store's line, or changes it.
    void set(const QString &store, const QString &text);
    void remove(const QString &store);
    // A line that stays, printed above the running stores.
    void printAbove(const QString &line);

private:
    void erase();
    void draw();

    std::FILE *fStream;
    QList<QPair<QString, QString>> fLines; // store, text
    int fDrawn = 0;
};
