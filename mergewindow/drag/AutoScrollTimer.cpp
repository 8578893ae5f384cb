#include "AutoScrollTimer.h"

#include "DragObjects.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace {

constexpr int MaxZone = 25;
constexpr int StepsPerSpeedUp = 5;

// Integer a * 3 / 4 with halves rounded up, as the interval shrinks on Windows.
int ThreeQuarters(int interval)
{
    return (interval * 3 + 2) / 4;
}

} // namespace

TAutoScrollTimer *TAutoScrollTimer::Create(QAbstractScrollArea *control, DragProbe dragInProgress)
{
    if (!dragInProgress)
        dragInProgress = &TDragControlObject::DragInProgress;
    return new TAutoScrollTimer(control, std::move(dragInProgress));
}

TAutoScrollTimer::TAutoScrollTimer(QAbstractScrollArea *control, DragProbe dragInProgress)
    : QTimer(control), FControl(control), fDragInProgress(std::move(dragInProgress))
{
    connect(this, &QTimer::timeout, this, &TAutoScrollTimer::ScrollTick);
    Reset();
}

int TAutoScrollTimer::ZoneHeight(int clientHeight)
{
    return std::min(clientHeight / 4, MaxZone);
}

void TAutoScrollTimer::Reset()
{
    FScrollCount = 0;
    // QTimer restarts its countdown on every setInterval or start; leave a running
    // idle timer alone.
    if (interval() != IdleInterval)
        setInterval(IdleInterval);
    if (!isActive())
        start();
}

void TAutoScrollTimer::ScrollTick()
{
    if (FControl && fDragInProgress()) {
        ScrollStep(FControl->viewport()->mapFromGlobal(QCursor::pos()));
        return;
    }
    // Deleting a timer inside its own timeout is not safe; stopping now makes sure no
    // tick follows, and the deletion waits for the event loop.
    stop();
    deleteLater();
}

void TAutoScrollTimer::ScrollStep(const QPoint &clientPos)
{
    if (!FControl)
        return;
    // The point is in client coordinates, the bounds are the whole control's, so the
    // scroll bar itself counts as over the control.
    const int height = FControl->height();
    const int zone = ZoneHeight(height);
    if (clientPos.x() < 0 || clientPos.x() > FControl->width())
        return;

    QScrollBar *bar = FControl->verticalScrollBar();
    if (clientPos.y() < zone) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (clientPos.y() > height - zone) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        Reset();
        return;
    }

    if (FScrollCount < FastestAfterSteps) {
        ++FScrollCount;
        if (FScrollCount % StepsPerSpeedUp == 0)
            setInterval(ThreeQuarters(interval()));
    }
}
