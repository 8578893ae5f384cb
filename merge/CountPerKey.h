#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace db {
class Query;
}

// "select COLUMN + 0, count(*) from TABLE where COLUMN in (KEYS) group by 1": the rows per key.
// Grouped by the bare column, the engine walks the column's index in key order and reads a
// data page again for every key it holds (on 2 million sales lines 400,000 page reads); the
// expression makes it fetch the rows in the order they lie and sort the keys (21,000), in
// memory that grows with the table (CountPerKey below sorts nothing).
inline QString CountPerKeySql(const QString &table, const QString &column, const QString &keys)
{
    return QStringLiteral("select %2 + 0, count(*) from %1 where %2 in (%3) group by 1")
        .arg(table, column, keys);
}

// The rows of TABLE per key of COLUMN, in the query's transaction; keys without rows are left
// out. Raises db::FbError.
QHash<qint32, qint64> CountPerKey(db::Query &query, const QString &table, const QString &column,
                                  const QList<qint32> &keys);
