#pragma once

#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAbstractScrollArea;

// Scrolls a tree one line at a time while a drag keeps the cursor near its top or
// bottom edge, faster the longer it stays there. One timer per drag: it ends itself
// at the first tick that finds the drag over.
class TAutoScrollTimer : public QTimer
{
    Q_OBJECT
public:
    // Tells whether a drag is still running; by default, whether a drag object's drag is.
    using DragProbe = std::function<bool()>;

    static constexpr int IdleInterval = 250;
    static constexpr int FastestAfterSteps = 50;

    // Creates and starts the timer, owned by the control. The caller keeps no reference.
    static TAutoScrollTimer *Create(QAbstractScrollArea *control, DragProbe dragInProgress = {});

    // The scroll steps since the last reset (at most FastestAfterSteps).
    int ScrollCount() const { return FScrollCount; }

    // One tick: a step at the cursor while the drag runs, otherwise the end of the timer.
    void ScrollTick();
    // One step for a cursor at this point of the control's client area (its viewport).
    void ScrollStep(const QPoint &clientPos);
    void Reset();

    // Edge zone height for a control this high.
    static int ZoneHeight(int clientHeight);

private:
    TAutoScrollTimer(QAbstractScrollArea *control, DragProbe dragInProgress);

    QPointer<QAbstractScrollArea> FControl;
    DragProbe fDragInProgress;
    int FScrollCount = 0;
};
