/*
 * Tests the progress window only through its free functions, finding the window among the
 * top-level widgets and reading its ring back as pixels. Each test shows the window with
 * ShowProgress or StepProgress, sets a count with SetProgressMax and steps it, then samples four
 * points on the ring. The run tests also set a place in a longer run with SetProgressRun. cleanup
 * closes the window and then ends the run: the run is stored outside the window, so closing alone
 * would carry it over to the next test.
 */
#include "gui/fm_progress.h"
#include "testkit/TestLog.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QtMath>
#include <QtTest>

namespace {

// Returns nullptr both for no window and for two or more, so a test that expects the one window
// fails instead of inspecting the wrong one.
TfmProgress *progressWindow()
{
    TfmProgress *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TfmProgress *>(widget)) {
            if (found)
                return nullptr; // more than one window: never right
            found = form;
        }
    }
    return found;
}

// For each of the ring's four quarters (at 45, 135, 225 and 315 degrees
// clockwise from twelve o'clock), "1" when the filled arc covers it.
QString filledQuarters()
{
    TfmProgress *form = progressWindow();
    if (!form)
        return QStringLiteral("no window");
    const QImage ring = child<QWidget>(*form, "imgProgress")->grab().toImage();
    const QColor arc(TfmProgress::TextColour);
    QString quarters;
    for (const int degrees : {45, 135, 225, 315}) {
        const double angle = qDegreesToRadians(double(degrees));
        // Each point lies on the arc's centre line: drawRing's arc rectangle (5, 5, 65, 65) has
        // its centre at 37.5 and a radius of 32.5. At 45 degrees, x = 37.5 + 32.5 × 0.707 → 60 and
        // y = 37.5 − 23 → 14. Subtracting the cosine turns screen y downward, so the angles run
        // clockwise.
        const QPoint point(int(37.5 + 32.5 * std::sin(angle)), int(37.5 - 32.5 * std::cos(angle)));
        // An exact colour match works because the sampled points fall in the middle of the
        // 10-pixel arc pen, while the grey track and the white face never match it.
        quarters += ring.pixelColor(point) == arc ? QLatin1Char('1') : QLatin1Char('0');
    }
    return quarters;
}

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false still lets the paint box draw; the counter only watches.
        return false;
    }
};

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fLog = std::make_unique<TestLog>(); }
    void cleanup()
    {
        CloseProgress();
        SetProgressRun(0, 0, QString());
    }

    // The status texts are the trace of a long step: written at level 1 only.
    void textIsLogged_data()
    {
        // The expectations follow the lowest bit of the debug level: levels 1 and 3 write the
        // line, 0 and 2 do not.
        QTest::addColumn<int>("debugLevel");
        QTest::addColumn<bool>("written");
        QTest::newRow("debug level 0") << 0 << false;
        QTest::newRow("debug level 1") << 1 << true;
        QTest::newRow("debug level 2") << 2 << false;
        QTest::newRow("debug level 3") << 3 << true;
    }
    void textIsLogged()
    {
        QFETCH(int, debugLevel);
        QFETCH(bool, written);
        RegistryFixture registry;
        registry.setDword(registry::Root::LocalMachine, QStringLiteral("Debug"), QStringLiteral("DebugLevel"),
                          quint32(debugLevel));
        const QString text = QStringLiteral("Loading Hierarchy %1").arg(debugLevel);
        ShowProgress(text);
        QCOMPARE(child<QLabel>(*progressWindow(), "pLabel")->text(), text);
        // Each status gives one stamped line: six two-digit fields, the text, then a carriage
        // return before the line end. The multiline option makes ^ and $ match at each line.
        const QRegularExpression line(
            QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d %1\r$").arg(text),
            QRegularExpression::MultilineOption);
        QCOMPARE(fLog->text().count(line), written ? 1 : 0);
    }

    void percentAndSweep_data()
    {
        QTest::addColumn<int>("cur");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("sweep");
        QTest::newRow("no maximum") << 1 << 0 << 100 << 360;
        QTest::newRow("1 of 4") << 1 << 4 << 25 << 90;
        QTest::newRow("2 of 4") << 2 << 4 << 50 << 180;
        QTest::newRow("3 of 4") << 3 << 4 << 75 << 270;
        QTest::newRow("4 of 4") << 4 << 4 << 100 << 360;
        // Neither function clamps, so 5 of 4 gives 125 % and 450 degrees.
        QTest::newRow("5 of 4") << 5 << 4 << 125 << 450;
        // Both stages truncate: 1 of 3 is 33 %, and 33 × 360 / 100 = 118.8 becomes 118 degrees.
        QTest::newRow("1 of 3") << 1 << 3 << 33 << 118;
        QTest::newRow("2 of 3") << 2 << 3 << 66 << 237;
        QTest::newRow("3 of 3") << 3 << 3 << 100 << 360;
        QTest::newRow("1 of 1000") << 1 << 1000 << 0 << 0;
        // 2000000000 × 100 would overflow an int, which ProgressPercent avoids by multiplying in
        // 64 bits.
        QTest::newRow("no overflow") << 2000000000 << 2000000000 << 100 << 360;
    }
    void percentAndSweep()
    {
        QFETCH(int, cur);
        QFETCH(int, max);
        QFETCH(int, percent);
        QFETCH(int, sweep);
        QCOMPARE(ProgressPercent(cur, max), percent);
        QCOMPARE(ProgressSweepDegrees(percent), sweep);
    }

    void ring_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("quarters");
        QTest::newRow("no maximum") << 0 << 1 << QStringLiteral("1111");
        QTest::newRow("25 %") << 4 << 1 << QStringLiteral("1000");
        QTest::newRow("50 %") << 4 << 2 << QStringLiteral("1100");
        QTest::newRow("75 %") << 4 << 3 << QStringLiteral("1110");
        // drawRing clamps the 450-degree sweep to 360, so every quarter fills. In the next row, 1
        // of 1000 truncates to 0 %, so no point is covered.
        QTest::newRow("125 %: full ring") << 4 << 5 << QStringLiteral("1111");
        QTest::newRow("0 %") << 1000 << 1 << QStringLiteral("0000");
    }
    void ring()
    {
        QFETCH(int, max);
        QFETCH(int, steps);
        QFETCH(QString, quarters);
        ShowProgress(QStringLiteral("Loading Hierarchy 1"));
        SetProgressMax(max);
        for (int step = 0; step < steps; ++step)
            StepProgress();
        QCOMPARE(filledQuarters(), quarters);
        QCOMPARE(child<QLabel>(*progressWindow(), "pLabel")->text(), QStringLiteral("Loading Hierarchy 1"));
    }

    void runPercent_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("percent");
        QTest::newRow("no run: the step's own") << 0 << 0 << 40 << 40;
        // Earlier parts count whole and this part adds a share of its own percentage: (0 × 100 +
        // 50) / 4 = 12 and (2 × 100 + 50) / 4 = 62.
        QTest::newRow("first of four, half done") << 1 << 4 << 50 << 12;
        QTest::newRow("third of four, half done") << 3 << 4 << 50 << 62;
        QTest::newRow("last part done") << 4 << 4 << 100 << 100;
        // The step is clamped to 100 before the sum: (1 × 100 + 100) / 4 = 50, the end of part 2.
        QTest::newRow("a step past 100 % stays in its part") << 2 << 4 << 125 << 50;
    }
    void runPercent()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(int, percent);
        QCOMPARE(ProgressRunPercent(position, count, step), percent);
    }

    // Each part may close its window; the next one shows the run's place again, and the ring
    // the share of the whole run.
    void runPositionAboveTheStatusText()
    {
        // The run is set before any window exists, so the window's constructor takes the run's
        // text and starting percentage from the stored run.
        SetProgressRun(3, 4, QStringLiteral("Department 3 of 4: GROCERY \u2192 0023 GROCERY"));
        ShowProgress(QStringLiteral("Updating Products 3"));
        TfmProgress *form = progressWindow();
        QVERIFY(form);
        QCOMPARE(child<QLabel>(*form, "pRun")->text(),
                 QStringLiteral("Department 3 of 4: GROCERY \u2192 0023 GROCERY"));
        QVERIFY(child<QLabel>(*form, "pRun")->geometry().bottom() <
                child<QLabel>(*form, "pLabel")->geometry().top());
        SetProgressMax(4);
        StepProgress(); // a quarter of the third part: 56 % of the run
        // 56 % is a sweep of 201 degrees, past 135 but short of 225, hence 1100.
        QCOMPARE(filledQuarters(), QStringLiteral("1100"));
        SetProgressMax(1);
        StepProgress(); // the first stretch of the part done: 75 %
        QCOMPARE(filledQuarters(), QStringLiteral("1110"));
        SetProgressMax(10);
        StepProgress(); // a tenth of the next stretch: the ring does not go back to 52 %
        // The ring keeps the largest run percentage it has shown. Only SetProgressRun or a new
        // window sets it back to the part's start.
        QCOMPARE(filledQuarters(), QStringLiteral("1110"));
        CloseProgress();

        // Ending the run before the next window leaves that window no run text, and the ring then
        // follows the step alone: 1 of 4 is 25 %.
        SetProgressRun(0, 0, QString());
        ShowProgress(QStringLiteral("Done"));
        QVERIFY(child<QLabel>(*progressWindow(), "pRun")->text().isEmpty());
        SetProgressMax(4);
        StepProgress();
        QCOMPARE(filledQuarters(), QStringLiteral("1000"));
    }

    void setProgressMaxStartsANewCount()
    {
        ShowProgress(QStringLiteral("Updating Products"));
        SetProgressMax(4);
        for (int step = 0; step < 3; ++step)
            StepProgress();
        // SetProgressMax also sets the count back to 0, so the next step is 1 of 2, which is 50 %,
        // not 4 of 2.
        SetProgressMax(2);
        StepProgress();
        QCOMPARE(filledQuarters(), QStringLiteral("1100"));
    }

    void stepWithoutTextShowsAnEmptyLine()
    {
        // cleanup left no window. StepProgress must create and show one, and with no maximum set
        // ProgressPercent gives 100.
        QVERIFY(!progressWindow());
        StepProgress();
        TfmProgress *form = progressWindow();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(child<QLabel>(*form, "pLabel")->text().isEmpty());
        QCOMPARE(filledQuarters(), QStringLiteral("1111")); // no maximum set: 100 %
    }

    void singleWindowAndClosing()
    {
        ShowProgress(QStringLiteral("Starting Up"));
        // The QPointer becomes null when the window is deleted, which is how the test sees that
        // CloseProgress frees it.
        QPointer<TfmProgress> first = progressWindow();
        QVERIFY(first);
        ShowProgress(QStringLiteral("Loading Hierarchy 2\nsecond line"));
        QCOMPARE(progressWindow(), first.data());
        QCOMPARE(child<QLabel>(*first, "pLabel")->text(), QStringLiteral("Loading Hierarchy 2\nsecond line"));

        CloseProgress();
        QVERIFY(first.isNull());
        QVERIFY(!progressWindow());
        CloseProgress(); // twice is harmless

        ShowProgress(QStringLiteral("Reloading Products"));
        QVERIFY(progressWindow());
    }

    // The status text and the arc keep their colour under a dark application style sheet.
    void coloursUnderAStyleSheet()
    {
        qApp->setStyleSheet(QStringLiteral("QWidget { background-color: #2b2d30; color: #e8e2d0; }"));
        // The guard restores the sheet even when a check fails and returns early, so the dark
        // sheet cannot reach later tests.
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        ShowProgress(QStringLiteral("Updating Products"));
        SetProgressMax(4);
        StepProgress();
        StepProgress();
        TfmProgress *form = progressWindow();
        QVERIFY(form);
        QCOMPARE(child<QLabel>(*form, "pLabel")->palette().color(QPalette::WindowText),
                 QColor(TfmProgress::TextColour));
        QCOMPARE(filledQuarters(), QStringLiteral("1100"));
    }

    void windowDesign()
    {
        ShowProgress(QStringLiteral("Design"));
        TfmProgress *form = progressWindow();
        QVERIFY(form);
        // These are the constructor's numbers. The frame sits 3 pixels in, so pLabel's (16, 21)
        // and the paint box's (191, 72) appear shifted by 3 in the window.
        QCOMPARE(form->size(), QSize(463, 176));
        QVERIFY(form->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(form->windowType(), Qt::Tool);
        QVERIFY(!form->isModal());
        QVERIFY(!form->parentWidget());
        QCOMPARE(child<QLabel>(*form, "pLabel")->mapTo(form, QPoint(0, 0)), QPoint(3 + 16, 3 + 21));
        QCOMPARE(child<QWidget>(*form, "imgProgress")->mapTo(form, QPoint(0, 0)), QPoint(3 + 191, 3 + 72));
        QCOMPARE(child<QWidget>(*form, "imgProgress")->size(), QSize(75, 75));
    }

    // Thousands of steps redraw the ring only when the shown percentage changes.
    void redrawOnlyWhenThePercentageChanges()
    {
        ShowProgress(QStringLiteral("Counting"));
        TfmProgress *form = progressWindow();
        QVERIFY(form);
        // repaint() paints only a visible widget, so without the exposed window the counter would
        // stay at 0.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        PaintCounter counter;
        child<QWidget>(*form, "imgProgress")->installEventFilter(&counter);
        // The percentage changes every ten steps. The first step's 0 % differs from the initial
        // -1, so it is drawn too, which makes 101 paints. The upper bound allows two more paints
        // from events processed in between.
        SetProgressMax(1000);
        for (int step = 0; step < 1000; ++step)
            StepProgress();
        child<QWidget>(*form, "imgProgress")->removeEventFilter(&counter);
        // 0 % to 100 %: 101 different percentages.
        QVERIFY2(counter.paints >= 101 && counter.paints <= 103, qPrintable(QString::number(counter.paints)));
        QCOMPARE(filledQuarters(), QStringLiteral("1111"));
    }

private:
    // Kept across all tests. Each textIsLogged row logs its own text, so lines from earlier tests
    // cannot match its pattern.
    std::unique_ptr<TestLog> fLog;
};

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
