#pragma once

#include <QLibrary>
#include <QString>

#include <initializer_list>

class QWidget;

enum class TProgStyle
{
    psMessages = 0,
    psMultiProcess = 1,
    psStatusOnly = 2
};
// Bit n stands for the style of value n.
using TProgStyles = unsigned char;

constexpr TProgStyles ProgStyles(std::initializer_list<TProgStyle> styles)
{
    unsigned bits = 0;
    for (const TProgStyle style : styles)
        bits |= 1u << static_cast<unsigned>(style);
    return static_cast<TProgStyles>(bits);
}

// Client of the external progress library "Prog.dll" in the program folder. A
// missing library or entry point makes the calls do nothing.
class CProgress
{
public:
    CProgress();
    ~CProgress(); // Close, which also re-enables a still remembered window
    Q_DISABLE_COPY_MOVE(CProgress)

    // Disables aParent (remembered for all instances) and shows the library's window.
    void Show(QWidget *aParent, const QString &aCaption, TProgStyles progStyles);
    void SetProgress(int curProgress, int totalProgress);
    void SetStatus(const QString &aStatus);
    // Hides the library's window, unloads it and enables the remembered window.
    void Close();

private:
    using ShowProc = void (*)(void *appWindow, const char *caption, unsigned char style);
    using SetProc = void (*)(int cur, int total);
    using StatusProc = void (*)(const char *status);
    using HideProc = void (*)();

    QLibrary fLib;
    ShowProc progShow = nullptr;
    SetProc progSet = nullptr;
    StatusProc progStatus = nullptr;
};
