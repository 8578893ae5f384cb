#pragma once

#include "db/dm_main.h"
#include "db/uLog.h"
#include "merge/HierarchyTree.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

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

// Another attachment in the middle of its own change to a trigger, which holds the
// trigger's system row until it commits or rolls back.
inline void beginTriggerChange(TestDatabase &db, const QString &trigger)
{
    db.connection().StartTransaction();
    db.exec(QStringLiteral("alter trigger %1 inactive").arg(trigger));
}

// The tool's data module on a fresh copy of the demo database, a connection of the test's
// own on the same file for setting up and checking, every message dialog answered and
// recorded, and a folder for the merge state file.
struct MergeFixture
{
    MergeFixture()
    {
        tool.conx.setDatabase(check.path());
        tool.conx.Open();
        dm = &tool;
    }
    ~MergeFixture() { dm = nullptr; }
    Q_DISABLE_COPY_MOVE(MergeFixture)

    QString stateFileName() const { return folder.filePath(QStringLiteral("TarvikHierarchy.ini")); }

    TestDatabase check;
    Tdm tool; // after check, so that it is closed first
    MessageDialogRecorder messages;
    QTemporaryDir folder;
};
