/*
 * Builds and parses department list entries of the form KEY=CODE@DESCRIPTION.
 */
#include "merge/DepartmentEntry.h"

#include "core/uUtils.h"

QString makeDepartmentEntry(qint32 key, const QString &codeText, const QString &description)
{
    return QString::number(key) + u'=' + PadLeft(codeText, 4, u'0', false) + u'@' + description;
}

DepartmentEntry parseDepartmentEntry(const QString &entry)
{
    DepartmentEntry result;
    const qsizetype equals = entry.indexOf(u'=');
    // Without "=", left(-1) returns the whole entry, whose toInt fails to 0.
    result.key = entry.left(equals).toInt();
    const QString value = entry.mid(equals + 1);
    const qsizetype at = value.indexOf(u'@');
    result.code = value.left(at);
    // "7=0012@A@B" gives key 7, code "0012" and description "A@B". Without "@" the whole value
    // becomes the code.
    result.description = at < 0 ? QString() : value.mid(at + 1);
    return result;
}
