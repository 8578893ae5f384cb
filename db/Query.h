#pragma once

#include "app/uUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace Firebird {
class ITransaction;
}

namespace db {

class Connection;
class Query;
struct QueryPrivate;

enum class FieldType { SmallInt, Integer, BigInt, Numeric, Float, Double, Text, Date, Time, Timestamp, Boolean, Blob };

// A column of the current record. A light handle: valid while its query stays open.
class Field
{
public:
    Field(const Query *query, int index) : m_query(query), m_index(index) {}

    QString FieldName() const;
    FieldType DataType() const;
    int Index() const { return m_index; }

    bool IsNull() const;
    // Integers in decimal, NUMERIC exact ("12.50" for NUMERIC(9,2)), dates in the
    // system's short date form, timestamps as short date and time; NULL reads as "".
    QString AsString() const;
    qint32 AsInteger() const;  // NULL reads as 0; raises FbError for text that is no integer
    qint64 AsLargeInt() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    QVariant Value() const;    // null QVariant for NULL

private:
    const Query *m_query;
    int m_index;
};

// A statement parameter, one per distinct ":NAME" of the SQL text in order of first use.
class Param
{
public:
    QString Name() const { return m_name; }
    void setValue(const QVariant &value) { m_value = value; }
    QVariant value() const { return m_value; }
    void Clear() { m_value = QVariant(); }
    bool IsNull() const { return m_value.isNull(); }
    QString AsString() const; // as the log shows it: "" for NULL

    explicit Param(const QString &name) : m_name(name) {}

private:
    QString m_name;
    QVariant m_value;
};

// A reusable statement on a connection: the dataset that windows, the grid and the
// combobox read. Open() fetches every row into memory unless the query is
// uni-directional, in which case rows are fetched as Next() walks the cursor.
class Query
{
public:
    explicit Query(Connection &connection);
    ~Query();
    Q_DISABLE_COPY_MOVE(Query)

    Connection &connection() const;

    void setSQL(const QString &sql); // closes the query and re-parses the parameters
    QString SQL() const;
    QStringList SQLLines() const;

    int ParamCount() const;
    Param &Params(int index);
    const Param &Params(int index) const;
    Param &ParamByName(const QString &name); // raises FbError when there is none
    Param *FindParam(const QString &name);

    void Open();    // select: raises FbError
    void ExecSQL(); // runs BeforeExecute, then executes; raises FbError
    void Close();
    bool Active() const;
    int RowsAffected() const;

    void setUniDirectional(bool value);
    bool IsUniDirectional() const;

    int RecordCount() const; // rows fetched so far (all of them unless uni-directional)
    int RecNo() const;       // 0-based current row, -1 when none
    void First();            // not for uni-directional queries
    void Last();
    void Next();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    // Moves to the first record whose field equals value (compared as text for text fields).
    bool Locate(const QString &fieldName, const QVariant &value);

    int FieldCount() const;
    Field Fields(int index) const;
    Field FieldByName(const QString &name) const; // raises FbError when there is none
    int FindField(const QString &name) const;     // field index, -1 when none (case-insensitive)

    // Called just before ExecSQL executes; Open does not call it.
    std::function<void(Query &)> BeforeExecute;

    // For Field.
    const QueryPrivate &data() const { return *d; }

private:
    friend class Connection;
    // Closes the cursor of a uni-directional walk that reads in the ending transaction;
    // the rows read so far stay, and the walk is at its end.
    void endTransaction(Firebird::ITransaction *transaction);
    void detach(); // closes and frees the prepared statement before the connection closes
    void forgetConnection();

    std::unique_ptr<QueryPrivate> d;
};

} // namespace db
