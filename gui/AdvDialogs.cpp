/*
 * Shows the tool's own modal message boxes. showMessage lets pending events run, beeps and builds
 * a TMessageForm under a wait cursor, then either runs it with exec or, when SetMessageDialogHook
 * has installed a hook, hands the built form to the hook and takes its return value as the result.
 * The constructor builds the panels, places and wraps the message, creates buttons of one shared
 * width, sizes the client area from the largest of the minimum, the message row and the button
 * row, and centres the dialog on the primary screen. Each button ends the dialog with
 * ButtonResultBase plus its caption index, and reject does nothing. ShowErrorBox, ShowInfoBox and
 * ShowQuestionBox turn that number into their own return values.
 */
#include "gui/AdvDialogs.h"

#include "core/ErrorReport.h"
#include "core/db/uLog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Empty by default. While it is set, showMessage calls it in place of exec; SetMessageDialogHook
// swaps it.
MessageDialogHook messageHook;

constexpr int MinClientWidth = 220;
constexpr int MinClientHeight = 120;
// Height of the grey strip at the bottom; pnMain gets the client height minus this.
constexpr int ButtonStripHeight = 45;
constexpr int IconSize = 32;
// The button height every Show* function passes to the form.
constexpr int OkButtonHeight = 25;

QFont dialogFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont messageFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// The dialog keeps its own look under every application style: white message
// area, light grey strip, bold blue text.
QString dialogStyleSheet()
{
    // The message area takes the palette's Base colour; the button strip keeps a fixed grey
    // whatever the palette.
    const QColor area = QGuiApplication::palette().color(QPalette::Base);
    return QStringLiteral("#pnMain { background-color: %1; }"
                          "#pnButtons { background-color: rgb(245, 245, 245); }"
                          "#MsgLabel { color: rgb(0, 90, 191); background: transparent; }"
                          "#image { background: transparent; }")
        .arg(area.name());
}

int halfScreenWidth()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Yields 0 without a primary screen, so placeMessage then wraps any message wider than 100 px
    // at a width of 80 px.
    return screen ? screen->availableGeometry().width() / 2 : 0;
}

// Only the one final line break goes; Windows line breaks inside the text become
// plain ones so that they wrap like any other.
QString messageText(QString text)
{
    // Example: "a\r\nb\r\n" loses its final "\r\n" and becomes "a\nb"; "x\n\n" loses one "\n" and
    // keeps "x\n".
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// Scoped override cursor: the destructor restores it, so every set is matched by exactly one
// restore, even when construction throws.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

int showMessage(const QString &text, const QString &caption, TMessageForm::Kind kind,
                const QStringList &buttons = {QStringLiteral("&Ok")})
{
    QCoreApplication::processEvents();
    std::unique_ptr<TMessageForm> form;
    {
        // The wait cursor covers only the beep and the build; it is gone before exec, so the user
        // never waits on the open dialog under it.
        WaitCursor wait;
        QApplication::beep();
        form = std::make_unique<TMessageForm>(messageText(text), buttons, OkButtonHeight, caption, kind);
    }
    // With a hook the form is built and sized but never shown. Otherwise exec returns the code a
    // button passes to done().
    const int result = messageHook ? messageHook(*form) : form->exec();
    // The form is destroyed before the trailing processEvents, so the events that follow no longer
    // reach it.
    form.reset();
    QCoreApplication::processEvents();
    return result;
}

} // namespace

TMessageForm::TMessageForm(const QString &text, const QStringList &buttonCaptions, int buttonHeight,
                           const QString &caption, Kind kind)
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      fKind(kind)
{
    setObjectName(QStringLiteral("MessageForm"));
    // An empty caption falls back to the application's display name.
    setWindowTitle(caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption);
    setFont(dialogFont());
    setStyleSheet(dialogStyleSheet());
    buildPanels();

    // Only Kind::Error gets the critical icon; information and question boxes share the
    // information icon.
    const auto icon = kind == Kind::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(IconSize, IconSize));
    image->setGeometry(10, 12, IconSize, IconSize);
    placeMessage(text);

    // Example: two 75 px buttons need 2 × (75 + 7) + 13 = 177 px, and a 300 px message needs 32 +
    // 300 + 35 = 367 px, so the client is 367 px wide. A 16 px label with 25 px buttons gives 16 +
    // 25 + 67 = 108, raised to 120.
    const int buttonWidth = createButtons(buttonCaptions, buttonHeight);
    const int buttonCount = int(fButtons.size());
    const int clientWidth = std::max(
        {MinClientWidth, image->width() + MsgLabel->width() + 35, buttonCount * (buttonWidth + 7) + 13});
    const int clientHeight = std::max(MinClientHeight, MsgLabel->height() + buttonHeight + 67);
    setFixedSize(clientWidth, clientHeight);
    // These geometries must be set before placeButtons, which aligns the buttons against
    // pnButtons' width.
    pnBack->setGeometry(0, 0, clientWidth, clientHeight);
    pnMain->setGeometry(0, 0, clientWidth, clientHeight - ButtonStripHeight);
    pnButtons->setGeometry(0, clientHeight - ButtonStripHeight, clientWidth, ButtonStripHeight);
    placeButtons(buttonWidth);

    // Centred in the primary screen's available area; without a screen the position is left to the
    // window system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(clientWidth / 2, clientHeight / 2));
}

void TMessageForm::buildPanels()
{
    // Every child is parented into the form, which owns and deletes it. The object names are the
    // selectors of dialogStyleSheet.
    pnBack = new QFrame(this);
    pnBack->setObjectName(QStringLiteral("pnBack"));
    pnMain = new QFrame(pnBack);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    pnButtons = new QFrame(pnBack);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    image = new QLabel(pnMain);
    image->setObjectName(QStringLiteral("image"));
    MsgLabel = new QLabel(pnMain);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
}

void TMessageForm::placeMessage(const QString &text)
{
    MsgLabel->setFont(messageFont());
    MsgLabel->setTextFormat(Qt::PlainText); // "&" is shown as it is
    MsgLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MsgLabel->setWordWrap(true);
    MsgLabel->setText(text);

    const QFontMetrics metrics(MsgLabel->font());
    // Flags 0 measure the text unwrapped, one row per line break.
    QSize size = metrics.size(0, text);
    const int half = halfScreenWidth();
    // Wraps only past half the screen plus 100 px, then at half plus 80. Example: available width
    // 1920 gives half 960, so a 1200 px line wraps at 1040 px.
    if (size.width() > half + 100) {
        const int wrapWidth = half + 80;
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, wrapWidth, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
        size = QSize(wrapWidth, wrapped.height());
    }

    int labelTop = 18;
    int iconTop = 18;
    // A short message is centred on y = 32. Example: a 16 px line gives labelTop 32 − 8 = 24, and
    // because 2 × 16 > 16 the 32 px icon is centred too, at 32 − 16 = 16. Taller text keeps the
    // icon level with the label.
    if (size.height() < 28) {
        labelTop = 32 - size.height() / 2;
        iconTop = 2 * metrics.height() > size.height() ? 32 - image->height() / 2 : labelTop;
    }
    // The label starts 25 px to the right of the icon's width, that is at x = 57.
    MsgLabel->setGeometry(image->width() + 25, labelTop, size.width(), size.height());
    image->move(image->x(), iconTop);
}

int TMessageForm::createButtons(const QStringList &buttonCaptions, int buttonHeight)
{
    const QFontMetrics metrics(font());
    // Buttons share one width: at least 75 px, else the widest caption plus 8. The measurement
    // includes the "&" signs.
    int buttonWidth = 75;
    for (const QString &caption : buttonCaptions)
        buttonWidth = std::max(buttonWidth, metrics.horizontalAdvance(caption) + 8);

    for (int index = 0; index < buttonCaptions.size(); ++index) {
        auto *button = new QPushButton(buttonCaptions.at(index), pnButtons);
        button->setObjectName(QStringLiteral("button%1").arg(index));
        button->resize(buttonWidth, buttonHeight);
        button->setCursor(Qt::PointingHandCursor);
        // The index is captured by value, so each button ends exec with its own code,
        // ButtonResultBase plus its index.
        connect(button, &QPushButton::clicked, this, [this, index] { done(ButtonResultBase + index); });
        // Tab order follows the caption order.
        if (!fButtons.isEmpty())
            setTabOrder(fButtons.last(), button);
        fButtons.append(button);
    }
    if (!fButtons.isEmpty()) {
        // The first caption is the default button, so Enter presses it.
        fButtons.first()->setDefault(true);
        fButtons.first()->setFocus();
    }
    return buttonWidth;
}

void TMessageForm::placeButtons(int buttonWidth)
{
    // Right-aligned: the last caption sits at the right edge.
    const int count = int(fButtons.size());
    for (int index = 0; index < count; ++index) {
        // k counts positions from the right. Example: two 75 px buttons on a 220 px strip sit at x
        // = 220 − 10 − 75 − 82 = 53 and x = 135.
        const int k = count - 1 - index;
        fButtons.at(index)->move(pnButtons->width() - 10 - buttonWidth - k * (buttonWidth + 7), 10);
    }
}

QString TMessageForm::text() const
{
    return MsgLabel->text();
}

// QDialog::reject would end the dialog with Rejected; this empty override leaves it open.
void TMessageForm::reject()
{
    // Esc and every close request (title bar, Alt+F4) end here: only a button closes the dialog.
}

int ShowErrorBox(const QString &text, const QString &caption)
{
    const int result = showMessage(text, caption, TMessageForm::Kind::Error);
    // Only index 0, the sole "&Ok", gives 1; any other value a hook returns gives 0.
    return result == TMessageForm::ButtonResultBase ? 1 : 0;
}

int ShowInfoBox(const QString &text, const QString &caption)
{
    showMessage(text, caption, TMessageForm::Kind::Information);
    return 1;
}

bool ShowQuestionBox(const QString &text, const QString &caption)
{
    // "&No" comes first, so Enter and the default button never say yes by accident.
    const int result = showMessage(text, caption, TMessageForm::Kind::Information,
                                   {QStringLiteral("&No"), QStringLiteral("&Yes")});
    // "&Yes" is at index 1 of the caption list.
    return result == TMessageForm::ButtonResultBase + 1;
}

void ReportError(const std::exception_ptr &error)
{
    const QString message = ExceptionText(error);
    // Logged at level 0 before the dialog opens, so the entry exists while the user still sees the
    // box.
    LogDebug(message, 0);
    ShowErrorBox(message);
}

MessageDialogHook SetMessageDialogHook(MessageDialogHook hook)
{
    // Installs the new hook and hands back the previous one, which may be empty.
    return std::exchange(messageHook, std::move(hook));
}
