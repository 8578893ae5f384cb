/*
 * Checks the drag helpers with QtTest: TAutoScrollTimer's zone heights, scroll steps, speed-up,
 * ticks and when it deletes itself; the images of control and text drag objects; Execute leaving
 * no drag current; and dispatchTreeDrop's routing. The timer tests build a real, shown tree
 * through makeTree, so viewport coordinates and scroll bar values are exact. QPointer together
 * with processDeferredDeletes shows whether a timer has been deleted. Each slot ending in _data
 * supplies the rows that its namesake fetches.
 */
#include "mergewindow/drag/AutoScrollTimer.h"
#include "mergewindow/drag/DragObjects.h"
#include "mergewindow/drag/TreeDrop.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

namespace {

// A tree whose client area is exactly width x height and that has lines to scroll
// both ways from the middle.
std::unique_ptr<QTreeWidget> makeTree(int width, int height)
{
    auto tree = std::make_unique<QTreeWidget>();
    // No frame, header or scroll bars, so the viewport covers the whole widget and the scrollStep
    // rows can check its height against treeHeight.
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHeaderHidden(true);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One scroll bar unit is then one line, so a single scroll step moves the value by exactly 1.
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Two hundred lines leave room to scroll both up and down from the value 100 the tests start
    // at.
    for (int i = 0; i < 200; ++i)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::number(i))));
    tree->resize(width, height);
    // Shown, so the viewport is laid out at the new size before the tests read it or map the
    // cursor onto it.
    tree->show();
    return tree;
}

void processDeferredDeletes()
{
    // deleteLater only posts a DeferredDelete event; sending those now lets a QPointer to a timer
    // that released itself read as null without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Half button face, half red, so the see-through colour can be told apart.
class TwoToneWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The left half is in the palette's Button colour, which the control image must make fully
        // transparent; the right half is red, which must stay.
        painter.fillRect(0, 0, width() / 2, height(), palette().color(QPalette::Button));
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::red);
    }
};

} // namespace

class TestDragDrop : public QObject
{
    Q_OBJECT
private slots:
    void zoneHeight_data();
    void zoneHeight();
    void scrollStep_data();
    void scrollStep();
    void scrollBarCountsAsTheControl();
    void accelerationSequence();
    void tickScrollsAtCursorWhileDragging();
    void releasesItselfAfterDrag();
    void endsWithItsTree();
    void controlImage();
    void controlImageOfVanishedControl();
    void textImage_data();
    void textImage();
    void executeClearsCurrentDrag();
    void treeDropDispatch_data();
    void treeDropDispatch();
};

void TestDragDrop::zoneHeight_data()
{
    // The rows fit a quarter of the client height, rounded down and capped at 25: 99 / 4 = 24, 60
    // / 4 = 15, and 200 / 4 = 50 is cut to 25.
    QTest::addColumn<int>("clientHeight");
    QTest::addColumn<int>("zone");
    QTest::newRow("tall tree capped at 25") << 200 << 25;
    QTest::newRow("exactly 100") << 100 << 25;
    QTest::newRow("just under 100") << 99 << 24;
    QTest::newRow("60 pixels") << 60 << 15;
    QTest::newRow("collapsed") << 0 << 0;
}

void TestDragDrop::zoneHeight()
{
    QFETCH(int, clientHeight);
    QFETCH(int, zone);
    QCOMPARE(TAutoScrollTimer::ZoneHeight(clientHeight), zone);
}

void TestDragDrop::scrollStep_data()
{
    QTest::addColumn<int>("treeHeight");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<int>("lines"); // scroll bar movement: -1 up, +1 down
    QTest::addColumn<bool>("reset");

    // Every row starts after 7 steps in the top zone: count 7, interval 188 ms.
    QTest::newRow("last pixel of top zone") << 200 << QPoint(50, 24) << -1 << false;
    // With height 200 the zone is 25: y 0 to 24 scrolls up, y 25 to 175 is the middle band, which
    // restarts the speed-up, and y 176 onwards scrolls down.
    QTest::newRow("first pixel of middle band") << 200 << QPoint(50, 25) << 0 << true;
    QTest::newRow("last pixel of middle band") << 200 << QPoint(50, 175) << 0 << true;
    QTest::newRow("first pixel of bottom zone") << 200 << QPoint(50, 176) << 1 << false;
    // A cursor above or below the client area still scrolls towards that side.
    QTest::newRow("above the tree") << 200 << QPoint(50, -40) << -1 << false;
    QTest::newRow("below the tree") << 200 << QPoint(50, 260) << 1 << false;
    // Beside the tree a step neither scrolls nor restarts: count and interval stay as the seven
    // steps left them, whatever the height.
    QTest::newRow("left of the tree") << 200 << QPoint(-1, 5) << 0 << false;
    QTest::newRow("right of the tree") << 200 << QPoint(121, 5) << 0 << false;
    QTest::newRow("left of the tree, middle band") << 200 << QPoint(-1, 100) << 0 << false;
    // x = 120 in a 120-wide tree lies one pixel past the viewport, yet it is still treated as
    // inside.
    QTest::newRow("right edge still counts") << 200 << QPoint(120, 195) << 1 << false;
    // A 60-pixel tree has a 15-pixel zone: y 0 to 14 scrolls up, 15 to 45 is the middle, 46
    // onwards scrolls down.
    QTest::newRow("small tree, top zone") << 60 << QPoint(10, 14) << -1 << false;
    QTest::newRow("small tree, middle from top") << 60 << QPoint(10, 15) << 0 << true;
    QTest::newRow("small tree, middle from bottom") << 60 << QPoint(10, 45) << 0 << true;
    QTest::newRow("small tree, bottom zone") << 60 << QPoint(10, 46) << 1 << false;
}

void TestDragDrop::scrollStep()
{
    QFETCH(int, treeHeight);
    QFETCH(QPoint, cursor);
    QFETCH(int, lines);
    QFETCH(bool, reset);

    auto tree = makeTree(120, treeHeight);
    QCOMPARE(tree->viewport()->height(), treeHeight);
    // The probe always reports a drag, so the timer never stops itself during these steps.
    TAutoScrollTimer *timer = TAutoScrollTimer::Create(tree.get(), [] { return true; });
    QScrollBar *bar = tree->verticalScrollBar();
    bar->setValue(100);
    // Seven steps in the top zone each move the bar up one line, 100 to 93, and the fifth step
    // cuts the interval from 250 to 188 ms.
    for (int i = 0; i < 7; ++i)
        timer->ScrollStep(QPoint(10, 0));
    QCOMPARE(bar->value(), 93);
    QCOMPARE(timer->interval(), 188);

    bar->setValue(100);
    timer->ScrollStep(cursor);

    QCOMPARE(bar->value(), 100 + lines);
    // A scrolling step adds one to the count (7 to 8), a step beside the tree leaves it at 7, and
    // a middle-band step puts it back to 0 and the interval back to 250.
    QCOMPARE(timer->ScrollCount(), reset ? 0 : (lines != 0 ? 8 : 7));
    QCOMPARE(timer->interval(), reset ? 250 : 188);
    QVERIFY(timer->isActive());
}

void TestDragDrop::scrollBarCountsAsTheControl()
{
    auto tree = makeTree(120, 200);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The always-on scroll bar narrows the viewport, so x = 118 lies over the scroll bar, not over
    // the viewport.
    QVERIFY(tree->viewport()->width() < 118);
    TAutoScrollTimer *timer = TAutoScrollTimer::Create(tree.get(), [] { return true; });
    QScrollBar *bar = tree->verticalScrollBar();
    bar->setValue(100);
    // The step still scrolls up one line, so the horizontal check spans the whole tree, scroll bar
    // included.
    timer->ScrollStep(QPoint(118, 5));
    QCOMPARE(bar->value(), 99);
}

void TestDragDrop::accelerationSequence()
{
    auto tree = makeTree(120, 200);
    TAutoScrollTimer *timer = TAutoScrollTimer::Create(tree.get(), [] { return true; });
    // Created running, at the starting interval of 250 ms.
    QCOMPARE(timer->interval(), 250);
    QVERIFY(timer->isActive());

    // Every fifth step takes three quarters of the previous, rounded interval: 250 * 0.75 = 187.5
    // gives 188, 188 * 0.75 = 141, 141 * 0.75 = 105.75 gives 106, on down to 20 * 0.75 = 15 at
    // step 50.
    const QList<int> expected{188, 141, 106, 80, 60, 45, 34, 26, 20, 15};
    QList<int> seen;
    for (int step = 1; step <= 60; ++step) {
        timer->ScrollStep(QPoint(10, 190));
        // Four steps are not yet enough to speed up.
        if (step == 4)
            QCOMPARE(timer->interval(), 250);
        if (step % 5 == 0 && step <= 50)
            seen << timer->interval();
    }
    QCOMPARE(seen, expected);
    // Steps 51 to 60 change nothing more: the count stops at 50 and the interval stays at 15.
    QCOMPARE(timer->interval(), 15);
    QCOMPARE(timer->ScrollCount(), 50);

    // A single step in the middle band starts the sequence over.
    timer->ScrollStep(QPoint(10, 100));
    QCOMPARE(timer->interval(), 250);
    QCOMPARE(timer->ScrollCount(), 0);
}

void TestDragDrop::tickScrollsAtCursorWhileDragging()
{
    auto tree = makeTree(120, 200);
    QPointer<TAutoScrollTimer> timer = TAutoScrollTimer::Create(tree.get(), [] { return true; });
    QScrollBar *bar = tree->verticalScrollBar();
    bar->setValue(100);

    // ScrollTick takes no position, so the test moves the real cursor over the viewport's top zone
    // for it to read.
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(10, 3)));
    timer->ScrollTick();
    QCOMPARE(bar->value(), 99);
    QCOMPARE(timer->ScrollCount(), 1);

    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(10, 100)));
    // Over the middle band the tick does not scroll, and the count drops to 0.
    timer->ScrollTick();
    QCOMPARE(bar->value(), 99);
    QCOMPARE(timer->ScrollCount(), 0);
    // Flushing deferred deletes shows that the timer has not queued its own deletion while the
    // drag goes on.
    processDeferredDeletes();
    QVERIFY(timer);
}

void TestDragDrop::releasesItselfAfterDrag()
{
    auto tree = makeTree(120, 200);
    bool dragging = true;
    // The probe captures dragging by reference, so flipping it below is seen by the next tick.
    QPointer<TAutoScrollTimer> timer = TAutoScrollTimer::Create(tree.get(), [&dragging] { return dragging; });
    // The tree owns the timer.
    QCOMPARE(timer->parent(), tree.get());
    QScrollBar *bar = tree->verticalScrollBar();
    bar->setValue(100);

    // Cancelled with the cursor over the top zone: the last tick must not scroll.
    QCursor::setPos(tree->viewport()->mapToGlobal(QPoint(10, 3)));
    dragging = false;
    timer->ScrollTick();
    QCOMPARE(bar->value(), 100);
    QVERIFY(timer);
    // The tick stops the timer and queues its deletion instead of deleting it at once, so the
    // pointer stays set until deferred deletes run.
    QVERIFY(!timer->isActive());
    processDeferredDeletes();
    QVERIFY(!timer);

    // Without a probe it asks the drag objects, and none is dragging here.
    QPointer<TAutoScrollTimer> plain = TAutoScrollTimer::Create(tree.get());
    plain->ScrollTick();
    processDeferredDeletes();
    QVERIFY(!plain);
}

void TestDragDrop::endsWithItsTree()
{
    auto tree = makeTree(120, 200);
    QPointer<TAutoScrollTimer> timer = TAutoScrollTimer::Create(tree.get(), [] { return true; });
    // Destroying the tree destroys the timer it parents right away, with no deferred delete
    // needed.
    tree.reset();
    QVERIFY(!timer);
}

void TestDragDrop::controlImage()
{
    TwoToneWidget button;
    button.resize(40, 20);
    // The hot spot 7, 3 is the point inside the control where it was pressed.
    auto dragObject = TControlDragObject::CreateWithHotSpot(&button, 7, 3);
    QCOMPARE(dragObject->Control(), &button);

    const TDragImageList &images = dragObject->GetDragImages();
    // The image is the control's size in device-independent pixels, whatever the screen's scale.
    QCOMPARE(images.size(), QSize(40, 20));
    QCOMPARE(images.image().deviceIndependentSize().toSize(), QSize(40, 20));
    // As far in as the button was pressed, hanging below the cursor and the row under it.
    QCOMPARE(images.hotSpot(), QPoint(7, -TDragControlObject::CursorClearance));
    QVERIFY(TDragControlObject::CursorClearance > QFontMetrics(button.font()).height());
    const QImage picture = images.image().toImage();
    // x = 5 lies in the button-face half, which comes out fully transparent; x = 30 lies in the
    // red half, which keeps its colour but only partial alpha.
    QCOMPARE(qAlpha(picture.pixel(5, 10)), 0);
    QCOMPARE(picture.pixelColor(30, 10).rgb(), QColor(Qt::red).rgb());
    // See-through, so that the rows under the cursor stay readable.
    QVERIFY(picture.pixelColor(30, 10).alpha() > 0 && picture.pixelColor(30, 10).alpha() < 200);

    // A second request builds the image anew in the same list.
    button.resize(50, 30);
    // The same list object comes back each time, so a reference held from before sees the rebuilt
    // image.
    QCOMPARE(&dragObject->GetDragImages(), &images);
    QCOMPARE(images.size(), QSize(50, 30));
}

void TestDragDrop::controlImageOfVanishedControl()
{
    auto button = std::make_unique<QWidget>();
    auto dragObject = TControlDragObject::CreateWithHotSpot(button.get(), 1, 1);
    // With the control deleted there is nothing to picture: the image is null, and Execute starts
    // no drag and answers Qt::IgnoreAction.
    button.reset();
    QVERIFY(dragObject->GetDragImages().image().isNull());
    QCOMPARE(dragObject->Execute(), Qt::IgnoreAction);
}

void TestDragDrop::textImage_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("one product") << QStringLiteral("Frozen Peas 1kg");
    QTest::newRow("several products") << QStringLiteral("Frozen Peas 1kg and 4 others");
    QTest::newRow("ampersand kept") << QStringLiteral("Fish & Chips");
    // An empty string covers the zero-width case, where no image is made.
    QTest::newRow("empty") << QString();
}

void TestDragDrop::textImage()
{
    QFETCH(QString, data);
    QWidget grid;
    auto dragObject = TTextDragObject::CreateWithHotSpot(&grid, 20, 10);
    // A fresh text drag object starts with an empty SIDList; only Data is filled here.
    QVERIFY(dragObject->SIDList.isEmpty());
    dragObject->Data = data;

    const TDragImageList &images = dragObject->GetDragImages();
    const QFontMetrics metrics(TTextDragObject::ImageFont());
    // The image is exactly one line of the text in ImageFont: as wide as the text's advance and as
    // tall as the font, so an empty string gives width 0.
    QCOMPARE(images.size(), QSize(metrics.horizontalAdvance(data), metrics.height()));
    // The x of the hot spot keeps the pressed position 20, while y uses the same cursor clearance
    // as a control image.
    QCOMPARE(images.hotSpot(), QPoint(20, -TDragControlObject::CursorClearance));
    if (data.isEmpty()) {
        QCOMPARE(images.size().width(), 0);
        QVERIFY(images.image().isNull());
        return;
    }

    // Opaque background in the window colour, with the text drawn over it.
    const QImage picture = images.image().toImage();
    QCOMPARE(picture.size(), images.size());
    const QColor background = QGuiApplication::palette().color(QPalette::Base);
    const QColor ink = QGuiApplication::palette().color(QPalette::Text);
    int inkPixels = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Every pixel is opaque, unlike in the control image.
            QCOMPARE(pixel.alpha(), 255);
            if (pixel == ink)
                ++inkPixels;
        }
    }
    // A corner pixel takes the Base colour, and at least one pixel takes the Text colour exactly.
    QCOMPARE(picture.pixelColor(picture.width() - 1, 0), background);
    QVERIFY(inkPixels > 0);
}

void TestDragDrop::executeClearsCurrentDrag()
{
    QWidget grid;
    grid.show();
    auto dragObject = TTextDragObject::CreateWithHotSpot(&grid, 20, 10);
    dragObject->Data = QStringLiteral("Milk");
    // Before and after Execute no drag is in progress, so Execute leaves no drag object current
    // once it returns.
    QVERIFY(!TDragControlObject::DragInProgress());
    dragObject->Execute();
    QVERIFY(!TDragControlObject::DragInProgress());
    QCOMPARE(TDragControlObject::Current(), nullptr);
}

void TestDragDrop::treeDropDispatch_data()
{
    QTest::addColumn<int>("type");
    // handled names the handler expected to run, or is empty when none should run.
    QTest::addColumn<QString>("handled");

    QTest::newRow("enter") << int(QEvent::DragEnter) << QStringLiteral("over");
    QTest::newRow("move") << int(QEvent::DragMove) << QStringLiteral("over");
    QTest::newRow("leave") << int(QEvent::DragLeave) << QStringLiteral("leave");
    QTest::newRow("drop") << int(QEvent::Drop) << QStringLiteral("drop");
    // A mouse move is not a drag event, so no handler runs and the dispatch returns false.
    QTest::newRow("other event") << int(QEvent::MouseMove) << QString();
}

// Each drag event reaches its own handler once and is stopped there; any other event
// goes on to the window untouched.
void TestDragDrop::treeDropDispatch()
{
    QFETCH(int, type);
    QFETCH(QString, handled);
    QStringList calls;
    // Each handler appends its own name, so the test sees which one ran and how many times.
    const TreeDropHandlers handlers{[&](QDragMoveEvent *) { calls << QStringLiteral("over"); },
                                    [&] { calls << QStringLiteral("leave"); },
                                    [&](QDropEvent *) { calls << QStringLiteral("drop"); }};
    // The events borrow this mime data; it is declared before them, so it outlives them.
    QMimeData data;
    const QPointF at(5, 5);
    std::unique_ptr<QEvent> event;
    // Each drag type needs its own event class because dispatchTreeDrop casts to QDragMoveEvent or
    // QDropEvent; QDragEnterEvent derives from QDragMoveEvent, so enter and move share one cast.
    switch (QEvent::Type(type)) {
    case QEvent::DragEnter:
        event = std::make_unique<QDragEnterEvent>(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton,
                                                  Qt::NoModifier);
        break;
    case QEvent::DragMove:
        event = std::make_unique<QDragMoveEvent>(at.toPoint(), Qt::MoveAction, &data, Qt::LeftButton,
                                                 Qt::NoModifier);
        break;
    case QEvent::DragLeave:
        event = std::make_unique<QDragLeaveEvent>();
        break;
    case QEvent::Drop:
        event = std::make_unique<QDropEvent>(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        break;
    default:
        event = std::make_unique<QEvent>(QEvent::Type(type));
    }
    // True for the four drag types only.
    QCOMPARE(dispatchTreeDrop(event.get(), handlers), !handled.isEmpty());
    // The right handler runs exactly once, and no handler runs for the other event.
    QCOMPARE(calls, handled.isEmpty() ? QStringList() : QStringList{handled});
}

QTEST_MAIN(TestDragDrop)
#include "tst_dragdrop.moc"
