#pragma once

#include "gui/AdvDialogs.h"

#include <QList>
#include <QString>

struct RecordedMessage
{
    TMessageForm::Kind kind = TMessageForm::Kind::Error;
    QString text;
    QString caption;
};

// Answers every message dialog with its first button ("&Ok", or "&No" to a question) while
// it lives, or "&Yes" to questions once answerYes is set, and records what was shown; the
// previous hook comes back on destruction.
class MessageDialogRecorder
{
public:
    MessageDialogRecorder();
    ~MessageDialogRecorder();
    Q_DISABLE_COPY_MOVE(MessageDialogRecorder)

    const QList<RecordedMessage> &messages() const { return fMessages; }
    // Texts of the error dialogs only, the usual thing to check.
    QStringList errors() const;
    void clear() { fMessages.clear(); }

    bool answerYes = false;

private:
    QList<RecordedMessage> fMessages;
    MessageDialogHook fPrevious;
};
