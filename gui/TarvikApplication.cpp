/*
 * Wraps every event delivery in a catch-all: a thrown exception goes to ReportError, and the event
 * counts as unhandled.
 */
#include "gui/TarvikApplication.h"

#include "gui/AdvDialogs.h"

#include <exception>

bool TarvikApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(std::current_exception());
        return false;
    }
}
