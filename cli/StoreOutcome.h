#pragma once

#include "merge/DepartmentResult.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What one store's run did: the JSON report a chain's parent reads, and what the summary
// shows. exitCode follows ExitCode; message is the one line for the error stream when
// nothing was done.
struct StoreOutcome
{
    QString command; // "apply" or "undo": what `merged` means, merged or put back
    QString database;
    QDateTime started;
    qint64 milliseconds = 0;
    int exitCode = 2;
    QString message;
    QList<DepartmentResult> departments; // per pending merge, in the order they ran
    QString htmlReport;
    QStringList leftAlone; // descriptions
    QStringList unusedMappings;
    QString safetyCopy;       // the copy made before the run, where this computer sees it
    bool interrupted = false; // stopped by a signal before every department had its turn

    int mergedCount() const;
    int failedCount() const;
    int notAttemptedCount() const; // left for a later run when the run was stopped

    QJsonObject toJson() const;
    static StoreOutcome fromJson(const QJsonObject &object);
};

// Writes the outcome as JSON; raises std::runtime_error when the file cannot be written.
// Rows per table as JSON, as the preview and the store's report write them.
QJsonArray tablesToJson(const QList<TableRows> &tables);

void WriteOutcomeJson(const StoreOutcome &outcome, const QString &fileName);
// Reads it back; false when the file is missing or not such a report.
bool ReadOutcomeJson(const QString &fileName, StoreOutcome &outcome);
