#include "gui/fm_progress.h"

#include "core/db/uLog.h"
#include "gui/FormDesign.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

TfmProgress *fmProgress = nullptr;

struct ProgressRun
{
    int position = 0;
    int count = 0;
    QString text;
};
ProgressRun run;
QStringList failures;       // of the work in progress, or of the last: see AddProgressFailure
bool failuresEnded = false; // the next failure starts a new list

constexpr int WindowHeight = 176;
constexpr int FailureListMaxHeight = 150;

constexpr int RingSize = 75;
// While the percentage stands still, pending events are still processed this
// often, so that a run of slow steps does not freeze the other windows.
constexpr qint64 EventIntervalMs = 100;

QFont segoeFont(int pixelSize)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

TfmProgress &progressWindow()
{
    if (!fmProgress) {
        fmProgress = new TfmProgress;
        fmProgress->show();
    }
    return *fmProgress;
}

} // namespace

int ProgressPercent(int cur, int max)
{
    if (max == 0)
        return 100;
    return int(qint64(cur) * 100 / max);
}

int ProgressRunPercent(int position, int count, int stepPercent)
{
    if (position <= 0 || count <= 0)
        return stepPercent;
    return int((qint64(position - 1) * 100 + std::clamp(stepPercent, 0, 100)) / count);
}

int ProgressSweepDegrees(int percent)
{
    return int(qint64(percent) * 360 / 100);
}

TfmProgress::TfmProgress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) // a helper window: no taskbar button
{
    setObjectName(QStringLiteral("fmProgress"));
    setAttribute(Qt::WA_ShowWithoutActivating); // the caller's window keeps the focus
    setFont(segoeFont(11));
    setFixedSize(463, WindowHeight);

    pnMain = new QFrame(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    pnMain->setGeometry(3, 3, 457, 170);
    pnMain->setFrameStyle(QFrame::Box | QFrame::Plain);
    pnMain->setLineWidth(1);
    QPalette framePalette = pnMain->palette();
    framePalette.setColor(QPalette::WindowText, framePalette.color(QPalette::Light));
    pnMain->setPalette(framePalette);

    pLabel = new QLabel(pnMain);
    pLabel->setObjectName(QStringLiteral("pLabel"));
    pLabel->setGeometry(16, 21, 425, 41);
    pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pLabel->setWordWrap(true);
    pLabel->setTextFormat(Qt::PlainText);
    pLabel->setFont(segoeFont(13));
    // A style sheet of its own: the application's would override a palette colour.
    pLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(TextColour).name()));

    pRun = new QLabel(pnMain);
    pRun->setObjectName(QStringLiteral("pRun"));
    pRun->setGeometry(16, 3, 425, 18);
    pRun->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    pRun->setTextFormat(Qt::PlainText);
    pRun->setFont(segoeFont(11));
    pRun->setText(run.text);
    fRunPercent = ProgressRunPercent(run.position, run.count, 0);

    imgProgress = new QWidget(pnMain);
    imgProgress->setObjectName(QStringLiteral("imgProgress"));
    imgProgress->setGeometry(191, 72, RingSize, RingSize);

    lbFailures = new QLabel(this);
    lbFailures->setObjectName(QStringLiteral("lbFailures"));
    lbFailures->setTextFormat(Qt::PlainText);
    lbFailures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbFailures->setWordWrap(true);
    lbFailures->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbFailures->hide();
    showFailures();

    CenterOnScreen(this);
    FormCreate();
}

void TfmProgress::showFailures()
{
    if (failures.isEmpty() || failuresEnded)
        return;
    // The window grows with the list, wrapped lines and all, up to a few rows' height; beyond
    // it the newest failures are shown and the earlier ones counted.
    for (qsizetype shown = failures.size(); shown > 0; --shown) {
        QString text = failures.mid(failures.size() - shown).join(u'\n');
        if (shown < failures.size())
            text = QStringLiteral("(%1 earlier, in the summary at the end)\n").arg(failures.size() - shown) +
                   text;
        lbFailures->setText(text);
        if (lbFailures->heightForWidth(width() - 12) <= FailureListMaxHeight || shown == 1)
            break;
    }
    const int listHeight = qMin(lbFailures->heightForWidth(width() - 12), FailureListMaxHeight) + 8;
    setFixedSize(width(), WindowHeight + listHeight + 3);
    lbFailures->setGeometry(6, WindowHeight, width() - 12, listHeight);
    lbFailures->show();
}

void TfmProgress::FormCreate()
{
    ensurePolished();
    pnMain->ensurePolished();
    pnMain->setAutoFillBackground(true);
    fImgTemp = QImage(imgProgress->size(), QImage::Format_ARGB32_Premultiplied);
    fImgTemp.fill(pnMain->palette().color(QPalette::Window));
    // The paint box shows the last ring on every repaint, so it survives being covered.
    imgProgress->setAttribute(Qt::WA_OpaquePaintEvent);
    imgProgress->installEventFilter(this);
    fEventClock.start();
}

bool TfmProgress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == imgProgress && event->type() == QEvent::Paint) {
        QPainter(imgProgress).drawImage(0, 0, fImgTemp);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Callers step once per record, thousands of times: the ring is redrawn and
// events are processed when the percentage changes; steps in between only count
// (with the time fallback above).
void TfmProgress::DrawProgress()
{
    ++fCurProgress;
    int percent = ProgressPercent(fCurProgress, fMaxProgress);
    if (run.position > 0) {
        fRunPercent = qMax(fRunPercent, ProgressRunPercent(run.position, run.count, percent));
        percent = fRunPercent;
    }
    if (percent != fDrawnPercent) {
        fDrawnPercent = percent;
        drawRing(percent);
        imgProgress->repaint();
    } else if (!fEventClock.hasExpired(EventIntervalMs)) {
        return;
    }
    fEventClock.restart();
    // Last: a handler run from here may close (and free) this window.
    QCoreApplication::processEvents();
}

void TfmProgress::drawRing(int percent)
{
    fImgTemp.fill(pnMain->palette().color(QPalette::Window));

    QPainter painter(&fImgTemp);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, RingSize - 1, RingSize - 1));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(212, 212, 212), 4));
    painter.drawEllipse(QRectF(4, 4, 66, 66));

    QPen arcPen(QColor(TextColour), 10);
    arcPen.setCapStyle(Qt::RoundCap);
    painter.setPen(arcPen);
    // Past 100 % the ring is simply full. Qt counts angles anticlockwise from three o'clock.
    const int sweep = std::clamp(ProgressSweepDegrees(percent), 0, 360);
    painter.drawArc(QRectF(5, 5, 65, 65), 90 * 16, -sweep * 16);

    QFont font(QStringLiteral("Segoe UI"), 16);
    font.setStyleHint(QFont::SansSerif);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, RingSize, RingSize), Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
}

void ShowProgress(const QString &text)
{
    LogDebug(text, 1);
    progressWindow().pLabel->setText(text);
    QCoreApplication::processEvents();
}

void SetProgressMax(int count)
{
    TfmProgress &form = progressWindow();
    form.fCurProgress = 0;
    form.fMaxProgress = count;
}

void StepProgress()
{
    progressWindow().DrawProgress();
}

void SetProgressRun(int position, int count, const QString &text)
{
    const bool ends = position <= 0 || count <= 0;
    run = ends ? ProgressRun() : ProgressRun{position, count, text};
    if (fmProgress) {
        fmProgress->pRun->setText(run.text);
        fmProgress->fRunPercent = ProgressRunPercent(run.position, run.count, 0);
    }
}

void AddProgressFailure(const QString &text)
{
    LogDebug(text, 1);
    if (std::exchange(failuresEnded, false))
        failures.clear();
    failures.append(text);
    progressWindow().showFailures();
    QCoreApplication::processEvents();
}

QStringList ProgressFailures()
{
    return failures;
}

void CloseProgress()
{
    if (run.position <= 0)
        failuresEnded = true;
    if (TfmProgress *form = std::exchange(fmProgress, nullptr)) {
        form->hide();
        delete form;
    }
}
