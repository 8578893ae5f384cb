/*
 * Installs a message dialog hook that records each dialog's kind, text and title while the
 * recorder lives, and puts back the hook it replaced on destruction.
 */
#include "testkit/MessageRecorder.h"

#include <QLabel>

MessageDialogRecorder::MessageDialogRecorder()
{
    fPrevious = SetMessageDialogHook([this](TMessageForm &form) {
        fMessages.append({form.kind(), form.text(), form.windowTitle()});
        // Answers with the base result, unless answerYes is set and the dialog has more than one
        // button; then it answers with the result after it.
        return TMessageForm::ButtonResultBase + (answerYes && form.buttons().size() > 1 ? 1 : 0);
    });
}

MessageDialogRecorder::~MessageDialogRecorder()
{
    SetMessageDialogHook(std::move(fPrevious));
}

QStringList MessageDialogRecorder::errors() const
{
    QStringList texts;
    for (const RecordedMessage &message : fMessages) {
        if (message.kind == TMessageForm::Kind::Error)
            texts.append(message.text);
    }
    return texts;
}
