#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window of the designed client size goes on a screen: centred in the available
// area (taskbars excluded) with its frame inside it, each side scaled down where it does not
// fit, never below `minimum`. A window that cannot fit even at its minimum keeps its title
// bar on the screen. All sizes in the screen's logical pixels; returns the client rectangle.
QRect FittedClientRect(QSize designed, QSize minimum, const QMargins &frame, const QRect &available);

// Sizes and places a top-level window by FittedClientRect on its screen. The frame is the
// window system's once the window is shown, before that an allowance for a title bar.
void FitToScreen(QWidget *window, QSize designed);
