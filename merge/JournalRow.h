#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db {
class Query;
}

// A row as a run's journal keeps it: column names and values, exact for every type the
// store's tables use (NUMERIC as its text with a point, so that it reads back to the same
// value on any computer), stored as one blob.
struct JournalRow
{
    QStringList columns;
    QVariantList values;

    // The query's current record, every field of it.
    static JournalRow fromRecord(const db::Query &query);
    static JournalRow fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    QVariant value(const QString &column) const;
};
