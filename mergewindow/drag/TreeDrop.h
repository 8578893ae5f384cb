#pragma once

#include <functional>

class QDragMoveEvent;
class QDropEvent;
class QEvent;

// What a window does with the drag events that reach its tree's viewport.
struct TreeDropHandlers
{
    std::function<void(QDragMoveEvent *event)> over; // entering and moving
    std::function<void()> leave;
    std::function<void(QDropEvent *event)> drop;
};

// Hands a drag event of the tree's viewport to its handler. True when the event was one
// of them, so the event filter stops it there; false for every other event.
bool dispatchTreeDrop(QEvent *event, const TreeDropHandlers &handlers);
