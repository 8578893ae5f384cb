#pragma once

#include "core/Reporter.h"

#include <QStringList>
#include <functional>

// Records what logic classes report, for tests without windows; questions get the answer
// set in `answer`, and `onProgress` lets a test act at a given point of a long step.
class RecordingReporter : public Reporter
{
public:
    void showProgress(const QString &text) override
    {
        progressTexts.append(text);
        if (onProgress)
            onProgress(text);
    }
    void setProgressMax(int count) override { progressMaxima.append(count); }
    void stepProgress() override { ++steps; }
    void closeProgress() override { ++closes; }
    void showError(const QString &text) override
    {
        errors.append(text);
        if (onMessage)
            onMessage(text);
    }
    void listFailure(const QString &text) override { failures.append(text); }
    void showInfo(const QString &text) override
    {
        infos.append(text);
        if (onMessage)
            onMessage(text);
    }
    bool confirm(const QString &question) override
    {
        questions.append(question);
        if (onMessage)
            onMessage(question);
        return answer;
    }

    QStringList progressTexts;
    QList<int> progressMaxima;
    int steps = 0;
    int closes = 0;
    QStringList errors;
    QStringList failures; // listed while a run went on
    QStringList infos;
    QStringList questions;
    bool answer = false;
    std::function<void(const QString &)> onProgress;
    // Called for each message a person would have to read or answer (errors, notes, questions).
    std::function<void(const QString &)> onMessage;
};
