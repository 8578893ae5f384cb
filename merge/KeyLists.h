#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Department keys written into a statement's text: keys are integers, so a parameter per
// key would only lengthen it.

// "1,2,3", for an IN list.
inline QString keyList(const QList<qint32> &keys)
{
    QStringList texts;
    for (qint32 key : keys)
        texts.append(QString::number(key));
    return texts.join(u',');
}

// " when 1 then 101 when 2 then 102": the CASE mapping of the keys.
inline QString caseMapping(const QMap<qint32, qint32> &map)
{
    QString mapping;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        mapping += QStringLiteral(" when %1 then %2").arg(it.key()).arg(it.value());
    return mapping;
}
