/*
 * Tests db::Connection and db::Query against a real Firebird database. initTestCase builds one
 * template database from the schema below. init copies it to a fresh numbered file for each test,
 * opens a connection on it and puts two queries on that connection; cleanup destroys the queries
 * before the connection. The tests cover reading and converting each column type, binding
 * parameters by position and name, navigation and Locate, explicit and automatic transactions,
 * error texts and codes from the server and from the layer, the BeforeExecute hook, and
 * reconnecting.
 */
#include "core/db/Connection.h"
#include "core/db/FbError.h"
#include "core/db/Query.h"
#include "core/db/ValueText.h"
#include "testkit/TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>
#include <ibase.h>

using db::FbError;
using db::FieldType;

namespace {

// In VALS, row 1 holds a value of every tested type and row 2 only its key, so every other column
// is null. ITEMS has five rows with QTY 10 to 50 and a unique CODE index. Its trigger adds an
// AUDIT row on every update. DOUBLED and GEN_T serve the one-row statements.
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
template <class F> FbError errorOf(F f)
{
    try {
        f();
    } catch (const FbError &error) {
        return error;
    }
    // Code -1 marks that nothing was raised; beforeExecute relies on this when it checks that the
    // code is not -1.
    return FbError(QStringLiteral("no error raised"), -1);
}

} // namespace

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
    // Path of the database built once in initTestCase and copied for every test.
    QString fTemplate;
    QTemporaryDir fDir;
    QString fPath;
    std::unique_ptr<db::Connection> fConx;
    std::unique_ptr<db::Query> fQ1;
    std::unique_ptr<db::Query> fQ2;
    // Numbers the copies, so each test opens a file no earlier test has touched.
    int fCopies = 0;

    void select(db::Query &query, const QString &sql)
    {
        // Closing first lets the helpers reuse a query whether it is open or not.
        query.Close();
        query.setSQL(sql);
        query.Open();
    }
    void exec(db::Query &query, const QString &sql)
    {
        query.Close();
        query.setSQL(sql);
        query.ExecSQL();
    }
};

void TestQuery::initTestCase()
{
    QVERIFY(fDir.isValid());
    fTemplate = createDatabase(fDir.filePath(QStringLiteral("template.fdb")), QString::fromUtf8(schema));
}

// Every test gets a fresh copy with the connection conx and the queries q1 and q2 on it.
void TestQuery::init()
{
    fPath = fDir.filePath(QStringLiteral("test-%1.fdb").arg(++fCopies));
    // A fresh copy keeps one test's changes and locks out of the next.
    QVERIFY(QFile::copy(fTemplate, fPath));
    fConx = std::make_unique<db::Connection>();
    fConx->setDatabase(fPath);
    fConx->setPassword(QStringLiteral("plumcrest"));
    fConx->Open();
    fQ1 = std::make_unique<db::Query>(*fConx);
    fQ2 = std::make_unique<db::Query>(*fConx);
}

void TestQuery::cleanup()
{
    // The queries are built on *fConx, so they are destroyed before the connection is.
    fQ1.reset();
    fQ2.reset();
    fConx.reset();
}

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
    // The expected text comes from scaledText, so it follows the system's decimal point and keeps
    // both scale digits: 1250 with 2 digits is 12.50. Value() gives the double 12.5.
    QTest::newRow("numeric(9,2)") << "N92" << FieldType::Numeric << db::scaledText(1250, 2) << QVariant(12.5);
    QTest::newRow("numeric(18,4)") << "N184" << FieldType::Numeric << db::scaledText(-123456789012345678, 4)
                                   << QVariant(-12345678901234.5678);
    QTest::newRow("double") << "DP" << FieldType::Double << db::floatText(0.1) << QVariant(0.1);
    QTest::newRow("varchar, not ASCII")
        << "V" << FieldType::Text << "Ärger ñ 日本" << QVariant("Ärger ñ 日本");
    // CHAR(5) holding 'ab' reads back without its three padding blanks.
    QTest::newRow("char without its padding") << "C" << FieldType::Text << "ab" << QVariant("ab");
    QTest::newRow("date") << "DT" << FieldType::Date << db::dateText(date) << QVariant(date);
    QTest::newRow("timestamp") << "TS" << FieldType::Timestamp << db::dateText(date) + " 13:14:15"
                               << QVariant(QDateTime(date, QTime(13, 14, 15)));
    QTest::newRow("time") << "TM" << FieldType::Time << "07:08:09" << QVariant(QTime(7, 8, 9));
    QTest::newRow("text blob") << "BL" << FieldType::Blob << "long text" << QVariant("long text");
    QTest::newRow("boolean") << "BO" << FieldType::Boolean << "True" << QVariant(true);
}

void TestQuery::readValues()
{
    QFETCH(QString, field);
    QFETCH(FieldType, type);
    QFETCH(QString, text);
    QFETCH(QVariant, value);

    select(*fQ1, QStringLiteral("select * from VALS where ID = 1"));
    // FieldByName ignores case, so the lower-cased name finds the field; FieldName still gives it
    // as the database stores it.
    const db::Field f = fQ1->FieldByName(field.toLower());
    QCOMPARE(f.FieldName(), field);
    QCOMPARE(f.DataType(), type);
    QVERIFY(!f.IsNull());
    QCOMPARE(f.AsString(), text);
    QCOMPARE(f.Value(), value);
}

void TestQuery::readNulls()
{
    select(*fQ1, QStringLiteral("select * from VALS where ID = 2"));
    // Starts at 1 to skip ID, the only non-null column of row 2.
    for (int i = 1; i < fQ1->FieldCount(); ++i) {
        const db::Field f = fQ1->Fields(i);
        QVERIFY2(f.IsNull(), qPrintable(f.FieldName()));
        QCOMPARE(f.AsString(), QString());
        // A null reads as empty text, 0 and 0.0 instead of raising.
        QCOMPARE(f.AsInteger(), 0);
        QCOMPARE(f.AsFloat(), 0.0);
        QVERIFY(f.Value().isNull());
    }
}

void TestQuery::readConversions()
{
    select(*fQ1,
           QStringLiteral("select N92, N184, BI, DT, TS, DP, ' 42 ' as NUMTEXT, V from VALS where ID = 1"));
    QCOMPARE(fQ1->FieldByName("N92").AsInteger(), 13); // 12.50 rounds half away from zero
    QCOMPARE(fQ1->FieldByName("N92").AsFloat(), 12.5);
    // AsLargeInt rounds to the nearest whole number, so -12345678901234.5678 becomes
    // -12345678901235.
    QCOMPARE(fQ1->FieldByName("N184").AsLargeInt(), qint64(-12345678901235));
    QCOMPARE(fQ1->FieldByName("BI").AsLargeInt(), qint64(9000000000));
    QCOMPARE(fQ1->FieldByName("DT").AsDateTime(), 45351.0); // days since 30 December 1899
    // 13:14:15 is 47655 seconds, added as a fraction of the 86400 seconds in a day.
    QCOMPARE(fQ1->FieldByName("TS").AsDateTime(), 45351.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0);
    QCOMPARE(fQ1->FieldByName("DT").AsFloat(), 45351.0);
    // Surrounding blanks do not stop a conversion: ' 42 ' reads as 42.
    QCOMPARE(fQ1->FieldByName("NUMTEXT").AsInteger(), 42);

    // 9000000000 is beyond the int range, so AsInteger refuses it with a message instead of
    // cutting it short.
    const FbError bigint = errorOf([&] { fQ1->FieldByName("BI").AsInteger(); });
    QCOMPARE(bigint.message(), QStringLiteral("'9000000000' is not a valid integer value"));
    const FbError text = errorOf([&] { fQ1->FieldByName("V").AsInteger(); });
    QCOMPARE(text.message(), QStringLiteral("'Ärger ñ 日本' is not a valid integer value"));
    // Conversion errors come from the layer and carry code 0.
    QCOMPARE(text.code(), 0L);
    const FbError date = errorOf([&] { fQ1->FieldByName("DT").AsInteger(); });
    // A date is refused for its type, whatever its value.
    QCOMPARE(date.message(), QStringLiteral("Cannot access field 'DT' as type Integer"));
}

void TestQuery::bindValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const QDate date(2023, 12, 31);
    const QString longText(100000, QChar(u'ü'));
    // -32768 is the smallest smallint and goes in without error.
    QTest::newRow("smallint") << "SI" << QVariant(-32768) << "-32768";
    QTest::newRow("integer from text") << "I" << QVariant("42") << "42";
    // 2.5 bound to an integer column reads back as 3.
    QTest::newRow("integer from double") << "I" << QVariant(2.5) << "3";
    QTest::newRow("bigint") << "BI" << QVariant(qint64(1) << 62) << "4611686018427387904";
    // The double 1.005 lies just below 1.005, yet 101 hundredths are expected: the value as
    // written is rounded, not its binary approximation.
    QTest::newRow("numeric from double, exact") << "N92" << QVariant(1.005) << db::scaledText(101, 2);
    QTest::newRow("numeric from text, exact")
        << "N184" << QVariant("12345678901234.5678") << db::scaledText(123456789012345678, 4);
    // Text in the system's own decimal form is accepted as well as text using ".".
    QTest::newRow("numeric from system text")
        << "N92" << QVariant(db::scaledText(-705, 2)) << db::scaledText(-705, 2);
    QTest::newRow("numeric from int") << "N92" << QVariant(7) << db::scaledText(700, 2);
    QTest::newRow("double") << "DP" << QVariant(0.1 + 0.2) << db::floatText(0.1 + 0.2);
    QTest::newRow("varchar, not ASCII")
        << "V" << QVariant("Ärger ñ 日本 🙂") << "Ärger ñ 日本 🙂";
    QTest::newRow("varchar from int") << "V" << QVariant(17) << "17";
    QTest::newRow("char") << "C" << QVariant("xy") << "xy";
    QTest::newRow("date") << "DT" << QVariant(date) << db::dateText(date);
    // 45291 is 60 days before 45351 (29 February 2024), which is 31 December 2023. The .75 is
    // 18:00; the date column drops it and the timestamp row keeps it.
    QTest::newRow("date from days") << "DT" << QVariant(45291.75) << db::dateText(date);
    QTest::newRow("date from its own text") << "DT" << QVariant(db::dateText(date)) << db::dateText(date);
    QTest::newRow("date from ISO text") << "DT" << QVariant("2023-12-31") << db::dateText(date);
    QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(date, QTime(23, 59, 58)))
                               << db::dateText(date) + " 23:59:58";
    QTest::newRow("timestamp from days") << "TS" << QVariant(45291.75) << db::dateText(date) + " 18:00:00";
    QTest::newRow("time") << "TM" << QVariant(QTime(1, 2, 3)) << "01:02:03";
    QTest::newRow("blob") << "BL" << QVariant(longText) << longText;
    QTest::newRow("boolean") << "BO" << QVariant(false) << "False";
    QTest::newRow("boolean from text") << "BO" << QVariant("true") << "True";
    // A null for each of several types must store null and read back as empty text.
    for (const char *field : {"SI", "N92", "V", "DT", "TS", "BL", "BO"})
        QTest::newRow(qPrintable(QStringLiteral("null %1").arg(QLatin1String(field))))
            << field << QVariant() << "";
}

void TestQuery::bindValues()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, text);

    // Parameters by position and by name meet the same collection.
    fQ1->setSQL(QStringLiteral("update VALS set %1 = :VALUE where ID = :ID").arg(field));
    // Params(0) is :VALUE, the first in the text; :ID is then found by its lower-case name.
    fQ1->Params(0).setValue(value);
    fQ1->ParamByName(QStringLiteral("id")).setValue(1);
    fQ1->ExecSQL();
    QCOMPARE(fQ1->RowsAffected(), 1);

    select(*fQ2, QStringLiteral("select %1 from VALS where ID = 1").arg(field));
    QCOMPARE(fQ2->Fields(0).IsNull(), value.isNull());
    QCOMPARE(fQ2->Fields(0).AsString(), text);
}

void TestQuery::bindErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("text for a number") << "update VALS set I = :P where ID = 1" << QVariant("12a")
                                       << "Parameter 'P': '12a' is not a valid number";
    QTest::newRow("empty text for a number")
        << "update VALS set I = :P where ID = 1" << QVariant("") << "Parameter 'P': '' is not a valid number";
    QTest::newRow("out of range") << "update VALS set SI = :P where ID = 1" << QVariant(40000)
                                  << "Parameter 'P': '40000' is out of range for this column";
    QTest::newRow("not a date") << "update VALS set DT = :P where ID = 1" << QVariant("someday")
                                << "Parameter 'P': 'someday' is not a valid date and time";
    QTest::newRow("too long for the column")
        << "update VALS set V = :P where ID = 1" << QVariant(QString(31, 'x')) << "string right truncation";
}

void TestQuery::bindErrors()
{
    QFETCH(QString, sql);
    QFETCH(QVariant, value);
    QFETCH(QString, message);

    fQ1->setSQL(sql);
    fQ1->ParamByName(QStringLiteral("P")).setValue(value);
    const FbError error = errorOf([&] { fQ1->ExecSQL(); });
    QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    // Nothing was written.
    select(*fQ2, QStringLiteral("select I, SI, DT, V from VALS where ID = 1"));
    QCOMPARE(fQ2->Fields(0).AsInteger(), 123456);
    QCOMPARE(fQ2->Fields(3).AsString(), QStringLiteral("Ärger ñ 日本"));
}

void TestQuery::navigation()
{
    select(*fQ1, QStringLiteral("select ID, NAME from ITEMS order by ID"));
    QVERIFY(fQ1->Active());
    // Without uni-directional mode every row is fetched on Open, so RecordCount is 5 straight
    // away, and RecNo counts from 0.
    QCOMPARE(fQ1->RecordCount(), 5);
    QCOMPARE(fQ1->RecNo(), 0);
    QVERIFY(fQ1->Bof());
    QVERIFY(!fQ1->Eof());
    QStringList names;
    // Next past the last record sets Eof without moving off that record.
    for (; !fQ1->Eof(); fQ1->Next())
        names << fQ1->FieldByName(QStringLiteral("NAME")).AsString();
    QCOMPARE(names, QStringList({"one", "two", "three", "four", "five"}));
    // At the end the last record stays current.
    QCOMPARE(fQ1->RecNo(), 4);
    QCOMPARE(fQ1->Fields(0).AsInteger(), 5);

    fQ1->First();
    QVERIFY(fQ1->Bof());
    QVERIFY(!fQ1->Eof());
    QCOMPARE(fQ1->Fields(0).AsInteger(), 1);
    fQ1->Next();
    QVERIFY(!fQ1->Bof());
    QCOMPARE(fQ1->Fields(0).AsInteger(), 2);
    fQ1->Last();
    // Last sets Eof at once.
    QVERIFY(fQ1->Eof());
    QCOMPARE(fQ1->Fields(0).AsInteger(), 5);

    fQ1->Close();
    QVERIFY(!fQ1->Active());
    // Close empties the dataset: no records and no fields.
    QCOMPARE(fQ1->RecordCount(), 0);
    QCOMPARE(fQ1->FieldCount(), 0);
}

void TestQuery::emptyResult()
{
    select(*fQ1, QStringLiteral("select ID from ITEMS where ID < 0"));
    QVERIFY(fQ1->Active());
    QVERIFY(fQ1->Eof());
    QVERIFY(fQ1->Bof());
    QVERIFY(fQ1->IsEmpty());
    // RecNo -1 marks that there is no current record, yet Fields(0) exists and reads as null.
    QCOMPARE(fQ1->RecNo(), -1);
    QVERIFY(fQ1->Fields(0).IsNull());
    QCOMPARE(fQ1->Fields(0).AsInteger(), 0);
    // Next on an empty result raises nothing and stays at Eof.
    fQ1->Next();
    QVERIFY(fQ1->Eof());
}

void TestQuery::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("id"); // 0: not found

    QTest::newRow("integer") << "QTY" << QVariant(30) << 3;
    // The name lookup ignores case, and the text "40" is converted to the field's type before
    // comparing.
    QTest::newRow("integer from text") << "qty" << QVariant("40") << 4;
    QTest::newRow("64-bit integer") << "ID" << QVariant(qint64(2)) << 2;
    QTest::newRow("text compares as text") << "NAME" << QVariant("five") << 5;
    QTest::newRow("text is case-sensitive") << "NAME" << QVariant("Five") << 0;
    // AMOUNT is ID × 1.25, so 2.5 belongs to ID 2 and 3.75 to ID 3.
    QTest::newRow("numeric") << "AMOUNT" << QVariant(2.5) << 2;
    QTest::newRow("numeric from its text") << "AMOUNT" << QVariant(db::scaledText(375, 2)) << 3;
    // DAYS adds ID days to 2023-12-31, so 2024-01-04 belongs to ID 4.
    QTest::newRow("date") << "DAYS" << QVariant(QDate(2024, 1, 4)) << 4;
    // NOTE is null only for ID 1, so a null value matches the first row.
    QTest::newRow("null") << "NOTE" << QVariant() << 1;
    QTest::newRow("not there") << "QTY" << QVariant(31) << 0;
    // "abc" cannot become an integer, so Locate reports not found instead of raising.
    QTest::newRow("value the field cannot hold") << "QTY" << QVariant("abc") << 0;
}

void TestQuery::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(int, id);

    select(*fQ1, QStringLiteral("select ID, NAME, QTY, ID * 1.25 - 0.00 as AMOUNT, "
                                "dateadd(ID day to date '2023-12-31') as DAYS, "
                                "case when ID > 1 then 'x' end as NOTE from ITEMS order by ID"));
    fQ1->Next(); // Locate searches from the start, whatever the current record
    QCOMPARE(fQ1->Locate(field, value), id > 0);
    // After a failed search the current record stays where it was: ID 2, after the one Next.
    QCOMPARE(fQ1->Fields(0).AsInteger(), id > 0 ? id : 2);
}

void TestQuery::uniDirectional()
{
    fQ1->setUniDirectional(true);
    select(*fQ1, QStringLiteral("select ID from ITEMS order by ID"));
    // Rows come one at a time, so RecordCount counts those fetched so far: 1 after Open, 5 at the
    // end.
    QCOMPARE(fQ1->RecordCount(), 1);
    QList<int> ids;
    for (; !fQ1->Eof(); fQ1->Next())
        ids << fQ1->Fields(0).AsInteger();
    QCOMPARE(ids, QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(fQ1->RecordCount(), 5);
    QCOMPARE(fQ1->Fields(0).AsInteger(), 5);
    // Moving back needs the rows already passed, so First is refused.
    QCOMPARE(errorOf([&] { fQ1->First(); }).message(),
             QStringLiteral("Operation not allowed on a unidirectional dataset"));
    // Locate starts from the first record, so it is refused too, with the layer's code 0.
    QVERIFY(errorOf([&] { fQ1->Locate(QStringLiteral("ID"), 1); }).code() == 0);

    select(*fQ1, QStringLiteral("select ID from ITEMS where ID < 0"));
    QVERIFY(fQ1->Eof());
    QVERIFY(fQ1->IsEmpty());
}

void TestQuery::uniDirectionalCursorEndsWithTransaction()
{
    fConx->StartTransaction();
    fQ1->setUniDirectional(true);
    select(*fQ1, QStringLiteral("select ID from ITEMS order by ID"));
    fQ1->Next();
    // Commit ends the cursor. Eof turns true although three rows were never read.
    fConx->Commit();
    // The walk ends with its transaction; the record read last stays readable.
    QVERIFY(fQ1->Eof());
    QCOMPARE(fQ1->Fields(0).AsInteger(), 2);
    fQ1->Next();
    QVERIFY(fQ1->Eof());
    // Outside a transaction the walk reads in its own and is not touched by others.
    select(*fQ1, QStringLiteral("select ID from ITEMS order by ID"));
    fConx->StartTransaction();
    // This change in the explicit transaction is rolled back. The walk, running in its own
    // transaction, still reads all five rows.
    exec(*fQ2, QStringLiteral("update ITEMS set QTY = 0 where ID = 5"));
    fConx->Rollback();
    int count = 0;
    for (; !fQ1->Eof(); fQ1->Next())
        ++count;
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
    TestDatabase other(fPath); // a second attachment of this process to the same file

    fConx->StartTransaction();
    QVERIFY(fConx->InTransaction());
    exec(*fQ1, QStringLiteral("update ITEMS set NAME = 'changed' where ID = 1"));
    // Inside the transaction the other query sees the change, outside it nobody does yet.
    select(*fQ2, QStringLiteral("select NAME from ITEMS where ID = 1"));
    QCOMPARE(fQ2->Fields(0).AsString(), QStringLiteral("changed"));
    // Before commit, a second attachment still sees the old name.
    QCOMPARE(other.scalar(QStringLiteral("select NAME from ITEMS where ID = 1")).toString(),
             QStringLiteral("one"));

    if (commit)
        fConx->Commit();
    else
        fConx->Rollback();
    QVERIFY(!fConx->InTransaction());
    const QString expected = commit ? QStringLiteral("changed") : QStringLiteral("one");
    QCOMPARE(other.scalar(QStringLiteral("select NAME from ITEMS where ID = 1")).toString(), expected);
    select(*fQ2, QStringLiteral("select NAME from ITEMS where ID = 1"));
    QCOMPARE(fQ2->Fields(0).AsString(), expected);

    // Without a transaction, both do nothing; a second start is refused.
    fConx->Commit();
    fConx->Rollback();
    fConx->StartTransaction();
    QCOMPARE(errorOf([&] { fConx->StartTransaction(); }).message(),
             QStringLiteral("A transaction is already active"));
    fConx->Rollback();
}

void TestQuery::automaticTransactions()
{
    TestDatabase other(fPath);
    exec(*fQ1, QStringLiteral("update ITEMS set QTY = QTY + 1"));
    // 5 rows are counted here.
    QCOMPARE(fQ1->RowsAffected(), 5);
    // 10+20+30+40+50 = 150, plus one for each of five rows gives 155. Another attachment sees it
    // at once, so the statement committed by itself.
    QCOMPARE(other.count(QStringLiteral("select sum(QTY) from ITEMS")), 155);

    // A failing statement leaves nothing behind, and the next one runs on.
    fQ1->setSQL(QStringLiteral("insert into ITEMS (ID, CODE) values (:ID, :CODE)"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(1);
    fQ1->ParamByName(QStringLiteral("CODE")).setValue(QStringLiteral("Z"));
    // ID 1 already exists, so the insert breaks the primary key.
    QVERIFY(errorOf([&] { fQ1->ExecSQL(); }).code() == isc_unique_key_violation);
    // Only ID changes; the prepared statement and its CODE value are reused.
    fQ1->ParamByName(QStringLiteral("ID")).setValue(6);
    fQ1->ExecSQL();
    QCOMPARE(other.count(QStringLiteral("select count(*) from ITEMS where CODE = 'Z'")), 1);
    // Automatic transactions leave none open afterwards.
    QVERIFY(!fConx->InTransaction());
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
    fConx->StartTransaction();
    fQ1->setUniDirectional(uniDirectional);
    select(*fQ1, QStringLiteral("select ID, QTY from ITEMS order by ID"));
    fQ2->setSQL(QStringLiteral("update ITEMS set QTY = :Q where ID = :ID"));
    int walked = 0;
    for (; !fQ1->Eof(); fQ1->Next()) {
        fQ2->ParamByName(QStringLiteral("Q")).setValue(fQ1->Fields(1).AsInteger() * 10);
        // ID is bound from text and converted to the integer the column needs.
        fQ2->ParamByName(QStringLiteral("ID")).setValue(fQ1->Fields(0).AsString());
        fQ2->ExecSQL();
        QCOMPARE(fQ2->RowsAffected(), 1);
        ++walked;
    }
    fQ1->Close();
    fConx->Commit();
    QCOMPARE(walked, 5);
    select(*fQ1, QStringLiteral("select sum(QTY), (select count(*) from AUDIT) from ITEMS"));
    // Each QTY times 10: 150 × 10 = 1500.
    QCOMPARE(fQ1->Fields(0).AsInteger(), 1500);
    // The trigger added one AUDIT row for each of the five updates.
    QCOMPARE(fQ1->Fields(1).AsInteger(), 5);
}

void TestQuery::lockConflictWaitsThenFails()
{
    db::Connection second;
    second.setDatabase(fPath);
    // A short lock timeout, so the conflicting update gives up instead of waiting on fConx's open
    // transaction.
    second.setLockTimeout(1);
    second.Open();
    db::Query query(second);

    fConx->StartTransaction();
    exec(*fQ1, QStringLiteral("update ITEMS set QTY = 0 where ID = 1"));
    query.setSQL(QStringLiteral("update ITEMS set QTY = 1 where ID = 1"));
    const FbError error = errorOf([&] { query.ExecSQL(); });
    // Waited for the lock timeout, then gave up.
    QVERIFY2(error.message().contains(QLatin1String("update conflicts with concurrent update")),
             qPrintable(error.message()));
    QCOMPARE(error.code(), long(isc_deadlock));
    fConx->Rollback();
    // After the rollback the row is free, and the same prepared statement runs.
    query.ExecSQL(); // the lock is gone
}

void TestQuery::serverErrors()
{
    fQ1->setSQL(QStringLiteral("selec ID from ITEMS"));
    const FbError syntax = errorOf([&] { fQ1->Open(); });
    QVERIFY2(syntax.message().contains(QLatin1String("Token unknown")), qPrintable(syntax.message()));
    QCOMPARE(syntax.code(), long(isc_dsql_error));
    // A failed prepare leaves the query closed.
    QVERIFY(!fQ1->Active());

    const FbError unknownTable = errorOf([&] { exec(*fQ1, QStringLiteral("delete from NO_SUCH_TABLE")); });
    QVERIFY2(unknownTable.message().contains(QLatin1String("NO_SUCH_TABLE")),
             qPrintable(unknownTable.message()));

    const FbError primaryKey =
        errorOf([&] { exec(*fQ1, QStringLiteral("insert into ITEMS (ID) values (1)")); });
    QVERIFY2(primaryKey.message().contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint")),
             qPrintable(primaryKey.message()));
    QVERIFY(primaryKey.message().contains(QLatin1String("\"ITEMS\"")));
    QCOMPARE(primaryKey.code(), long(isc_unique_key_violation));
    // what() carries the message too, for handlers that catch std::exception.
    QVERIFY(QByteArray(primaryKey.what()).contains("violation of PRIMARY or UNIQUE KEY constraint"));

    const FbError uniqueIndex =
        errorOf([&] { exec(*fQ1, QStringLiteral("insert into ITEMS (ID, CODE) values (9, 'A')")); });
    QVERIFY2(uniqueIndex.message().contains(QLatin1String("UX_ITEMS_CODE")),
             qPrintable(uniqueIndex.message()));
    // A unique index, unlike a constraint, reports isc_no_dup and names the index.
    QCOMPARE(uniqueIndex.code(), long(isc_no_dup));

    // Inside a transaction a failed statement leaves the transaction usable.
    fConx->StartTransaction();
    exec(*fQ1, QStringLiteral("update ITEMS set NAME = 'kept' where ID = 2"));
    // The duplicate fails inside the transaction, and the earlier update still commits.
    QVERIFY(errorOf([&] { exec(*fQ1, QStringLiteral("insert into ITEMS (ID) values (2)")); }).code() ==
            isc_unique_key_violation);
    fConx->Commit();
    select(*fQ1, QStringLiteral("select NAME from ITEMS where ID = 2"));
    QCOMPARE(fQ1->Fields(0).AsString(), QStringLiteral("kept"));
}

void TestQuery::layerErrors()
{
    fQ1->setSQL(QStringLiteral("select ID from ITEMS where ID = :ID"));
    QCOMPARE(errorOf([&] { fQ1->ParamByName(QStringLiteral("NOPE")); }).message(),
             QStringLiteral("Parameter 'NOPE' not found"));
    // FindParam returns null instead of raising, and ignores case like ParamByName.
    QVERIFY(fQ1->FindParam(QStringLiteral("nope")) == nullptr);
    QVERIFY(fQ1->FindParam(QStringLiteral("id")) != nullptr);
    fQ1->Open();
    QCOMPARE(errorOf([&] { fQ1->FieldByName(QStringLiteral("NOPE")); }).message(),
             QStringLiteral("Field 'NOPE' not found"));
    // FindField gives -1 where FieldByName raises.
    QCOMPARE(fQ1->FindField(QStringLiteral("nope")), -1);
    // Only ID is selected, so index 1 is out of range; the layer's error has code 0.
    QCOMPARE(errorOf([&] { fQ1->Fields(1); }).code(), 0L);

    fQ1->setSQL(QStringLiteral("update ITEMS set QTY = 1"));
    // Open refuses a statement without a result set and points to ExecSQL.
    QCOMPARE(errorOf([&] { fQ1->Open(); }).message(),
             QStringLiteral("The statement returns no rows; execute it instead"));

    db::Connection closed;
    db::Query query(closed);
    query.setSQL(QStringLiteral("select 1 from rdb$database"));
    // A query on an unopened connection fails before preparing anything.
    QCOMPARE(errorOf([&] { query.Open(); }).message(), QStringLiteral("Not connected to a database"));
    QCOMPARE(errorOf([&] { closed.StartTransaction(); }).message(),
             QStringLiteral("Not connected to a database"));
}

void TestQuery::missingDatabase()
{
    db::Connection connection;
    const QString path = fDir.filePath(QStringLiteral("missing/nothing.fdb"));
    connection.setDatabase(path);
    const FbError error = errorOf([&] { connection.Open(); });
    // The message holds both the path and the operating system's reason.
    QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    QVERIFY2(error.message().contains(QLatin1String("No such file or directory")),
             qPrintable(error.message()));
    QCOMPARE(error.code(), long(isc_io_error));
    QVERIFY(!connection.Connected());
}

// The embedded engine trusts the operating system user: user name and password are not
// checked. Only a server checks them.
void TestQuery::embeddedIgnoresPassword()
{
    db::Connection connection;
    connection.setDatabase(fPath);
    connection.setPassword(QStringLiteral("wrong"));
    connection.Open();
    QVERIFY(connection.Connected());
}

void TestQuery::beforeExecute()
{
    QStringList seen;
    fQ1->BeforeExecute = [&](db::Query &query) {
        // The hook sees the SQL and the parameter values already bound.
        seen << query.SQL() + QLatin1Char('|') + query.ParamByName(QStringLiteral("ID")).AsString();
    };
    fQ1->setSQL(QStringLiteral("select NAME from ITEMS where ID = :ID"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(3);
    fQ1->Open();
    // Open for reading runs no hook.
    QVERIFY(seen.isEmpty());

    fQ1->setSQL(QStringLiteral("update ITEMS set QTY = 0 where ID = :ID"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(4);
    fQ1->ExecSQL();
    QCOMPARE(seen, QStringList{QStringLiteral("update ITEMS set QTY = 0 where ID = :ID|4")});

    // Also a statement that then fails has been through the hook.
    fQ1->setSQL(QStringLiteral("insert into ITEMS (ID) values (:ID)"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(1);
    // The hook ran before the statement failed; -1 would mean errorOf caught nothing.
    QVERIFY(errorOf([&] { fQ1->ExecSQL(); }).code() != -1);
    QCOMPARE(seen.size(), 2);
}

void TestQuery::execForms()
{
    // A select executed for its effect runs, and counts its rows.
    exec(*fQ1, QStringLiteral("select ID from ITEMS"));
    // A select run through ExecSQL counts its five rows and leaves no open result.
    QCOMPARE(fQ1->RowsAffected(), 5);
    QVERIFY(!fQ1->Active());

    // An EXECUTE BLOCK with its own variables, written with "::".
    fQ1->setSQL(QStringLiteral("execute block as declare n integer; begin\n"
                               "  select count(*) from ITEMS into ::n;\n"
                               "  insert into AUDIT (ID, NOTE) values (::n, 'counted');\n"
                               "end"));
    // Doubled colons are not taken as parameters.
    QCOMPARE(fQ1->ParamCount(), 0);
    fQ1->ExecSQL();
    select(*fQ2, QStringLiteral("select ID from AUDIT where NOTE = 'counted'"));
    // The block counted the five ITEMS rows and stored 5.
    QCOMPARE(fQ2->Fields(0).AsInteger(), 5);

    exec(*fQ1, QStringLiteral("delete from ITEMS where ID > 3"));
    // IDs 4 and 5 are deleted.
    QCOMPARE(fQ1->RowsAffected(), 2);
}

// Triggers switched off and on around statements prepared before on the other query.
// The engine applies ALTER TRIGGER when its transaction commits, not before.
void TestQuery::triggersSwitched()
{
    fQ1->setSQL(QStringLiteral("update ITEMS set QTY = QTY + 1 where ID = :ID"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(1);
    fQ1->ExecSQL();

    fConx->StartTransaction();
    exec(*fQ2, QStringLiteral("alter trigger ITEMS_AUDIT\n INACTIVE"));
    fConx->Commit();
    // The trigger is inactive once its transaction has committed, so this update adds no AUDIT
    // row.
    fQ1->ExecSQL();
    fConx->StartTransaction();
    exec(*fQ2, QStringLiteral("alter trigger ITEMS_AUDIT\n ACTIVE"));
    fConx->Commit();
    fQ1->ExecSQL();

    select(*fQ2, QStringLiteral("select count(*), (select QTY from ITEMS where ID = 1) from AUDIT"));
    QCOMPARE(fQ2->Fields(0).AsInteger(), 2); // the update in between fired nothing
    // QTY of ID 1 starts at 10, and three updates make 13. The AUDIT rows come from the first and
    // third updates only.
    QCOMPARE(fQ2->Fields(1).AsInteger(), 13);
}

void TestQuery::openOneRowStatements()
{
    fQ1->setSQL(QStringLiteral("execute procedure DOUBLED(:X)"));
    fQ1->ParamByName(QStringLiteral("X")).setValue(21);
    fQ1->Open();
    // Open accepts EXECUTE PROCEDURE and gives its output as a one-row result.
    QCOMPARE(fQ1->RecordCount(), 1);
    QCOMPARE(fQ1->FieldByName(QStringLiteral("Y")).AsInteger(), 42);

    select(*fQ1, QStringLiteral("insert into ITEMS (ID, NAME) values (6, 'six') returning ID, NAME"));
    QCOMPARE(fQ1->FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("six"));
    // The insert opened for its RETURNING row was also written: 6 rows now.
    select(*fQ2, QStringLiteral("select count(*) from ITEMS"));
    QCOMPARE(fQ2->Fields(0).AsInteger(), 6);

    select(*fQ1, QStringLiteral("select next value for GEN_T from rdb$database"));
    // Generator values read as BigInt.
    QCOMPARE(fQ1->Fields(0).DataType(), FieldType::BigInt);
}

void TestQuery::closeRollsBackAndReopens()
{
    select(*fQ2, QStringLiteral("select ID from ITEMS"));
    fQ1->setSQL(QStringLiteral("delete from ITEMS where ID = :ID"));
    fQ1->ParamByName(QStringLiteral("ID")).setValue(1);
    fConx->StartTransaction();
    fQ1->ExecSQL();
    // Closing with a transaction open rolls back the delete and closes q2.
    fConx->Close();
    QVERIFY(!fConx->Connected());
    QVERIFY(!fConx->InTransaction());
    QVERIFY(!fQ2->Active());
    fConx->Close(); // twice is harmless

    fConx->Open();
    fQ2->Open(); // the same statement, prepared again on the new attachment
    // 5 rows again, so the delete was undone.
    QCOMPARE(fQ2->RecordCount(), 5);
    // The parameters were kept across the reconnect, so this deletes ID 1.
    fQ1->ExecSQL(); // parameters kept
    fQ2->Open();
    QCOMPARE(fQ2->RecordCount(), 4);
}

void TestQuery::sqlLines()
{
    fQ1->setSQL(QStringLiteral("select 1\r\nfrom rdb$database\n"));
    // CRLF and LF both split lines, and a trailing newline gives no empty line.
    QCOMPARE(fQ1->SQLLines(), QStringList({"select 1", "from rdb$database"}));
    fQ1->setSQL(QString());
    // Empty SQL gives an empty list, not one empty line.
    QCOMPARE(fQ1->SQLLines(), QStringList());
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
