/*
 * Fits a window to its screen. FittedClientRect does the arithmetic: it shrinks the available area
 * by the frame, clamps each side of the designed size between the minimum and that room, then
 * centres the framed window. FitToScreen supplies the screen, a frame and the larger of the
 * minimum size and the minimum size hint. The frame is the real one once the window is visible and
 * has nonzero margins, otherwise a fixed allowance.
 */
#include "gui/ScreenFit.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

int fitted(int designed, int minimum, int room)
{
    // The minimum wins over the room: designed 800, minimum 400, room 300 gives 400.
    return qMax(qMin(designed, room), minimum);
}

// Window managers draw their own title bars; most are no taller than this.
constexpr int titleAllowance = 32;
constexpr int borderAllowance = 4;

QMargins frameOf(const QWidget *window)
{
    if (window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    if (const QWindow *handle = window->windowHandle(); handle && handle->isVisible()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    return {borderAllowance, titleAllowance, borderAllowance, borderAllowance};
}

} // namespace

QRect FittedClientRect(QSize designed, QSize minimum, const QMargins &frame, const QRect &available)
{
    // Example: designed 800×600 on 1366×728 at the origin with frame (4, 32, 4, 4): the room is
    // 1358×692, so the size stays 800×600 and the outer size is 808×636. The window goes to (279,
    // 46) and the client to (283, 78).
    const QSize room = available.size().shrunkBy(frame);
    const QSize size(fitted(designed.width(), minimum.width(), room.width()),
                     fitted(designed.height(), minimum.height(), room.height()));
    const QSize outer = size.grownBy(frame);
    // Centred; what is too big starts at the area's top left, so the title bar stays in reach.
    const int left = available.left() + qMax(0, (available.width() - outer.width()) / 2);
    const int top = available.top() + qMax(0, (available.height() - outer.height()) / 2);
    return {QPoint(left + frame.left(), top + frame.top()), size};
}

void FitToScreen(QWidget *window, QSize designed)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QMargins frame = frameOf(window);
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    const QRect client = FittedClientRect(designed, minimum, frame, screen->availableGeometry());
    window->resize(client.size());
    // move() takes the framed position, so the frame's left and top are subtracted back.
    window->move(client.topLeft() - QPoint(frame.left(), frame.top()));
}
