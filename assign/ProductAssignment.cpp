/*
 * Runs the SQL for assigning free products, those whose L3DID is null or not above 0, through the
 * data module's shared queries. q1 carries the walks, totals, product list and updates, while q2
 * counts per department inside a walk without moving q1's cursor. Every method closes its query
 * before setting new SQL, so any call on q1 ends whatever q1 held, including a list opened by
 * openProductList. Walks pass each record to a callback, and assignProducts runs its updates in
 * one transaction.
 */
#include "ProductAssignment.h"

#include "core/ErrorReport.h"

#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/uUtils.h"

namespace {

const QString Level1Sql = QStringLiteral(
    "select DEPT_ID, DESCRIPTION, L1CODE from TBL_DEPARTMENTS where DEPT_ID > 0 order by L1CODE");

// The aliases ID, PID, CODE and DESC let walkLevel read levels 2 and 3 with one set of field
// names. order by 2, 3, 4 sorts by parent, code and description.
const QString Level2Sql =
    QStringLiteral("select SUB_DEPT as ID, DEPT_ID as PID, L2CODE as CODE, DESCRIPTION as DESC"
                   "\r\n from TBL_SUB_DEPARTMENTS"
                   "\r\n where IS_ACTIVE = 'Y'"
                   "\r\n order by 2, 3, 4");

const QString Level3Sql =
    QStringLiteral("select L3DID as ID, L2DID as PID, L3CODE as CODE, DESCRIPTION as DESC"
                   "\r\n from TBL_L3DEPARTMENTS"
                   "\r\n where IS_ACTIVE = 'Y'"
                   "\r\n order by 2, 3, 4");

// Free means "null or not above 0" everywhere: a department count that left out
// negative keys would hide products that the total still counts.
const QString DepartmentCountSql = QStringLiteral(
    "select count(*) from TBL_PRODUCTS where DEPT_ID = :DID and (L3DID is null or L3DID <= 0)");

const QString TotalCountSql =
    QStringLiteral("select count(*) from TBL_PRODUCTS where (L3DID is null or L3DID <= 0)");

const QString ProductListSql =
    QStringLiteral("select p.SID, p.DESCRIPTION, sum(round(SALES_QTY)) as QTY from TBL_PRODUCTS p"
                   "\r\n  left join TBL_SALES s on s.SID = p.SID and s.TRANS_DATE >= :D1"
                   "\r\n where p.DEPT_ID = :DID and (p.L3DID is null or p.L3DID <= 0)"
                   "\r\n group by p.SID, p.DESCRIPTION"
                   "\r\n order by sum(round(SALES_QTY)) desc, p.DESCRIPTION");

const QString AssignSql = QStringLiteral("update TBL_PRODUCTS set L3DID = :DID where SID = :SID");

// Opens the query and tells the record count, all rows being fetched first.
void openCounted(db::Query &query, const ProductAssignment::RecordCount &started)
{
    query.Open();
    // Moving to Last and then First leaves the cursor on the first row for the caller's Eof loop.
    query.Last();
    query.First();
    if (started)
        started(query.RecordCount());
}

} // namespace

ProductAssignment::ProductAssignment(Tdm &data, Clock clock)
    : fData(data), fClock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime))
{}

QDate ProductAssignment::SalesSince(const QDateTime &now)
{
    // QDate::addMonths keeps the day or lowers it to the target month's last day.
    return now.date().addMonths(-6);
}

QDateTime ProductAssignment::salesSinceMidnight() const
{
    return QDateTime(SalesSince(fClock()), QTime(0, 0));
}

void ProductAssignment::walkDepartments(const RecordCount &started,
                                        const std::function<void(const DepartmentRecord &, int)> &each)
{
    db::Query &q1 = fData.q1;
    q1.Close();
    q1.setSQL(Level1Sql);
    openCounted(q1, started);
    while (!q1.Eof()) {
        DepartmentRecord record;
        record.Data.ID = q1.FieldByName(QStringLiteral("DEPT_ID")).AsInteger();
        record.CodeText = q1.FieldByName(QStringLiteral("L1CODE")).AsString();
        // A level-1 code that is not numeric gives Code 0, while CodeText keeps the text as read.
        record.Data.Code = static_cast<qint32>(TextToInt(record.CodeText, 0));
        record.Description = q1.FieldByName(QStringLiteral("DESCRIPTION")).AsString();
        // The count runs on q2, so q1 stays on the current department row.
        each(record, freeProductCount(record.Data.ID));
        q1.Next();
    }
    q1.Close();
}

void ProductAssignment::walkLevel(int level, const RecordCount &started,
                                  const std::function<void(const DepartmentRecord &)> &each)
{
    Q_ASSERT(level == 2 || level == 3);
    db::Query &q1 = fData.q1;
    q1.Close();
    q1.setSQL(level == 2 ? Level2Sql : Level3Sql);
    openCounted(q1, started);
    while (!q1.Eof()) {
        DepartmentRecord record;
        record.Data.ID = q1.FieldByName(QStringLiteral("ID")).AsInteger();
        record.ParentID = q1.FieldByName(QStringLiteral("PID")).AsInteger();
        record.Data.Code = q1.FieldByName(QStringLiteral("CODE")).AsInteger();
        // Level-2 and level-3 codes are numeric, so CodeText is rebuilt from the number.
        record.CodeText = IntToText(record.Data.Code);
        record.Description = q1.FieldByName(QStringLiteral("DESC")).AsString();
        each(record);
        q1.Next();
    }
    q1.Close();
}

int ProductAssignment::freeProductCount(qint32 departmentId)
{
    db::Query &q2 = fData.q2;
    q2.Close();
    q2.setSQL(DepartmentCountSql);
    q2.Params(0).setValue(departmentId);
    q2.Open();
    const int count = q2.Fields(0).AsInteger();
    q2.Close();
    return count;
}

int ProductAssignment::freeProductTotal()
{
    db::Query &q1 = fData.q1;
    q1.Close();
    q1.setSQL(TotalCountSql);
    q1.Open();
    const int count = q1.Fields(0).AsInteger();
    q1.Close();
    return count;
}

QStringList ProductAssignment::departmentItems()
{
    QStringList items;
    walkDepartments({}, [&items](const DepartmentRecord &record, int freeProducts) {
        // Departments with no free products get no picker item.
        if (freeProducts > 0)
            items.append(departmentItem(record.Data.ID, record.Description, freeProducts));
    });
    return items;
}

void ProductAssignment::openProductList(qint32 departmentId)
{
    db::Query &q1 = fData.q1;
    q1.Close();
    q1.setSQL(ProductListSql);
    // Parameters follow the order of appearance in the SQL: :D1 first, then :DID.
    q1.Params(0).setValue(salesSinceMidnight());
    q1.Params(1).setValue(departmentId);
    q1.Open();
}

void ProductAssignment::assignProducts(const QList<qint32> &keys, qint32 level3Id,
                                       const std::function<void()> &step)
{
    db::Connection &conx = fData.conx;
    db::Query &q1 = fData.q1;
    // Every update shares this one transaction. An empty key list commits with nothing changed,
    // and any exception, including one thrown by step, rolls back all earlier updates before it is
    // rethrown.
    conx.StartTransaction();
    try {
        for (const qint32 sid : keys) {
            if (step)
                step();
            q1.Close();
            q1.setSQL(AssignSql);
            q1.Params(0).setValue(level3Id);
            q1.Params(1).setValue(sid);
            q1.ExecSQL();
            q1.Close();
        }
        conx.Commit();
    } catch (...) {
        RollbackQuietly(conx);
        throw;
    }
}

QString ProductAssignment::departmentItem(qint32 id, const QString &description, int freeProducts)
{
    // For example, id 12, "GROCERY" and 5 give "12@GROCERY (5)".
    return IntToText(id) + QLatin1Char('@') + description + QStringLiteral(" (") + IntToText(freeProducts) +
           QLatin1Char(')');
}

QString ProductAssignment::nodeText(const QString &codeText, const QString &description)
{
    // For example, code "7" and "DRINKS" give "0007 DRINKS".
    return PadLeft(codeText, 4, QLatin1Char('0'), false) + QLatin1Char(' ') + description;
}
