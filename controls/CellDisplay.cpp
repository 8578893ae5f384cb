#include "controls/CellDisplay.h"

#include "core/uUtils.h"

#include <cmath>

namespace {

// The amount in ten-thousandths, rounded half to even; the text as it is when the
// number does not fit.
QString amountText(const QString &stored)
{
    const double scaled = std::nearbyint(ReadNumber(stored, 0) * 10000);
    if (!(std::abs(scaled) < 9.2e18))
        return stored;
    return FormatAmount(2, true, false, qint64(scaled));
}

} // namespace

QString CellDisplayText(TAdvColumnType type, const QString &stored)
{
    if (stored == NullMarker)
        return QString();
    switch (type) {
    case ctText:
    case ctImage:
        break;
    case ctFloat:
        return amountText(stored);
    case ctNumber:
        return IntToText(TextToInt(stored, 0));
    case ctDate:
        return DateToText(TextToDate(stored));
    }
    return stored;
}
