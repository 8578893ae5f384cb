#pragma once

#include <QStringList>

class QAbstractButton;
class QHeaderView;
class QPushButton;
class QWidget;

// The designs' widths were measured in Segoe UI; where Linux substitutes a wider font,
// controls grow to their text, the font never shrinks.

// Width a button needs to show its caption whole, in its own font and style.
int ButtonWidthForText(const QAbstractButton *button);
// Widens a push button to its caption where it is too narrow, keeping its centre.
void WidenToText(QPushButton *button);
// Width a header section needs to show its caption whole.
int SectionWidthForText(const QHeaderView *header, int section);

// Every caption of the window's buttons, labels and column headers that its control cuts
// off, as "<object name>: <text>"; empty when all fit. Hidden controls and zero-width
// columns (hidden by design) are left out.
QStringList ClippedTexts(const QWidget *window);
