/*
 * Converts values between Firebird message buffers and Qt types. describe turns statement metadata
 * into Items that give each value's type, scale, length and byte offsets within a message. Cell
 * reads one Item out of a fetched row by copying raw bytes with memcpy, and converts only when a
 * typed accessor asks for a value. encode and setNull go the other way and write a QVariant or a
 * null flag into an input message. A value that does not convert becomes an FbError that quotes
 * the value's text.
 */
#include "FbValues.h"

#include "FbApi.h"
#include "ValueText.h"

#include <QtNumeric>
#include <cmath>
#include <limits>

namespace db::fb {
namespace {

// Firebird counts dates in days from 17 November 1858 and times in 1/10000 seconds.
constexpr qint64 iscDateEpochJulianDay = 2400001;

// Shifts the day count onto the Julian day scale: ISC date 0 is Julian day 2400001, and ISC date 1
// is the day after.
QDate fromIscDate(ISC_DATE date)
{
    return QDate::fromJulianDay(date + iscDateEpochJulianDay);
}

ISC_DATE toIscDate(const QDate &date)
{
    return ISC_DATE(date.toJulianDay() - iscDateEpochJulianDay);
}

// Drops the last decimal digit of the 1/10000 s count, so 36000005 becomes 3600000 ms, which is
// 01:00:00.000; anything below a millisecond is lost.
QTime fromIscTime(ISC_TIME time)
{
    return QTime::fromMSecsSinceStartOfDay(int(time / 10));
}

// Scales milliseconds back up: 01:00:00.250 is 3600250 ms, which gives 36002500 units.
ISC_TIME toIscTime(const QTime &time)
{
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

// Computes 10^digits by repeated multiplication: 2 gives 100, and zero or a negative count gives
// 1.
qint64 powerOfTen(int digits)
{
    qint64 value = 1;
    for (int i = 0; i < digits; ++i)
        value *= 10;
    return value;
}

// Builds the message from the value's text and the expected kind, for example "'abc' is not a
// valid number".
[[noreturn]] void notA(const char *what, const QVariant &value)
{
    throw FbError(QStringLiteral("'%1' is not a valid %2").arg(variantText(value), QLatin1String(what)));
}

// ULongLong is left out because toLongLong cannot hold all of its values, and Bool is left out
// because callers test it on their own.
bool isWholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// The value in units of 10^-digits.
qint64 toScaled(const QVariant &value, int digits)
{
    // Stays empty when no branch manages a conversion, and the end turns that into the "not a
    // valid number" error. Examples with digits 2: int 7 gives 700, true gives 100 and 1.5 gives
    // 150.
    std::optional<qint64> result;
    if (value.typeId() == QMetaType::Bool) {
        result = value.toBool() ? powerOfTen(digits) : 0;
    } else if (isWholeNumber(value)) {
        qint64 scaled = 0;
        // If value times 10^digits leaves the qint64 range, result stays empty and the value is
        // reported as no number.
        if (!qMulOverflow(value.toLongLong(), powerOfTen(digits), &scaled))
            result = scaled;
    } else if (value.typeId() == QMetaType::ULongLong) {
        // Goes through its decimal text, so values above the qint64 maximum reach parseScaled
        // instead of being cast to qint64.
        result = parseScaled(QString::number(value.toULongLong()), digits);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Through the shortest text, so that 1.005 stays 1.005 and does not become 1.00499...
        result = parseScaled(floatText(value.toDouble()), digits);
    } else if (value.canConvert<QString>() && value.typeId() != QMetaType::QDate &&
               value.typeId() != QMetaType::QDateTime && value.typeId() != QMetaType::QTime) {
        // Any other type that has a text form is parsed as text. Dates and times are kept out, so
        // they are reported as no number rather than parsed.
        result = parseScaled(variantText(value), digits);
    }
    if (!result)
        notA("number", value);
    return *result;
}

// Numeric variant types convert directly. Anything else must parse as floating point text, so
// "2.5" gives 2.5 and "x" raises.
double toReal(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool || isWholeNumber(value) || value.typeId() == QMetaType::ULongLong ||
        value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble();
    if (const std::optional<double> result = parseFloat(variantText(value)))
        return *result;
    notA("floating point value", value);
}

// Dates, times and date-times as plain date and time parts, away from time zones.
QDateTime toDateTime(const QVariant &value, bool timeOnly)
{
    // Every branch rebuilds the result in UTC from the date and time parts, so the later date()
    // and time() calls in encode see the same wall-clock values. A bare time is placed on
    // 1899-12-30.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
    }
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC);
    // Numbers are passed to TDateTimeToQDateTime as a double, and an invalid result falls through
    // to the error.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const QDateTime dateTime = TDateTimeToQDateTime(value.toDouble());
        if (dateTime.isValid())
            return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
        break;
    }
    // Other types are parsed from their text: as a time alone when timeOnly is set, otherwise as a
    // full date and time.
    default:
        if (timeOnly) {
            if (const std::optional<QTime> time = parseTime(variantText(value)))
                return QDateTime(QDate(1899, 12, 30), *time, Qt::UTC);
        } else if (const std::optional<QDateTime> dateTime = parseDateTime(variantText(value))) {
            return QDateTime(dateTime->date(), dateTime->time(), Qt::UTC);
        }
    }
    notA(timeOnly ? "time" : "date and time", value);
}

// Writes the value's bytes at the item's offset with memcpy, so no typed pointer into the char
// buffer is needed.
template <class T> void store(char *row, const Item &item, T value)
{
    std::memcpy(row + item.offset, &value, sizeof value);
}

// Range-checks the scaled value before narrowing it to T. For example, 40000 into a qint16 slot
// raises "out of range", and the message shows the source value rather than the scaled one.
template <class T> void storeInteger(char *row, const Item &item, qint64 value, const QVariant &source)
{
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        throw FbError(QStringLiteral("'%1' is out of range for this column").arg(variantText(source)));
    store(row, item, T(value));
}

} // namespace

// Used both by Cell::largeInt and by Field::AsInteger for values that do not parse or do not fit.
void notAnInteger(const QString &text)
{
    throw FbError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// A negative scale on any of the three integer types makes the column Numeric. Every type not
// listed here, SQL_TEXT and SQL_VARYING included, reads as Text.
FieldType Item::fieldType() const
{
    switch (type) {
    case SQL_SHORT:
        return scale < 0 ? FieldType::Numeric : FieldType::SmallInt;
    case SQL_LONG:
        return scale < 0 ? FieldType::Numeric : FieldType::Integer;
    case SQL_INT64:
        return scale < 0 ? FieldType::Numeric : FieldType::BigInt;
    case SQL_FLOAT:
        return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return FieldType::Double;
    case SQL_TYPE_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIME:
        return FieldType::Time;
    case SQL_TIMESTAMP:
        return FieldType::Timestamp;
    case SQL_BOOLEAN:
        return FieldType::Boolean;
    case SQL_BLOB:
        return FieldType::Blob;
    default:
        return FieldType::Text;
    }
}

// Produces one Item per message position, in the same order as the metadata, so index i of the
// result is parameter or column i. The offsets point into a buffer whose size getMessageLength
// reports.
std::vector<Item> describe(Firebird::IMessageMetadata *meta)
{
    Status status;
    const unsigned count = meta->getCount(&status);
    std::vector<Item> items(count);
    for (unsigned i = 0; i < count; ++i) {
        Item &item = items[i];
        item.name = QString::fromUtf8(meta->getAlias(&status, i));
        item.type = meta->getType(&status, i);
        item.subType = meta->getSubType(&status, i);
        item.scale = meta->getScale(&status, i);
        item.length = meta->getLength(&status, i);
        item.charSet = meta->getCharSet(&status, i);
        item.offset = meta->getOffset(&status, i);
        item.nullOffset = meta->getNullOffset(&status, i);
    }
    return items;
}

// A missing row (no current record) or an SQL_NULL item reads as null. Otherwise the 16-bit
// indicator at nullOffset decides, and any nonzero value means NULL.
bool Cell::isNull() const
{
    if (!fRow || fItem.type == SQL_NULL)
        return true;
    qint16 flag = 0;
    std::memcpy(&flag, fRow + fItem.nullOffset, sizeof flag);
    return flag != 0;
}

// Widens the stored integer according to its declared width. Every other type, SQL_INT64 included,
// is read as 8 bytes.
qint64 Cell::rawInteger() const
{
    switch (fItem.type) {
    case SQL_SHORT:
        return raw<qint16>();
    case SQL_LONG:
        return raw<qint32>();
    default:
        return raw<qint64>();
    }
}

// VARCHAR is a 16-bit length followed by that many bytes. For a blob, the slot holds an index into
// the BlobStore that loadBlobs put there, and at() throws std::out_of_range for an index outside
// it.
QByteArray Cell::bytes() const
{
    if (fItem.type == SQL_VARYING)
        return QByteArray(fRow + fItem.offset + sizeof(qint16), raw<quint16>());
    if (fItem.type == SQL_BLOB)
        return fBlobs.at(size_t(raw<quint64>()));
    // CHAR arrives padded with blanks to its full length.
    QByteArray text(fRow + fItem.offset, fItem.length);
    // Only trailing blanks go, so "ab   " in a CHAR(5) reads as "ab" while leading blanks stay.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == ' ')
        --end;
    text.truncate(end);
    return text;
}

QDateTime Cell::dateTimeValue() const
{
    // Plain date and time parts, so that no clock change can move them.
    switch (fItem.type) {
    case SQL_TYPE_DATE:
        return QDateTime(fromIscDate(raw<ISC_DATE>()), QTime(0, 0), Qt::UTC);
    // A time alone is placed on 1899-12-30, the same day toDateTime uses for times.
    case SQL_TYPE_TIME:
        return QDateTime(QDate(1899, 12, 30), fromIscTime(raw<ISC_TIME>()), Qt::UTC);
    // Every type other than DATE and TIME is read as an ISC_TIMESTAMP. The callers in this file
    // come here only for DATE, TIME and TIMESTAMP columns.
    default: {
        const auto value = raw<ISC_TIMESTAMP>();
        return QDateTime(fromIscDate(value.timestamp_date), fromIscTime(value.timestamp_time), Qt::UTC);
    }
    }
}

void Cell::cannotRead(const char *type) const
{
    throw FbError(QStringLiteral("Cannot access field '%1' as type %2").arg(fItem.name, QLatin1String(type)));
}

QString Cell::text() const
{
    // NULL and "no current record" both read as an empty QString.
    if (isNull())
        return QString();
    switch (fItem.fieldType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return QString::number(rawInteger());
    case FieldType::Numeric:
        // Passes the raw integer with -scale decimals, so raw 12345 at scale -2 goes to scaledText
        // as 12345 with 2 digits.
        return scaledText(rawInteger(), -fItem.scale);
    case FieldType::Float:
        return floatText(double(raw<float>()));
    case FieldType::Double:
        return floatText(raw<double>());
    case FieldType::Date:
        return dateText(fromIscDate(raw<ISC_DATE>()));
    case FieldType::Time:
        return timeText(fromIscTime(raw<ISC_TIME>()));
    case FieldType::Timestamp:
        return dateTimeText(dateTimeValue());
    case FieldType::Boolean:
        // Any nonzero byte reads as "True".
        return raw<FB_BOOLEAN>() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Text:
    case FieldType::Blob:
        return QString::fromUtf8(bytes());
    }
    return QString();
}

qint64 Cell::largeInt() const
{
    if (isNull())
        return 0;
    switch (fItem.fieldType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return rawInteger();
    case FieldType::Numeric: {
        // Rounded half away from zero, as the server rounds.
        const qint64 unit = powerOfTen(-fItem.scale);
        const qint64 value = rawInteger();
        // Example at scale -2: raw 150 gives whole 1 and rest 50, and 2*50 >= 100 rounds it up to
        // 2. Raw -125 gives whole -1 and rest -25, and 50 < 100 keeps -1.
        const qint64 whole = value / unit;
        const qint64 rest = value % unit;
        return whole + (2 * std::abs(rest) >= unit ? (value < 0 ? -1 : 1) : 0);
    }
    case FieldType::Float:
    case FieldType::Double: {
        // Rounds, then refuses anything from 9.2e18 upward in size, which is just under the qint64
        // limit of about 9.22e18. NaN fails the comparison too and is refused.
        const double value = std::round(real());
        if (!(std::abs(value) < 9.2e18))
            notAnInteger(text());
        return qint64(value);
    }
    case FieldType::Boolean:
        return raw<FB_BOOLEAN>() ? 1 : 0;
    case FieldType::Text:
    case FieldType::Blob: {
        const QString value = text();
        bool ok = false;
        // The text is trimmed first, so " 42 " gives 42, while "4.2" or an empty text raises.
        const qint64 result = value.trimmed().toLongLong(&ok);
        if (!ok)
            notAnInteger(value);
        return result;
    }
    // Dates and times have no integer form here and end in cannotRead.
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        break;
    }
    cannotRead("Integer");
}

double Cell::real() const
{
    if (isNull())
        return 0;
    switch (fItem.fieldType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Boolean:
        return double(largeInt());
    case FieldType::Numeric:
        // Divides the scaled integer by 10^-scale, so raw 12345 at scale -2 gives 123.45.
        return double(rawInteger()) / double(powerOfTen(-fItem.scale));
    case FieldType::Float:
        return double(raw<float>());
    case FieldType::Double:
        return raw<double>();
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        // Dates and times return the TDateTime number that dateTime() builds.
        return dateTime();
    case FieldType::Text:
    case FieldType::Blob:
        if (const std::optional<double> value = parseFloat(text()))
            return *value;
        // The error quotes the cell's text.
        throw FbError(QStringLiteral("'%1' is not a valid floating point value").arg(text()));
    }
    return 0;
}

TDateTime Cell::dateTime() const
{
    if (isNull())
        return 0;
    switch (fItem.fieldType()) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        return QDateTimeToTDateTime(dateTimeValue());
    case FieldType::Text:
    case FieldType::Blob:
        if (const std::optional<QDateTime> value = parseDateTime(text()))
            return QDateTimeToTDateTime(*value);
        throw FbError(QStringLiteral("'%1' is not a valid date and time").arg(text()));
    // Boolean is refused. The remaining numeric types return real() as the TDateTime number.
    case FieldType::Boolean:
        cannotRead("DateTime");
    default:
        return real();
    }
}

QVariant Cell::value() const
{
    if (isNull())
        return QVariant();
    switch (fItem.fieldType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        // SMALLINT and INTEGER become int and BIGINT becomes qint64. Numeric and floating types
        // become double through real().
        return int(rawInteger());
    case FieldType::BigInt:
        return rawInteger();
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Double:
        return real();
    case FieldType::Date:
        return fromIscDate(raw<ISC_DATE>());
    case FieldType::Time:
        return fromIscTime(raw<ISC_TIME>());
    case FieldType::Timestamp: {
        const QDateTime value = dateTimeValue();
        // Rebuilt as a local-time QDateTime with the same date and time parts, not as the UTC
        // value used inside this file.
        return QDateTime(value.date(), value.time());
    }
    case FieldType::Boolean:
        return raw<FB_BOOLEAN>() != 0;
    // Only blobs of the text subtype become a QString. All other blobs are returned as QByteArray.
    case FieldType::Blob:
        if (fItem.subType != isc_blob_text)
            return bytes();
        [[fallthrough]];
    case FieldType::Text:
        return text();
    }
    return QVariant();
}

void encode(const Item &item, const QVariant &value, char *row)
{
    switch (item.type) {
    case SQL_SHORT:
        // Integer slots take the value scaled by the column's scale, so 1.25 into a scale -2
        // column becomes 125. The short and long slots then range-check it.
        storeInteger<qint16>(row, item, toScaled(value, -item.scale), value);
        break;
    case SQL_LONG:
        storeInteger<qint32>(row, item, toScaled(value, -item.scale), value);
        break;
    case SQL_INT64:
        // Stored without narrowing, since toScaled already yields a qint64.
        store(row, item, toScaled(value, -item.scale));
        break;
    case SQL_FLOAT:
        // Narrowed to float, so any precision beyond float is lost.
        store(row, item, float(toReal(value)));
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        store(row, item, toReal(value));
        break;
    case SQL_TYPE_DATE:
        // Keeps only the date part and drops any time part of the value.
        store(row, item, toIscDate(toDateTime(value, false).date()));
        break;
    case SQL_TYPE_TIME:
        store(row, item, toIscTime(toDateTime(value, true).time()));
        break;
    case SQL_TIMESTAMP: {
        const QDateTime dateTime = toDateTime(value, false);
        store(row, item, ISC_TIMESTAMP{toIscDate(dateTime.date()), toIscTime(dateTime.time())});
        break;
    }
    // Bool and whole-number variants use their truth value, so 0 is false and anything else is
    // true. Text accepts "true" or "false" in any case, and "1" or "0"; any other text raises.
    case SQL_BOOLEAN: {
        const QString text = variantText(value).trimmed();
        bool flag = false;
        if (value.typeId() == QMetaType::Bool || isWholeNumber(value))
            flag = value.toBool();
        else if (!text.compare(QLatin1String("true"), Qt::CaseInsensitive) || text == QLatin1String("1"))
            flag = true;
        else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) && text != QLatin1String("0"))
            notA("boolean", value);
        store(row, item, FB_BOOLEAN(flag ? FB_TRUE : FB_FALSE));
        break;
    }
    case SQL_NULL:
        break;
    default:
        throw FbError(QStringLiteral("Values of SQL type %1 are not supported").arg(item.type));
    }
}

// Writes -1 for NULL and 0 for a value; isNull treats any nonzero flag as NULL.
void setNull(const Item &item, char *row, bool null)
{
    const qint16 flag = null ? -1 : 0;
    std::memcpy(row + item.nullOffset, &flag, sizeof flag);
}

} // namespace db::fb
