#pragma once

#include "core/db/uLog.h"
#include "testkit/RegistryFixture.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

// The process's log, written beside a program path in a folder of its own so that a test
// can read what was logged. One per test process, like the tool's own.
class TestLog
{
public:
    TestLog() : fLog(programPath()) {}
    Q_DISABLE_COPY_MOVE(TestLog)

    QString text() const
    {
        QFile file(LogFileNameFor(programPath(), QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    static QString programPath()
    {
        static QTemporaryDir folder;
        return folder.filePath(QStringLiteral("TarvikHierarchy"));
    }

    RegistryFixture fRegistry; // debug level 0: only level-0 lines
    CLog fLog;
};
