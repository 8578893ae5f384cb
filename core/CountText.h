#pragma once

#include <QString>

// "1 product", "2 products": a count with the noun in the form the count needs.
QString CountText(qint64 count, const QString &one, const QString &many);
