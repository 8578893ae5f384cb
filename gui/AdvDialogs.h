#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

class QLabel;
class QFrame;
class QPushButton;

// The tool's own modal message dialog: icon and bold blue message above a grey
// strip of buttons. It cannot be closed by Esc, Alt+F4 or the title bar; only a
// button ends it.
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    enum class Kind
    {
        Error,
        Information
    };

    // A button's result is ButtonResultBase plus its index in the caption list.
    static constexpr int ButtonResultBase = 100;

    // Builds and sizes the whole dialog; nothing is shown yet.
    TMessageForm(const QString &text, const QStringList &buttonCaptions, int buttonHeight,
                 const QString &caption, Kind kind);

    Kind kind() const { return fKind; }
    QList<QPushButton *> buttons() const { return fButtons; }
    // The message as shown, for the hooks that record it.
    QString text() const;

    void reject() override;

private:
    void buildPanels();
    void placeMessage(const QString &text);
    int createButtons(const QStringList &buttonCaptions, int buttonHeight);
    void placeButtons(int buttonWidth);

    // Children, named alike (objectName) for lookup.
    QFrame *pnBack = nullptr;
    QFrame *pnMain = nullptr;
    QFrame *pnButtons = nullptr;
    QLabel *image = nullptr;
    QLabel *MsgLabel = nullptr;

    Kind fKind;
    QList<QPushButton *> fButtons;
};

// Returns 1 when "&Ok" was pressed. An empty caption shows the application title.
int ShowErrorBox(const QString &text, const QString &caption = QString());
// Always returns 1.
int ShowInfoBox(const QString &text, const QString &caption = QString());

// A yes/no question with the buttons "&No" (default) and "&Yes"; true when "&Yes" was pressed.
bool ShowQuestionBox(const QString &text, const QString &caption = QString());

// An error that ends a step here: written to the log (always) and shown.
void ReportError(const std::exception_ptr &error);

// Test hook: when set, every dialog is built and sized as usual, then handed to the
// hook instead of being shown modally; the hook's return value is the dialog result
// (TMessageForm::ButtonResultBase plus the pressed button's index). Returns the
// previous hook so that it can be put back.
using MessageDialogHook = std::function<int(TMessageForm &)>;
MessageDialogHook SetMessageDialogHook(MessageDialogHook hook);
