/*
 * Records each original a run merged, with its target, in TARVIK_RUN_MERGED, and later re-points
 * rows that still carry an original's key. dueMerges reads a run's unswept pairs and follows
 * chains to their final target, and repoint rewrites one column through a CASE over those keys.
 * SweepLateSales does every re-pointed table plus TBL_PRODUCTS in one transaction. SweepDueRuns
 * gives every run with unswept rows a final sweep.
 */
#include "merge/LateSales.h"

#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/KeyLists.h"
#include "merge/MergeFailure.h"
#include "merge/MergeTables.h"
#include "merge/RunTables.h"

#include <QMap>

namespace {

// Original → the department its rows end in: a target that was itself merged later in the
// run passes them on.
QMap<qint32, qint32> dueMerges(db::Query &query, int runId)
{
    QMap<qint32, qint32> targets;
    query.Close();
    query.setSQL(
        QStringLiteral("select DEPT_ID, TARGET from TARVIK_RUN_MERGED where RUN_ID = :R and SWEPT = 0"));
    query.ParamByName(QStringLiteral("R")).setValue(runId);
    query.Open();
    for (; !query.Eof(); query.Next())
        targets.insert(query.Fields(0).AsInteger(), query.Fields(1).AsInteger());
    query.Close();
    // Follows a target that was itself merged: with 5→7 and 7→9, 5 ends at 9. Capping the hops at
    // the map size stops a cycle such as 7→9, 9→7 from looping forever.
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        for (int hops = 0; targets.contains(it.value()) && hops < targets.size(); ++hops)
            it.value() = targets.value(it.value());
    }
    return targets;
}

qint64 repoint(db::Query &query, const QString &table, const QString &column, const QMap<qint32, qint32> &map)
{
    query.Close();
    // Builds, for example, "update T set C = case C when 5 then 9 when 7 then 9 end where C in
    // (5,7)". The IN list keeps other rows out of the update, since a CASE without an else would
    // set them to null.
    query.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ") + column +
                 QStringLiteral(" = case ") + column + caseMapping(map) + QStringLiteral(" end where ") +
                 column + QStringLiteral(" in (") + keyList(map.keys()) + u')');
    query.ExecSQL();
    const qint64 rows = query.RowsAffected();
    query.Close();
    return rows;
}

QList<int> dueRuns(db::Query &query)
{
    QList<int> runs;
    query.Close();
    query.setSQL(QStringLiteral("select distinct RUN_ID from TARVIK_RUN_MERGED where SWEPT = 0 order by 1"));
    query.Open();
    for (; !query.Eof(); query.Next())
        runs.append(query.Fields(0).AsInteger());
    query.Close();
    return runs;
}

} // namespace

void RecordMergedDepartment(db::Connection &connection, int runId, qint32 original, qint32 target)
{
    db::Query query(connection);
    query.setSQL(QStringLiteral(
        "update or insert into TARVIK_RUN_MERGED (RUN_ID, DEPT_ID, TARGET, SWEPT) values (:R, :D, :T, 0)"));
    query.ParamByName(QStringLiteral("R")).setValue(runId);
    query.ParamByName(QStringLiteral("D")).setValue(original);
    query.ParamByName(QStringLiteral("T")).setValue(target);
    query.ExecSQL();
}

QList<TableRows> SweepLateSales(Tdm &dm, int runId, bool finalSweep)
{
    QList<TableRows> swept;
    db::Query query(dm.conx);
    // One transaction for every table, so the sweep commits all of them or none.
    dm.conx.StartTransaction();
    try {
        const QMap<qint32, qint32> targets = dueMerges(query, runId);
        if (!targets.isEmpty()) {
            for (const RepointedTable &entry : repointedTables) {
                const QString table = QLatin1String(entry.table);
                if (const qint64 rows = repoint(query, table, QLatin1String(entry.column), targets); rows > 0)
                    swept.append({table, MergeFailure::tableCaption(table), rows});
            }
            if (const qint64 rows =
                    repoint(query, QStringLiteral("TBL_PRODUCTS"), QStringLiteral("DEPT_ID"), targets);
                rows > 0)
                swept.append({QStringLiteral("TBL_PRODUCTS"), QStringLiteral("Products"), rows});
        }
        // A run is marked swept only after a final sweep that moved no row. A final sweep that
        // still moved rows leaves the run due for the next one.
        if (finalSweep && swept.isEmpty()) {
            query.setSQL(QStringLiteral("update TARVIK_RUN_MERGED set SWEPT = 1 where RUN_ID = :R"));
            query.ParamByName(QStringLiteral("R")).setValue(runId);
            query.ExecSQL();
        }
        query.Close();
        dm.conx.Commit();
    } catch (...) {
        query.Close();
        // Closes the query and rolls back, then passes the original error on to the caller.
        RollbackQuietly(dm.conx);
        throw;
    }
    return swept;
}

QStringList SweepDueRuns(Tdm &dm)
{
    QStringList lines;
    try {
        if (!RunTablesExist(dm.conx))
            return lines;
        db::Query query(dm.conx);
        // Each run is swept in its own transaction. An error stops the loop, so the runs after it
        // stay due, while the lines already collected are still logged and returned.
        for (int run : dueRuns(query)) {
            qint64 rows = 0;
            for (const TableRows &table : SweepLateSales(dm, run, true))
                rows += table.rows;
            if (rows > 0)
                lines.append(QStringLiteral("%1 row(s) written during run %2 with the key of a department it "
                                            "merged now refer to the department it was merged into.")
                                 .arg(rows)
                                 .arg(run));
        }
    } catch (const std::exception &error) {
        LogDebug(QStringLiteral("Late sales not swept: ") + ExceptionText(error), 0);
    }
    for (const QString &line : lines)
        LogDebug(line, 0);
    return lines;
}
