/*
 * Runs SQL statements on a Connection and holds their results for reading field by field. A Query
 * prepares its statement once per SQL text and binds parameters into a freshly built input message
 * on every run. Each run uses the connection's explicit transaction or an automatic one. Open
 * either copies every row into one flat buffer, stride bytes per row, with blob contents read into
 * a side store, or, when uni-directional, keeps a live cursor, its transaction and only the
 * current row. ExecSQL runs a statement for its effect and retries lock conflicts while the
 * connection has a wait handler.
 */
#include "Query.h"

#include "Connection.h"
#include "FbApi.h"
#include "FbValues.h"
#include "SqlParams.h"
#include "ValueText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <limits>

namespace db {

using fb::Status;

namespace {

void closeCursor(Firebird::IResultSet *&cursor)
{
    fb::closeQuietly(cursor, [](Firebird::IResultSet *c, Status *s) { c->close(s); });
}

// Commits; when that fails, rolls back; when that fails too, lets go.
void endQuietly(Firebird::ITransaction *&transaction)
{
    if (!transaction)
        return;
    try {
        Status status;
        transaction->commit(&status);
        // Cleared only after a commit that did not throw. On failure the pointer is still set and
        // goes to rollbackQuietly.
        transaction = nullptr;
    } catch (const Firebird::FbException &) {
        fb::rollbackQuietly(transaction);
    }
}

// The transaction of one statement: the connection's explicit one, or an automatic
// one that commit() ends and that is rolled back when the statement fails.
class StatementTransaction
{
public:
    // fTransaction's initializer reads fAutomatic, which works because fAutomatic is declared, and
    // so initialised, first.
    explicit StatementTransaction(Connection &connection)
        : fAutomatic(!connection.explicitTransaction()),
          fTransaction(fAutomatic ? connection.startAutoTransaction() : connection.explicitTransaction())
    {}
    // An automatic transaction still held here was neither committed nor released, because the
    // statement failed or returned early, so it is rolled back. An explicit transaction is left to
    // the connection.
    ~StatementTransaction()
    {
        if (fAutomatic)
            fb::rollbackQuietly(fTransaction);
    }
    Q_DISABLE_COPY_MOVE(StatementTransaction)

    Firebird::ITransaction *get() const { return fTransaction; }
    bool automatic() const { return fAutomatic; }

    void commit()
    {
        // An explicit transaction is never committed here and stays open for its owner.
        if (!fAutomatic)
            return;
        Status status;
        fTransaction->commit(&status);
        // Cleared after the commit, so the destructor does not roll back a committed transaction.
        fTransaction = nullptr;
    }
    // Hands an automatic transaction over to a cursor that outlives this statement call.
    Firebird::ITransaction *release() { return fAutomatic ? std::exchange(fTransaction, nullptr) : nullptr; }

private:
    bool fAutomatic;
    Firebird::ITransaction *fTransaction;
};

// An input message with its own metadata: text parameters are sent as VARCHAR of their
// own length, so that the server, not the client, decides about truncation.
struct InputMessage
{
    // The metadata and the buffer stay together so that the buffer's offsets match what execute or
    // openCursor is given. Both stay empty when the statement has no parameters.
    fb::Ref<Firebird::IMessageMetadata> meta;
    std::vector<char> buffer;
};

// Reads the whole blob in segments of up to 32 KB and appends each one. The loop ends on any
// result other than a full or partial segment, such as the end of the blob.
QByteArray readBlob(Firebird::IAttachment *attachment, Firebird::ITransaction *transaction, ISC_QUAD id)
{
    Status status;
    fb::Ref<Firebird::IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    QByteArray content;
    char segment[32768];
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(&status, sizeof segment, segment, &length);
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
            break;
        content.append(segment, length);
    }
    // After a successful close the Firebird blob object is gone, so the Ref gives it up instead of
    // releasing it.
    blob->close(&status);
    blob.release();
    return content;
}

// Writes content in pieces of at most 32768 bytes, so 70000 bytes go as 32768, 32768 and 4464. An
// empty content makes an empty blob, and the new id goes into the parameter slot.
ISC_QUAD writeBlob(Firebird::IAttachment *attachment, Firebird::ITransaction *transaction,
                   const QByteArray &content)
{
    Status status;
    ISC_QUAD id{};
    fb::Ref<Firebird::IBlob> blob(attachment->createBlob(&status, transaction, &id, 0, nullptr));
    constexpr qsizetype segmentSize = 32768;
    for (qsizetype at = 0; at < content.size(); at += segmentSize)
        blob->putSegment(&status, unsigned(qMin(segmentSize, content.size() - at)), content.constData() + at);
    blob->close(&status);
    blob.release();
    return id;
}

constexpr qsizetype maxVarcharBytes = 32765;

QByteArray paramBytes(const QVariant &value)
{
    // A QByteArray is sent as raw bytes and every other value as the UTF-8 of its text, so
    // maxVarcharBytes is checked against bytes, not characters.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : variantText(value).toUtf8();
}

[[noreturn]] void unidirectional()
{
    throw FbError(QStringLiteral("Operation not allowed on a unidirectional dataset"));
}

} // namespace

// recNo indexes rows in buffered mode. In uni-directional mode it counts the rows fetched so far,
// while rows holds only the latest one.
struct QueryPrivate
{
    Connection *connection;
    QString sql;
    ParsedSql parsed;
    std::vector<Param> params;

    // The prepared statement, kept until the text changes or the connection closes.
    Firebird::IStatement *statement = nullptr;
    // The statement's flags from getFlags: FLAG_HAS_CURSOR chooses between a cursor and a plain
    // execute.
    unsigned statementFlags = 0;
    fb::Ref<Firebird::IMessageMetadata> inMeta;
    fb::Ref<Firebird::IMessageMetadata> outMeta;
    std::vector<fb::Item> paramItems;
    std::vector<fb::Item> columns;
    unsigned stride = 0; // bytes per row: the output message, null flags included

    // The result: every row one copy of its output message, converted only when read.
    // A uni-directional walk holds just the current row.
    bool active = false;
    bool uniDirectional = false;
    std::vector<char> rows;
    fb::BlobStore blobs;
    // Buffered mode sets it once in Open. In uni-directional mode it grows by one with each Next
    // that fetches a row.
    int recordCount = 0;
    // -1 means there is no current row: currentRow returns null then, and cells read as NULL.
    int recNo = -1;
    bool eof = true;
    bool bof = true;
    // Open sets it to the number of rows read and ExecSQL sets it from the server. Close leaves it
    // alone.
    int rowsAffected = 0;

    // The cursor of a uni-directional walk and the transaction it reads in.
    Firebird::IResultSet *cursor = nullptr;
    Firebird::ITransaction *cursorTransaction = nullptr;
    Firebird::ITransaction *ownedTransaction = nullptr; // automatic, committed when the walk ends

    explicit QueryPrivate(Connection &c) : connection(&c) {}

    // Every server call goes through here, so a query whose connection is missing or not connected
    // raises through notConnected.
    Connection &conx() const
    {
        if (!connection || !connection->Connected())
            fb::notConnected();
        return *connection;
    }

    // In buffered mode row recNo starts at recNo*stride, so recNo 3 with stride 40 starts at byte
    // 120. In uni-directional mode the only row sits at offset 0.
    const char *currentRow() const
    {
        if (!active || recNo < 0)
            return nullptr;
        return rows.data() + (uniDirectional ? 0 : size_t(recNo) * stride);
    }

    // columns.at throws for an index outside the column list.
    fb::Cell cell(int index, const char *row) const
    {
        return fb::Cell(columns.at(size_t(index)), row, blobs);
    }

    void prepare(Firebird::ITransaction *transaction)
    {
        // Does nothing once a statement is prepared, so repeated Open and ExecSQL calls reuse it
        // until setSQL or detach releases it.
        if (statement)
            return;
        Status status;
        const QByteArray text = parsed.text.toUtf8();
        fb::Ref<Firebird::IStatement> prepared(
            conx().attachment()->prepare(&status, transaction, unsigned(text.size()), text.constData(),
                                         SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        statementFlags = prepared->getFlags(&status);
        inMeta.reset(prepared->getInputMetadata(&status));
        outMeta.reset(prepared->getOutputMetadata(&status));
        paramItems = fb::describe(inMeta.get());
        columns = fb::describe(outMeta.get());
        stride = outMeta->getMessageLength(&status);
        // The placeholders in the parsed text must match the server's parameter count. On a
        // mismatch statement stays unset, so the next call prepares again.
        if (paramItems.size() != size_t(parsed.markers.size()))
            throw FbError(QStringLiteral("The statement takes %1 parameters, but its text names %2")
                              .arg(paramItems.size())
                              .arg(parsed.markers.size()));
        statement = prepared.release();
    }

    // Drops the statement together with its metadata and items. stride stays as it is until the
    // next prepare sets it again.
    void releaseStatement()
    {
        fb::closeQuietly(statement, [](Firebird::IStatement *s, Status *st) { s->free(st); });
        inMeta.reset();
        outMeta.reset();
        paramItems.clear();
        columns.clear();
    }

    // Builds a new input message for each call. The server's metadata is changed so that each
    // non-null text parameter becomes a VARCHAR of exactly its byte length, at least 1, and the
    // result is described again to learn the new offsets. For example, "abc" for a CHAR(10)
    // parameter becomes VARCHAR(3).
    InputMessage bind(Firebird::ITransaction *transaction)
    {
        InputMessage message;
        if (paramItems.empty())
            return message;
        // markers maps each placeholder, in order, to its entry in params.
        auto paramAt = [this](size_t marker) -> const Param & {
            return params[size_t(parsed.markers[qsizetype(marker)])];
        };
        Status status;
        fb::Ref<Firebird::IMetadataBuilder> builder(inMeta->getBuilder(&status));
        std::vector<QByteArray> texts(paramItems.size());
        for (size_t i = 0; i < paramItems.size(); ++i) {
            const Param &param = paramAt(i);
            // Null parameters and items that are neither text nor blob keep their server type.
            // Only text and blob values are turned into bytes here.
            if (param.IsNull() || !(paramItems[i].isText() || paramItems[i].type == SQL_BLOB))
                continue;
            texts[i] = paramBytes(param.value());
            if (paramItems[i].isText()) {
                if (texts[i].size() > maxVarcharBytes)
                    throw FbError(QStringLiteral("Parameter '%1': a text of %2 bytes is longer than the %3 a "
                                                 "parameter can take")
                                      .arg(param.Name())
                                      .arg(texts[i].size())
                                      .arg(maxVarcharBytes));
                builder->setType(&status, unsigned(i), SQL_VARYING);
                // An empty text still declares length 1, and the length written for it is 0.
                builder->setLength(&status, unsigned(i), unsigned(qMax<qsizetype>(1, texts[i].size())));
            }
        }
        message.meta.reset(builder->getMetadata(&status));
        // Zero-filled, so any byte no item writes stays zero.
        message.buffer.assign(message.meta->getMessageLength(&status), 0);
        char *data = message.buffer.data();
        const std::vector<fb::Item> items = fb::describe(message.meta.get());
        for (size_t i = 0; i < items.size(); ++i) {
            const fb::Item &item = items[i];
            const Param &param = paramAt(i);
            // The null flag is written for every item, nulls included, before any value.
            fb::setNull(item, data, param.IsNull());
            if (param.IsNull())
                continue;
            if (item.isText()) {
                const quint16 length = quint16(texts[i].size());
                std::memcpy(data + item.offset, &length, sizeof length);
                std::memcpy(data + item.offset + sizeof length, texts[i].constData(), size_t(length));
            } else if (item.type == SQL_BLOB) {
                // Blob parameters are created in the statement's own transaction, so they commit
                // or roll back with it.
                const ISC_QUAD id = writeBlob(conx().attachment(), transaction, texts[i]);
                std::memcpy(data + item.offset, &id, sizeof id);
            } else {
                try {
                    fb::encode(item, param.value(), data);
                } catch (const FbError &error) {
                    // Puts the parameter's name in front of the conversion error.
                    throw FbError(QStringLiteral("Parameter '%1': %2").arg(param.Name(), error.message()));
                }
            }
        }
        return message;
    }

    // Replaces each blob id of the row by the index of its content in blobs.
    void loadBlobs(char *row, Firebird::ITransaction *transaction)
    {
        for (const fb::Item &item : columns) {
            // Only non-null blob columns are read, so a NULL blob slot keeps its bytes.
            if (item.type != SQL_BLOB || fb::Cell(item, row, blobs).isNull())
                continue;
            ISC_QUAD id;
            std::memcpy(&id, row + item.offset, sizeof id);
            blobs.push_back(readBlob(conx().attachment(), transaction, id));
            // The 8-byte index overwrites the 8-byte blob id, and Cell::bytes reads it back as
            // quint64. The content is read in the fetching transaction, while the id is still
            // valid.
            const quint64 index = blobs.size() - 1;
            std::memcpy(row + item.offset, &index, sizeof index);
        }
    }

    // Fetches the next row to the end of rows; false at the end of the cursor.
    bool fetchInto(std::vector<char> &target, Firebird::IResultSet *from, Firebird::ITransaction *transaction)
    {
        Status status;
        const size_t at = target.size();
        // Fetches straight into the grown tail. At the end of the cursor the tail is cut off
        // again, so target holds only whole rows.
        target.resize(at + stride);
        if (from->fetchNext(&status, target.data() + at) != Firebird::IStatus::RESULT_OK) {
            target.resize(at);
            return false;
        }
        loadBlobs(target.data() + at, transaction);
        return true;
    }

    // Ends a uni-directional walk: the cursor closes and its automatic transaction commits.
    void endCursor()
    {
        closeCursor(cursor);
        endQuietly(ownedTransaction);
        // Only the owned transaction is committed. An explicit transaction the cursor read in
        // stays open.
        cursorTransaction = nullptr;
    }

    void clearResult()
    {
        endCursor();
        // Swapping with empty containers frees their memory, which clear() would keep.
        std::vector<char>().swap(rows);
        fb::BlobStore().swap(blobs);
        active = false;
        recordCount = 0;
        recNo = -1;
        eof = bof = true;
    }

    bool matches(int row, int field, const QVariant &value) const
    {
        const char *data = rows.data() + size_t(row) * stride;
        const fb::Cell cell = this->cell(field, data);
        // NULL matches only NULL.
        if (value.isNull() || cell.isNull())
            return value.isNull() && cell.isNull();
        const fb::Item &item = columns[size_t(field)];
        // Text and blob columns compare their text with the value's text, with case and inner
        // blanks counting; CHAR padding is already stripped by Cell.
        if (item.isText() || item.type == SQL_BLOB)
            return cell.text() == variantText(value);
        // Other types compare in the column's own form, converted as a parameter would be.
        std::vector<char> probe(stride);
        try {
            fb::encode(item, value, probe.data());
        } catch (const FbError &) {
            return false; // a value the column cannot hold matches no record
        }
        // Compares length bytes at the item's offset. For example, "12.50" for a column of scale
        // -2 encodes to 1250 and matches a stored 1250.
        return std::memcmp(probe.data() + item.offset, data + item.offset, item.length) == 0;
    }
};

// Field

QString Field::FieldName() const
{
    // A Field holds only its query and column index, and every read goes back to the query's
    // current row.
    return fQuery->data().columns.at(size_t(fIndex)).name;
}

FieldType Field::DataType() const
{
    return fQuery->data().columns.at(size_t(fIndex)).fieldType();
}

bool Field::IsNull() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).isNull();
}

QString Field::AsString() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).text();
}

qint32 Field::AsInteger() const
{
    // Reads the value as 64 bits and raises the same error as for text that is no integer when it
    // lies outside qint32.
    const qint64 value = AsLargeInt();
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        fb::notAnInteger(QString::number(value));
    return qint32(value);
}

qint64 Field::AsLargeInt() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).largeInt();
}

double Field::AsFloat() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).real();
}

TDateTime Field::AsDateTime() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).dateTime();
}

QVariant Field::Value() const
{
    const QueryPrivate &d = fQuery->data();
    return d.cell(fIndex, d.currentRow()).value();
}

// Param

QString Param::AsString() const
{
    return variantText(fValue);
}

// Query

Query::Query(Connection &connection) : d(std::make_unique<QueryPrivate>(connection))
{
    // Registered with the connection. The destructor unregisters unless forgetConnection has
    // already dropped the connection.
    connection.registerQuery(this);
}

Query::~Query()
{
    // detach closes the result and frees the statement while the connection is still known.
    detach();
    if (d->connection)
        d->connection->unregisterQuery(this);
}

Connection &Query::connection() const
{
    return *d->connection;
}

void Query::setSQL(const QString &sql)
{
    Close();
    // The result is always closed. The same text keeps the prepared statement and the parameters
    // with their values.
    if (sql == d->sql)
        return;
    // A new text frees the old statement and rebuilds the parameters from the parsed names,
    // without values.
    d->releaseStatement();
    d->sql = sql;
    d->parsed = ParseParams(sql);
    d->params.clear();
    for (const QString &name : std::as_const(d->parsed.names))
        d->params.emplace_back(name);
}

QString Query::SQL() const
{
    return d->sql;
}

QStringList Query::SQLLines() const
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // Example: "a\r\nb\n" splits into "a", "b" and "", and dropping the final empty entry leaves
    // two lines. An empty SQL gives no lines.
    QStringList lines = d->sql.split(lineEnd);
    // Like a list of lines: a final line end does not start another line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int Query::ParamCount() const
{
    return int(d->params.size());
}

Param &Query::Params(int index)
{
    if (index < 0 || index >= ParamCount())
        throw FbError(QStringLiteral("Parameter index %1 out of bounds").arg(index));
    return d->params[size_t(index)];
}

const Param &Query::Params(int index) const
{
    // The const overload goes through the non-const one and shares its bounds check.
    return const_cast<Query *>(this)->Params(index);
}

Param &Query::ParamByName(const QString &name)
{
    if (Param *param = FindParam(name))
        return *param;
    throw FbError(QStringLiteral("Parameter '%1' not found").arg(name));
}

Param *Query::FindParam(const QString &name)
{
    // The comparison ignores case, and the first matching name wins.
    for (Param &param : d->params) {
        if (!param.Name().compare(name, Qt::CaseInsensitive))
            return &param;
    }
    return nullptr;
}

void Query::Open()
{
    // Closes first, so a failed Open leaves no earlier result behind.
    Close();
    StatementTransaction transaction(d->conx());
    try {
        fb::guarded([&] {
            Status status;
            d->prepare(transaction.get());
            // Without a cursor, only a statement that has output columns may be opened, and its
            // single output row is written straight into rows.
            if (!(d->statementFlags & Firebird::IStatement::FLAG_HAS_CURSOR)) {
                if (d->columns.empty())
                    throw FbError(QStringLiteral("The statement returns no rows; execute it instead"));
                // EXECUTE PROCEDURE and RETURNING give one row of output.
                InputMessage input = d->bind(transaction.get());
                d->rows.resize(d->stride);
                d->statement->execute(&status, transaction.get(), input.meta.get(), input.buffer.data(),
                                      d->outMeta.get(), d->rows.data());
                d->loadBlobs(d->rows.data(), transaction.get());
                d->recordCount = 1;
                transaction.commit();
                return;
            }
            InputMessage input = d->bind(transaction.get());
            d->cursor = d->statement->openCursor(&status, transaction.get(), input.meta.get(),
                                                 input.buffer.data(), d->outMeta.get(), 0);
            // Uni-directional: the query takes over the cursor and an automatic transaction,
            // fetches only the first row, and ends the cursor at once when there is none. With an
            // explicit transaction release returns null, so ownedTransaction stays unset.
            if (d->uniDirectional) {
                d->cursorTransaction = transaction.get();
                d->ownedTransaction = transaction.release();
                if (d->fetchInto(d->rows, d->cursor, d->cursorTransaction))
                    d->recordCount = 1;
                else
                    d->endCursor();
                return;
            }
            // Buffered: every row is fetched, blobs included, before the transaction commits.
            while (d->fetchInto(d->rows, d->cursor, transaction.get()))
                ++d->recordCount;
            d->cursor->close(&status);
            // A successful close frees the cursor, so the pointer is cleared and clearResult does
            // not close it again.
            d->cursor = nullptr;
            transaction.commit();
        });
    } catch (...) {
        // A failure discards partial rows and the cursor before the exception goes on. The
        // StatementTransaction destructor then rolls back an automatic transaction it still holds.
        d->clearResult();
        throw;
    }
    // Reached only on success. The position is the first row, or no row with eof set, and
    // RowsAffected reports the number of rows read.
    d->active = true;
    d->rowsAffected = d->recordCount;
    d->recNo = d->recordCount > 0 ? 0 : -1;
    d->eof = d->recordCount == 0;
    d->bof = true;
}

namespace {

// The table a data-changing statement works on, for a message about its locked rows.
QString statementTable(const QString &sql)
{
    // Examples: "update or insert into \"Orders\" ..." captures "\"Orders\"" with its quotes, and
    // "DELETE FROM items" captures "items". A SELECT, or a text that starts with a comment,
    // captures nothing.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^\s*(?:update(?:\s+or\s+insert\s+into)?|delete\s+from|insert\s+into|merge\s+into)\s+("[^"]+"|[\w$]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(sql).captured(1);
}

} // namespace

void Query::ExecSQL()
{
    Close();
    // Called once per ExecSQL, not once per retry.
    if (BeforeExecute)
        BeforeExecute(*this);
    Connection &connection = d->conx();
    QElapsedTimer waited;
    // The timer starts before the first attempt, so the time limit covers all retries together.
    waited.start();
    for (;;) {
        try {
            executeOnce();
            return;
        } catch (const FbError &error) {
            const std::function<void()> &wait = connection.lockWaitHandler();
            // Only lock conflicts are retried, and only while the connection has a wait handler.
            // Every other error passes on unchanged.
            if (!wait || !IsLockConflict(error.code()))
                throw;
            // Example: with lockTimeout 10, an attempt that fails after 10000 ms since the start
            // gives up. The new error names the table and keeps the server's message and code.
            if (waited.elapsed() >= qint64(connection.lockTimeout()) * 1000) {
                const QString table = statementTable(d->sql);
                throw FbError(
                    QStringLiteral("%1 locked by another connection; gave up after waiting %2 s.\n%3")
                        .arg(table.isEmpty() ? QStringLiteral("Rows")
                                             : QStringLiteral("Table ") + table + QStringLiteral(" is"),
                             QString::number(connection.lockTimeout()), error.message()),
                    error.code());
            }
            // The failed statement left nothing behind: the server undid it as a whole.
            wait();
            // A short pause after the handler, before the next attempt.
            QThread::msleep(50);
        }
    }
}

void Query::executeOnce()
{
    // Each attempt gets a fresh StatementTransaction. On failure its destructor rolls back an
    // automatic transaction before ExecSQL decides whether to retry.
    StatementTransaction transaction(d->conx());
    fb::guarded([&] {
        Status status;
        d->prepare(transaction.get());
        InputMessage input = d->bind(transaction.get());
        if (d->statementFlags & Firebird::IStatement::FLAG_HAS_CURSOR) {
            // A select run for its effect (a selectable procedure): walk it, keep nothing.
            fb::Ref<Firebird::IResultSet> cursor(d->statement->openCursor(
                &status, transaction.get(), input.meta.get(), input.buffer.data(), d->outMeta.get(), 0));
            // One row buffer is reused for every fetch, so rows are counted without being kept.
            std::vector<char> row(d->stride);
            int count = 0;
            while (cursor->fetchNext(&status, row.data()) == Firebird::IStatus::RESULT_OK)
                ++count;
            cursor->close(&status);
            cursor.release();
            d->rowsAffected = count;
        } else {
            std::vector<char> output(d->stride);
            d->statement->execute(&status, transaction.get(), input.meta.get(), input.buffer.data(),
                                  d->columns.empty() ? nullptr : d->outMeta.get(), output.data());
            // The server's count of changed rows, narrowed to int.
            d->rowsAffected = int(d->statement->getAffectedRecords(&status));
        }
        transaction.commit();
    });
}

void Query::Close()
{
    d->clearResult();
}

bool Query::Active() const
{
    return d->active;
}

int Query::RowsAffected() const
{
    return d->rowsAffected;
}

void Query::setUniDirectional(bool value)
{
    // The mode changes only while no result is open.
    Close();
    d->uniDirectional = value;
}

bool Query::IsUniDirectional() const
{
    return d->uniDirectional;
}

int Query::RecordCount() const
{
    return d->recordCount;
}

int Query::RecNo() const
{
    return d->recNo;
}

void Query::First()
{
    // A uni-directional query may go back only while it is on the first row (recNo 0) or has no
    // row, since fetched rows cannot be read again.
    if (d->uniDirectional && d->recNo > 0)
        unidirectional();
    d->recNo = d->recordCount > 0 ? 0 : -1;
    d->bof = true;
    d->eof = d->recordCount == 0;
}

void Query::Last()
{
    // Raises in uni-directional mode, since the rows after the current one are not fetched yet.
    if (d->uniDirectional)
        unidirectional();
    // Buffered: recNo becomes recordCount - 1, which is -1 for an empty result, and eof is set at
    // once.
    d->recNo = d->recordCount - 1;
    d->bof = d->recordCount == 0;
    d->eof = true;
}

void Query::Next()
{
    // Does nothing on a closed query or once eof is set.
    if (!d->active || d->eof)
        return;
    if (d->uniDirectional) {
        // The cursor is gone once its end has been seen or its transaction has ended.
        if (!d->cursor) {
            d->eof = true;
            return;
        }
        // Into a spare buffer, so that the last row stays current at the end.
        std::vector<char> next;
        fb::BlobStore current;
        // The current blobs are set aside, so the new row's blob indexes start again at 0 in an
        // empty store. On success the old contents go with current; on failure or at the end they
        // come back for the row that stays current.
        current.swap(d->blobs);
        bool fetched = false;
        try {
            fetched = fb::guarded([&] { return d->fetchInto(next, d->cursor, d->cursorTransaction); });
        } catch (...) {
            d->blobs.swap(current);
            d->endCursor();
            d->eof = true;
            throw;
        }
        if (fetched) {
            d->rows.swap(next);
            ++d->recNo;
            // recordCount counts the rows fetched so far and always equals recNo + 1 here.
            ++d->recordCount;
            d->bof = false;
        } else {
            d->blobs.swap(current);
            d->endCursor();
            d->eof = true;
        }
        return;
    }
    // Buffered: on the last row eof is set and recNo stays on that row.
    if (d->recNo + 1 < d->recordCount) {
        ++d->recNo;
        d->bof = false;
    } else {
        d->eof = true;
    }
}

bool Query::Eof() const
{
    return d->eof;
}

bool Query::Bof() const
{
    return d->bof;
}

bool Query::IsEmpty() const
{
    return d->recordCount == 0;
}

bool Query::Locate(const QString &fieldName, const QVariant &value)
{
    if (d->uniDirectional)
        unidirectional();
    // FieldByName raises for an unknown name, and for any name while the query is closed, since
    // FieldCount is 0 then.
    const int field = FieldByName(fieldName).Index();
    // Searches row by row from the first. On a miss the position stays where it was.
    for (int row = 0; row < d->recordCount; ++row) {
        if (d->matches(row, field, value)) {
            d->recNo = row;
            d->bof = d->eof = false;
            return true;
        }
    }
    return false;
}

int Query::FieldCount() const
{
    // A closed query reports no fields, even though the columns of its prepared statement are
    // kept.
    return d->active ? int(d->columns.size()) : 0;
}

Field Query::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw FbError(QStringLiteral("Field index %1 out of bounds").arg(index));
    return Field(this, index);
}

Field Query::FieldByName(const QString &name) const
{
    const int index = FindField(name);
    if (index < 0)
        throw FbError(QStringLiteral("Field '%1' not found").arg(name));
    return Field(this, index);
}

int Query::FindField(const QString &name) const
{
    // The comparison ignores case, and the first matching column wins.
    for (int i = 0; i < FieldCount(); ++i) {
        if (!d->columns[size_t(i)].name.compare(name, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void Query::endTransaction(Firebird::ITransaction *transaction)
{
    // Only a uni-directional cursor that reads in this transaction is ended. Buffered results
    // already hold copies of all their data and stay readable.
    if (d->cursor && d->cursorTransaction == transaction) {
        d->endCursor();
        // eof is set, but the current row stays in rows and remains readable.
        d->eof = true;
    }
}

void Query::detach()
{
    Close();
    d->releaseStatement();
}

void Query::forgetConnection()
{
    detach();
    // From here on conx() raises notConnected, and the destructor skips unregistering.
    d->connection = nullptr;
}

} // namespace db
