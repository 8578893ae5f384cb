#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QFrame;

// The tool's own modal message dialog: icon and bold blue message above a grey
// strip with one "&Ok" button.
class TMessageForm : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { Error, Information };
    // ... widgets: pnBack, pnMain, pnButtons, image, MsgLabel (objectNames alike)
};

// Returns 1 when "&Ok" was pressed. An empty caption shows the application title.
int ShowErrorBox(const QString &text, const QString &caption = QString());
int ShowInfoBox(const QString &text, const QString &caption = QString());

// Test hook: when set, every dialog is built and sized as usual, then handed to the
// hook instead of being shown modally; the hook's return value is the dialog result.
using MessageDialogHook = std::function<int(TMessageForm &)>;
void SetMessageDialogHook(MessageDialogHook hook);
