#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small pieces of the windows' designs that every form shares.
QFont SegoeUi(int pixelHeight);
void CenterOnScreen(QWidget *window);
// A title panel: a centred caption in Segoe UI 13 px of the given height.
QLabel *CaptionPanel(const char *name, const QString &caption, int height, QWidget *parent);
