#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

// How values read as text, once for the whole database layer: field texts,
// parameter texts in the log and text bound to parameters all follow these forms.
//
// - integers in decimal;
// - NUMERIC exactly, with all of its scale digits ("12.50");
// - floating point in the shortest text that reads back to the same value
//   (exponent form only below 1e-6 and from 1e17 on);
// - dates in the system's short date form made numeric (ShortDateFormat), so
//   that a date text reads back to the same date;
// - times as "hh:mm:ss", date-times as date, " ", time;
// - booleans as "True" and "False".
// Numbers use the system's decimal point and no thousands separators.
namespace db {

QString dateText(const QDate &date);
QString timeText(const QTime &time);
QString dateTimeText(const QDateTime &dateTime);
QString floatText(double value);
QString scaledText(qint64 unscaled, int digits); // unscaled / 10^digits, exactly
QString variantText(const QVariant &value);      // "" for null

// Readers of those forms. Numbers take the system's decimal point or ".";
// date-times take the short date form or ISO 8601, each with or without a time.
std::optional<qint64> parseScaled(const QString &text, int digits); // rounded half away from zero
std::optional<double> parseFloat(const QString &text);
std::optional<QDateTime> parseDateTime(const QString &text);
std::optional<QTime> parseTime(const QString &text);

} // namespace db
