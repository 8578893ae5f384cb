/*
 * Checks the message boxes' layout, texts, colours and closing through the dialog hook rather than
 * by running them. init clears lastShown and installs recordAndPressOk, so each ShowErrorBox or
 * ShowInfoBox call hands its built form to the hook, which stores a Shown snapshot and answers at
 * once. Each test then compares the snapshot with the design's pixel numbers. Some tests swap in a
 * hook of their own that shows the form and drives it with keys or clicks. cleanup removes the
 * hook and the application style sheet, so nothing carries over to the next test.
 */
#include "gui/AdvDialogs.h"
#include "testkit/WidgetLookup.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

// What a dialog looked like when it was handed to the hook.
struct Shown
{
    // The form's size. The rectangles below are geometry() values in each widget's parent, so the
    // button's is relative to the button strip.
    QSize client;
    QRect label;
    QRect icon;
    QRect strip;
    QRect button;
    QString labelText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString caption;
    QString buttonText;
    QFont labelFont;
    TMessageForm::Kind kind = TMessageForm::Kind::Error;
    bool iconShown = false;
    QImage picture;
};

// Emptied by init before each test, so a set value proves the hook ran for this test's call.
std::optional<Shown> lastShown;

int recordAndPressOk(TMessageForm &form)
{
    Shown shown;
    shown.client = form.size();
    shown.label = child<QLabel>(form, "MsgLabel")->geometry();
    shown.icon = child<QLabel>(form, "image")->geometry();
    shown.strip = child<QFrame>(form, "pnButtons")->geometry();
    shown.labelText = child<QLabel>(form, "MsgLabel")->text();
    shown.labelFormat = child<QLabel>(form, "MsgLabel")->textFormat();
    shown.labelFont = child<QLabel>(form, "MsgLabel")->font();
    shown.caption = form.windowTitle();
    shown.kind = form.kind();
    shown.iconShown = !child<QLabel>(form, "image")->pixmap().isNull();
    // QList::value gives nullptr when the form has no buttons, which leaves button and buttonText
    // empty.
    QPushButton *ok = form.buttons().value(0);
    if (ok) {
        shown.button = ok->geometry();
        shown.buttonText = ok->text();
    }
    shown.picture = form.grab().toImage();
    lastShown = shown;
    // The tests expect the show functions to report this answer as 1.
    return TMessageForm::ButtonResultBase;
}

int halfScreen()
{
    return QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
}

int lineHeight()
{
    // Bold 13-pixel Tahoma, the message font oneLineMessage expects, so the measures here match
    // the label's.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    return QFontMetrics(font).height();
}

// Words enough to be `width` pixels wide in the message font, at least.
QString wordsWiderThan(int width)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QString text = QStringLiteral("Word");
    // Adds words only while the text still fits, so the result is the shortest such text strictly
    // wider than width, just past the threshold it tests.
    while (metrics.horizontalAdvance(text) <= width)
        text += QStringLiteral(" word");
    return text;
}

bool hasColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // The bounds are inclusive because QRect's right() and bottom() are the last pixels inside.
    // The colour must match exactly, so blended edge pixels do not count.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

} // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        lastShown.reset();
        SetMessageDialogHook(recordAndPressOk);
    }
    void cleanup()
    {
        // Reset, so a hook or a dark sheet set by one test cannot affect the next.
        SetMessageDialogHook({});
        qApp->setStyleSheet(QString());
    }

    void oneLineMessage()
    {
        QCOMPARE(ShowErrorBox(QStringLiteral("No rows")), 1);
        QVERIFY(lastShown);
        const Shown &shown = *lastShown;
        // For a short message the expected numbers are a 220 by 120 minimum client and a 32-pixel
        // icon 10 from the left, centred on y 32. The label starts 25 pixels right of the icon, a
        // 45-pixel strip runs along the bottom, and the 75 by 25 button sits 10 pixels in from the
        // strip's right and top.
        QCOMPARE(shown.client, QSize(220, 120));
        QCOMPARE(shown.icon, QRect(10, 32 - 16, 32, 32));
        QCOMPARE(shown.label.left(), 32 + 25);
        // Text centred on the icon, to the pixel the integer halves allow.
        QVERIFY(qAbs(shown.label.center().y() - shown.icon.center().y()) <= 1);
        QCOMPARE(shown.strip, QRect(0, 120 - 45, 220, 45));
        QCOMPARE(shown.button, QRect(220 - 10 - 75, 10, 75, 25));
        QCOMPARE(shown.buttonText, QStringLiteral("&Ok"));
        QVERIFY(shown.labelFont.bold());
        QCOMPARE(shown.labelFont.pixelSize(), 13);
    }

    // There are three cases. An explicit line break gives two lines aligned with the icon's top. A
    // text just over half the screen plus 40 stays on one line, centred on the icon. A text over
    // half the screen plus 100 wraps at half the screen plus 80.
    void placement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<bool>("topAligned");
        QTest::newRow("two lines") << QStringLiteral("First line\nSecond line") << false << true;
        QTest::newRow("just narrow enough") << wordsWiderThan(halfScreen() + 40) << false << false;
        QTest::newRow("wider than half the screen + 100")
            << wordsWiderThan(halfScreen() + 100) << true << true;
    }
    void placement()
    {
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        QFETCH(bool, topAligned);
        ShowInfoBox(text);
        QVERIFY(lastShown);
        const Shown &shown = *lastShown;
        if (wraps) {
            QCOMPARE(shown.label.width(), halfScreen() + 80);
            QVERIFY(shown.label.height() >= 2 * lineHeight());
        } else {
            QVERIFY(shown.label.width() <= halfScreen() + 100);
        }
        if (topAligned) {
            QCOMPARE(shown.label.top(), 18);
            QCOMPARE(shown.icon.top(), 18);
        } else {
            QVERIFY(qAbs(shown.label.center().y() - shown.icon.center().y()) <= 1);
        }
        // The client grows from the label: 32 for the icon plus 35 across, and 25 plus 67 down.
        // For example, a 300 by 16 label gives max(220, 367) = 367 wide and max(120, 108) = 120
        // high.
        const int width = std::max(220, 32 + shown.label.width() + 35);
        const int height = std::max(120, shown.label.height() + 25 + 67);
        QCOMPARE(shown.client, QSize(width, height));
        QCOMPARE(shown.button, QRect(width - 10 - 75, 10, 75, 25));
        // The whole text fits in the label.
        const QFontMetrics metrics(shown.labelFont);
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, shown.label.width(), 10000), Qt::TextWordWrap, text);
        QVERIFY(needed.height() <= shown.label.height());
    }

    // Only the last line break is dropped. An inner CR LF is expected as a plain LF.
    void finalLineBreakRemoved_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF") << QStringLiteral("Merge failed\r\n") << QStringLiteral("Merge failed");
        QTest::newRow("LF") << QStringLiteral("Merge failed\n") << QStringLiteral("Merge failed");
        QTest::newRow("CR LF inside")
            << QStringLiteral("Merge\r\nfailed\r\n") << QStringLiteral("Merge\nfailed");
    }
    void finalLineBreakRemoved()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        ShowErrorBox(text);
        QVERIFY(lastShown);
        QCOMPARE(lastShown->labelText, shown);
        // The label is exactly as high as the text itself, so no empty line is left for the
        // removed break.
        QCOMPARE(lastShown->label.height(), QFontMetrics(lastShown->labelFont).size(0, shown).height());
    }

    void ampersandShownAsIs()
    {
        ShowInfoBox(QStringLiteral("Fuel & Lubricants"));
        QVERIFY(lastShown);
        QCOMPARE(lastShown->labelText, QStringLiteral("Fuel & Lubricants"));
        // The flag 0 in size() shows no mnemonic, so the ampersand counts as a character. The
        // label being exactly that wide shows that it is neither a shortcut marker nor markup.
        QCOMPARE(lastShown->labelFormat, Qt::PlainText);
        const int width =
            QFontMetrics(lastShown->labelFont).size(0, QStringLiteral("Fuel & Lubricants")).width();
        QCOMPARE(lastShown->label.width(), width);
    }

    void kindAndCaption_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shownCaption");
        QTest::newRow("error, application title")
            << true << QString() << QGuiApplication::applicationDisplayName();
        QTest::newRow("info, own caption") << false << QStringLiteral("Notice") << QStringLiteral("Notice");
    }
    void kindAndCaption()
    {
        QFETCH(bool, error);
        QFETCH(QString, caption);
        QFETCH(QString, shownCaption);
        const int result = error ? ShowErrorBox(QStringLiteral("Text"), caption)
                                 : ShowInfoBox(QStringLiteral("Text"), caption);
        QCOMPARE(result, 1);
        QVERIFY(lastShown);
        QCOMPARE(lastShown->kind, error ? TMessageForm::Kind::Error : TMessageForm::Kind::Information);
        QVERIFY(lastShown->iconShown);
        QCOMPARE(lastShown->caption, shownCaption);
    }

    void results()
    {
        // With a hook that answers 0, the error box passes the answer through, while the
        // information box reports 1 whatever was pressed.
        SetMessageDialogHook([](TMessageForm &) { return 0; });
        QCOMPARE(ShowErrorBox(QStringLiteral("Not answered with Ok")), 0);
        QCOMPARE(ShowInfoBox(QStringLiteral("Not answered with Ok")), 1);
    }

    // The look holds under a dark application style sheet as well.
    void colours_data()
    {
        QTest::addColumn<QString>("applicationSheet");
        QTest::newRow("no style sheet") << QString();
        QTest::newRow("dark style sheet")
            << QStringLiteral("QWidget { background-color: #2b2d30; color: #e8e2d0; }");
    }
    void colours()
    {
        QFETCH(QString, applicationSheet);
        qApp->setStyleSheet(applicationSheet);
        ShowErrorBox(QStringLiteral("Colours"));
        QVERIFY(lastShown);
        const QImage &picture = lastShown->picture;
        // Even under the dark sheet, the message area must keep the application palette's Base
        // colour and the strip its fixed grey. Some pixel inside the label must be exactly (0, 90,
        // 191).
        QCOMPARE(picture.pixelColor(2, 2), QGuiApplication::palette().color(QPalette::Base));
        QCOMPARE(picture.pixelColor(2, lastShown->strip.top() + 2), QColor(245, 245, 245));
        QVERIFY(hasColour(picture, lastShown->label, QColor(0, 90, 191)));
    }

    void onlyTheButtonCloses()
    {
        bool stayedOpen = false;
        bool closedByEnter = false;
        SetMessageDialogHook([&](TMessageForm &form) {
            form.show();
            // -1 is not the Ok answer, so the outer comparison with 1 fails if the window never
            // appears.
            if (!QTest::qWaitForWindowExposed(&form))
                return -1;
            // Escape, Alt+F4 and close() are each tried on the shown form. It must stay visible
            // through all three and close only on Return.
            QTest::keyClick(&form, Qt::Key_Escape);
            QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier);
            form.close(); // what the title bar's close does
            stayedOpen = form.isVisible();
            QTest::keyClick(&form, Qt::Key_Return);
            closedByEnter = !form.isVisible();
            return form.result();
        });
        QCOMPARE(ShowErrorBox(QStringLiteral("Stay open")), 1);
        QVERIFY(stayedOpen);
        QVERIFY(closedByEnter);
    }

    void okButtonClick()
    {
        SetMessageDialogHook([](TMessageForm &form) {
            form.show();
            QTest::mouseClick(form.buttons().value(0), Qt::LeftButton);
            // Still visible after the click means the button did not close the form, and -1 fails
            // the outer comparison.
            return form.isVisible() ? -1 : form.result();
        });
        QCOMPARE(ShowErrorBox(QStringLiteral("Click")), 1);
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
