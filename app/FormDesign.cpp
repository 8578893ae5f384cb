/*
 * Holds the shared look of the windows: a Segoe UI font sized in pixels, a centred caption label
 * of fixed height, and centring a window on the primary screen's free area.
 */
#include "FormDesign.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

QFont SegoeUi(int pixelHeight)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixelHeight);
    return font;
}

void CenterOnScreen(QWidget *window)
{
    // Without a primary screen the window stays where it is; otherwise the window's centre is
    // moved onto the available area's centre.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

QLabel *CaptionPanel(const char *name, const QString &caption, int height, QWidget *parent)
{
    auto *panel = new QLabel(caption, parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(height);
    panel->setFont(SegoeUi(13));
    return panel;
}
