#pragma once

#include <QLibrary>
#include <QString>

class QWidget;

enum class TProgStyle { psMessages = 0, psMultiProcess = 1, psStatusOnly = 2 };
// Bit n stands for the style of value n.
using TProgStyles = unsigned char;

// Client of the external progress library "Prog.dll" in the program folder.
class CProgress
{
public:
    CProgress();
    ~CProgress(); // Close, then re-enables a still remembered window
    Q_DISABLE_COPY_MOVE(CProgress)

    void Show(QWidget *aParent, const QString &aCaption, TProgStyles progStyles);
    void SetProgress(int curProgress, int totalProgress);
    void SetStatus(const QString &aStatus);
    void Close();
};
