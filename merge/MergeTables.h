#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A table whose department references a merge re-points. keyColumns is comma-separated
// without blanks; a table with several key columns is re-pointed record by record.
struct RepointedTable
{
    QString caption;
    QString table;
    QString column;
    QString keyColumns;
};

// A table whose rows of the original department a merge deletes, selected by DEPT_ID.
struct DeletedTable
{
    QString caption;
    QString table;
};

// In the order a merge processes them.
const QList<RepointedTable> &repointedTables();
const QList<DeletedTable> &deletedTables();

// The attributes of TBL_DEPARTMENTS a merge carries over, in order.
const QStringList &copiedDepartmentFields();
