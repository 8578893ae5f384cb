#pragma once

#include <QString>
#include <QtGlobal>

// An entry of the original and hierarchy department lists: "DEPT_ID=0012@DESCRIPTION".
struct DepartmentEntry
{
    qint32 key = 0;
    QString code;        // the padded L1CODE
    QString description; // everything after the first "@", so it may hold "@" itself
};

// codeText is the L1CODE column as text; null or short codes are padded to four digits.
QString makeDepartmentEntry(qint32 key, const QString &codeText, const QString &description);
DepartmentEntry parseDepartmentEntry(const QString &entry);
