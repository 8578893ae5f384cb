/*
 * Collects the distinct tables the merged departments changed: TBL_PRODUCTS when products moved,
 * plus every repointed and deleted table. It then counts each table's rows inside a read-only
 * transaction, one progress step per table.
 */
#include "merge/OldVersionCleanup.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"

#include <QScopeGuard>
#include <QStringList>

void CleanUpOldVersions(Tdm &dm, const QList<DepartmentResult> &results, Reporter &reporter)
{
    QStringList tables;
    for (const DepartmentResult &result : results) {
        if (!result.merged)
            continue;
        if (result.products > 0 && !tables.contains(QLatin1String("TBL_PRODUCTS")))
            tables.append(QStringLiteral("TBL_PRODUCTS"));
        for (const QList<TableRows> *changed : {&result.repointed, &result.deleted}) {
            for (const TableRows &table : *changed) {
                if (!tables.contains(table.table))
                    tables.append(table.table);
            }
        }
    }
    if (tables.isEmpty())
        return;
    reporter.showProgress(QStringLiteral("Clearing the old versions of the changed rows"));
    reporter.setProgressMax(int(tables.size()));
    db::Connection &conx = dm.conx;
    // On every exit, including after a caught error, closes the query, rolls back the transaction
    // and closes the progress.
    const auto end = qScopeGuard([&] {
        dm.q1.Close();
        RollbackQuietly(conx);
        reporter.closeProgress();
    });
    try {
        conx.StartReadOnlyTransaction();
        for (const QString &table : std::as_const(tables)) {
            reporter.stepProgress();
            dm.q1.Close();
            dm.q1.setSQL(QStringLiteral("select count(*) from ") + table);
            dm.q1.Open();
        }
    } catch (const std::exception &error) {
        // An error ends the loop early but is only logged.
        LogDebug(QStringLiteral("Old row versions not cleared: ") + ExceptionText(error), 0);
    }
}
