#pragma once

// Internal: message items and the conversion of their values, following ValueText.h.

#include "Query.h"

#include <QByteArray>
#include <QVariant>
#include <cstring>
#include <firebird/Interface.h>
#include <vector>

namespace db::fb {

// One item of a message: a column of a result set or a statement parameter.
struct Item
{
    QString name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    FieldType fieldType() const;
    bool isText() const { return type == SQL_TEXT || type == SQL_VARYING; }
};

std::vector<Item> describe(Firebird::IMessageMetadata *meta); // raises Firebird::FbException

// Blob contents of fetched rows: a blob cell holds its index here in place of the blob id,
// since the id is useless once the reading transaction has ended.
using BlobStore = std::vector<QByteArray>;

// One value of a fetched row; a null row stands for "no current record" and reads as NULL.
class Cell
{
public:
    Cell(const Item &item, const char *row, const BlobStore &blobs) : fItem(item), fRow(row), fBlobs(blobs) {}

    bool isNull() const;
    QString text() const;
    qint64 largeInt() const; // raises FbError for text that is no integer
    double real() const;
    TDateTime dateTime() const;
    QVariant value() const;

private:
    template <class T> T raw() const
    {
        T value;
        std::memcpy(&value, fRow + fItem.offset, sizeof value);
        return value;
    }
    qint64 rawInteger() const;
    QByteArray bytes() const; // text and blob contents
    QDateTime dateTimeValue() const;
    [[noreturn]] void cannotRead(const char *type) const;

    const Item &fItem;
    const char *fRow;
    const BlobStore &fBlobs;
};

// Writes a non-null value into a message item of any type but text and blob (which the
// caller sizes and creates). Raises FbError when the value does not convert.
void encode(const Item &item, const QVariant &value, char *row);

void setNull(const Item &item, char *row, bool null);

[[noreturn]] void notAnInteger(const QString &text);

} // namespace db::fb
