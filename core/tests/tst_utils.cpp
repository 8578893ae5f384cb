/*
 * Tests the text, number, date and folder helpers of uUtils, mostly as data-driven QTest rows.
 * Several helpers follow Qt's default locale, so initTestCase sets British English, and
 * LocaleScope switches to a row's locale for one test and back to British English afterwards. The
 * token helpers work on a delimiter stack whose bottom is "@". PushDelimiter and PopDelimiter
 * change that stack, and DelimiterGuard pops when its scope ends. Dates are doubles that count
 * days since 30 December 1899, with the time of day as the fraction, as dateTimeConversions pins
 * down.
 */
#include "core/uUtils.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <stdexcept>

namespace {

// The default locale for all tests; other locales are in force only inside a LocaleScope.
const QLocale british(QLocale::English, QLocale::UnitedKingdom);

// Switches Qt's default locale (the "system" format of the utilities) for one scope.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    // Restores British English rather than the locale that was in force before, so two nested
    // scopes would not restore the outer one.
    ~LocaleScope() { QLocale::setDefault(british); }
    Q_DISABLE_COPY_MOVE(LocaleScope)
};

// 26 June 2019 as a day count from 30 December 1899, matching the 18:00 row of
// dateTimeConversions.
constexpr double june26of2019 = 43642;

} // namespace

class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(british); }

    void tokens_data();
    void tokens();
    void nestedDelimiters();
    void guardPopsWhenInterrupted();
    void padLeft_data();
    void padLeft();
    void formatAmount_data();
    void formatAmount();
    void readNumber_data();
    void readNumber();
    void integerText_data();
    void integerText();
    void dateToText_data();
    void dateToText();
    void textToDate_data();
    void textToDate();
    void dateTimeConversions_data();
    void dateTimeConversions();
    void makeFolder();
    void decodeText_data();
    void decodeText();
};

void TestUtils::tokens_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("count");

    // An empty text still counts as one empty token.
    QTest::newRow("empty text") << "@"
                                << "" << 0 << "" << 1;
    QTest::newRow("first of two") << "@"
                                  << "a@b" << 0 << "a" << 2;
    QTest::newRow("second of two") << "@"
                                   << "a@b" << 1 << "b" << 2;
    // An index past the last token gives an empty string.
    QTest::newRow("past the end") << "@"
                                  << "a@b" << 2 << "" << 2;
    QTest::newRow("empty first") << "@"
                                 << "@a" << 0 << "" << 2;
    QTest::newRow("after empty first") << "@"
                                       << "@a" << 1 << "a" << 2;
    QTest::newRow("last of three") << "@"
                                   << "A@B@C" << 2 << "C" << 3;
    QTest::newRow("empty middle") << "@"
                                  << "A@@C" << 1 << "" << 3;
    QTest::newRow("after empty middle") << "@"
                                        << "A@@C" << 2 << "C" << 3;
    QTest::newRow("empty last") << "@"
                                << "A@" << 1 << "" << 2;
    // A negative index gives the first token.
    QTest::newRow("negative index") << "@"
                                    << "A@B" << -1 << "A" << 2;
    // Only the current delimiter splits the text, so the "@" stays inside the token.
    QTest::newRow("other delimiters stay") << ":"
                                           << "1:2@3" << 1 << "2@3" << 2;
    // A blank as delimiter splits a code from the words after it.
    QTest::newRow("blank") << " "
                           << "0012 Fuel" << 1 << "Fuel" << 2;
}

void TestUtils::tokens()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, text);
    QFETCH(int, index);
    // Pushes the row's delimiter and pops it when the function ends, also when a failed check
    // returns early.
    DelimiterGuard guard(delimiter);
    QFETCH(QString, token);
    QCOMPARE(GetToken(index, text), token);
    QFETCH(int, count);
    QCOMPARE(TokenCount(text), count);
}

void TestUtils::nestedDelimiters()
{
    const QString text = QStringLiteral("a:b@c:d");
    // "@" is the delimiter while nothing has been pushed.
    QCOMPARE(CurrentDelimiter(), QStringLiteral("@"));
    PushDelimiter(QStringLiteral(":"));
    PushDelimiter(QStringLiteral("@"));
    // The last push is current: "@" splits "a:b@c:d" into "a:b" and "c:d".
    QCOMPARE(GetToken(1, text), QStringLiteral("c:d"));
    PopDelimiter();
    // After one pop, ":" is current again and splits the text into "a", "b@c" and "d".
    QCOMPARE(GetToken(1, text), QStringLiteral("b@c"));
    QCOMPARE(TokenCount(text), 3);
    PopDelimiter();
    QCOMPARE(CurrentDelimiter(), QStringLiteral("@"));
    QCOMPARE(GetToken(0, text), QStringLiteral("a:b"));
}

void TestUtils::guardPopsWhenInterrupted()
{
    try {
        DelimiterGuard outer(QStringLiteral(","));
        try {
            DelimiterGuard inner(QStringLiteral("-"));
            // Each guard pops in its destructor during unwinding. After the inner throw only ","
            // remains, and after the outer throw only the bottom "@".
            throw std::runtime_error("interrupted");
        } catch (const std::runtime_error &) {
            QCOMPARE(CurrentDelimiter(), QStringLiteral(","));
        }
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error &) {
    }
    QCOMPARE(CurrentDelimiter(), QStringLiteral("@"));
}

void TestUtils::padLeft_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("expected");

    // PadLeft puts fill characters on the left up to the length. A longer text is kept whole
    // unless truncate is set, which keeps the leftmost characters: "12345" becomes "1234".
    QTest::newRow("filled") << "7" << 2 << QChar(u'0') << false << "07";
    QTest::newRow("code to four") << "12" << 4 << QChar(u'0') << false << "0012";
    QTest::newRow("exact length") << "ab" << 2 << QChar(u'0') << true << "ab";
    QTest::newRow("longer kept") << "12345" << 4 << QChar(u'0') << false << "12345";
    QTest::newRow("longer truncated") << "12345" << 4 << QChar(u'0') << true << "1234";
    QTest::newRow("empty") << "" << 3 << QChar(u' ') << false << "   ";
    QTest::newRow("zero length truncated") << "x" << 0 << QChar(u'0') << true << "";
}

void TestUtils::padLeft()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QChar, fill);
    QFETCH(bool, truncate);
    QFETCH(QString, expected);
    QCOMPARE(PadLeft(text, length, fill, truncate), expected);
}

void TestUtils::formatAmount_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("thousands");
    QTest::addColumn<bool>("brackets");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("expected");

    const QLocale german(QLocale::German, QLocale::Germany);
    // Amounts are stored in ten-thousandths: 12345000 is 1234.5000, shown with 2 decimals as
    // "1,234.50".
    QTest::newRow("thousands") << british << 2 << true << false << qint64(12345000) << "1,234.50";
    QTest::newRow("no thousands") << british << 2 << false << false << qint64(12345000) << "1234.50";
    // Brackets replace the minus sign and wrap only negative amounts.
    QTest::newRow("brackets") << british << 2 << true << true << qint64(-12345000) << "(1,234.50)";
    QTest::newRow("brackets, positive") << british << 2 << true << true << qint64(12345000) << "1,234.50";
    QTest::newRow("minus") << british << 2 << true << false << qint64(-12345000) << "-1,234.50";
    QTest::newRow("brackets, no thousands")
        << british << 2 << false << true << qint64(-12345000) << "(1234.50)";
    QTest::newRow("zero") << british << 2 << true << false << qint64(0) << "0.00";
    // With no decimals, 1234.5 rounds up to 1,235.
    QTest::newRow("no decimals") << british << 0 << true << false << qint64(12345000) << "1,235";
    QTest::newRow("millions") << british << 2 << true << false << qint64(1234567890000) << "123,456,789.00";
    QTest::newRow("all four decimals") << british << 4 << true << false << qint64(12345) << "1.2345";
    // Places beyond the four stored are filled with zeros: 1.2345 to six places is 1.234500.
    QTest::newRow("more decimals than stored")
        << british << 6 << false << false << qint64(12345) << "1.234500";
    // Halves round up, also below zero, as the product's formatter does.
    QTest::newRow("half up") << british << 3 << true << false << qint64(12345) << "1.235";
    // Halves round towards the larger value: -1.2345 becomes -1.234, not -1.235.
    QTest::newRow("negative half up") << british << 3 << true << false << qint64(-12345) << "-1.234";
    QTest::newRow("below half") << british << 2 << true << false << qint64(12349) << "1.23";
    // -1.2351 is past the half, so it rounds away from zero to -1.24.
    QTest::newRow("negative above half") << british << 2 << true << false << qint64(-12351) << "-1.24";
    // -0.0001 rounds to zero and is shown with neither minus sign nor brackets.
    QTest::newRow("rounds to zero, no sign") << british << 2 << true << true << qint64(-1) << "0.00";
    QTest::newRow("carry into thousands")
        << british << 2 << true << false << qint64(9999999960) << "1,000,000.00";
    // 19 significant digits are rounded to 18.
    QTest::newRow("largest") << british << 4 << true << false << std::numeric_limits<qint64>::max()
                             << "922,337,203,685,477.5810";
    QTest::newRow("smallest") << british << 4 << false << false << std::numeric_limits<qint64>::min()
                              << "-922337203685477.5810";
    QTest::newRow("smallest, 2 decimals")
        << british << 2 << true << false << std::numeric_limits<qint64>::min() << "-922,337,203,685,477.58";
    // The locale supplies both separators: a dot for thousands and a comma for decimals.
    QTest::newRow("german") << german << 2 << true << false << qint64(12345000) << "1.234,50";
    QTest::newRow("german, no thousands") << german << 2 << false << true << qint64(-12345000) << "(1234,50)";
}

void TestUtils::formatAmount()
{
    QFETCH(QLocale, locale);
    QFETCH(int, decimals);
    QFETCH(bool, thousands);
    QFETCH(bool, brackets);
    QFETCH(qint64, amount);
    LocaleScope scope(locale);
    QFETCH(QString, expected);
    QCOMPARE(FormatAmount(decimals, thousands, brackets, amount), expected);
}

void TestUtils::readNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("defaultValue");
    QTest::addColumn<double>("expected");

    const QLocale german(QLocale::German, QLocale::Germany);
    // Empty text gives the default, while unreadable text gives 0 rather than the default.
    QTest::newRow("empty gives default") << british << "" << 5.0 << 5.0;
    QTest::newRow("unreadable gives 0") << british << "abc" << 5.0 << 0.0;
    QTest::newRow("thousands") << british << "1,234.5" << 5.0 << 1234.5;
    // Brackets mean a negative number, as FormatAmount writes them; a lone or reversed bracket
    // makes the text unreadable, which gives 0.
    QTest::newRow("brackets") << british << "(12.5)" << 5.0 << -12.5;
    QTest::newRow("brackets and thousands") << british << "(1,234.50)" << 5.0 << -1234.5;
    QTest::newRow("closing bracket only") << british << "12.5)" << 5.0 << 0.0;
    QTest::newRow("brackets reversed") << british << ")12(" << 5.0 << 0.0;
    QTest::newRow("minus") << british << "-3" << 5.0 << -3.0;
    QTest::newRow("blanks") << british << " 7 " << 5.0 << 7.0;
    QTest::newRow("german") << german << "1.234,5" << 5.0 << 1234.5;
    // Built in this data function under the default British locale as "(1,234.50)", so the row
    // checks that formatted text reads back as -1234.5.
    QTest::newRow("formatted amount reads back")
        << british << FormatAmount(2, true, true, -12345000) << 5.0 << -1234.5;
}

void TestUtils::readNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(double, defaultValue);
    LocaleScope scope(locale);
    QFETCH(double, expected);
    QCOMPARE(ReadNumber(text, defaultValue), expected);
}

void TestUtils::integerText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("plain") << "123" << qint64(123);
    QTest::newRow("negative") << "-42" << qint64(-42);
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    QTest::newRow("blanks around") << " 12 " << qint64(12);
    // The rows use -1, the default passed to TextToInt, for text that is not wholly a decimal
    // integer.
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("letters after") << "12a" << qint64(-1);
    QTest::newRow("fraction") << "1.5" << qint64(-1);
    QTest::newRow("hexadecimal") << "0x10" << qint64(-1);
    // 2^63 is one past the largest qint64, so it is out of range and gives the default.
    QTest::newRow("too large") << "9223372036854775808" << qint64(-1);
}

void TestUtils::integerText()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(TextToInt(text, -1), expected);
    // Rows expecting -1 are failed reads, so only readable rows check the way back; IntToText
    // writes no surrounding blanks.
    if (expected != -1)
        QCOMPARE(IntToText(expected), text.trimmed());
}

void TestUtils::dateToText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("date");
    QTest::addColumn<QString>("expected");

    // 0.0 means no date and is shown as empty text.
    QTest::newRow("empty date") << british << 0.0 << "";
    // Any value before 29221, which is 1 January 1980, is shown as empty, even 29220.99, late on
    // the day before.
    QTest::newRow("31 December 1979") << british << 29220.99 << "";
    QTest::newRow("1 January 1980") << british << 29221.0 << "01/01/1980";
    // The fraction 0.75 (18:00) is dropped, and only the day is shown.
    QTest::newRow("time dropped") << british << june26of2019 + 0.75 << "26/06/2019";
    QTest::newRow("negative") << british << -5.0 << "";
    QTest::newRow("far out of range") << british << 1e300 << "";
    // The day-month-year order is fixed, and the locale supplies only the separator, so the
    // American locale still gives 26/06/2019.
    QTest::newRow("american order ignored")
        << QLocale(QLocale::English, QLocale::UnitedStates) << june26of2019 << "26/06/2019";
    QTest::newRow("german separator")
        << QLocale(QLocale::German, QLocale::Germany) << june26of2019 << "26.06.2019";
    QTest::newRow("swedish separator")
        << QLocale(QLocale::Swedish, QLocale::Sweden) << june26of2019 << "26-06-2019";
}

void TestUtils::dateToText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, date);
    LocaleScope scope(locale);
    QFETCH(QString, expected);
    QCOMPARE(DateToText(date), expected);
}

void TestUtils::textToDate_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    const QLocale american(QLocale::English, QLocale::UnitedStates);
    // Year-first ISO text, and day-first text with dashes, dots or slashes, are read whatever the
    // locale.
    QTest::newRow("year first") << british << "2019-06-26" << june26of2019;
    QTest::newRow("dashes, day first, as shown where the system uses dashes")
        << QLocale(QLocale::Dutch, QLocale::Netherlands) << "26-06-2019" << june26of2019;
    QTest::newRow("dots, day first") << american << "26.06.2019" << june26of2019;
    QTest::newRow("slashes, day first") << american << "26/06/2019" << june26of2019;
    // 25600 is 1 February 1970, so single digits are also read day first.
    QTest::newRow("single digits") << british << "1/2/1970" << 25600.0;
    // Unlike DateToText, reading has no 1980 limit: 31/12/1979 gives 29220.
    QTest::newRow("before 1980 still read") << british << "31/12/1979" << 29220.0;
    // The two-digit year 19 is read as 2019.
    QTest::newRow("two-digit year") << british << "26/06/19" << june26of2019;
    QTest::newRow("blanks around") << british << "  26/06/2019 " << june26of2019;
    // A time is added as a fraction of a day: 18:00 adds 0.75 and 12:00 adds 0.5.
    QTest::newRow("with time") << british << "26/06/2019 18:00" << june26of2019 + 0.75;
    QTest::newRow("with seconds") << british << "2019-06-26 12:00:00" << june26of2019 + 0.5;
    // Every unreadable text gives 0.0, the value that DateToText shows as empty.
    QTest::newRow("empty") << british << "" << 0.0;
    QTest::newRow("blanks only") << british << "   " << 0.0;
    QTest::newRow("no date") << british << "abc" << 0.0;
    QTest::newRow("day 31 of February") << british << "31/02/2019" << 0.0;
    // Month-first order is refused, because month 26 does not exist.
    QTest::newRow("order of the other form") << british << "06/26/2019" << 0.0;
    QTest::newRow("trailing text") << british << "2019-06-26x" << 0.0;
    QTest::newRow("hour 25") << british << "26/06/2019 25:00" << 0.0;
    // The separators within one date must all be the same.
    QTest::newRow("mixed separators") << british << "26/06-2019" << 0.0;
}

void TestUtils::textToDate()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    LocaleScope scope(locale);
    QFETCH(double, expected);
    QCOMPARE(TextToDate(text), expected);
}

void TestUtils::dateTimeConversions_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<double>("value");

    // Midnight on 30 December 1899 is 0.
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("day after, 6 am") << QDateTime(QDate(1899, 12, 31), QTime(6, 0)) << 1.25;
    // Before that day the sign applies only to the day count, and the fraction still counts
    // forward from midnight: -1.25 is 29 December at 06:00, not 28 December at 18:00.
    QTest::newRow("day before, 6 am") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    QTest::newRow("1980") << QDateTime(QDate(1980, 1, 1), QTime(0, 0)) << 29221.0;
    QTest::newRow("evening") << QDateTime(QDate(2019, 6, 26), QTime(18, 0)) << june26of2019 + 0.75;
}

void TestUtils::dateTimeConversions()
{
    QFETCH(QDateTime, time);
    QFETCH(double, value);
    // Both directions must hold exactly for each row.
    QCOMPARE(QDateTimeToTDateTime(time), value);
    QCOMPARE(TDateTimeToQDateTime(value), time);
}

void TestUtils::makeFolder()
{
    const QString sep = QDir::separator();
    // A native separator is appended unless the path already ends in a slash or a backslash.
    QCOMPARE(MakeFolder(QStringLiteral("a"), false), QStringLiteral("a") + sep);
    QCOMPARE(MakeFolder(QStringLiteral("a/"), false), QStringLiteral("a/"));
    QCOMPARE(MakeFolder(QStringLiteral("a\\"), false), QStringLiteral("a\\"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString nested = dir.filePath(QStringLiteral("x/y/logs"));
    // With true, the folder is created along with its missing parents x and y.
    QCOMPARE(MakeFolder(nested, true), nested + sep);
    QVERIFY(QFileInfo(nested).isDir());
}

void TestUtils::decodeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << QByteArray("InstVer=30562") << "InstVer=30562";
    QTest::newRow("utf-8") << QByteArray("Caf\xC3\xA9") << QString::fromUtf8("Caf\xC3\xA9");
    // The UTF-8 byte order mark is dropped from the text.
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBFx=1") << "x=1";
    // These bytes are not valid UTF-8, so they are decoded as windows-1252.
    QTest::newRow("windows-1252") << QByteArray("Caf\xE9 \x80 \x93q\x94") << QStringLiteral(u"Café € “q”");
    // The length 8 is given because the UTF-16 data holds zero bytes, at which the literal would
    // otherwise end; FF FE marks little-endian order.
    QTest::newRow("utf-16 bom") << QByteArray("\xFF\xFEx\0=\0001\0", 8) << "x=1";
}

void TestUtils::decodeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeText(bytes), expected);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestUtils)
#include "tst_utils.moc"
