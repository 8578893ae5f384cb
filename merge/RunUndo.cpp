/*
 * Puts back what a run's journal recorded for each merged department, inside one transaction that
 * is committed only at its end. RunUndo::undo takes the departments newest first, switches the
 * user triggers off and hands them to undoAll. For each pass, undoAll first has a DepartmentUndo
 * reinsert each department's deleted rows. SharedKeysBack then moves the big tables' rows back for
 * every department still pending. A second DepartmentUndo pass restores products and other
 * re-pointed rows and marks each department undone. When that pass fails for a department,
 * everything rolls back to the start and the passes repeat without it.
 */
#include "merge/RunUndo.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/CountPerKey.h"
#include "merge/JournalKeys.h"
#include "merge/JournalRow.h"
#include "merge/KeyLists.h"
#include "merge/MergeFailure.h"
#include "merge/MergeTables.h"
#include "merge/RunRecord.h"
#include "merge/RunTables.h"
#include "merge/TriggerSwitch.h"
#include "merge/UndoReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// An original that cannot be put back, for a reason of the tool's own.
class Refusal : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One TARVIK_JOURNAL_ROW entry. kind is compared with "deleted", "target" and "moved" below; each
// of those values selects a different step.
struct SavedRow
{
    QString kind;
    QString table;
    JournalRow row;
};

// True only when both TARVIK_JOURNAL_DEPT and TARVIK_RUN are in the catalogue, so a database that
// never journaled a run yields no undoable run rather than an error on a missing table.
bool journalExists(db::Connection &connection)
{
    db::Query query(connection);
    query.setSQL(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in "
                                "('TARVIK_JOURNAL_DEPT', 'TARVIK_RUN')"));
    query.Open();
    return query.Fields(0).AsInteger() == 2;
}

// A statement without parameters or rows, such as a savepoint's.
void execute(db::Query &query, const QString &sql)
{
    // Closing before and after lets one query object carry savepoint statements between other work
    // without leaving a statement open.
    query.Close();
    query.setSQL(sql);
    query.ExecSQL();
    query.Close();
}

// Adds rows to the entry for table, creating it with its caption on first use. For example, 3 and
// then 4 rows for the same table give one entry of 7. Zero or negative counts add nothing.
void countInto(QList<TableRows> &tables, const QString &table, qint64 rows)
{
    // SharedKeysBack can pass a difference of zero or below when no row went back, so no empty
    // entry is listed for it.
    if (rows <= 0)
        return;
    for (TableRows &entry : tables) {
        if (entry.table == table) {
            entry.rows += rows;
            return;
        }
    }
    tables.append({table, MergeFailure::tableCaption(table), rows});
}

} // namespace

// The department's own statements, under a savepoint of its own.
class DepartmentUndo
{
public:
    // Holds references to department and result, which the caller's lists must keep alive for as
    // long as this object exists.
    DepartmentUndo(db::Connection &connection, int runId, const JournaledDepartment &department,
                   DepartmentResult &result)
        : fRunId(runId), fDepartment(department), fResult(result), fQuery(connection)
    {}

    // First, for the rows that refer to it: the target's attributes back, then the
    // original and the rows deleted with it. Raises Refusal, before any change, when the
    // original cannot be put back.
    void putRowsBack()
    {
        loadRows();
        // Refuses the whole department when the journal has no saved copy of the deleted
        // department row, because there would be nothing to reinsert.
        const JournalRow original = savedDepartment(QStringLiteral("deleted"));
        // All checks come before the first write, so a Refusal leaves nothing to roll back except
        // the empty savepoint.
        checkFree(original);
        giveTargetAttributesBack(original);
        insertRow(QStringLiteral("TBL_DEPARTMENTS"), original);
        // Walks the journal backwards by SEQ, so rows go back in the reverse of the order they
        // were saved. The department row itself was already inserted above, so it is skipped here
        // and never counted as deleted.
        for (auto it = fRows.crbegin(); it != fRows.crend(); ++it) {
            if (it->kind == QLatin1String("deleted") && it->table != QLatin1String("TBL_DEPARTMENTS"))
                countInto(fResult.deleted, it->table, insertRow(it->table, it->row));
        }
    }

    // Last, after the big tables' rows went back (SharedKeysBack): the products and the
    // other re-pointed rows.
    void moveRestBack()
    {
        loadRows();
        productsBack();
        for (const SavedRow &saved : std::as_const(fRows)) {
            if (saved.kind == QLatin1String("moved"))
                countInto(fResult.repointed, saved.table, movedRowBack(saved));
        }
        forget();
    }

    QString table() const { return fTable; }

private:
    // Appends every journal row of this run and department in SEQ order. Each DepartmentUndo is
    // built fresh for a single step, so the list is loaded once per object.
    void loadRows()
    {
        fQuery.Close();
        fQuery.setSQL(
            QStringLiteral("select KIND, TABLE_NAME, ROW_DATA from TARVIK_JOURNAL_ROW where RUN_ID = :R "
                           "and DEPT_ID = :D order by SEQ"));
        bindDepartment();
        fQuery.Open();
        for (; !fQuery.Eof(); fQuery.Next())
            fRows.append({fQuery.Fields(0).AsString(), fQuery.Fields(1).AsString(),
                          JournalRow::fromBytes(fQuery.Fields(2).Value().toByteArray())});
        fQuery.Close();
    }

    // Returns the first saved TBL_DEPARTMENTS row of the given kind: "deleted" is the original and
    // "target" is the target as it was before the merge.
    JournalRow savedDepartment(const QString &kind) const
    {
        for (const SavedRow &saved : fRows) {
            if (saved.kind == kind && saved.table == QLatin1String("TBL_DEPARTMENTS"))
                return saved.row;
        }
        throw Refusal("the run's journal holds no copy of its department row");
    }

    // Refuses when the original's key is now held by any department, naming the holder's
    // description. It also refuses when a non-null description saved for the original now belongs
    // to another department, naming that department's key.
    void checkFree(const JournalRow &original)
    {
        // Set first, so that a database error raised by these lookups is reported against
        // TBL_DEPARTMENTS.
        fTable = QStringLiteral("TBL_DEPARTMENTS");
        if (const std::optional<QString> holder =
                firstText(QStringLiteral("select DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID = :P"),
                          fDepartment.original))
            throw Refusal(QStringLiteral("its key %1 has been taken since by the department \"%2\"")
                              .arg(fDepartment.original)
                              .arg(*holder)
                              .toStdString());
        // A null description cannot collide, so the second lookup is skipped for it.
        const QVariant description = original.value(QStringLiteral("DESCRIPTION"));
        if (description.isNull())
            return;
        if (const std::optional<QString> other = firstText(
                QStringLiteral("select DEPT_ID from TBL_DEPARTMENTS where DESCRIPTION = :P"), description))
            throw Refusal(QStringLiteral("its description \"%1\" has been taken since by the department with "
                                         "key %2")
                              .arg(description.toString(), *other)
                              .toStdString());
    }

    // Columns the target took over go back to what the target had, where they still hold
    // what the run gave them.
    void giveTargetAttributesBack(const JournalRow &original)
    {
        // The original's value of a listed column is what the merge carried over to the target.
        const JournalRow target = savedDepartment(QStringLiteral("target"));
        for (const char *name : copiedDepartmentFields) {
            const QString column = QLatin1String(name);
            const QVariant carried = original.value(column);
            // Skipped when there is nothing to undo: no carried value, no saved target value, or a
            // carried value equal to what the target already had.
            if (carried.isNull() || !target.columns.contains(column) || carried == target.value(column))
                continue;
            fQuery.Close();
            // The guard on the current value keeps a later edit. For example, the target had 2,
            // the run gave it 5, and a user has since set 7: the guard "= 5" matches no row, so 7
            // stays.
            fQuery.setSQL(QStringLiteral("update TBL_DEPARTMENTS set %1 = :V where DEPT_ID = :T and %1 = :C")
                              .arg(column));
            fQuery.ParamByName(QStringLiteral("V")).setValue(target.value(column));
            fQuery.ParamByName(QStringLiteral("T")).setValue(fDepartment.target);
            fQuery.ParamByName(QStringLiteral("C")).setValue(carried);
            fQuery.ExecSQL();
        }
        fQuery.Close();
    }

    // Inserts the saved row into table with only the columns the table still has and can write. It
    // always returns 1, which is the count of rows put back.
    qint64 insertRow(const QString &table, const JournalRow &row)
    {
        fTable = table;
        const QStringList writable = writableColumns(table);
        QStringList columns;
        QStringList markers;
        // Columns the table no longer has, or computed ones, are left out of the statement.
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            if (!writable.contains(row.columns.at(i)))
                continue;
            columns.append(row.columns.at(i));
            // Markers keep the saved column's index rather than a running count, so names and
            // values stay paired. Columns A, COMPUTED, C give "(A,C) values (:P0,:P2)".
            markers.append(QStringLiteral(":P") + QString::number(i));
        }
        fQuery.Close();
        fQuery.setSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(table, columns.join(u','), markers.join(u',')));
        for (qsizetype i = 0; i < row.columns.size(); ++i) {
            if (writable.contains(row.columns.at(i)))
                fQuery.ParamByName(QStringLiteral("P") + QString::number(i)).setValue(row.values.at(i));
        }
        fQuery.ExecSQL();
        fQuery.Close();
        return 1;
    }

    // Products still in the target (or, having lost only a sub-department, still in their
    // own) take their old department columns back.
    void productsBack()
    {
        // Named before the statement, so that a failure of the merge is reported against
        // TBL_PRODUCTS.
        fTable = QStringLiteral("TBL_PRODUCTS");
        fQuery.Close();
        // A product is restored to its journaled department, sub-department and L3DID only when it
        // still sits in the target or in its old department. Products moved elsewhere since are
        // not touched.
        fQuery.setSQL(QStringLiteral(
            "merge into TBL_PRODUCTS p using (select SID, OLD_DEPT, OLD_SUB, OLD_L3 from "
            "TARVIK_JOURNAL_PRODUCT "
            "where RUN_ID = :R and DEPT_ID = :D) j on p.SID = j.SID when matched and (p.DEPT_ID = :T or "
            "p.DEPT_ID = j.OLD_DEPT) then update set DEPT_ID = j.OLD_DEPT, SUB_DEPT = j.OLD_SUB, L3DID = "
            "j.OLD_L3"));
        bindDepartment();
        fQuery.ParamByName(QStringLiteral("T")).setValue(fDepartment.target);
        fQuery.ExecSQL();
        // The matched and updated products are the department's product count.
        fResult.products = fQuery.RowsAffected();
        fQuery.Close();
    }

    // Points one saved row back from the target to the original. It returns the number of rows
    // changed, and 0 for a table findRepointedTable does not know.
    qint64 movedRowBack(const SavedRow &saved)
    {
        const RepointedTable *entry = findRepointedTable(saved.table);
        if (!entry)
            return 0;
        fTable = saved.table;
        const QString column = QLatin1String(entry->column);
        // Every other saved column must still hold its saved value. With saved ID=7, DEPT=12,
        // QTY=3 and DEPT as the column, the statement is "set DEPT = :D where DEPT = :T and ID =
        // :P0 and QTY = :P2", so a row changed since stays.
        QStringList conditions{column + QStringLiteral(" = :T")};
        for (qsizetype i = 0; i < saved.row.columns.size(); ++i) {
            if (saved.row.columns.at(i) != column)
                conditions.append(saved.row.columns.at(i) + QStringLiteral(" = :P") + QString::number(i));
        }
        fQuery.Close();
        fQuery.setSQL(QStringLiteral("update %1 set %2 = :D where %3")
                          .arg(saved.table, column, conditions.join(QStringLiteral(" and "))));
        // The saved value of the pointer column is not used; the row is found by the target and
        // set to the original.
        fQuery.ParamByName(QStringLiteral("D")).setValue(fDepartment.original);
        fQuery.ParamByName(QStringLiteral("T")).setValue(fDepartment.target);
        for (qsizetype i = 0; i < saved.row.columns.size(); ++i) {
            if (saved.row.columns.at(i) != column)
                fQuery.ParamByName(QStringLiteral("P") + QString::number(i)).setValue(saved.row.values.at(i));
        }
        fQuery.ExecSQL();
        const qint64 rows = fQuery.RowsAffected();
        fQuery.Close();
        return rows;
    }

    // Late sales of the original are its own again, and the journal has given it back.
    void forget()
    {
        // Cleared, so that a failure in this bookkeeping names no table.
        fTable.clear();
        // Drops the original from the late-sales sweep and sets UNDONE, which removes it from
        // journaledDepartments and, once all of a run's departments are set, removes the run from
        // LastUndoableRun.
        for (const QString &sql :
             {QStringLiteral("delete from TARVIK_RUN_MERGED where RUN_ID = :R and DEPT_ID = :D"),
              QStringLiteral("update TARVIK_JOURNAL_DEPT set UNDONE = 1 where RUN_ID = :R and "
                             "DEPT_ID = :D")}) {
            fQuery.Close();
            fQuery.setSQL(sql);
            bindDepartment();
            fQuery.ExecSQL();
        }
        fQuery.Close();
    }

    // The names of the table's non-computed columns, trimmed so they compare equal to the
    // journal's column names. They are read once per table and object, then served from fColumns.
    QStringList writableColumns(const QString &table)
    {
        if (const auto found = fColumns.constFind(table); found != fColumns.cend())
            return *found;
        QStringList columns;
        fQuery.Close();
        fQuery.setSQL(
            QStringLiteral("select trim(r.RDB$FIELD_NAME) from RDB$RELATION_FIELDS r join RDB$FIELDS f on "
                           "f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = :P and "
                           "f.RDB$COMPUTED_BLR is null"));
        fQuery.ParamByName(QStringLiteral("P")).setValue(table);
        fQuery.Open();
        for (; !fQuery.Eof(); fQuery.Next())
            columns.append(fQuery.Fields(0).AsString());
        fQuery.Close();
        fColumns.insert(table, columns);
        return columns;
    }

    // The first column of the first row as text, or nothing when the query returns no row; a NULL
    // in that column is still a row.
    std::optional<QString> firstText(const QString &sql, const QVariant &param)
    {
        fQuery.Close();
        fQuery.setSQL(sql);
        fQuery.ParamByName(QStringLiteral("P")).setValue(param);
        fQuery.Open();
        std::optional<QString> text;
        if (!fQuery.Eof())
            text = fQuery.Fields(0).AsString();
        fQuery.Close();
        return text;
    }

    // Binds :R and :D, which every journal statement here names.
    void bindDepartment()
    {
        fQuery.ParamByName(QStringLiteral("R")).setValue(fRunId);
        fQuery.ParamByName(QStringLiteral("D")).setValue(fDepartment.original);
    }

    int fRunId;
    const JournaledDepartment &fDepartment;
    DepartmentResult &fResult;
    db::Query fQuery;
    // This department's journal rows, in SEQ order.
    QList<SavedRow> fRows;
    QHash<QString, QStringList> fColumns;
    // The table of the statement in progress, read through table() when a step throws, to say
    // where the failure happened.
    QString fTable;
};

namespace {

// The big tables' rows of every department at once, in one pass over each stretch of keys, as
// the run re-pointed them with one statement per table. Which department a key came from is
// a byte of a map the statement reads by the key's offset: a list of keys in the statement
// costs an index lookup per key, five times the update itself.
class SharedKeysBack
{
public:
    SharedKeysBack(db::Connection &connection, int runId) : fRunId(runId), fQuery(connection) {}

    // results: per department, where its rows are counted.
    void run(const QList<const JournaledDepartment *> &departments, const QList<DepartmentResult *> &results)
    {
        // originals lines up index for index with departments and results, which the counts rely
        // on.
        QList<qint32> originals;
        for (const JournaledDepartment *department : departments)
            originals.append(department->original);
        for (const RepointedTable &entry : repointedTables) {
            const QString key = QLatin1String(entry.keyColumns);
            const QString column = QLatin1String(entry.column);
            // Only tables keyed by a single column that is not the re-pointed column itself are
            // handled here.
            if (key.contains(u',') || key == column)
                continue;
            fTable = QLatin1String(entry.table);
            // Counted before and after the step, so that a row a till wrote with an original's
            // key since the run is not reported as put back.
            std::optional<QHash<qint32, qint64>> before;
            // Groups of at most 127 departments, so that each fits a byte value from 1 to 127 with
            // 0 kept for keys that stay.
            for (qsizetype first = 0; first < departments.size(); first += departmentsPerMap) {
                const std::vector<std::pair<qint64, quint8>> rows =
                    journaledKeys(originals.mid(first, departmentsPerMap));
                if (rows.empty())
                    continue;
                // Counted once per table, before the first group moves, and only when some group
                // has keys; a table with no journaled keys costs no counting.
                if (!before)
                    before = CountPerKey(fQuery, fTable, column, originals);
                moveBack(departments.mid(first, departmentsPerMap), key, column, rows);
            }
            if (!before)
                continue;
            // The rise per original is what went back. Original 12 with 100 rows before and 340
            // after is counted 240.
            const QHash<qint32, qint64> after = CountPerKey(fQuery, fTable, column, originals);
            for (qsizetype d = 0; d < departments.size(); ++d)
                countInto(results.at(d)->repointed, fTable,
                          after.value(originals.at(d)) - before->value(originals.at(d)));
        }
        fQuery.Close();
        fTable.clear();
    }

    QString table() const { return fTable; }

private:
    // A byte per department; 0 is a key that stays.
    static constexpr qsizetype departmentsPerMap = 127;
    static constexpr qint64 mapBytes = 32000;

    // The table's journaled keys of a group's originals in key order, each with its original's
    // byte.
    std::vector<std::pair<qint64, quint8>> journaledKeys(const QList<qint32> &originals)
    {
        std::vector<std::pair<qint64, quint8>> rows;
        fQuery.Close();
        fQuery.setSQL(QStringLiteral("select DEPT_ID, KEYS from TARVIK_JOURNAL_KEYS where RUN_ID = :R and "
                                     "TABLE_NAME = :T and DEPT_ID in (") +
                      keyList(originals) + u')');
        fQuery.ParamByName(QStringLiteral("R")).setValue(fRunId);
        fQuery.ParamByName(QStringLiteral("T")).setValue(fTable);
        fQuery.Open();
        for (; !fQuery.Eof(); fQuery.Next()) {
            // The department's position in the group plus one. The query only returns the listed
            // originals, so the byte ranges from 1 to the group's size.
            const auto byte = quint8(originals.indexOf(fQuery.Fields(0).AsInteger()) + 1);
            for (qint64 value : UnpackKeys(fQuery.Fields(1).Value().toByteArray()))
                rows.emplace_back(value, byte);
        }
        fQuery.Close();
        // Sorting by key lets moveBack cut the keys into consecutive stretches.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Rows the run moved and that still refer to their target; rows written since stay where
    // they are.
    void moveBack(const QList<const JournaledDepartment *> &group, const QString &key, const QString &column,
                  const std::vector<std::pair<qint64, quint8>> &rows)
    {
        // decode pairs: byte 1 maps to the group's first original and target, byte 2 to the
        // second, and so on.
        QStringList originals;
        QStringList targets;
        for (qsizetype d = 0; d < group.size(); ++d) {
            originals.append(QStringLiteral("%1, %2").arg(d + 1).arg(group.at(d)->original));
            targets.append(QStringLiteral("%1, %2").arg(d + 1).arg(group.at(d)->target));
        }
        // SQL substring counts from 1, hence the +1. A key at LO reads the map's first byte.
        const QString byte = QStringLiteral("ascii_val(substring(::MAP from %1 - ::LO + 1 for 1))").arg(key);
        fQuery.Close();
        // Each row in LO..HI whose byte names a department, and whose column still holds that
        // department's target, gets its original. A byte of 0 decodes to NULL, which matches no
        // row, so those keys stay.
        fQuery.setSQL(
            QStringLiteral("execute block (MAP varchar(%1) character set octets = :MAP, LO bigint = "
                           ":LO, HI bigint = :HI) as begin update %2 set %3 = decode(%4, %5) "
                           "where %6 between ::LO and ::HI and %3 + 0 = decode(%4, %7); end")
                .arg(mapBytes)
                .arg(fTable, column, byte, originals.join(QStringLiteral(", ")), key,
                     targets.join(QStringLiteral(", "))));
        // Each stretch begins at the lowest key left and takes keys less than mapBytes above it.
        // Keys 1000 (byte 1), 1005 (byte 2) and 40000 (byte 1) give map 01 00 00 00 00 02 for
        // 1000..1005, then a one-byte map for 40000.
        for (size_t at = 0; at < rows.size();) {
            const qint64 low = rows[at].first;
            QByteArray map;
            for (; at < rows.size() && rows[at].first - low < mapBytes; ++at) {
                map.resize(rows[at].first - low + 1, '\0');
                map[rows[at].first - low] = char(rows[at].second);
            }
            fQuery.ParamByName(QStringLiteral("MAP")).setValue(map);
            fQuery.ParamByName(QStringLiteral("LO")).setValue(low);
            // HI is the last key of the stretch, since the map ends at that key's byte.
            fQuery.ParamByName(QStringLiteral("HI")).setValue(low + map.size() - 1);
            fQuery.ExecSQL();
        }
    }

    int fRunId;
    db::Query fQuery;
    QString fTable;
};

// A run's departments not yet undone, in merge order. undo asks for newest first to reverse the
// merges, and LastUndoableRun asks for oldest first for display.
QList<JournaledDepartment> journaledDepartments(db::Connection &connection, int runId, bool newestFirst)
{
    QList<JournaledDepartment> departments;
    db::Query query(connection);
    query.setSQL(
        QStringLiteral("select DEPT_ID, DESCRIPTION, TARGET, TARGET_PATH from TARVIK_JOURNAL_DEPT where "
                       "RUN_ID = :R and UNDONE = 0 order by MERGE_ORDER ") +
        (newestFirst ? QStringLiteral("desc") : QStringLiteral("asc")));
    query.ParamByName(QStringLiteral("R")).setValue(runId);
    query.Open();
    for (; !query.Eof(); query.Next())
        departments.append({query.Fields(0).AsInteger(), query.Fields(1).AsString(),
                            query.Fields(2).AsInteger(), query.Fields(3).AsString()});
    return departments;
}

} // namespace

// The highest RUN_ID with at least one department not undone. It returns nothing when the journal
// tables are missing or when every journaled department is undone.
std::optional<UndoableRun> LastUndoableRun(db::Connection &connection)
{
    if (!journalExists(connection))
        return std::nullopt;
    db::Query query(connection);
    query.setSQL(
        QStringLiteral("select first 1 r.RUN_ID, r.STARTED, r.PROGRAM, r.MACHINE from TARVIK_RUN r where "
                       "exists (select 1 from TARVIK_JOURNAL_DEPT d where d.RUN_ID = r.RUN_ID and "
                       "d.UNDONE = 0) order by r.RUN_ID desc"));
    query.Open();
    if (query.Eof())
        return std::nullopt;
    UndoableRun run;
    run.runId = query.Fields(0).AsInteger();
    run.started = query.Fields(1).Value().toDateTime();
    run.program = query.Fields(2).AsString();
    run.machine = query.Fields(3).AsString();
    query.Close();
    run.departments = journaledDepartments(connection, run.runId, false);
    return run;
}

RunUndo::RunUndo(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter)
    : fDm(dm), fStateFile(stateFile), fReporter(reporter)
{}

QList<DepartmentResult> RunUndo::undo(int runId, const QList<qint32> &originals)
{
    const DebugLevelScope traceLevel;
    RunRecord run(fDm, fStateFile, QCoreApplication::applicationName() + QStringLiteral(" (undo)"));
    run.begin(fReporter);
    // Ends the undo's run record on every way out, including the exceptions undo lets through.
    const auto runEnds = qScopeGuard([&] { run.end(); });
    QList<JournaledDepartment> departments = journaledDepartments(fDm.conx, runId, true);
    // An empty list keeps every department. Otherwise only departments whose original is listed
    // remain, still newest first.
    if (!originals.isEmpty())
        departments.removeIf(
            [&](const JournaledDepartment &department) { return !originals.contains(department.original); });
    // results[i] belongs to departments[i]; undoAll and undoEach address both by the same index.
    QList<DepartmentResult> results;
    for (const JournaledDepartment &department : std::as_const(departments)) {
        DepartmentResult &result = results.emplace_back();
        result.DID = department.original;
        result.DEPARTMENT = department.description;
        result.HIERARCHY = department.targetPath;
        result.attempted = true;
    }
    // Built with the undo's own run id, so the triggers switched off are recorded under this run.
    TriggerSwitch triggers(fDm, fStateFile, run.id());
    // A failure here is raised to the caller, before any department is touched.
    triggers.SetAllTriggers(false);
    undoAll(runId, departments, results);
    fReporter.closeProgress();
    // By this point the undo is committed or rolled back, so a failure to switch the triggers back
    // on is logged and shown, and the results are still returned.
    try {
        triggers.SetAllTriggers(true);
    } catch (const std::exception &error) {
        // The run's record keeps them for the next program that connects to repair.
        LogDebug(ExceptionText(error), 0);
        fReporter.showError(ExceptionText(error));
    }
    return results;
}

void RunUndo::undoAll(int runId, const QList<JournaledDepartment> &departments,
                      QList<DepartmentResult> &results)
{
    db::Connection &conx = fDm.conx;
    db::Query query(conx);
    // Indexes into departments of the departments still being undone; a department dropped from it
    // keeps the failure already recorded.
    QList<qsizetype> pending;
    QString table;
    conx.StartTransaction();
    try {
        // Nothing is committed before the end, as in the run: a department that fails after
        // the shared statements takes the undo back to its start, and it begins again
        // without it.
        execute(query, QStringLiteral("savepoint UNDO_RUN"));
        for (qsizetype i = 0; i < departments.size(); ++i)
            pending.append(i);
        for (;;) {
            QList<const JournaledDepartment *> shared;
            QList<DepartmentResult *> counts;
            // After a rollback to UNDO_RUN the remaining departments' earlier work is gone, so
            // their counts start again from zero.
            for (qsizetype i : std::as_const(pending)) {
                results[i].repointed.clear();
                results[i].deleted.clear();
                results[i].products = 0;
                results[i].milliseconds = 0;
            }
            // A department whose rows cannot be put back drops out before anything is shared.
            for (qsizetype failed :
                 undoEach(runId, departments, pending, results, &DepartmentUndo::putRowsBack, false))
                pending.removeOne(failed);
            for (qsizetype i : std::as_const(pending)) {
                shared.append(&departments.at(i));
                counts.append(&results[i]);
            }
            fReporter.showProgress(QStringLiteral("%1 departments\nMoving rows back").arg(pending.size()));
            // The first department or table to fail here rolls back the whole undo.
            SharedKeysBack keys(conx, runId);
            try {
                keys.run(shared, counts);
            } catch (...) {
                // Saved before rethrowing, because keys is destroyed when the exception leaves
                // this block.
                table = keys.table();
                throw;
            }
            const QList<qsizetype> failed =
                undoEach(runId, departments, pending, results, &DepartmentUndo::moveRestBack, true);
            if (failed.isEmpty())
                break;
            // Undoes every department's statements since the start, not only those of the failed
            // department, because the shared step mixed them.
            execute(query, QStringLiteral("rollback to savepoint UNDO_RUN"));
            // stopAtFailure makes failed hold at most one department. The next pass runs again
            // without it.
            pending.removeOne(failed.constFirst());
        }
        conx.Commit();
        // Set only after the commit, so no department is reported as put back when the commit
        // fails.
        for (qsizetype i : std::as_const(pending))
            results[i].merged = true;
    } catch (const std::exception &error) {
        // Whatever failed, nothing of the undo stays, and every department still pending gets this
        // error as its failure.
        query.Close();
        RollbackQuietly(conx);
        // Nothing of the undo stays; each department still waiting says why.
        for (qsizetype i : std::as_const(pending)) {
            recordFailure(results[i], error, table);
            listFailure(results[i]);
        }
    }
}

// Runs step for each pending department under its own savepoint and returns the indexes of those
// that failed.
QList<qsizetype> RunUndo::undoEach(int runId, const QList<JournaledDepartment> &departments,
                                   const QList<qsizetype> &pending, QList<DepartmentResult> &results,
                                   UndoStep step, bool stopAtFailure)
{
    QList<qsizetype> failed;
    db::Query query(fDm.conx);
    int position = 0;
    // Clears the position display on any exit, including a stop at a failure.
    const auto runEnds = qScopeGuard([this] { fReporter.showRunPosition(0, 0, QString()); });
    for (qsizetype i : pending) {
        const JournaledDepartment &department = departments.at(i);
        ++position;
        fReporter.showRunPosition(position, int(pending.size()),
                                  QStringLiteral("Department %1 of %2: %3 \u2190 %4")
                                      .arg(position)
                                      .arg(pending.size())
                                      .arg(department.description, department.targetPath));
        fReporter.showProgress(QStringLiteral("Putting back ") + department.description);
        QElapsedTimer clock;
        clock.start();
        execute(query, QStringLiteral("savepoint DEPARTMENT"));
        // A new object per department and step, so no journal rows or column cache carry over
        // between departments.
        DepartmentUndo undo(fDm.conx, runId, department, results[i]);
        try {
            (undo.*step)();
            execute(query, QStringLiteral("release savepoint DEPARTMENT only"));
            // Added to, not set, because a department's time accumulates over the putRowsBack and
            // moveRestBack steps.
            results[i].milliseconds += clock.elapsed();
        } catch (const std::exception &error) {
            query.Close();
            recordFailure(results[i], error, undo.table());
            listFailure(results[i]);
            // An error here ends the undo: the caller rolls the whole transaction back.
            execute(query, QStringLiteral("rollback to savepoint DEPARTMENT"));
            failed.append(i);
            // With stopAtFailure, the later departments are left for the caller's retry after its
            // rollback.
            if (stopAtFailure)
                break;
        }
    }
    return failed;
}

// Clears the counts, because nothing of a failed department stays. A Refusal becomes a Refused
// failure carrying its own message; any other exception is classified with the table it happened
// in.
void RunUndo::recordFailure(DepartmentResult &result, const std::exception &error, const QString &table)
{
    result.merged = false;
    result.repointed.clear();
    result.deleted.clear();
    result.products = 0;
    if (dynamic_cast<const Refusal *>(&error)) {
        result.failure = MergeFailure();
        result.failure.kind = MergeFailure::Kind::Refused;
        result.failure.reason = QString::fromUtf8(error.what());
        return;
    }
    result.failure = MergeFailure::fromException(error, table);
    // During an undo, a unique-key clash means a row written after the run now holds the key of a
    // row being put back.
    if (result.failure.kind == MergeFailure::Kind::UniqueKey)
        result.failure.reason =
            QStringLiteral("a row of %1 that it would put back has the key of a row written since")
                .arg(MergeFailure::tableCaption(result.failure.table));
}

// The message goes both to the debug log and to the user's failure list.
void RunUndo::listFailure(const DepartmentResult &result)
{
    const QString message = undoFailureMessage(result);
    LogDebug(message, 0);
    fReporter.listFailure(message);
}
