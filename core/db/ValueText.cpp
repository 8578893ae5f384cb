/*
 * Converts between values and the text the database layer shows and accepts. Writers use the
 * system's short date form, 24-hour times and the system decimal point. Readers turn the system
 * decimal point back into "." before C-locale parsing, and try the short date forms before ISO
 * 8601 ones. parseScaled reads decimal text into a whole count of 10^-digits units, rounding on
 * the first dropped digit and giving no value on overflow; scaledText writes such a count back.
 */
#include "ValueText.h"

#include "core/uUtils.h"

#include <QLocale>
#include <QtNumeric>
#include <charconv>
#include <cmath>

namespace db {
namespace {

QString decimalPoint()
{
    // Reads the default locale on each call, so a change of locale takes effect at once.
    return QLocale().decimalPoint();
}

// The text with the system's decimal point made ".", for the C-locale readers.
QString withDotDecimal(QString text)
{
    const QString point = decimalPoint();
    // With "," as the point, "12,5" becomes "12.5".
    if (point != QLatin1String("."))
        text.replace(point, QLatin1String("."));
    return text;
}

bool addDigit(qint64 &value, int digit)
{
    // Appends one decimal digit (value * 10 + digit); false when either step overflows qint64, and
    // callers then give up.
    return !qMulOverflow(value, qint64(10), &value) && !qAddOverflow(value, qint64(digit), &value);
}

} // namespace

QString dateText(const QDate &date)
{
    return ShortDateText(date);
}

QString timeText(const QTime &time)
{
    // Always 24-hour time, without milliseconds.
    return time.toString(QStringLiteral("HH:mm:ss"));
}

QString dateTimeText(const QDateTime &dateTime)
{
    return dateText(dateTime.date()) + QLatin1Char(' ') + timeText(dateTime.time());
}

QString floatText(double value)
{
    // NaN and infinities have no fixed or scientific form from to_chars, so Qt writes them.
    if (!std::isfinite(value))
        return QString::number(value);
    const double magnitude = std::fabs(value);
    // Zero and ordinary magnitudes get fixed notation, very small or very large ones scientific,
    // so the text stays short. to_chars writes the shortest form that reads back the same, e.g.
    // 0.1 as "0.1" and 1e20 as "1e+20".
    const auto format = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e17)
                            ? std::chars_format::scientific
                            : std::chars_format::fixed;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return QString::fromLatin1(buffer, result.ptr - buffer).replace(QLatin1Char('.'), decimalPoint());
}

QString scaledText(qint64 unscaled, int digits)
{
    // Through the unsigned magnitude, so that the smallest qint64 has one too.
    const quint64 magnitude = unscaled < 0 ? 0 - quint64(unscaled) : quint64(unscaled);
    QString text = QString::number(magnitude);
    if (digits > 0) {
        // Padding leaves one digit before the point: unscaled 5 with digits 2 becomes "005", then
        // "0.05"; -1250 gives "-12.50".
        if (text.size() <= digits)
            text = QString(digits + 1 - text.size(), QLatin1Char('0')) + text;
        text.insert(text.size() - digits, decimalPoint());
    }
    return unscaled < 0 ? QLatin1Char('-') + text : text;
}

QString variantText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans are written as "True" and "False".
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return floatText(value.toDouble());
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::QTime:
        return timeText(value.toTime());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

std::optional<qint64> parseScaled(const QString &text, int digits)
{
    // Accepts a sign, then digits with at most one point, then an optional exponent.
    const QString t = withDotDecimal(text.trimmed());
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    QString mantissa;
    int fractionDigits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // Only ASCII digits count; any other digit ends the number, so the text is rejected.
        if (c.isDigit() && c.unicode() < 128) {
            mantissa += c;
            fractionDigits += point ? 1 : 0;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    int exponent = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        bool ok = false;
        // An exponent that is not a whole integer, including an empty one as in "1e", rejects the
        // text.
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        i = t.size();
    }
    // At least one digit is needed and nothing may follow: "." and "12abc" give no value.
    if (mantissa.isEmpty() || i != t.size())
        return std::nullopt;

    // value = mantissa * 10^shift, in units of 10^-digits.
    const qint64 shift = qint64(exponent) - fractionDigits + digits;
    // keep goes negative when more digits are dropped than the mantissa has; then no digit is
    // read, no rounding happens, and the result is 0.
    const qsizetype keep = shift >= 0 ? mantissa.size() : mantissa.size() + shift;
    qint64 value = 0;
    for (qsizetype k = 0; k < keep; ++k) {
        if (!addDigit(value, mantissa.at(k).digitValue()))
            return std::nullopt;
    }
    // A zero value needs no scaling, so a huge exponent on zero cannot overflow; any other value
    // overflows within a few steps of a large shift.
    for (qint64 k = 0; k < shift && value != 0; ++k) {
        if (!addDigit(value, 0))
            return std::nullopt;
    }
    // Rounding works on the magnitude before the sign is applied, so halves round away from zero.
    if (keep >= 0 && keep < mantissa.size() && mantissa.at(keep).digitValue() >= 5) {
        if (qAddOverflow(value, qint64(1), &value))
            return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parseFloat(const QString &text)
{
    const QString t = withDotDecimal(text.trimmed());
    QLocale c = QLocale::c();
    // In the C locale "," is a group separator; rejecting it makes "1,000" fail instead of reading
    // as 1000.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(t, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    const QString date = ShortDateFormat();
    // The date with a time is tried first, then the date alone; the whole text must match a
    // format.
    for (const QString &format : {date + QStringLiteral(" HH:mm:ss"), date}) {
        const QDateTime value = QDateTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    // ISO 8601 fallbacks, with and without milliseconds and with a space or "T" between date and
    // time.
    for (const QString &format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
          QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
          QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime value = QDateTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    return std::nullopt;
}

std::optional<QTime> parseTime(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &format :
         {QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"), QStringLiteral("HH:mm")}) {
        const QTime value = QTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    // Falls back to date-time text and keeps only its time.
    if (const std::optional<QDateTime> value = parseDateTime(t))
        return value->time();
    return std::nullopt;
}

} // namespace db
