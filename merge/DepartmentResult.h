#pragma once

#include "merge/MergeFailure.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// Rows one statement of a merge changed in one table.
struct TableRows
{
    QString table;
    QString caption; // the table's caption in the merge's lists
    qint64 rows = 0;
};

// What "Apply Changes" did with one pending merge. Plain data, read alike by the merge
// window, the run's report and the command line.
struct DepartmentResult
{
    qint32 DID = 0;
    QString DEPARTMENT;
    QString HIERARCHY;      // the target's display path
    bool attempted = false; // false for rows without a department key, which a run passes over
    bool merged = false;
    // Only tables where rows changed, in the order the merge visits them. When the merge
    // failed, what it had done before it was rolled back.
    QList<TableRows> repointed;
    qint64 products = 0;             // products that got new references
    qint64 promoDuplicates = 0;      // promotion rows dropped because the promotion lists the target
    QList<TableRows> deleted;        // the original's rows deleted, sub-departments and itself among them
    QStringList copiedAttributes;    // columns of TBL_DEPARTMENTS the target took over
    bool keptTargetDefaults = false; // chosen: the original's TBL_DEPT_DEFAULTS row dropped
    qint64 milliseconds = 0;
    MergeFailure failure;

    qint64 repointedTotal() const
    {
        qint64 total = 0;
        for (const TableRows &table : repointed)
            total += table.rows;
        return total;
    }
};

// Per result, whether it was merged.
inline QList<bool> mergedFlags(const QList<DepartmentResult> &results)
{
    QList<bool> merged;
    for (const DepartmentResult &result : results)
        merged.append(result.merged);
    return merged;
}
