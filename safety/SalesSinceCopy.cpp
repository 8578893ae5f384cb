/*
 * Records the highest key of each sales table present just before a safety copy, and later counts
 * the rows above those keys in the live database. RecordSalesAtCopy creates TARVIK_COPY_SALES when
 * it is missing. It finds each key with probes that use the ascending index rather than a scan,
 * and writes every mark in one transaction keyed by the copy's bare file name. SalesRowsSinceCopy
 * reads the marks for that name and adds up one count per table. Both take the key column from the
 * repointedTables list.
 */
#include "safety/SalesSinceCopy.h"

#include "core/ErrorReport.h"
#include "core/db/Connection.h"
#include "core/db/FbError.h"
#include "core/db/Query.h"
#include "core/db/uLog.h"
#include "merge/MergeTables.h"

#include <QList>
#include <limits>

namespace {

// The SQL texts below spell the table name out again, while the existence checks use this
// constant, so both must name the same table.
const QString markTable = QStringLiteral("TARVIK_COPY_SALES");

// The names stay short enough for the key's index on a database of 4 KB pages.
const QString createMarkTable = QStringLiteral("create table TARVIK_COPY_SALES (\n"
                                               "  COPY_NAME varchar(120) not null,\n"
                                               "  TABLE_NAME varchar(63) not null,\n"
                                               "  LAST_KEY bigint,\n"
                                               "  primary key (COPY_NAME, TABLE_NAME))");

// Only the tables the database holds get a mark, so a schema without some of them still gets a
// record.
constexpr const char *salesTables[] = {
    "TBL_SALES",
    "TBL_SALES_EX",
    "TBL_LIVE_SALES",
    "TBL_SERVICES",
    "TBL_SCALES_TRANSACTION_LINES",
    "TBL_SALES_TANKS",
    "TBL_VOIDS",
    "TBL_DAILY_SALES",
    "TBL_SALES_PAYMENT_SUMMARY",
};

// The key column listed for the table in repointedTables, or an empty string when the table is not
// listed.
QString keyColumn(const QString &table)
{
    for (const RepointedTable &repointed : repointedTables)
        if (table == QLatin1String(repointed.table))
            return QLatin1String(repointed.keyColumns);
    return QString();
}

// The copy's own name, whatever form of path the writer uses.
QString copyName(const QString &copyFile)
{
    // Whichever separator comes last marks where the name starts. With neither, both searches give
    // -1 and the whole string is kept. For example, "d:\data\backups\shop-1.fdb" gives
    // "shop-1.fdb".
    return copyFile.mid(qMax(copyFile.lastIndexOf(u'/'), copyFile.lastIndexOf(u'\\')) + 1);
}

bool tableExists(db::Connection &connection, const QString &table)
{
    db::Query query(connection);
    query.setSQL(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :NAME"));
    query.ParamByName(QStringLiteral("NAME")).setValue(table);
    query.Open();
    return query.Fields(0).AsInteger() > 0;
}

void ensureMarkTable(db::Connection &connection)
{
    if (tableExists(connection, markTable))
        return;
    // A failed create is raised again only when the table is still absent afterwards.
    try {
        db::Query query(connection);
        query.setSQL(createMarkTable);
        query.ExecSQL();
    } catch (const db::FbError &) {
        // Another program made it at the same moment.
        if (!tableExists(connection, markTable))
            throw;
    }
}

// The highest key through the ascending index of the table's primary key, probing for the
// lowest key at or above a value: Firebird finds max() only through a descending index, and
// a scan of a year of sales lines would hold up every copy by seconds. Empty: none.
std::optional<qint64> highestKey(db::Connection &connection, const QString &table, const QString &column)
{
    db::Query lowest(connection);
    lowest.setSQL(QStringLiteral("select first 1 %2 from %1 order by %2").arg(table, column));
    lowest.Open();
    // No rows means the table was empty, which is recorded as a null LAST_KEY.
    if (lowest.Eof())
        return std::nullopt;
    qint64 low = lowest.Fields(0).AsLargeInt();
    // The search stays within the column's type: up to the largest 64-bit value for a bigint key,
    // otherwise up to the largest 32-bit value.
    const qint64 limit = lowest.Fields(0).DataType() == db::FieldType::BigInt
                             ? std::numeric_limits<qint64>::max()
                             : qint64(std::numeric_limits<qint32>::max());
    lowest.Close();

    db::Query probe(connection);
    probe.setSQL(
        QStringLiteral("select first 1 %2 from %1 where %2 >= :FROM order by %2").arg(table, column));
    auto keyFrom = [&probe](qint64 from) -> std::optional<qint64> {
        probe.ParamByName(QStringLiteral("FROM")).setValue(from);
        probe.Open();
        std::optional<qint64> key;
        if (!probe.Eof())
            key = probe.Fields(0).AsLargeInt();
        probe.Close();
        return key;
    };
    // low is a key; steps that double find a value with no key at or above it (high), and
    // halving between the two closes in on the last key.
    qint64 high = limit;
    qint64 step = 1;
    // Example with keys 5, 6 and 9 in an integer column: probes from 6 (finds 6), from 8 (finds 9)
    // and from 13 (none) give low 9 and high 13. Halving then probes 11 and 10, both empty, and 9
    // is returned. The step is capped at half the limit before doubling, so it never overflows,
    // and from never passes limit.
    while (low < limit) {
        const qint64 from = low + qMin(step, limit - low);
        const std::optional<qint64> key = keyFrom(from);
        if (!key) {
            high = from;
            break;
        }
        low = *key;
        step = qMin(step, limit / 2) * 2;
    }
    // low is always a key and no key lies at or above high, so once they are adjacent low is the
    // highest key. When the doubling reached limit itself, low equals limit and this loop does
    // nothing.
    while (high - low > 1) {
        const qint64 middle = low + (high - low) / 2;
        if (const std::optional<qint64> key = keyFrom(middle))
            low = *key;
        else
            high = middle;
    }
    return low;
}

} // namespace

void RecordSalesAtCopy(db::Connection &connection, const QString &copyFile)
{
    try {
        ensureMarkTable(connection);
        // Every key is read before the transaction starts, so the writes below commit together or
        // not at all.
        QList<std::pair<QString, std::optional<qint64>>> marks;
        for (const char *name : salesTables) {
            const QString table = QLatin1String(name);
            if (tableExists(connection, table))
                marks.append({table, highestKey(connection, table, keyColumn(table))});
        }
        connection.StartTransaction();
        try {
            db::Query insert(connection);
            // A record already held for the same copy name and table is overwritten rather than
            // doubled. A table that was empty gets a null LAST_KEY.
            insert.setSQL(QStringLiteral("update or insert into TARVIK_COPY_SALES (COPY_NAME, TABLE_NAME, "
                                         "LAST_KEY) values (:COPY, :TABLE_NAME, :LAST_KEY) "
                                         "matching (COPY_NAME, TABLE_NAME)"));
            for (const auto &[table, key] : marks) {
                insert.ParamByName(QStringLiteral("COPY")).setValue(copyName(copyFile));
                insert.ParamByName(QStringLiteral("TABLE_NAME")).setValue(table);
                insert.ParamByName(QStringLiteral("LAST_KEY")).setValue(key ? QVariant(*key) : QVariant());
                insert.ExecSQL();
            }
            connection.Commit();
        } catch (...) {
            connection.Rollback();
            throw;
        }
    } catch (const std::exception &error) {
        LogDebug(QStringLiteral("The sales written since the copy %1 will not be known: %2")
                     .arg(copyName(copyFile), ExceptionText(error)),
                 0);
    }
}

std::optional<qint64> SalesRowsSinceCopy(db::Connection &connection, const QString &copyFile)
{
    // Without the mark table no copy was ever recorded here, so the result is unknown rather than
    // zero.
    if (!tableExists(connection, markTable))
        return std::nullopt;
    db::Query marks(connection);
    marks.setSQL(
        QStringLiteral("select TABLE_NAME, LAST_KEY from TARVIK_COPY_SALES where COPY_NAME = :COPY"));
    marks.ParamByName(QStringLiteral("COPY")).setValue(copyName(copyFile));
    marks.Open();
    QList<std::pair<QString, QVariant>> tables;
    for (; !marks.Eof(); marks.Next())
        tables.append({marks.Fields(0).AsString(), marks.Fields(1).Value()});
    marks.Close();
    if (tables.isEmpty())
        return std::nullopt;
    qint64 rows = 0;
    for (const auto &[table, lastKey] : tables) {
        db::Query count(connection);
        const QString column = keyColumn(table);
        // A table empty when the copy was taken: every row is new.
        count.setSQL(lastKey.isNull()
                         ? QStringLiteral("select count(*) from %1").arg(table)
                         : QStringLiteral("select count(*) from %1 where %2 > :LAST_KEY").arg(table, column));
        // Only the second form of the query has the parameter, so it is bound only then.
        if (!lastKey.isNull())
            count.ParamByName(QStringLiteral("LAST_KEY")).setValue(lastKey);
        count.Open();
        // The counts add up across tables: 3 new rows in TBL_SALES and 1 in TBL_VOIDS give 4.
        rows += count.Fields(0).AsLargeInt();
    }
    return rows;
}
