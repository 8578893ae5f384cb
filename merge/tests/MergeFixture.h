#pragma once

#include "core/db/dm_main.h"
#include "merge/HierarchyForcing.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "testkit/RecordingReporter.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QTemporaryDir>
#include <memory>

// One row of the table that refers to department dept, its keys out of the demo's range
// (rowKey, distinct per row where one table gets several).
inline QString fixtureRow(const QString &table, const QString &column, const QString &keyColumns, int dept,
                          int rowKey = 990001)
{
    QStringList columns;
    QStringList values;
    for (const QString &key : keyColumns.split(u',')) {
        if (key == column)
            continue;
        columns.append(key);
        values.append(key == QLatin1String("INVOICE_ID") || key == QLatin1String("PROMO_ID")
                          ? QStringLiteral("1")
                      : key == QLatin1String("PTYPE") ? QStringLiteral("'Z'")
                                                      : QString::number(rowKey));
    }
    columns.append(column);
    values.append(QString::number(dept));
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columns.join(u','), values.join(u','));
}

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

// The demo as the merge window leaves it on opening: the hierarchy forced and the tree
// loaded. False when the forcing step failed.
inline bool forceAndLoad(MergeFixture &fixture, HierarchyTree &tree)
{
    if (!HierarchyForcing(fixture.tool, fixture.reporter).run())
        return false;
    QStringList originals;
    QStringList hierarchy;
    tree = HierarchyTree();
    HierarchyLoader(fixture.tool, fixture.reporter).loadAll(originals, hierarchy, tree);
    return true;
}
