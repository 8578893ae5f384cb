#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace db {
class Query;
}

// One line of the department check: a level-1 department with one of its
// sub-departments (or none) and one of that sub-department's level-3 departments
// (or none). Texts are as the grid shows them; NULL reads as empty text.
struct DepartmentPath
{
    QString hid; // key of the deepest department the record reaches
    QString l1Code, l1Desc;
    QString l2Code, l2Desc;
    QString l3Code, l3Desc;
    QString salesVat, purchVat; // VAT code descriptions of the deepest level

    // Codes then keys per level, for a stable order; NULL sorts first.
    qint64 sortKey[6] = {};
};

// The department-path select, with its line breaks, as the log shows it.
QString DepartmentPathSelect();

// Runs the select on query (closed before and after) and returns one path per record,
// ordered by level-1, level-2 and level-3 code. Raises db::FbError; the query is
// closed then too.
QList<DepartmentPath> LoadDepartmentPaths(db::Query &query);
