/*
 * Builds the list of columns the merge touches from the level definitions and the merge table
 * lists, then compares it with the database catalogue. problems() runs four catalogue queries in
 * turn on q1, closing it between them, for user tables, generators, column types and single-column
 * keys. It reports each missing table once, each missing column, each column of an unusable type,
 * and for each level a missing generator or key. run() turns a non-empty list, or an exception,
 * into one logged and shown message.
 */
#include "merge/PreflightCheck.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/DeptLevels.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/HierarchyForcing.h"
#include "merge/MergeTables.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace {

// How the tool uses a column, which decides the types it can take.
enum class Use
{
    Integer, // keys, codes and department references, read and written as 32-bit integers
    Text,    // descriptions and flags
    Any,     // carried through as text: anything but a blob
};

// One requirement: a table's column and how the tool uses it.
struct Column
{
    QString table;
    QString name;
    Use use;
    int minLength = 0; // characters, for text the tool writes
};

// Firebird's RDB$FIELDS.RDB$FIELD_TYPE codes.
constexpr int SmallIntType = 7;
constexpr int IntegerType = 8;
constexpr int BigIntType = 16;
constexpr int CharType = 14;
constexpr int VarCharType = 37;
constexpr int BlobType = 261;

// Keeps the first entry for a table and column and drops later ones. TBL_PROMO_DEPTS.DEPT_ID, also
// listed as a key (Any), stays Integer because the reference column is added first.
void addColumn(QList<Column> &columns, const QString &table, const QString &name, Use use, int minLength = 0)
{
    for (const Column &column : columns) {
        if (column.table == table && column.name == name)
            return;
    }
    columns.append({table, name, use, minLength});
}

// Everything the merge window reads or writes, taken from the lists the code works from.
QList<Column> requiredColumns()
{
    using namespace dbnames;
    QList<Column> columns;
    for (int level = 1; level <= kDeptLevelCount; ++level) {
        const DeptLevel &d = DeptLevelOf(level);
        addColumn(columns, d.table, d.key, Use::Integer);
        if (!d.parent.isEmpty())
            addColumn(columns, d.table, d.parent, Use::Integer);
        addColumn(columns, d.table, d.code, Use::Integer);
        // Descriptions must hold the full stored length that the forcing writes.
        addColumn(columns, d.table, DESCRIPTION, Use::Text, HierarchyForcing::StoredDescriptionLength);
        // Level 1 is not checked for IS_ACTIVE.
        if (level > 1)
            addColumn(columns, d.table, IS_ACTIVE, Use::Text, 1);
    }
    for (const char *field : copiedDepartmentFields)
        addColumn(columns, TBL_DEPARTMENTS, QLatin1String(field), Use::Any);
    for (const char *code : {"L1", "L3", "L5", "L7"})
        addColumn(columns, TBL_WHS_HIERARCHY, QLatin1String(code), Use::Integer);
    addColumn(columns, TBL_WHS_HIERARCHY, DESCRIPTION, Use::Text);
    for (const QLatin1String &reference : {DEPT_ID, SUB_DEPT, L3DID})
        addColumn(columns, TBL_PRODUCTS, reference, Use::Integer);
    for (const RepointedTable &entry : repointedTables) {
        addColumn(columns, QLatin1String(entry.table), QLatin1String(entry.column), Use::Integer);
        // Multi-column keys are split: TBL_PUMP_TANKS needs both PUMP_ID and NOZZLE_ID.
        for (const QString &key : QString::fromLatin1(entry.keyColumns).split(u','))
            addColumn(columns, QLatin1String(entry.table), key, Use::Any);
    }
    for (const DeletedTable &entry : deletedTables)
        addColumn(columns, QLatin1String(entry.table), DEPT_ID, Use::Integer);
    return columns;
}

struct ColumnType
{
    int type = 0;
    int scale = 0;
    int length = 0; // characters
};

QString typeName(const ColumnType &t)
{
    switch (t.type) {
    case SmallIntType:
    case IntegerType:
    case BigIntType:
        // The catalogue stores a nonzero scale for NUMERIC and DECIMAL types kept as integers, and
        // stores it negative, so scale -2 reads "NUMERIC with 2 decimals".
        return t.scale == 0 ? (t.type == SmallIntType  ? QStringLiteral("SMALLINT")
                               : t.type == IntegerType ? QStringLiteral("INTEGER")
                                                       : QStringLiteral("BIGINT"))
                            : QStringLiteral("NUMERIC with %1 decimals").arg(-t.scale);
    case CharType:
        return QStringLiteral("CHAR(%1)").arg(t.length);
    case VarCharType:
        return QStringLiteral("VARCHAR(%1)").arg(t.length);
    case BlobType:
        return QStringLiteral("BLOB");
    default:
        // Any other code is shown as its raw number.
        return QStringLiteral("type %1").arg(t.type);
    }
}

// Empty when the tool can use the type, else what it needs.
QString typeProblem(const Column &column, const ColumnType &t)
{
    switch (column.use) {
    case Use::Integer:
        // A nonzero scale is refused, because the value would be read as a whole number.
        if ((t.type == SmallIntType || t.type == IntegerType || t.type == BigIntType) && t.scale == 0)
            return QString();
        return QStringLiteral("a whole number");
    case Use::Text:
        // A minLength of 0 accepts text of any length.
        if ((t.type == CharType || t.type == VarCharType) && t.length >= column.minLength)
            return QString();
        // A minLength of 1, as for IS_ACTIVE, asks only for "text".
        return column.minLength > 1 ? QStringLiteral("text of at least %1 characters").arg(column.minLength)
                                    : QStringLiteral("text");
    case Use::Any:
        // Any type but a blob can be carried through as text.
        return t.type == BlobType ? QStringLiteral("a number or text") : QString();
    }
    return QString();
}

QSet<QString> names(db::Query &q1, const QString &sql)
{
    q1.Close();
    q1.setSQL(sql);
    q1.Open();
    QSet<QString> result;
    for (; !q1.Eof(); q1.Next())
        result.insert(q1.Fields(0).AsString().trimmed());
    q1.Close();
    return result;
}

} // namespace

QStringList PreflightCheck::problems()
{
    db::Query &q1 = fDm.q1;
    // User tables only; system tables have RDB$SYSTEM_FLAG set.
    const QSet<QString> tables = names(
        q1,
        QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    const QSet<QString> generators =
        names(q1, QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS"));

    q1.Close();
    q1.setSQL(QStringLiteral(
        "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SCALE, 0), "
        "coalesce(f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH, 0)\n"
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE\n"
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME\n"
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0"));
    q1.Open();
    QHash<QString, ColumnType> columnTypes; // "TABLE.COLUMN"
    for (; !q1.Eof(); q1.Next())
        columnTypes.insert(q1.Fields(0).AsString().trimmed() + u'.' + q1.Fields(1).AsString().trimmed(),
                           {q1.Fields(2).AsInteger(), q1.Fields(3).AsInteger(), q1.Fields(4).AsInteger()});
    q1.Close();

    // Single-column primary or unique keys, as "TABLE.COLUMN".
    q1.setSQL(QStringLiteral("select rc.RDB$RELATION_NAME, min(s.RDB$FIELD_NAME), count(*)\n"
                             "from RDB$RELATION_CONSTRAINTS rc\n"
                             "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME\n"
                             "where rc.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE')\n"
                             "group by rc.RDB$RELATION_NAME, rc.RDB$INDEX_NAME"));
    q1.Open();
    QSet<QString> keys;
    for (; !q1.Eof(); q1.Next()) {
        // Grouping by index counts its segments. Only one-segment indexes qualify, and for those
        // min() is their one column.
        if (q1.Fields(2).AsInteger() == 1)
            keys.insert(q1.Fields(0).AsString().trimmed() + u'.' + q1.Fields(1).AsString().trimmed());
    }
    q1.Close();

    QStringList found;
    QSet<QString> missingTables;
    for (const Column &column : requiredColumns()) {
        // A missing table is reported once, and its columns are skipped, so one absent table gives
        // one line.
        if (!tables.contains(column.table)) {
            if (!missingTables.contains(column.table))
                found.append(QStringLiteral("Table %1 is missing.").arg(column.table));
            missingTables.insert(column.table);
            continue;
        }
        const QString name = column.table + u'.' + column.name;
        const auto type = columnTypes.constFind(name);
        if (type == columnTypes.cend()) {
            found.append(QStringLiteral("Column %1 is missing.").arg(name));
            continue;
        }
        const QString needed = typeProblem(column, *type);
        if (!needed.isEmpty())
            found.append(
                QStringLiteral("Column %1 is %2; it must hold %3.").arg(name, typeName(*type), needed));
    }
    // The key check is skipped for a table already reported missing.
    for (int level = 1; level <= kDeptLevelCount; ++level) {
        const DeptLevel &d = DeptLevelOf(level);
        if (!generators.contains(d.generator))
            found.append(QStringLiteral("Generator %1 is missing.").arg(d.generator));
        if (tables.contains(d.table) && !keys.contains(d.table + u'.' + d.key))
            found.append(
                QStringLiteral("Table %1 has no primary or unique key on %2 alone.").arg(d.table, d.key));
    }
    return found;
}

bool PreflightCheck::run(Reporter &reporter)
{
    QString text;
    try {
        const QStringList found = problems();
        // Returns without touching the reporter when the database passes.
        if (found.isEmpty())
            return true;
        text = QStringLiteral("This database lacks what merging departments needs, so nothing was "
                              "changed:\n") +
               found.join(u'\n');
    } catch (const std::exception &error) {
        // Leaves q1 closed after a failure partway through a query.
        fDm.q1.Close();
        text = QStringLiteral("The database could not be checked before merging, so nothing was changed:\n") +
               ExceptionText(error);
    }
    reporter.closeProgress();
    LogDebug(text, 0);
    reporter.showError(text);
    return false;
}
