/*
 * Routes a drag enter, drag move, drag leave or drop on the tree's viewport to its handler and
 * says whether it took the event.
 */
#include "TreeDrop.h"

#include <QDropEvent>

bool dispatchTreeDrop(QEvent *event, const TreeDropHandlers &handlers)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        handlers.over(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::DragLeave:
        handlers.leave();
        return true;
    case QEvent::Drop:
        handlers.drop(static_cast<QDropEvent *>(event));
        return true;
    default:
        return false;
    }
}
