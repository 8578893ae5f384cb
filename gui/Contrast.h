#pragma once

#include <QColor>

// Contrast ratio of two colours by the WCAG formula, from 1 (same) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);
// `preferred` when it reads on `background` at 4.5:1 or better, otherwise black or white,
// whichever reads better.
QColor ReadableOn(const QColor &background, const QColor &preferred);
