#pragma once

#include "testkit/TestDatabase.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <algorithm>

// Every user table's rows, sorted, with the audit time stamps left out (the forcing step
// runs with the triggers on), and the user triggers' states: what two databases must share
// to be the same to the back-office. The tool's own run tables are not the back-office's.
inline QList<QVariantList> databaseContent(TestDatabase &db)
{
    QList<QVariantList> content;
    const QList<QVariantList> tables = db.rows(
        QStringLiteral("select trim(rdb$RELATION_NAME) from rdb$RELATIONS where rdb$SYSTEM_FLAG = 0 and "
                       "rdb$VIEW_BLR is null and rdb$RELATION_NAME not starting with 'TARVIK_' order by 1"));
    for (const QVariantList &table : tables) {
        const QString name = table.first().toString();
        QStringList columns;
        for (const QVariantList &column :
             db.rows(QStringLiteral(
                         "select trim(rdb$FIELD_NAME) from rdb$RELATION_FIELDS where rdb$RELATION_NAME = "
                         "'%1' and rdb$FIELD_NAME <> 'CHANGED_AT' order by rdb$FIELD_POSITION")
                         .arg(name)))
            columns.append(QLatin1Char('"') + column.first().toString() + QLatin1Char('"'));
        QList<QVariantList> rows = db.rows(QStringLiteral("select %1 from %2").arg(columns.join(u','), name));
        QList<QString> texts;
        for (const QVariantList &row : rows) {
            QStringList fields;
            for (const QVariant &field : row)
                fields.append(field.isNull() ? QStringLiteral("<null>") : field.toString());
            texts.append(fields.join(u'|'));
        }
        std::sort(texts.begin(), texts.end());
        for (const QString &text : texts)
            content.append({name, text});
    }
    content += db.rows(QStringLiteral("select trim(rdb$TRIGGER_NAME), coalesce(rdb$TRIGGER_INACTIVE, 0) from "
                                      "rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 order by 1"));
    return content;
}

// The first difference of two contents, for a readable failure.
inline QString firstDifference(const QList<QVariantList> &expected, const QList<QVariantList> &actual)
{
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        if (expected.at(i) != actual.at(i))
            return QStringLiteral("row %1: expected %2, got %3")
                .arg(i)
                .arg(expected.at(i).last().toString(), actual.at(i).last().toString());
    }
    return QStringLiteral("%1 rows expected, %2 got").arg(expected.size()).arg(actual.size());
}
