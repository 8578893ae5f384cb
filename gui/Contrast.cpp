/*
 * Computes the WCAG contrast ratio from each colour's relative luminance, its linearised sRGB
 * channels weighted by 0.2126, 0.7152 and 0.0722. ReadableOn keeps the preferred colour at 4.5:1
 * or better and otherwise falls back to black or white.
 */
#include "gui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double channel(float value)
{
    return value <= 0.03928f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Brighter over darker, each plus 0.05. Example: white (1) on black (0) gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor &background, const QColor &preferred)
{
    if (ContrastRatio(background, preferred) >= 4.5)
        return preferred;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    // On a tie, black wins.
    return ContrastRatio(background, black) >= ContrastRatio(background, white) ? black : white;
}
