#include "merge/CountPerKey.h"

#include "core/db/Query.h"

namespace {

// A CASE per key is evaluated for every row fetched, and each pass reads the data pages of
// its keys' rows again: on 2 million sales lines passes of 3 to 7 keys cost least.
constexpr qsizetype keysPerPass = 5;

// "select count(case COLUMN when :K0 then 1 end), ... from TABLE where COLUMN in (:K0, ...)":
// the rows are fetched in the order they lie, through the index's bitmap, and nothing is
// sorted, so that the memory stays the same whatever the table holds.
QString passSql(const QString &table, const QString &column)
{
    QStringList counts;
    QStringList keys;
    for (qsizetype i = 0; i < keysPerPass; ++i) {
        keys.append(QStringLiteral(":K%1").arg(i));
        counts.append(QStringLiteral("count(case %1 when %2 then 1 end)").arg(column, keys.last()));
    }
    return QStringLiteral("select %1 from %2 where %3 in (%4)")
        .arg(counts.join(QStringLiteral(", ")), table, column, keys.join(QStringLiteral(", ")));
}

} // namespace

QHash<qint32, qint64> CountPerKey(db::Query &query, const QString &table, const QString &column,
                                  const QList<qint32> &keys)
{
    QHash<qint32, qint64> counts;
    query.Close();
    query.setSQL(passSql(table, column));
    for (qsizetype start = 0; start < keys.size(); start += keysPerPass) {
        const QList<qint32> pass = keys.mid(start, keysPerPass);
        // A short last pass asks for its first key again.
        for (qsizetype i = 0; i < keysPerPass; ++i)
            query.ParamByName(QStringLiteral("K%1").arg(i)).setValue(pass.value(i, pass.first()));
        query.Open();
        for (qsizetype i = 0; i < pass.size(); ++i) {
            if (const qint64 rows = query.Fields(int(i)).AsLargeInt(); rows > 0)
                counts.insert(pass.at(i), rows);
        }
        query.Close();
    }
    return counts;
}
