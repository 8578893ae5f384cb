#pragma once

#include "controls/AdvColumns.h"

#include <QString>

// Stored cell text for a NULL field value; every column type shows it as empty text.
inline const QString NullMarker = QStringLiteral("***null***");

// What a data cell of a column of this type shows for its stored text: amounts with
// two decimals and thousands separators, whole numbers in decimal ("0" for anything
// else), dates in the tool's date form (empty before 1980). Runs for every cell the
// grid paints or searches, so it stays free of per-call set-up.
QString CellDisplayText(TAdvColumnType type, const QString &stored);
