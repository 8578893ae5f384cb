/*
 * Tests SetActiveStyle in both directions. Switching to Golden Graphite must install the sheet
 * file from the source tree and paint a graphite window surface. Switching to the Windows style
 * must clear the sheet and lose that colour. An unknown or empty name must show exactly one error
 * box and leave both the style and the sheet unchanged. initTestCase records the starting style,
 * and cleanup restores it and clears the sheet, so every test starts from the plain look. A
 * MessageDialogRecorder captures the message boxes so none appears on screen.
 */
#include "app/StyleManager.h"
#include "testkit/MessageRecorder.h"

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

namespace {

const QColor graphite(0x2b, 0x2d, 0x30);

QString goldenGraphiteSheet()
{
    // An unset TARVIK_SOURCE_DIR or an unreadable file yields an empty string, which
    // goodGraphiteAndBack rejects before it sets any style.
    QFile file(qEnvironmentVariable("TARVIK_SOURCE_DIR") +
               QStringLiteral("/app/resources/GoldenGraphite.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The colour a plain window's surface is drawn in under the active look.
QColor surfaceColour()
{
    QWidget surface;
    // Without WA_StyledBackground a plain QWidget does not paint a style-sheet background, so the
    // grab would miss the sheet's colour.
    surface.setAttribute(Qt::WA_StyledBackground);
    surface.resize(20, 20);
    // The centre pixel of the 20 x 20 grab is read, which stays clear of any border the look may
    // draw.
    return surface.grab().toImage().pixelColor(10, 10);
}

// Holds the style name and the sheet together, so that one defaulted == can show a failed call
// changed neither.
struct Look
{
    QString style;
    QString sheet;
    bool operator==(const Look &) const = default;
};

Look activeLook()
{
    return {qApp->style()->name(), qApp->styleSheet()};
}

} // namespace

class TestStyleManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fPlainStyle = qApp->style()->name(); }
    void cleanup()
    {
        qApp->setStyleSheet(QString());
        qApp->setStyle(QStyleFactory::create(fPlainStyle));
    }

    void goldenGraphiteAndBack()
    {
        const QString sheet = goldenGraphiteSheet();
        QVERIFY(!sheet.isEmpty());
        // The recorder is created before both switches, so the final check proves that neither
        // switch showed a message.
        MessageDialogRecorder messages;

        QVERIFY(SetActiveStyle(QLatin1String(kGoldenGraphiteStyle)));
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(surfaceColour(), graphite);

        QVERIFY(SetActiveStyle(QLatin1String(kWindowsStyle)));
        QVERIFY(qApp->styleSheet().isEmpty());
        QCOMPARE(qApp->style()->name().toLower(), QStringLiteral("windows"));
        QVERIFY(surfaceColour() != graphite);
        QVERIFY(messages.messages().isEmpty());
    }

    void unknownStyleIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromGoldenGraphite");
        QTest::newRow("a style not carried") << QStringLiteral("Emerald Light Slate") << false;
        QTest::newRow("no name") << QString() << false;
        // This row starts under Golden Graphite, so the test also proves that a failed switch
        // keeps a non-empty sheet.
        QTest::newRow("under Golden Graphite") << QStringLiteral("Emerald Light Slate") << true;
    }
    // The error box is the only effect: the look in force stays.
    void unknownStyleIsReported()
    {
        QFETCH(QString, name);
        QFETCH(bool, fromGoldenGraphite);
        if (fromGoldenGraphite)
            QVERIFY(SetActiveStyle(QLatin1String(kGoldenGraphiteStyle)));
        const Look before = activeLook();

        MessageDialogRecorder messages;
        QVERIFY(!SetActiveStyle(name));
        QCOMPARE(messages.messages().size(), 1);
        const RecordedMessage &shown = messages.messages().first();
        QCOMPARE(shown.kind, TMessageForm::Kind::Error);
        // For the "no name" row the expected text is "Style '' not found".
        QCOMPARE(shown.text, QStringLiteral("Style '%1' not found").arg(name));
        QCOMPARE(shown.caption, QGuiApplication::applicationDisplayName());
        QVERIFY(activeLook() == before);
    }

private:
    QString fPlainStyle;
};

QTEST_MAIN(TestStyleManager)
#include "tst_stylemanager.moc"
