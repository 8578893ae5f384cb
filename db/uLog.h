#pragma once

#include <QString>

namespace db {
class Query;
}

// The weekly diagnostic log beside the program ("logs/<program>_<yyyy>_<ww>.log").
class CLog
{
public:
    CLog(); // raises SilentAbort when an instance already exists
    ~CLog();
    Q_DISABLE_COPY_MOVE(CLog)

    void logMessage(const QString &text);
    static CLog *instance();

private:
    QString LogFileName() const;
};

// Thrown by a second CLog; shows nothing.
struct SilentAbort
{
};

int GetDebugLevel();
bool IsDebugLevel(int level);
bool LogDebug(const QString &text, int level);
void LogQuery(const db::Query &query, int level);
