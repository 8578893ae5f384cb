#pragma once

#include "db/dm_main.h"
#include "merge/HierarchyTree.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QTemporaryDir>
#include <memory>

// Another attachment in the middle of its own change to a trigger, which holds the
// trigger's system row until it commits or rolls back.
inline void beginTriggerChange(TestDatabase &db, const QString &trigger)
{
    db.connection().StartTransaction();
    db.exec(QStringLiteral("alter trigger %1 inactive").arg(trigger));
}

// The tool's data module on a fresh copy of the demo database, a connection of the test's
// own on the same file for setting up and checking, a reporter that records what the logic
// reports, and a folder for the merge state file.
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
    RecordingReporter reporter;
    QTemporaryDir folder;
};
