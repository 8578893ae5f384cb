/*
 * Tests db::Query, db::Field, db::Param and db::Connection with QTest against a real database
 * file. initTestCase builds one template database from the schema once. Before each test, init
 * copies it to a fresh numbered file and opens a connection with two queries on it; cleanup then
 * destroys the queries before the connection. The select and exec helpers close the query, set new
 * SQL, then open or execute it, so one query can be reused from step to step. Data-driven tests
 * pair a _data slot with its test, and errorOf turns a raised FbError into a value whose message
 * and code can be checked.
 */
#include "db/Connection.h"
#include "db/FbError.h"
#include "db/Query.h"
#include "db/ValueText.h"
#include "testkit/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <ibase.h>

using db::FbError;
using db::FieldType;

namespace {

// Every test starts from this schema. VALS row 1 holds one value of each column type, and row 2
// holds only its key, so every other column is NULL. ITEMS holds five rows with QTY equal to ten
// times ID, and the sums checked later rely on that. The set term lines change the statement
// terminator so the trigger and procedure bodies can contain semicolons. ITEMS_AUDIT adds one
// AUDIT row for each updated ITEMS row.
const char *const schema = R"(
create table VALS (
    ID integer not null primary key,
    SI smallint, I integer, BI bigint, N92 numeric(9,2), N184 numeric(18,4),
    DP double precision, V varchar(30), C char(5), DT date, TS timestamp, TM time,
    BL blob sub_type text, BO boolean);
create table ITEMS (ID integer not null primary key, NAME varchar(20), CODE varchar(10), QTY integer);
create unique index UX_ITEMS_CODE on ITEMS (CODE);
create table AUDIT (ID integer, NOTE varchar(40));
create sequence GEN_T;
set term ^ ;
create trigger ITEMS_AUDIT for ITEMS after update as
begin
  insert into AUDIT (ID, NOTE) values (new.ID, 'updated');
end^
create procedure DOUBLED (X integer) returns (Y integer) as
begin
  Y = X * 2;
end^
set term ; ^
insert into VALS values (1, -12, 123456, 9000000000, 12.50, -12345678901234.5678, 0.1, 'Ärger ñ 日本', 'ab',
    '2024-02-29', '2024-02-29 13:14:15', '07:08:09', 'long text', true);
insert into VALS (ID) values (2);
insert into ITEMS values (1, 'one', 'A', 10);
insert into ITEMS values (2, 'two', 'B', 20);
insert into ITEMS values (3, 'three', 'C', 30);
insert into ITEMS values (4, 'four', 'D', 40);
insert into ITEMS values (5, 'five', 'E', 50);
commit;
)";

// Raises what f raises; fails the test when it raises nothing.
template <class F>
FbError errorOf(F f)
{
    // Only FbError is caught; any other exception propagates out of the test.
    try {
        f();
    } catch (const FbError &error) {
        return error;
    }
    // The fixed message and code -1 make a later check of message or code fail when f raised
    // nothing; tests that compare the code with -1 rely on this.
    return FbError(QStringLiteral("no error raised"), -1);
}

} // namespace

// QTest runs each private slot as one test, with init before it and cleanup after it; a slot with
// a _data twin runs once per row added there.
class TestQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readValues_data();
    void readValues();
    void readNulls();
    void readConversions();
    void bindValues_data();
    void bindValues();
    void bindErrors_data();
    void bindErrors();
    void navigation();
    void emptyResult();
    void locate_data();
    void locate();
    void uniDirectional();
    void uniDirectionalCursorEndsWithTransaction();
    void explicitTransaction_data();
    void explicitTransaction();
    void automaticTransactions();
    void walkWhileUpdating_data();
    void walkWhileUpdating();
    void lockConflictWaitsThenFails();
    void serverErrors();
    void layerErrors();
    void missingDatabase();
    void embeddedIgnoresPassword();
    void beforeExecute();
    void execForms();
    void triggersSwitched();
    void openOneRowStatements();
    void closeRollsBackAndReopens();
    void sqlLines();

private:
    // Path of the template built once in initTestCase; each test copies it instead of rebuilding
    // the schema.
    QString m_template;
    // Holds the template and every copy; the files go with it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Path of the current test's copy, for tests that open a second attachment or connection to
    // the same file.
    QString m_path;
    std::unique_ptr<db::Connection> m_conx;
    std::unique_ptr<db::Query> m_q1;
    std::unique_ptr<db::Query> m_q2;
    // Numbers the copies so each test gets its own file: test-1.fdb, test-2.fdb and so on.
    int m_copies = 0;

    // Runs a statement that returns rows; Open raises FbError on failure, and callers wrapped in
    // errorOf check it.
    void select(db::Query &query, const QString &sql)
    {
        query.Close();
        query.setSQL(sql);
        query.Open();
    }
    // Same sequence for statements run for their effect; ExecSQL calls BeforeExecute before
    // executing.
    void exec(db::Query &query, const QString &sql)
    {
        query.Close();
        query.setSQL(sql);
        query.ExecSQL();
    }
};

void TestQuery::initTestCase()
{
    // Without a usable temporary directory no database can be built, so the whole case stops here.
    QVERIFY(m_dir.isValid());
    // createDatabase returns the path of the built template, which init copies.
    m_template = createDatabase(m_dir.filePath(QStringLiteral("template.fdb")), QString::fromUtf8(schema));
}

// Every test gets a fresh copy with the connection conx and the queries q1 and q2 on it.
void TestQuery::init()
{
    // The increment comes first, so the first copy is test-1.fdb.
    m_path = m_dir.filePath(QStringLiteral("test-%1.fdb").arg(++m_copies));
    // QFile::copy does not overwrite an existing file, so a reused name would fail here; the
    // counter prevents that.
    QVERIFY(QFile::copy(m_template, m_path));
    m_conx = std::make_unique<db::Connection>();
    m_conx->setDatabase(m_path);
    // The embedded engine does not check this password; embeddedIgnoresPassword shows that.
    m_conx->setPassword(QStringLiteral("plumcrest"));
    m_conx->Open();
    // Both queries share the one connection and therefore its transactions.
    m_q1 = std::make_unique<db::Query>(*m_conx);
    m_q2 = std::make_unique<db::Query>(*m_conx);
}

void TestQuery::cleanup()
{
    // The queries hold the connection by reference, so they are released before it.
    m_q1.reset();
    m_q2.reset();
    m_conx.reset();
}

// Each row names a VALS column, the FieldType it must report, and the text and QVariant that
// AsString and Value must give for row 1.
void TestQuery::readValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");

    const QDate date(2024, 2, 29);
    QTest::newRow("smallint") << "SI" << FieldType::SmallInt << "-12" << QVariant(-12);
    QTest::newRow("integer") << "I" << FieldType::Integer << "123456" << QVariant(123456);
    QTest::newRow("bigint") << "BI" << FieldType::BigInt << "9000000000" << QVariant(qint64(9000000000));
    // scaledText(1250, 2) builds the expected text from the scaled integer 1250 and scale 2, that
    // is 12.50; Value gives the double 12.5.
    QTest::newRow("numeric(9,2)") << "N92" << FieldType::Numeric << db::scaledText(1250, 2) << QVariant(12.5);
    // The expected text comes from the exact scaled integer -123456789012345678 with scale 4, not
    // from a double.
    QTest::newRow("numeric(18,4)") << "N184" << FieldType::Numeric << db::scaledText(-123456789012345678, 4)
                                   << QVariant(-12345678901234.5678);
    QTest::newRow("double") << "DP" << FieldType::Double << db::floatText(0.1) << QVariant(0.1);
    QTest::newRow("varchar, not ASCII") << "V" << FieldType::Text << "Ärger ñ 日本" << QVariant("Ärger ñ 日本");
    // CHAR(5) stores 'ab' with three padding spaces; the expected "ab" shows the padding is
    // dropped when reading.
    QTest::newRow("char without its padding") << "C" << FieldType::Text << "ab" << QVariant("ab");
    QTest::newRow("date") << "DT" << FieldType::Date << db::dateText(date) << QVariant(date);
    // A timestamp reads as the date's short text, a space, then the time.
    QTest::newRow("timestamp") << "TS" << FieldType::Timestamp << db::dateText(date) + " 13:14:15"
                               << QVariant(QDateTime(date, QTime(13, 14, 15)));
    QTest::newRow("time") << "TM" << FieldType::Time << "07:08:09" << QVariant(QTime(7, 8, 9));
    QTest::newRow("text blob") << "BL" << FieldType::Blob << "long text" << QVariant("long text");
    // Booleans read as "True" with a capital letter.
    QTest::newRow("boolean") << "BO" << FieldType::Boolean << "True" << QVariant(true);
}

void TestQuery::readValues()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(QString, text);
    QFETCH(QVariant, value);

    select(*m_q1, QStringLiteral("select * from VALS where ID = 1"));
    // The name is looked up in lower case while FieldName must return the upper-case name, so
    // FieldByName must ignore case.
    const db::Field f = m_q1->FieldByName(field.toLower());
    QCOMPARE(f.FieldName(), field);
    QCOMPARE(f.DataType(), type);
    QVERIFY(!f.IsNull());
    QCOMPARE(f.AsString(), text);
    QCOMPARE(f.Value(), value);
}

void TestQuery::readNulls()
{
    select(*m_q1, QStringLiteral("select * from VALS where ID = 2"));
    // Starts at 1 to skip ID, the only column row 2 fills.
    for (int i = 1; i < m_q1->FieldCount(); ++i) {
        const db::Field f = m_q1->Fields(i);
        QVERIFY2(f.IsNull(), qPrintable(f.FieldName()));
        // Whatever the column type, a NULL reads as empty text and as zero in both numeric forms.
        QCOMPARE(f.AsString(), QString());
        QCOMPARE(f.AsInteger(), 0);
        QCOMPARE(f.AsFloat(), 0.0);
        QVERIFY(f.Value().isNull());
    }
}

void TestQuery::readConversions()
{
    // ' 42 ' is text with spaces around the digits, so AsInteger must accept it after trimming.
    select(*m_q1, QStringLiteral("select N92, N184, BI, DT, TS, DP, ' 42 ' as NUMTEXT, V from VALS where ID = 1"));
    QCOMPARE(m_q1->FieldByName("N92").AsInteger(), 13); // 12.50 rounds half away from zero
    QCOMPARE(m_q1->FieldByName("N92").AsFloat(), 12.5);
    // -12345678901234.5678 rounds to the nearest integer; .5678 is over a half, so the magnitude
    // goes up to -12345678901235.
    QCOMPARE(m_q1->FieldByName("N184").AsLargeInt(), qint64(-12345678901235));
    QCOMPARE(m_q1->FieldByName("BI").AsLargeInt(), qint64(9000000000));
    QCOMPARE(m_q1->FieldByName("DT").AsDateTime(), 45351.0); // days since 30 December 1899
    // The time adds a fraction of a day: 13*3600 + 14*60 + 15 = 47655 seconds out of 86400, about
    // 0.5516.
    QCOMPARE(m_q1->FieldByName("TS").AsDateTime(), 45351.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0);
    // AsFloat on a date gives the same day count as AsDateTime.
    QCOMPARE(m_q1->FieldByName("DT").AsFloat(), 45351.0);
    QCOMPARE(m_q1->FieldByName("NUMTEXT").AsInteger(), 42);

    // 9000000000 is beyond the 32-bit range, so AsInteger raises instead of truncating, and the
    // message quotes the value.
    const FbError bigint = errorOf([&] { m_q1->FieldByName("BI").AsInteger(); });
    QCOMPARE(bigint.message(), QStringLiteral("'9000000000' is not a valid integer value"));
    const FbError text = errorOf([&] { m_q1->FieldByName("V").AsInteger(); });
    QCOMPARE(text.message(), QStringLiteral("'Ärger ñ 日本' is not a valid integer value"));
    // Errors raised by the conversion layer carry code 0, while server errors carry the engine's
    // status code.
    QCOMPARE(text.code(), 0L);
    const FbError date = errorOf([&] { m_q1->FieldByName("DT").AsInteger(); });
    // A date is never converted to an integer; the message names the field and the target type
    // instead of the value.
    QCOMPARE(date.message(), QStringLiteral("Cannot access field 'DT' as type Integer"));
}

// Each row writes value into one VALS column of row 1 through a parameter and gives the text that
// column must read back.
void TestQuery::bindValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const QDate date(2023, 12, 31);
    // 100000 copies of a non-ASCII letter, so the blob path has to carry long multi-byte text.
    const QString longText(100000, QChar(u'ü'));
    // -32768 is the lowest SMALLINT value, the bottom of its 16-bit range.
    QTest::newRow("smallint") << "SI" << QVariant(-32768) << "-32768";
    QTest::newRow("integer from text") << "I" << QVariant("42") << "42";
    // 2.5 written to an integer rounds half away from zero to 3.
    QTest::newRow("integer from double") << "I" << QVariant(2.5) << "3";
    // 2 to the 62nd, far too large for 32 bits.
    QTest::newRow("bigint") << "BI" << QVariant(qint64(1) << 62) << "4611686018427387904";
    // As a double, 1.005 lies just below 1.005, yet the expected value is 1.01 (101 with scale 2),
    // so the value is rounded as a decimal.
    QTest::newRow("numeric from double, exact") << "N92" << QVariant(1.005) << db::scaledText(101, 2);
    // The text keeps all 18 digits, which a double cannot hold exactly.
    QTest::newRow("numeric from text, exact") << "N184" << QVariant("12345678901234.5678")
                                              << db::scaledText(123456789012345678, 4);
    // Text in the form scaledText itself produces must bind back to the same value.
    QTest::newRow("numeric from system text") << "N92" << QVariant(db::scaledText(-705, 2))
                                              << db::scaledText(-705, 2);
    // An int written to NUMERIC(9,2) is scaled by 100, so 7 is stored as 700 with scale 2.
    QTest::newRow("numeric from int") << "N92" << QVariant(7) << db::scaledText(700, 2);
    // 0.1 + 0.2 is not exactly 0.3 as a double; comparing with floatText of the same sum checks
    // the double survives the round trip unchanged.
    QTest::newRow("double") << "DP" << QVariant(0.1 + 0.2) << db::floatText(0.1 + 0.2);
    QTest::newRow("varchar, not ASCII") << "V" << QVariant("Ärger ñ 日本 🙂") << "Ärger ñ 日本 🙂";
    // An integer written to a varchar is stored as its decimal text.
    QTest::newRow("varchar from int") << "V" << QVariant(17) << "17";
    QTest::newRow("char") << "C" << QVariant("xy") << "xy";
    QTest::newRow("date") << "DT" << QVariant(date) << db::dateText(date);
    // 45291.75 is day 45291 plus three quarters of a day; a DATE keeps only the day.
    QTest::newRow("date from days") << "DT" << QVariant(45291.75) << db::dateText(date);
    QTest::newRow("date from its own text") << "DT" << QVariant(db::dateText(date)) << db::dateText(date);
    QTest::newRow("date from ISO text") << "DT" << QVariant("2023-12-31") << db::dateText(date);
    QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(date, QTime(23, 59, 58)))
                               << db::dateText(date) + " 23:59:58";
    // The same number written to a timestamp keeps the fraction: 0.75 of 24 hours is 18:00:00.
    QTest::newRow("timestamp from days") << "TS" << QVariant(45291.75) << db::dateText(date) + " 18:00:00";
    QTest::newRow("time") << "TM" << QVariant(QTime(1, 2, 3)) << "01:02:03";
    QTest::newRow("blob") << "BL" << QVariant(longText) << longText;
    QTest::newRow("boolean") << "BO" << QVariant(false) << "False";
    // Boolean text is accepted in lower case and reads back as True.
    QTest::newRow("boolean from text") << "BO" << QVariant("true") << "True";
    // For each listed column, an empty QVariant binds NULL and reads back as empty text.
    for (const char *field : {"SI", "N92", "V", "DT", "TS", "BL", "BO"})
        QTest::newRow(qPrintable(QStringLiteral("null %1").arg(QLatin1String(field)))) << field << QVariant() << "";
}

void TestQuery::bindValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    // Parameters by position and by name meet the same collection.
    m_q1->setSQL(QStringLiteral("update VALS set %1 = :VALUE where ID = :ID").arg(field));
    // Params(0) is :VALUE, the first distinct name in the text.
    m_q1->Params(0).setValue(value);
    // Lower-case id reaches the :ID parameter, so parameter names match without regard to case.
    m_q1->ParamByName(QStringLiteral("id")).setValue(1);
    m_q1->ExecSQL();
    // Only row 1 matches the ID.
    QCOMPARE(m_q1->RowsAffected(), 1);

    select(*m_q2, QStringLiteral("select %1 from VALS where ID = 1").arg(field));
    // The read-back NULL state must match whether a NULL was bound.
    QCOMPARE(m_q2->Fields(0).IsNull(), value.isNull());
    QCOMPARE(m_q2->Fields(0).AsString(), text);
}

// Each row binds a value the column cannot take, with a part that the error text must contain.
void TestQuery::bindErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("text for a number") << "update VALS set I = :P where ID = 1" << QVariant("12a")
                                       << "Parameter 'P': '12a' is not a valid number";
    // Empty text is not taken as zero or NULL for a number column; it is rejected like any other
    // non-number.
    QTest::newRow("empty text for a number") << "update VALS set I = :P where ID = 1" << QVariant("")
                                             << "Parameter 'P': '' is not a valid number";
    // 40000 is above 32767, the highest SMALLINT value.
    QTest::newRow("out of range") << "update VALS set SI = :P where ID = 1" << QVariant(40000)
                                  << "Parameter 'P': '40000' is out of range for this column";
    QTest::newRow("not a date") << "update VALS set DT = :P where ID = 1" << QVariant("someday")
                                << "Parameter 'P': 'someday' is not a valid date and time";
    // 31 characters for VARCHAR(30); the expected part is the engine's wording, not the
    // "Parameter" form.
    QTest::newRow("too long for the column") << "update VALS set V = :P where ID = 1" << QVariant(QString(31, 'x'))
                                             << "string right truncation";
}

void TestQuery::bindErrors()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    QFETCH(QString, message);

    m_q1->setSQL(sql);
    m_q1->ParamByName(QStringLiteral("P")).setValue(value);
    const FbError error = errorOf([&] { m_q1->ExecSQL(); });
    // contains, not equality, because the full text may carry more around the expected part.
    QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    // Nothing was written.
    select(*m_q2, QStringLiteral("select I, SI, DT, V from VALS where ID = 1"));
    // 123456 and the text checked below are row 1's seed values from the schema.
    QCOMPARE(m_q2->Fields(0).AsInteger(), 123456);
    QCOMPARE(m_q2->Fields(3).AsString(), QStringLiteral("Ärger ñ 日本"));
}

void TestQuery::navigation()
{
    select(*m_q1, QStringLiteral("select ID, NAME from ITEMS order by ID"));
    QVERIFY(m_q1->Active());
    // Open fetched all five rows, so the count is complete at once.
    QCOMPARE(m_q1->RecordCount(), 5);
    QCOMPARE(m_q1->RecNo(), 0);
    // Right after Open the first record is current, so Bof holds before any Next.
    QVERIFY(m_q1->Bof());
    QVERIFY(!m_q1->Eof());
    QStringList names;
    // Eof turns true only on the Next after the last row, so the last row is read before the loop
    // ends.
    for (; !m_q1->Eof(); m_q1->Next())
        names << m_q1->FieldByName(QStringLiteral("NAME")).AsString();
    QCOMPARE(names, QStringList({"one", "two", "three", "four", "five"}));
    // At the end the last record stays current.
    QCOMPARE(m_q1->RecNo(), 4);
    QCOMPARE(m_q1->Fields(0).AsInteger(), 5);

    m_q1->First();
    QVERIFY(m_q1->Bof());
    QVERIFY(!m_q1->Eof());
    QCOMPARE(m_q1->Fields(0).AsInteger(), 1);
    m_q1->Next();
    QVERIFY(!m_q1->Bof());
    QCOMPARE(m_q1->Fields(0).AsInteger(), 2);
    m_q1->Last();
    // Last sets Eof at once, while reaching the last row with Next leaves Eof false until one more
    // Next.
    QVERIFY(m_q1->Eof());
    QCOMPARE(m_q1->Fields(0).AsInteger(), 5);

    m_q1->Close();
    QVERIFY(!m_q1->Active());
    // Closing empties the dataset: no rows and no fields remain.
    QCOMPARE(m_q1->RecordCount(), 0);
    QCOMPARE(m_q1->FieldCount(), 0);
}

void TestQuery::emptyResult()
{
    select(*m_q1, QStringLiteral("select ID from ITEMS where ID < 0"));
    QVERIFY(m_q1->Active());
    QVERIFY(m_q1->Eof());
    // An empty result is at its start and its end at the same time.
    QVERIFY(m_q1->Bof());
    QVERIFY(m_q1->IsEmpty());
    // -1 shows that no record is current.
    QCOMPARE(m_q1->RecNo(), -1);
    // Fields still exist on an empty result and read as NULL, so AsInteger gives 0.
    QVERIFY(m_q1->Fields(0).IsNull());
    QCOMPARE(m_q1->Fields(0).AsInteger(), 0);
    // Next on an empty result raises nothing and stays at the end.
    m_q1->Next();
    QVERIFY(m_q1->Eof());
}

void TestQuery::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("id"); // 0: not found

    // QTY is ten times ID, so 30 is on ID 3.
    QTest::newRow("integer") << "QTY" << QVariant(30) << 3;
    // Both the lower-case field name and the text value are converted before comparing.
    QTest::newRow("integer from text") << "qty" << QVariant("40") << 4;
    QTest::newRow("64-bit integer") << "ID" << QVariant(qint64(2)) << 2;
    QTest::newRow("text compares as text") << "NAME" << QVariant("five") << 5;
    QTest::newRow("text is case-sensitive") << "NAME" << QVariant("Five") << 0;
    // AMOUNT is ID * 1.25 as a numeric: 2.5 is on ID 2, and 3.75 (375 with scale 2) is on ID 3.
    QTest::newRow("numeric") << "AMOUNT" << QVariant(2.5) << 2;
    QTest::newRow("numeric from its text") << "AMOUNT" << QVariant(db::scaledText(375, 2)) << 3;
    // DAYS is ID days after the base date, so the fourth day after it is on ID 4.
    QTest::newRow("date") << "DAYS" << QVariant(QDate(2024, 1, 4)) << 4;
    // NOTE is NULL only for ID 1, so an empty QVariant finds that row.
    QTest::newRow("null") << "NOTE" << QVariant() << 1;
    QTest::newRow("not there") << "QTY" << QVariant(31) << 0;
    // Text that is not an integer finds nothing instead of raising.
    QTest::newRow("value the field cannot hold") << "QTY" << QVariant("abc") << 0;
}

void TestQuery::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, id);

    // The computed columns give Locate a numeric, a date and a nullable text to search.
    select(*m_q1, QStringLiteral("select ID, NAME, QTY, ID * 1.25 - 0.00 as AMOUNT, "
                                 "dateadd(ID day to date '2023-12-31') as DAYS, "
                                 "case when ID > 1 then 'x' end as NOTE from ITEMS order by ID"));
    m_q1->Next(); // Locate searches from the start, whatever the current record
    QCOMPARE(m_q1->Locate(field, value), id > 0);
    // A failed Locate leaves the current record where Next put it, on ID 2.
    QCOMPARE(m_q1->Fields(0).AsInteger(), id > 0 ? id : 2);
}

void TestQuery::uniDirectional()
{
    m_q1->setUniDirectional(true);
    select(*m_q1, QStringLiteral("select ID from ITEMS order by ID"));
    // Open fetches only the first row; RecordCount grows as Next fetches more.
    QCOMPARE(m_q1->RecordCount(), 1);
    QList<int> ids;
    for (; !m_q1->Eof(); m_q1->Next())
        ids << m_q1->Fields(0).AsInteger();
    QCOMPARE(ids, QList<int>({1, 2, 3, 4, 5}));
    // After the full walk all five rows have been fetched.
    QCOMPARE(m_q1->RecordCount(), 5);
    QCOMPARE(m_q1->Fields(0).AsInteger(), 5);
    // First raises because this cursor only moves forward.
    QCOMPARE(errorOf([&] { m_q1->First(); }).message(),
             QStringLiteral("Operation not allowed on a unidirectional dataset"));
    // Locate searches from the first record, so it raises too, with code 0.
    QVERIFY(errorOf([&] { m_q1->Locate(QStringLiteral("ID"), 1); }).code() == 0);

    // A uni-directional query without rows starts at Eof.
    select(*m_q1, QStringLiteral("select ID from ITEMS where ID < 0"));
    QVERIFY(m_q1->Eof());
    QVERIFY(m_q1->IsEmpty());
}

void TestQuery::uniDirectionalCursorEndsWithTransaction()
{
    // Opened inside an explicit transaction, the cursor reads in it.
    m_conx->StartTransaction();
    m_q1->setUniDirectional(true);
    select(*m_q1, QStringLiteral("select ID from ITEMS order by ID"));
    m_q1->Next();
    // Commit ends the transaction the cursor reads in, so the walk stops after the two rows
    // fetched, IDs 1 and 2.
    m_conx->Commit();
    // The walk ends with its transaction; the record read last stays readable.
    QVERIFY(m_q1->Eof());
    QCOMPARE(m_q1->Fields(0).AsInteger(), 2);
    // Next at the end raises nothing.
    m_q1->Next();
    QVERIFY(m_q1->Eof());
    // Outside a transaction the walk reads in its own and is not touched by others.
    select(*m_q1, QStringLiteral("select ID from ITEMS order by ID"));
    // This transaction starts after the walk was opened outside any transaction, so its Rollback
    // leaves the walk's cursor open.
    m_conx->StartTransaction();
    exec(*m_q2, QStringLiteral("update ITEMS set QTY = 0 where ID = 5"));
    m_conx->Rollback();
    int count = 0;
    for (; !m_q1->Eof(); m_q1->Next())
        ++count;
    // All five rows still arrive after the other transaction's rollback.
    QCOMPARE(count, 5);
}

void TestQuery::explicitTransaction_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("commit") << true;
    QTest::newRow("rollback") << false;
}

void TestQuery::explicitTransaction()
{
    QFETCH(bool, commit);
    TestDatabase other(m_path); // a second attachment of this process to the same file

    m_conx->StartTransaction();
    // InTransaction is true from StartTransaction until Commit or Rollback.
    QVERIFY(m_conx->InTransaction());
    exec(*m_q1, QStringLiteral("update ITEMS set NAME = 'changed' where ID = 1"));
    // Inside the transaction the other query sees the change, outside it nobody does yet.
    select(*m_q2, QStringLiteral("select NAME from ITEMS where ID = 1"));
    QCOMPARE(m_q2->Fields(0).AsString(), QStringLiteral("changed"));
    QCOMPARE(other.scalar(QStringLiteral("select NAME from ITEMS where ID = 1")).toString(), QStringLiteral("one"));

    if (commit)
        m_conx->Commit();
    else
        m_conx->Rollback();
    // Both Commit and Rollback end the transaction.
    QVERIFY(!m_conx->InTransaction());
    const QString expected = commit ? QStringLiteral("changed") : QStringLiteral("one");
    // The other attachment sees the change only after a commit.
    QCOMPARE(other.scalar(QStringLiteral("select NAME from ITEMS where ID = 1")).toString(), expected);
    select(*m_q2, QStringLiteral("select NAME from ITEMS where ID = 1"));
    QCOMPARE(m_q2->Fields(0).AsString(), expected);

    // Without a transaction, both do nothing; a second start is refused.
    m_conx->Commit();
    m_conx->Rollback();
    m_conx->StartTransaction();
    QCOMPARE(errorOf([&] { m_conx->StartTransaction(); }).message(),
             QStringLiteral("A transaction is already active"));
    // Ends the transaction opened for the refusal check, so none is left open.
    m_conx->Rollback();
}

void TestQuery::automaticTransactions()
{
    TestDatabase other(m_path);
    // No StartTransaction here: the statement runs in a transaction of its own that is committed
    // at once, so the other attachment sees it.
    exec(*m_q1, QStringLiteral("update ITEMS set QTY = QTY + 1"));
    QCOMPARE(m_q1->RowsAffected(), 5);
    // QTY was 10+20+30+40+50 = 150; adding 1 to each of the 5 rows gives 155.
    QCOMPARE(other.count(QStringLiteral("select sum(QTY) from ITEMS")), 155);

    // A failing statement leaves nothing behind, and the next one runs on.
    m_q1->setSQL(QStringLiteral("insert into ITEMS (ID, CODE) values (:ID, :CODE)"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(1);
    m_q1->ParamByName(QStringLiteral("CODE")).setValue(QStringLiteral("Z"));
    // ID 1 exists, so the insert fails with the unique key violation code.
    QVERIFY(errorOf([&] { m_q1->ExecSQL(); }).code() == isc_unique_key_violation);
    m_q1->ParamByName(QStringLiteral("ID")).setValue(6);
    // The same statement, now with ID 6, succeeds after the failure.
    m_q1->ExecSQL();
    QCOMPARE(other.count(QStringLiteral("select count(*) from ITEMS where CODE = 'Z'")), 1);
    // Automatic transactions leave no transaction active afterwards.
    QVERIFY(!m_conx->InTransaction());
}

void TestQuery::walkWhileUpdating_data()
{
    QTest::addColumn<bool>("uniDirectional");
    QTest::newRow("all rows fetched") << false;
    QTest::newRow("uni-directional") << true;
}

// The merge walks q1 while q2 updates the rows it walks, all in one transaction.
void TestQuery::walkWhileUpdating()
{
    QFETCH(bool, uniDirectional);
    m_conx->StartTransaction();
    m_q1->setUniDirectional(uniDirectional);
    // q1 reads ID and QTY, and q2 writes QTY for the same ID on the same connection and in the
    // same transaction.
    select(*m_q1, QStringLiteral("select ID, QTY from ITEMS order by ID"));
    m_q2->setSQL(QStringLiteral("update ITEMS set QTY = :Q where ID = :ID"));
    int walked = 0;
    for (; !m_q1->Eof(); m_q1->Next()) {
        // The new QTY is ten times the old one: 10 becomes 100, and so on up to 50 becoming 500.
        m_q2->ParamByName(QStringLiteral("Q")).setValue(m_q1->Fields(1).AsInteger() * 10);
        // The ID is bound as text and converted for the integer parameter.
        m_q2->ParamByName(QStringLiteral("ID")).setValue(m_q1->Fields(0).AsString());
        m_q2->ExecSQL();
        QCOMPARE(m_q2->RowsAffected(), 1);
        ++walked;
    }
    m_q1->Close();
    m_conx->Commit();
    QCOMPARE(walked, 5);
    select(*m_q1, QStringLiteral("select sum(QTY), (select count(*) from AUDIT) from ITEMS"));
    // The old sum of 150 times ten is 1500, so each row was updated exactly once.
    QCOMPARE(m_q1->Fields(0).AsInteger(), 1500);
    // Five AUDIT rows, because ITEMS_AUDIT fired once per update.
    QCOMPARE(m_q1->Fields(1).AsInteger(), 5);
}

void TestQuery::lockConflictWaitsThenFails()
{
    // A separate connection, so its statement does not run in m_conx's transaction.
    db::Connection second;
    second.setDatabase(m_path);
    // A lock timeout of 1 keeps the wait on the held row short.
    second.setLockTimeout(1);
    second.Open();
    db::Query query(second);

    m_conx->StartTransaction();
    // The uncommitted update holds the lock on row ID 1.
    exec(*m_q1, QStringLiteral("update ITEMS set QTY = 0 where ID = 1"));
    query.setSQL(QStringLiteral("update ITEMS set QTY = 1 where ID = 1"));
    const FbError error = errorOf([&] { query.ExecSQL(); });
    // Waited for the lock timeout, then gave up.
    QVERIFY2(error.message().contains(QLatin1String("update conflicts with concurrent update")),
             qPrintable(error.message()));
    // The engine reports the timed-out wait with isc_deadlock.
    QCOMPARE(error.code(), long(isc_deadlock));
    m_conx->Rollback();
    // After the rollback releases the row, the same statement goes through.
    query.ExecSQL(); // the lock is gone
}

void TestQuery::serverErrors()
{
    // A misspelled keyword the parser cannot read.
    m_q1->setSQL(QStringLiteral("selec ID from ITEMS"));
    const FbError syntax = errorOf([&] { m_q1->Open(); });
    QVERIFY2(syntax.message().contains(QLatin1String("Token unknown")), qPrintable(syntax.message()));
    // Syntax errors carry the engine's DSQL error code.
    QCOMPARE(syntax.code(), long(isc_dsql_error));
    // A failed Open leaves the query closed.
    QVERIFY(!m_q1->Active());

    const FbError unknownTable = errorOf([&] { exec(*m_q1, QStringLiteral("delete from NO_SUCH_TABLE")); });
    QVERIFY2(unknownTable.message().contains(QLatin1String("NO_SUCH_TABLE")), qPrintable(unknownTable.message()));

    const FbError primaryKey = errorOf([&] { exec(*m_q1, QStringLiteral("insert into ITEMS (ID) values (1)")); });
    QVERIFY2(primaryKey.message().contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint")),
             qPrintable(primaryKey.message()));
    // The message names the table.
    QVERIFY(primaryKey.message().contains(QLatin1String("\"ITEMS\"")));
    QCOMPARE(primaryKey.code(), long(isc_unique_key_violation));
    // what(), from std::runtime_error, carries the same text, which the constructor sets.
    QVERIFY(QByteArray(primaryKey.what()).contains("violation of PRIMARY or UNIQUE KEY constraint"));

    const FbError uniqueIndex =
        errorOf([&] { exec(*m_q1, QStringLiteral("insert into ITEMS (ID, CODE) values (9, 'A')")); });
    QVERIFY2(uniqueIndex.message().contains(QLatin1String("UX_ITEMS_CODE")), qPrintable(uniqueIndex.message()));
    // A unique index, not a key constraint, gives isc_no_dup and names the index.
    QCOMPARE(uniqueIndex.code(), long(isc_no_dup));

    // Inside a transaction a failed statement leaves the transaction usable.
    m_conx->StartTransaction();
    exec(*m_q1, QStringLiteral("update ITEMS set NAME = 'kept' where ID = 2"));
    // ID 2 exists, so the insert fails without ending the transaction.
    QVERIFY(errorOf([&] { exec(*m_q1, QStringLiteral("insert into ITEMS (ID) values (2)")); }).code() ==
            isc_unique_key_violation);
    m_conx->Commit();
    select(*m_q1, QStringLiteral("select NAME from ITEMS where ID = 2"));
    // 'kept' survived the failed insert in the same transaction and was committed.
    QCOMPARE(m_q1->Fields(0).AsString(), QStringLiteral("kept"));
}

void TestQuery::layerErrors()
{
    m_q1->setSQL(QStringLiteral("select ID from ITEMS where ID = :ID"));
    QCOMPARE(errorOf([&] { m_q1->ParamByName(QStringLiteral("NOPE")); }).message(),
             QStringLiteral("Parameter 'NOPE' not found"));
    // FindParam returns null instead of raising, and matches regardless of case.
    QVERIFY(m_q1->FindParam(QStringLiteral("nope")) == nullptr);
    QVERIFY(m_q1->FindParam(QStringLiteral("id")) != nullptr);
    m_q1->Open();
    QCOMPARE(errorOf([&] { m_q1->FieldByName(QStringLiteral("NOPE")); }).message(),
             QStringLiteral("Field 'NOPE' not found"));
    QCOMPARE(m_q1->FindField(QStringLiteral("nope")), -1);
    // An index past the single field raises with code 0.
    QCOMPARE(errorOf([&] { m_q1->Fields(1); }).code(), 0L);

    m_q1->setSQL(QStringLiteral("update ITEMS set QTY = 1"));
    // Open refuses a statement that has no result set.
    QCOMPARE(errorOf([&] { m_q1->Open(); }).message(),
             QStringLiteral("The statement returns no rows; execute it instead"));

    // This connection was never opened, so Open on its query and StartTransaction both raise.
    db::Connection closed;
    db::Query query(closed);
    query.setSQL(QStringLiteral("select 1 from rdb$database"));
    QCOMPARE(errorOf([&] { query.Open(); }).message(), QStringLiteral("Not connected to a database"));
    QCOMPARE(errorOf([&] { closed.StartTransaction(); }).message(), QStringLiteral("Not connected to a database"));
}

void TestQuery::missingDatabase()
{
    db::Connection connection;
    // The directory does not exist, so the file cannot be opened.
    const QString path = m_dir.filePath(QStringLiteral("missing/nothing.fdb"));
    connection.setDatabase(path);
    const FbError error = errorOf([&] { connection.Open(); });
    // The message includes the path and the operating system's reason.
    QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    QVERIFY2(error.message().contains(QLatin1String("No such file or directory")), qPrintable(error.message()));
    // isc_io_error marks a file-level failure.
    QCOMPARE(error.code(), long(isc_io_error));
    // A failed Open leaves the connection closed.
    QVERIFY(!connection.Connected());
}

// The embedded engine trusts the operating system user: user name and password are not
// checked. Only a server checks them.
void TestQuery::embeddedIgnoresPassword()
{
    db::Connection connection;
    connection.setDatabase(m_path);
    connection.setPassword(QStringLiteral("wrong"));
    connection.Open();
    // The wrong password still connects.
    QVERIFY(connection.Connected());
}

void TestQuery::beforeExecute()
{
    QStringList seen;
    // The hook records the SQL and the ID parameter as the log shows it, once per call.
    m_q1->BeforeExecute = [&](db::Query &query) {
        seen << query.SQL() + QLatin1Char('|') + query.ParamByName(QStringLiteral("ID")).AsString();
    };
    m_q1->setSQL(QStringLiteral("select NAME from ITEMS where ID = :ID"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(3);
    m_q1->Open();
    QVERIFY(seen.isEmpty());

    m_q1->setSQL(QStringLiteral("update ITEMS set QTY = 0 where ID = :ID"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(4);
    m_q1->ExecSQL();
    // The hook sees the value set before ExecSQL, 4.
    QCOMPARE(seen, QStringList{QStringLiteral("update ITEMS set QTY = 0 where ID = :ID|4")});

    // Also a statement that then fails has been through the hook.
    m_q1->setSQL(QStringLiteral("insert into ITEMS (ID) values (:ID)"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(1);
    // A code other than -1 shows an FbError was really raised: inserting ID 1 breaks the key.
    QVERIFY(errorOf([&] { m_q1->ExecSQL(); }).code() != -1);
    // The failing execution still added one entry.
    QCOMPARE(seen.size(), 2);
}

void TestQuery::execForms()
{
    // A select executed for its effect runs, and counts its rows.
    exec(*m_q1, QStringLiteral("select ID from ITEMS"));
    // The rows are not kept in the dataset, but all 5 are counted as affected.
    QCOMPARE(m_q1->RowsAffected(), 5);
    QVERIFY(!m_q1->Active());

    // An EXECUTE BLOCK with its own variables, written with "::".
    m_q1->setSQL(QStringLiteral("execute block as declare n integer; begin\n"
                                "  select count(*) from ITEMS into ::n;\n"
                                "  insert into AUDIT (ID, NOTE) values (::n, 'counted');\n"
                                "end"));
    // '::n' is not taken as a parameter, so the block binds none.
    QCOMPARE(m_q1->ParamCount(), 0);
    m_q1->ExecSQL();
    select(*m_q2, QStringLiteral("select ID from AUDIT where NOTE = 'counted'"));
    // The block stored the ITEMS row count, 5.
    QCOMPARE(m_q2->Fields(0).AsInteger(), 5);

    exec(*m_q1, QStringLiteral("delete from ITEMS where ID > 3"));
    // IDs 4 and 5 are deleted.
    QCOMPARE(m_q1->RowsAffected(), 2);
}

// Triggers switched off and on around statements prepared before on the other query.
// The engine applies ALTER TRIGGER when its transaction commits, not before.
void TestQuery::triggersSwitched()
{
    // Prepared once and executed three times, so QTY 10 becomes 13.
    m_q1->setSQL(QStringLiteral("update ITEMS set QTY = QTY + 1 where ID = :ID"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(1);
    m_q1->ExecSQL();

    m_conx->StartTransaction();
    exec(*m_q2, QStringLiteral("alter trigger ITEMS_AUDIT\n INACTIVE"));
    m_conx->Commit();
    // Runs while the trigger is inactive, so it adds no AUDIT row.
    m_q1->ExecSQL();
    m_conx->StartTransaction();
    exec(*m_q2, QStringLiteral("alter trigger ITEMS_AUDIT\n ACTIVE"));
    m_conx->Commit();
    m_q1->ExecSQL();

    select(*m_q2, QStringLiteral("select count(*), (select QTY from ITEMS where ID = 1) from AUDIT"));
    QCOMPARE(m_q2->Fields(0).AsInteger(), 2); // the update in between fired nothing
    // Three executions add 3 to QTY 10.
    QCOMPARE(m_q2->Fields(1).AsInteger(), 13);
}

void TestQuery::openOneRowStatements()
{
    // A procedure call that returns one row of output parameters opens like a select.
    m_q1->setSQL(QStringLiteral("execute procedure DOUBLED(:X)"));
    m_q1->ParamByName(QStringLiteral("X")).setValue(21);
    m_q1->Open();
    QCOMPARE(m_q1->RecordCount(), 1);
    QCOMPARE(m_q1->FieldByName(QStringLiteral("Y")).AsInteger(), 42);

    // INSERT ... RETURNING opens as a one-row result and still writes the row.
    select(*m_q1, QStringLiteral("insert into ITEMS (ID, NAME) values (6, 'six') returning ID, NAME"));
    QCOMPARE(m_q1->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("six"));
    select(*m_q2, QStringLiteral("select count(*) from ITEMS"));
    // Six rows: the insert opened above was written.
    QCOMPARE(m_q2->Fields(0).AsInteger(), 6);

    select(*m_q1, QStringLiteral("select next value for GEN_T from rdb$database"));
    // A sequence value is 64-bit, so the field reports BigInt.
    QCOMPARE(m_q1->Fields(0).DataType(), FieldType::BigInt);
}

void TestQuery::closeRollsBackAndReopens()
{
    // q2 is open when the connection closes.
    select(*m_q2, QStringLiteral("select ID from ITEMS"));
    m_q1->setSQL(QStringLiteral("delete from ITEMS where ID = :ID"));
    m_q1->ParamByName(QStringLiteral("ID")).setValue(1);
    m_conx->StartTransaction();
    m_q1->ExecSQL();
    // Closing with the delete uncommitted rolls it back and closes every query on the connection,
    // q2 among them.
    m_conx->Close();
    QVERIFY(!m_conx->Connected());
    QVERIFY(!m_conx->InTransaction());
    QVERIFY(!m_q2->Active());
    m_conx->Close(); // twice is harmless

    m_conx->Open();
    m_q2->Open(); // the same statement, prepared again on the new attachment
    // Five rows: Close rolled back the delete of ID 1.
    QCOMPARE(m_q2->RecordCount(), 5);
    m_q1->ExecSQL(); // parameters kept
    // Runs outside a transaction, so the delete above was committed at once and this Open sees 4
    // rows.
    m_q2->Open();
    QCOMPARE(m_q2->RecordCount(), 4);
}

void TestQuery::sqlLines()
{
    // Both CRLF and LF split lines, and the trailing newline adds no empty last line.
    m_q1->setSQL(QStringLiteral("select 1\r\nfrom rdb$database\n"));
    QCOMPARE(m_q1->SQLLines(), QStringList({"select 1", "from rdb$database"}));
    m_q1->setSQL(QString());
    // Empty SQL gives an empty list, not one empty line.
    QCOMPARE(m_q1->SQLLines(), QStringList());
}

// Runs the test object with a QCoreApplication, no GUI.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
