#include "gui/uProgress1.h"

#include "core/uUtils.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace {

// The window that Show disabled, shared by all instances.
QPointer<QWidget> disabledWindow;

void *applicationWindow(QWidget *parent)
{
    QWidget *window = parent ? parent->window() : QApplication::activeWindow();
    return window ? reinterpret_cast<void *>(window->winId()) : nullptr;
}

} // namespace

CProgress::CProgress() = default;

CProgress::~CProgress()
{
    Close();
}

void CProgress::Show(QWidget *aParent, const QString &aCaption, TProgStyles progStyles)
{
    disabledWindow = aParent;
    if (aParent)
        aParent->setEnabled(false);
    if (fLib.isLoaded())
        return;

    // Only by full path: a bare "Prog.dll" would be looked for along the system's library path.
    const QString folder = GetProgramFolder();
    if (folder.isEmpty())
        return;
    fLib.setFileName(QDir(folder).filePath(QStringLiteral("Prog.dll")));
    if (!fLib.load())
        return;
    progShow = reinterpret_cast<ShowProc>(fLib.resolve("progress_show"));
    progSet = reinterpret_cast<SetProc>(fLib.resolve("progress_set"));
    progStatus = reinterpret_cast<StatusProc>(fLib.resolve("progress_status"));
    if (progShow)
        progShow(applicationWindow(aParent), aCaption.toLocal8Bit().constData(), progStyles);
}

void CProgress::SetProgress(int curProgress, int totalProgress)
{
    try {
        if (progSet)
            progSet(curProgress, totalProgress);
    } catch (...) {
        // The progress display must never break the work it reports on.
    }
}

void CProgress::SetStatus(const QString &aStatus)
{
    try {
        if (progStatus)
            progStatus(aStatus.toLocal8Bit().constData());
    } catch (...) {
        // As in SetProgress.
    }
}

void CProgress::Close()
{
    if (fLib.isLoaded()) {
        if (const auto progHide = reinterpret_cast<HideProc>(fLib.resolve("progress_hide")))
            progHide();
        // The entry points go with the library.
        progShow = nullptr;
        progSet = nullptr;
        progStatus = nullptr;
        fLib.unload();
    }
    if (QWidget *window = disabledWindow.data()) {
        window->setEnabled(true);
        disabledWindow.clear();
    }
}
