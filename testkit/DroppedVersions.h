#pragma once

#include "testkit/TestDatabase.h"

#include <QString>

// The old record versions the current attachment has dropped so far (purged or expunged).
inline const QString DroppedVersionsSql =
    QStringLiteral("select s.MON$RECORD_PURGES + s.MON$RECORD_EXPUNGES from MON$ATTACHMENTS a join "
                   "MON$RECORD_STATS s on s.MON$STAT_ID = a.MON$STAT_ID where a.MON$ATTACHMENT_ID = "
                   "current_connection");

// The old versions a full read of the table finds and drops: the ones nobody cleared.
inline int VersionsDroppedByReading(TestDatabase &db, const QString &table)
{
    const int before = db.count(DroppedVersionsSql);
    db.count(QStringLiteral("select count(*) from ") + table);
    return db.count(DroppedVersionsSql) - before;
}
