/*
 * Shared helpers: a stack of token delimiters with a tokenizer over it, amounts formatted from
 * ten-thousandths, date text in a numeric form of the system's short date, conversion between day
 * counts and QDateTime, decoding of settings text, and folder helpers. The delimiter stack and the
 * program folder live in function-local statics, so every caller in the process shares them.
 * Writing and reading dates both take the separator and field order from QLocale's short date
 * format through systemDateForm, so ShortDateText output reads back through ShortDateTextToDate.
 */
#include "core/uUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QStringList &delimiterStack()
{
    static QStringList stack;
    return stack;
}

QString &programFolder()
{
    static QString folder;
    return folder;
}

#ifdef Q_OS_WIN
const QString pathDelimiter = QStringLiteral("\\");
#else
const QString pathDelimiter = QStringLiteral("/");
#endif

constexpr double firstShownDate = 29221; // 1 January 1980
constexpr qint64 msecsPerDay = 86400000;

qint64 delphiEpochJulianDay()
{
    // Computed on first use, then kept; this Julian day is value 0.
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

// ---- amounts ----

using Wide = unsigned __int128;

// Wide holds about 3.4e38, so exponents up to 38 fit; FormatAmount needs at most 18.
Wide powerOfTen(int exponent)
{
    Wide result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// Divides and rounds halves towards plus infinity: the product's formatter adds a tenth of a
// ten-thousandth before rounding, which has exactly this effect on amounts of whole units.
Wide divideRounded(Wide magnitude, Wide divisor, bool negative)
{
    // Example, two decimals from ten-thousandths: 12345 / 100 leaves rest 45, twice 90 < 100,
    // giving 123. For 12350, twice the rest equals 100: a positive amount rounds up to 124, while
    // a negative one stays at 123, so -1.2350 becomes -1.23.
    Wide quotient = magnitude / divisor;
    const Wide twiceRest = (magnitude % divisor) * 2;
    if (twiceRest > divisor || (twiceRest == divisor && !negative))
        ++quotient;
    return quotient;
}

QString wideToDigits(Wide value)
{
    QString digits;
    // The do-while writes "0" for zero instead of an empty string.
    do {
        digits.prepend(QChar(u'0' + int(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

QString groupThousands(const QString &digits, const QString &separator)
{
    QString result = digits;
    // Inserting from the right keeps earlier positions valid: "1234567" gets a separator at 4 and
    // then at 1, giving "1,234,567".
    for (qsizetype at = result.size() - 3; at > 0; at -= 3)
        result.insert(at, separator);
    return result;
}

// ---- dates ----

enum class DateOrder
{
    DayMonthYear,
    MonthDayYear,
    YearMonthDay
};

struct DateForm
{
    QChar separator;
    DateOrder order;
};

QString systemShortDateFormat()
{
    return QLocale().dateFormat(QLocale::ShortFormat);
}

// The punctuation between the fields of the system's short date form; "/" when the form has
// none (such as "d MMM yyyy").
QChar systemDateSeparator()
{
    const QString format = systemShortDateFormat();
    for (const QChar c : format) {
        // Quotes are skipped because they mark literal text in the format, not a separator; the
        // first other punctuation wins, so "dd.MM.yyyy" gives '.'.
        if (c.isPunct() && c != u'\'')
            return c;
    }
    return u'/';
}

DateForm systemDateForm()
{
    const QString format = systemShortDateFormat();
    const qsizetype day = format.indexOf(u'd');
    const qsizetype month = format.indexOf(u'M');
    const qsizetype year = format.indexOf(u'y');
    DateOrder order = DateOrder::DayMonthYear;
    // Positions of the first 'd', 'M' and 'y': "yyyy-MM-dd" puts the year first, and "M/d/yy" puts
    // the month before the day. Anything else, including a format with no 'd', counts as day
    // first.
    if (year >= 0 && year < day && year < month)
        order = DateOrder::YearMonthDay;
    else if (month >= 0 && month < day)
        order = DateOrder::MonthDayYear;
    return {systemDateSeparator(), order};
}

// Reads "date[ time]" in one numeric form, leniently as the product's own reader does: blanks
// around the text, one- or two-digit day and month, two-digit years, optional seconds and
// milliseconds.
class DateTimeScanner
{
public:
    explicit DateTimeScanner(const QString &text) : fText(text) {}

    std::optional<QDateTime> scan(const DateForm &form)
    {
        skipBlanks();
        std::array<int, 3> fields{};
        std::array<int, 3> digits{};
        for (int i = 0; i < 3; ++i) {
            // Each field needs one to four digits, and fields after the first need the separator
            // before them; any miss rejects the whole text.
            if ((i > 0 && !expect(form.separator)) || !number(fields[i], digits[i]))
                return std::nullopt;
        }
        // Positions of year, month and day among the three fields.
        const std::array<int, 3> at = form.order == DateOrder::YearMonthDay   ? std::array{0, 1, 2}
                                      : form.order == DateOrder::MonthDayYear ? std::array{2, 0, 1}
                                                                              : std::array{2, 1, 0};
        int year = fields[at[0]];
        const int yearDigits = digits[at[0]];
        // Only one- or two-digit years are expanded; "0024" keeps 24 and a three-digit year stays
        // as written.
        if (yearDigits <= 2)
            year = expandTwoDigitYear(year);
        // QDate rejects month 13 or day 31 in a 30-day month, so impossible dates yield nullopt
        // instead of being carried over.
        const QDate date(year, fields[at[1]], fields[at[2]]);
        if (!date.isValid())
            return std::nullopt;

        QTime time(0, 0);
        skipBlanks();
        if (!atEnd()) {
            const std::optional<QTime> scanned = scanTime();
            if (!scanned)
                return std::nullopt;
            time = *scanned;
            skipBlanks();
        }
        // Anything left after the date and time, other than blanks, rejects the text.
        if (!atEnd())
            return std::nullopt;
        return QDateTime(date, time);
    }

private:
    std::optional<QTime> scanTime()
    {
        int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
        // The same digits counter is reused; only success matters here.
        if (!number(hour, digits) || !expect(u':') || !number(minute, digits))
            return std::nullopt;
        if (expect(u':')) {
            if (!number(second, digits))
                return std::nullopt;
            // Milliseconds are read only after seconds, and only when a '.' follows them.
            if (expect(u'.') && !number(msec, digits))
                return std::nullopt;
        }
        const QTime time(hour, minute, second, msec);
        if (!time.isValid())
            return std::nullopt;
        return time;
    }

    // Two-digit years fall within fifty years either side of this year.
    static int expandTwoDigitYear(int year)
    {
        // threshold - threshold % 100 is its century. With a threshold of 1975, 80 becomes 1980,
        // and 24 becomes 1924, which is below the threshold, so 2024.
        const int threshold = QDate::currentDate().year() - 50;
        year += threshold - threshold % 100;
        return year < threshold ? year + 100 : year;
    }

    bool number(int &value, int &digits)
    {
        value = 0;
        digits = 0;
        // Only ASCII digits count, since other Unicode digits would not convert by subtracting
        // '0'. The cap of four digits leaves a fifth digit in place, so the next expect or end
        // test fails.
        while (!atEnd() && fText.at(fPos).isDigit() && fText.at(fPos).unicode() < 128 && digits < 4) {
            value = value * 10 + (fText.at(fPos).unicode() - u'0');
            ++digits;
            ++fPos;
        }
        return digits > 0;
    }

    bool expect(QChar c)
    {
        if (atEnd() || fText.at(fPos) != c)
            return false;
        ++fPos;
        return true;
    }

    void skipBlanks()
    {
        while (!atEnd() && fText.at(fPos) == u' ')
            ++fPos;
    }

    bool atEnd() const { return fPos >= fText.size(); }

    // A reference: the scanner must not outlive the text it reads.
    const QString &fText;
    qsizetype fPos = 0;
};

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        // Bytes below 0x80 and from 0xA0 up keep their own code point; only the 0x80..0x9F range
        // goes through the table.
        text[i] = (byte >= 0x80 && byte < 0xA0) ? QChar(windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

} // namespace

void PushDelimiter(const QString &delimiter)
{
    // Every push needs one PopDelimiter; DelimiterGuard pairs them.
    delimiterStack().append(delimiter);
}

void PopDelimiter()
{
    if (!delimiterStack().isEmpty())
        delimiterStack().removeLast();
}

QString CurrentDelimiter()
{
    return delimiterStack().isEmpty() ? QStringLiteral("@") : delimiterStack().constLast();
}

int TokenCount(const QString &text)
{
    const QString delimiter = CurrentDelimiter();
    if (delimiter.isEmpty())
        return 1;
    // Each delimiter adds one token, so text without it, including empty text, is one token.
    return 1 + int(text.count(delimiter));
}

QString GetToken(int index, const QString &text)
{
    // An index past the last token gives an empty string, so callers cannot tell it from an empty
    // field.
    if (index >= TokenCount(text))
        return QString();
    const QString delimiter = CurrentDelimiter();
    if (delimiter.isEmpty())
        return text;
    qsizetype start = 0;
    for (int i = 0; i < index; ++i)
        start = text.indexOf(delimiter, start) + delimiter.size();
    const qsizetype end = text.indexOf(delimiter, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

QString PadLeft(const QString &text, int length, QChar fill, bool truncate)
{
    QString result = text;
    // Truncation keeps the left part: "12345" at length 3 gives "123"; a negative length empties
    // the text.
    if (truncate && result.size() > length)
        result.truncate(qMax(length, 0));
    if (result.size() < length)
        result.prepend(QString(length - result.size(), fill));
    return result;
}

QString FormatAmount(int decimals, bool thousands, bool brackets, qint64 amount)
{
    constexpr int amountDecimals = 4;
    constexpr int significantDigits = 18;
    decimals = qBound(0, decimals, significantDigits);
    bool negative = amount < 0;
    // Negating amount + 1 and adding 1 in Wide avoids overflow when amount is the smallest qint64.
    const Wide magnitude = negative ? Wide(-(amount + 1)) + 1 : Wide(amount);

    Wide scaled = decimals >= amountDecimals
                      ? magnitude * powerOfTen(decimals - amountDecimals)
                      : divideRounded(magnitude, powerOfTen(amountDecimals - decimals), negative);
    // More than 18 digits: the excess low digits are rounded away and replaced by zeros, so a
    // 20-digit value keeps 18 rounded digits and ends in "00".
    const int excess = int(wideToDigits(scaled).size()) - significantDigits;
    if (excess > 0)
        scaled = divideRounded(scaled, powerOfTen(excess), negative) * powerOfTen(excess);
    if (scaled == 0)
        negative = false; // no "-0.00"

    const QLocale locale;
    // Padding to decimals + 1 digits keeps a leading zero: 5 with two decimals becomes "005", then
    // "0" and ".05".
    const QString digits = PadLeft(wideToDigits(scaled), decimals + 1, u'0', false);
    const QString whole = digits.left(digits.size() - decimals);
    // Example: amount 12345678 with two decimals scales to 123457 (twice the rest, 156, is over
    // 100). That gives whole "1234", grouped as "1,234", then ".57" in the locale's symbols.
    QString text = thousands ? groupThousands(whole, locale.groupSeparator()) : whole;
    if (decimals > 0)
        text += locale.decimalPoint() + digits.right(decimals);
    if (!negative)
        return text;
    return brackets ? QLatin1Char('(') + text + QLatin1Char(')') : locale.negativeSign() + text;
}

double ReadNumber(const QString &text, double defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    const QLocale locale;
    QString number = text;
    const qsizetype open = number.indexOf(u'(');
    if (open >= 0 && number.indexOf(u')', open) > open) {
        // "(1,234.50)" becomes "-1,234.50", then loses its group separators before parsing.
        number.replace(u'(', u'-');
        number.remove(u')');
    }
    if (!locale.groupSeparator().isEmpty())
        number.remove(locale.groupSeparator());
    bool ok = false;
    const double value = locale.toDouble(number.trimmed(), &ok);
    return ok ? value : 0;
}

QString IntToText(qint64 value)
{
    return QString::number(value);
}

qint64 TextToInt(const QString &text, qint64 defaultValue)
{
    bool ok = false;
    // Base 10 only; text that is empty, not numeric or out of qint64 range gives the default.
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : defaultValue;
}

QString ShortDateFormat()
{
    const DateForm form = systemDateForm();
    // Whatever the system's form, the day and month always get two digits and the year four.
    const QString s = form.separator;
    switch (form.order) {
    case DateOrder::YearMonthDay:
        return QStringLiteral("yyyy") + s + QStringLiteral("MM") + s + QStringLiteral("dd");
    case DateOrder::MonthDayYear:
        return QStringLiteral("MM") + s + QStringLiteral("dd") + s + QStringLiteral("yyyy");
    case DateOrder::DayMonthYear:
        break;
    }
    return QStringLiteral("dd") + s + QStringLiteral("MM") + s + QStringLiteral("yyyy");
}

QString ShortDateText(const QDate &date)
{
    return date.toString(ShortDateFormat());
}

QString DateToText(TDateTime date)
{
    // Written as a negated >= so that NaN also gives an empty text.
    if (!(date >= firstShownDate))
        return QString();
    const QDate day = TDateTimeToQDateTime(date).date();
    if (!day.isValid())
        return QString();
    const QChar separator = systemDateSeparator();
    const auto twoDigits = [](int number) { return PadLeft(QString::number(number), 2, u'0', false); };
    // Always day, month, year with the system's separator, whatever the system's order.
    return twoDigits(day.day()) + separator + twoDigits(day.month()) + separator +
           PadLeft(QString::number(day.year()), 4, u'0', false);
}

TDateTime TextToDate(const QString &text)
{
    // Blank text reads as 0, the same as text that does not parse.
    if (text.trimmed().isEmpty())
        return 0;
    DateForm form = systemDateForm();
    // An explicit separator picks the form: '-' is read year first, '.' and '/' day first; only
    // text without these uses the system's form.
    if (text.contains(u'-'))
        form = {u'-', DateOrder::YearMonthDay};
    else if (text.contains(u'.'))
        form = {u'.', DateOrder::DayMonthYear};
    else if (text.contains(u'/'))
        form = {u'/', DateOrder::DayMonthYear};
    std::optional<QDateTime> value = DateTimeScanner(text).scan(form);
    // Where the system separates dates with "-", DateToText writes them day first, and
    // they must read back.
    if (!value && form.separator == u'-')
        value = DateTimeScanner(text).scan({u'-', DateOrder::DayMonthYear});
    return value ? QDateTimeToTDateTime(*value) : 0;
}

TDateTime ShortDateTextToDate(const QString &text)
{
    const std::optional<QDateTime> value = DateTimeScanner(text).scan(systemDateForm());
    return value ? QDateTimeToTDateTime(*value) : 0;
}

TDateTime QDateTimeToTDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Whole days come from the Julian day difference, so the epoch itself is 0.
    const double days = double(value.date().toJulianDay() - delphiEpochJulianDay());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / msecsPerDay;
    // Before the epoch the time of day still counts forward from midnight, so it is subtracted.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime TDateTimeToQDateTime(TDateTime value)
{
    if (!(std::abs(value) < 1e8)) // also rejects NaN; far beyond any calendar in use
        return QDateTime();
    const double whole = std::trunc(value);
    // trunc works toward zero, and the fraction is taken as a magnitude, matching the negative
    // form written by QDateTimeToTDateTime.
    qint64 day = qint64(whole);
    qint64 msecs = std::llround(std::abs(value - whole) * msecsPerDay);
    // Rounding to milliseconds can reach a whole day, as with 0.9999999999; that day is carried
    // into the day count so that QTime gets a valid time.
    if (msecs >= msecsPerDay) {
        msecs -= msecsPerDay;
        ++day;
    }
    return QDateTime(QDate::fromJulianDay(delphiEpochJulianDay() + day),
                     QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

QString DecodeText(const QByteArray &bytes)
{
    // A byte-order mark picks UTF-16: FF FE little-endian, FE FF big-endian; the two mark bytes
    // are dropped before decoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                          : QStringDecoder::Utf16BE);
        return utf16(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8); // drops a BOM
    const QString text = utf8(bytes);
    // On any UTF-8 error the whole input is decoded again as Windows-1252, not just the bad bytes.
    return utf8.hasError() ? fromWindows1252(bytes) : text;
}

QString MakeFolder(const QString &path, bool create)
{
    QString folder = path;
    // Either slash counts as a trailing delimiter; only a missing one adds the platform's.
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += pathDelimiter;
    if (create)
        QDir().mkpath(folder);
    return folder;
}

QString ModuleFileName()
{
#ifdef Q_OS_WIN
    // 32768 wide characters is the longest extended-length Windows path; the returned length is
    // the count of characters copied.
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    return QString::fromWCharArray(buffer.data(), qsizetype(length));
#else
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Without /proc, Qt's answer is used, but only when an application object exists.
    if (self.isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return self;
#endif
}

QString GetProgramFolder()
{
    return programFolder();
}

void SetProgramFolder(const QString &folder)
{
    programFolder() = folder;
}
