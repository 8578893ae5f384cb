#pragma once

#include "core/uUtils.h"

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

enum class FieldType
{
    SmallInt,
    Integer,
    BigInt,
    Numeric,
    Float,
    Double,
    Text,
    Date,
    Time,
    Timestamp,
    Boolean,
    Blob
};

// A column of the current record. A light handle: valid while its query stays open.
class Field
{
public:
    Field(const Query *query, int index) : fQuery(query), fIndex(index) {}

    QString FieldName() const;
    FieldType DataType() const;
    int Index() const { return fIndex; }

    bool IsNull() const;
    // In the forms of ValueText.h: integers in decimal, NUMERIC exact ("12.50" for
    // NUMERIC(9,2)), dates in the system's short date form, timestamps as short date and
    // time, CHAR without its padding; NULL, and no current record, read as "" or 0.
    QString AsString() const;
    // Raises FbError for text that is no integer and for a value beyond 32 bits;
    // NUMERIC and floating point round half away from zero.
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;       // dates read as their date-time value
    TDateTime AsDateTime() const; // text in the AsString forms or ISO 8601
    // int, qint64, double (also NUMERIC), QString, QDate, QTime, QDateTime, bool, or
    // QByteArray for a binary blob; a null QVariant for NULL.
    QVariant Value() const;

private:
    const Query *fQuery;
    int fIndex;
};

// A statement parameter, one per distinct ":NAME" of the SQL text in order of first use.
class Param
{
public:
    QString Name() const { return fName; }
    void setValue(const QVariant &value) { fValue = value; }
    QVariant value() const { return fValue; }
    void Clear() { fValue = QVariant(); }
    bool IsNull() const { return fValue.isNull(); }
    QString AsString() const; // as the log shows it: "" for NULL

    explicit Param(const QString &name) : fName(name) {}

private:
    QString fName;
    QVariant fValue;
};

// A reusable statement on a connection: the dataset that windows, the grid and the
// combobox read. Open() fetches every row into memory unless the query is
// uni-directional, in which case rows are fetched as Next() walks the cursor.
//
// Parameters are written ":NAME" (see SqlParams.h; "::" stands for a literal ":").
// Values convert to the parameter's SQL type as ValueText.h reads them; text goes to
// text columns whole, so the server reports what does not fit. The statement stays
// prepared while the text stays the same.
class Query
{
public:
    explicit Query(Connection &connection);
    ~Query();
    Q_DISABLE_COPY_MOVE(Query)

    Connection &connection() const;

    // Closes the query; a new text brings new parameters, all NULL.
    void setSQL(const QString &sql);
    QString SQL() const;
    QStringList SQLLines() const;

    int ParamCount() const;
    Param &Params(int index);
    const Param &Params(int index) const;
    Param &ParamByName(const QString &name); // raises FbError when there is none
    Param *FindParam(const QString &name);

    // A select, or a statement giving one row (EXECUTE PROCEDURE, RETURNING). Raises FbError.
    void Open();
    // Runs BeforeExecute, then executes: any statement, also DDL, EXECUTE BLOCK, or a
    // select run for its effect (its rows counted, not kept). Raises FbError.
    // A statement that meets locked rows is tried again while the connection has a lock
    // wait handler (see Connection::setLockWaitHandler).
    void ExecSQL();
    void Close();
    bool Active() const;
    int RowsAffected() const; // rows changed, or rows fetched for a select

    void setUniDirectional(bool value);
    bool IsUniDirectional() const;

    int RecordCount() const; // rows fetched so far (all of them unless uni-directional)
    int RecNo() const;       // 0-based current row, -1 when none
    // Moving follows the usual dataset rules: First sets Bof, Last sets Eof, and Next on
    // the last record sets Eof and leaves that record current. A uni-directional query
    // raises FbError on going back (First away from the first record, Last, Locate).
    void First();
    void Last();
    void Next();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    // Moves to the first record whose field equals value: compared as text for text and
    // blob fields, otherwise in the field's type after the parameter conversion (a value
    // that the field cannot hold matches nothing). Stays put when nothing matches.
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
    void executeOnce();

    std::unique_ptr<QueryPrivate> d;
};

} // namespace db
