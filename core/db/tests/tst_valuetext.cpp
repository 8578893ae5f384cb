/*
 * Tests the locale-dependent text forms of db values and their parsing back: dates, scaled
 * integers (a fixed-point value held as an integer and a count of decimal digits), doubles and
 * variants. main sets the locale categories through the environment before the application object
 * exists, and every expected string below depends on that. Each _data slot lists cases and its
 * partner slot checks one row.
 */
#include "core/db/ValueText.h"

#include <QCoreApplication>
#include <QTest>

// Runs under a system locale with a two-digit-year short date (en_US) and a decimal
// comma (de_DE), the two things that the text forms have to cope with.
class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void shortDateIsNumericInSystemOrder();
    void scaled_data();
    void scaled();
    void parseScaled_data();
    void parseScaled();
    void floatText_data();
    void floatText();
    void variantText_data();
    void variantText();
    void dateTimeRoundTrip();
};

void TestValueText::shortDateIsNumericInSystemOrder()
{
    // The year comes out with four digits although the locale's short form uses two; month and day
    // keep their leading zeros.
    QCOMPARE(db::dateText(QDate(2025, 1, 5)), QStringLiteral("01/05/2025"));
    QCOMPARE(db::dateTimeText(QDateTime(QDate(1999, 12, 31), QTime(23, 5, 9))),
             QStringLiteral("12/31/1999 23:05:09"));
}

void TestValueText::scaled_data()
{
    QTest::addColumn<qint64>("unscaled");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");

    // scaledText puts the decimal separator digits places from the right: 1250 with 2 digits gives
    // 12,50, with its trailing zero kept.
    QTest::newRow("keeps trailing zero") << qint64(1250) << 2 << "12,50";
    // Below one there is a leading zero and padding: 5 with 2 digits gives 0,05.
    QTest::newRow("below one") << qint64(5) << 2 << "0,05";
    QTest::newRow("negative below one") << qint64(-5) << 4 << "-0,0005";
    QTest::newRow("no digits") << qint64(-42) << 0 << "-42";
    // The smallest qint64 has no positive counterpart, and all of its digits must still come out.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 4 << "-922337203685477,5808";
}

void TestValueText::scaled()
{
    QFETCH(qint64, unscaled);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(db::scaledText(unscaled, digits), text);
}

void TestValueText::parseScaled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");

    // Both the system's comma and a dot are taken as the decimal point, and surrounding blanks are
    // ignored.
    QTest::newRow("system decimal point") << "12,5" << 2 << true << qint64(1250);
    QTest::newRow("dot") << " 12.5 " << 2 << true << qint64(1250);
    // The digits are used as written: 1.005 with 2 digits is 100.5 hundredths, which rounds half
    // away from zero to 101, although the double nearest 1.005 lies just below it.
    QTest::newRow("half rounds up") << "1.005" << 2 << true << qint64(101);
    QTest::newRow("half rounds away from zero") << "-1.005" << 2 << true << qint64(-101);
    QTest::newRow("below half") << "1.0049999" << 2 << true << qint64(100);
    // With zero digits, 12.5 rounds to 13.
    QTest::newRow("integer column rounds") << "12.5" << 0 << true << qint64(13);
    // Exponents move the point: 1.5e3 with 1 digit is 1500.0, held as 15000.
    QTest::newRow("exponent") << "1.5e3" << 1 << true << qint64(15000);
    QTest::newRow("negative exponent") << "15e-3" << 4 << true << qint64(150);
    // 4e-9 is far below half a hundredth, so it rounds to 0 and still counts as valid.
    QTest::newRow("far below") << "4e-9" << 2 << true << qint64(0);
    QTest::newRow("plus sign") << "+7" << 0 << true << qint64(7);
    // Eighteen significant digits fit into qint64; the twenty nines below do not, and give no
    // value.
    QTest::newRow("exact 18 digits") << "12345678901234.5678" << 4 << true << qint64(123456789012345678);
    QTest::newRow("overflow") << "99999999999999999999" << 0 << false << qint64(0);
    QTest::newRow("empty") << "" << 0 << false << qint64(0);
    QTest::newRow("letters") << "12a" << 0 << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << 0 << false << qint64(0);
    // With a comma as the decimal point the dot is not read as a thousands separator, so two
    // separators make the text invalid.
    QTest::newRow("thousands separator") << "1.234,5" << 1 << false << qint64(0);
}

void TestValueText::parseScaled()
{
    QFETCH(QString, text);
    QFETCH(int, digits);
    QFETCH(bool, valid);
    QFETCH(qint64, value);

    const std::optional<qint64> result = db::parseScaled(text, digits);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

void TestValueText::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // floatText gives the fewest digits that read back to the same double: 0.1 prints as 0,1,
    // while the sum 0.1 + 0.2 needs 17 digits.
    QTest::newRow("shortest") << 0.1 << "0,1";
    QTest::newRow("sum keeps its digits") << 0.1 + 0.2 << "0,30000000000000004";
    QTest::newRow("whole") << 1000000.0 << "1000000";
    QTest::newRow("negative") << -2.5 << "-2,5";
    // Very small and very large magnitudes switch to exponent form, with a signed exponent of at
    // least two digits.
    QTest::newRow("tiny") << 1.5e-7 << "1,5e-07";
    QTest::newRow("huge") << 1e20 << "1e+20";
}

void TestValueText::floatText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(db::floatText(value), text);
    // Each row must parse back to the very same double, so the text form loses nothing.
    QCOMPARE(db::parseFloat(text), std::optional<double>(value));
}

void TestValueText::variantText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("int") << QVariant(-12) << "-12";
    QTest::newRow("int64") << QVariant(qint64(1) << 40) << "1099511627776";
    QTest::newRow("double") << QVariant(12.5) << "12,5";
    // A bool prints as True, with a capital letter.
    QTest::newRow("bool") << QVariant(true) << "True";
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "02/29/2024";
    QTest::newRow("time") << QVariant(QTime(7, 8, 9)) << "07:08:09";
    // Text passes through with its blanks and non-ASCII letters as they are.
    QTest::newRow("text") << QVariant(QStringLiteral(" Ärger ")) << " Ärger ";
}

void TestValueText::variantText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(db::variantText(value), text);
}

void TestValueText::dateTimeRoundTrip()
{
    const QDateTime value(QDate(2024, 2, 29), QTime(13, 14, 15));
    QCOMPARE(db::parseDateTime(db::dateTimeText(value)), std::optional<QDateTime>(value));
    // A date alone parses as the start of that day.
    QCOMPARE(db::parseDateTime(db::dateText(value.date())),
             std::optional<QDateTime>(value.date().startOfDay()));
    // The ISO form is accepted as well as the locale's form.
    QCOMPARE(db::parseDateTime(QStringLiteral("2024-02-29 13:14:15")), std::optional<QDateTime>(value));
    // There is no month 31, so parsing fails instead of rolling over into a later date.
    QCOMPARE(db::parseDateTime(QStringLiteral("31/31/2024")), std::nullopt);
    QCOMPARE(db::parseTime(QStringLiteral("13:14:15")), std::optional<QTime>(QTime(13, 14, 15)));
}

int main(int argc, char *argv[])
{
    // LC_ALL would override the per-category variables below, so it is removed first.
    qunsetenv("LC_ALL");
    qputenv("LC_TIME", "en_US.UTF-8");
    qputenv("LC_NUMERIC", "de_DE.UTF-8");
    // The variables are in place before the application object is built, which takes the process
    // locale from the environment.
    QCoreApplication app(argc, argv);
    TestValueText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_valuetext.moc"
