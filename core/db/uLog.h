#pragma once

#include "core/uUtils.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace db {
class Query;
}

// The weekly diagnostic log beside the program ("logs/<program>_<yyyy>_<ww>.log"). The file
// is opened, appended to and closed for every line, so it can be read while the tool runs.
// Text is written in the ANSI code page on Windows and in UTF-8 elsewhere.
class CLog
{
public:
    // Raises SilentAbort when an instance already exists.
    explicit CLog(const QString &programPath = ModuleFileName());
    ~CLog();
    Q_DISABLE_COPY_MOVE(CLog)

    // Never raises: a line that cannot be written is lost.
    void logMessage(const QString &text);
    static CLog *instance();
    QString programPath() const { return fProgramPath; }

private:
    QString LogFileName() const; // for this week; creates the folder when missing

    QString fProgramPath;
};

// Thrown by a second CLog; shows nothing.
struct SilentAbort
{
};

// The folder the log files go to: "logs" beside the running log's program path, or beside
// this program when there is no log. Ends in a delimiter.
QString LogFolder();
// The log file of the week that holds date, in the "logs" folder beside programPath.
QString LogFileNameFor(const QString &programPath, const QDate &date);
// One line as written: time stamp, the message with continuation lines indented under its
// first character and blanks and control characters trimmed, CR LF.
QString FormatLogLine(const QDateTime &time, const QString &text);
// The record LogQuery writes for a statement and its parameters (name, value as text).
QString BuildSqlRecord(const QStringList &sqlLines, const QList<QPair<QString, QString>> &params);

int GetDebugLevel(); // raises RegistryError for a value of the wrong type
bool IsDebugLevel(int level);

// While one lives, the debug level read from the registry when it was made holds, so that a
// run's thousands of statements do not read the registry each. Held over a run (the
// forcing, "Apply Changes"): a setting changed meanwhile counts from the next run. Outside
// every one, each line reads the setting afresh.
class DebugLevelScope
{
public:
    DebugLevelScope();
    ~DebugLevelScope();
    Q_DISABLE_COPY_MOVE(DebugLevelScope)
};
bool LogDebug(const QString &text, int level);
void LogQuery(const db::Query &query, int level);
