/*
 * Copies a query's current record into parallel lists of column names and values, and serializes
 * them with QDataStream at a fixed Qt_6_0 format so that writing and reading use the same
 * encoding.
 */
#include "merge/JournalRow.h"

#include "core/db/Query.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocale>

JournalRow JournalRow::fromRecord(const db::Query &query)
{
    JournalRow row;
    for (int i = 0; i < query.FieldCount(); ++i) {
        const db::Field field = query.Fields(i);
        row.columns.append(field.FieldName());
        QVariant value = field.Value();
        if (field.DataType() == db::FieldType::Numeric && !value.isNull())
            value = field.AsString().replace(QLocale().decimalPoint(), QStringLiteral("."));
        row.values.append(value);
    }
    return row;
}

JournalRow JournalRow::fromBytes(const QByteArray &bytes)
{
    JournalRow row;
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_0);
    // Reads in the same order toBytes writes: the columns first, then the values.
    stream >> row.columns >> row.values;
    return row;
}

QByteArray JournalRow::toBytes() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_6_0);
    stream << columns << values;
    return bytes;
}

QVariant JournalRow::value(const QString &column) const
{
    const qsizetype index = columns.indexOf(column);
    // An unknown column gives an invalid QVariant. With a repeated column name, the first one's
    // value is returned.
    return index < 0 ? QVariant() : values.at(index);
}
