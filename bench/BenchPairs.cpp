#include "BenchPairs.h"

#include <algorithm>

// Takes the values by copy, so sorting leaves the caller's list alone; an empty list gives all
// zeros, and an even count takes the mean of the two middle values, so {1,2,3,4} gives 2.5.
Spread SpreadOf(QList<double> values)
{
    if (values.isEmpty())
        return {};
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
    return {values.constFirst(), median, values.constLast()};
}

// Every figure is shown with two decimals.
QString RatioText(const QList<double> &ratios)
{
    const Spread spread = SpreadOf(ratios);
    return QStringLiteral("%1x (%2-%3)")
        .arg(spread.median, 0, 'f', 2)
        .arg(spread.min, 0, 'f', 2)
        .arg(spread.max, 0, 'f', 2);
}
