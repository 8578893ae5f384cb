/*
 * Builds the preview of Apply Changes from read-only queries. pendingDepartments turns the pending
 * rows into entries with their targets and refusals. predict then counts, per original, the rows
 * of each repointed and deleted table, its products and its sub-departments. It then walks the
 * departments in run order to predict unique-key clashes and attribute copies. That walk carries
 * state forward, the originals merged into each target so far and the target's values after each
 * copy, so later merges into the same target are judged as they would run.
 */
#include "merge/MergePreview.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/uUtils.h"
#include "merge/CountPerKey.h"
#include "merge/MergeFailure.h"
#include "merge/MergeTables.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

namespace {

// Firebird takes at most 1,500 values in one IN list.
constexpr qsizetype keysPerStatement = 1000;

// Keys as a comma-separated list for an IN clause: {3, 17} gives "3,17", and an empty list gives
// an empty string.
QString keyList(const QList<qint32> &keys)
{
    QStringList texts;
    for (const qint32 key : keys)
        texts.append(QString::number(key));
    return texts.join(u',');
}

template <class T> qint64 total(const QList<T> &tables)
{
    qint64 rows = 0;
    for (const T &table : tables)
        rows += table.rows;
    return rows;
}

// Per department key, its rows of a select whose first field is the key, each row's
// remaining fields as text.
QHash<qint32, QList<QStringList>> rowsByKey(db::Query &query, const QString &sqlWithKeys,
                                            const QList<qint32> &keys)
{
    QHash<qint32, QList<QStringList>> rows;
    // Each slice runs as its own statement and adds to the same hash; an empty key list runs no
    // statement and returns an empty hash.
    for (qsizetype start = 0; start < keys.size(); start += keysPerStatement) {
        query.Close();
        query.setSQL(sqlWithKeys.arg(keyList(keys.mid(start, keysPerStatement))));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            QStringList fields;
            for (int i = 1; i < query.FieldCount(); ++i)
                fields.append(query.Fields(i).AsString());
            // Field 0 is read as the key and fields 1 onward become the row's text, so the select
            // must put the department key first.
            rows[query.Fields(0).AsInteger()].append(fields);
        }
        query.Close();
    }
    return rows;
}

} // namespace

bool DepartmentPreview::predictedToFail() const
{
    for (const PredictedProblem &problem : problems) {
        if (problem.failsMerge())
            return true;
    }
    return false;
}

qint64 DepartmentPreview::repointedTotal() const
{
    return total(repointed);
}

qint64 DepartmentPreview::deletedTotal() const
{
    return total(deleted);
}

int MergePreviewResult::predictedFailures() const
{
    int failures = 0;
    for (const DepartmentPreview &department : departments)
        failures += department.predictedToFail() ? 1 : 0;
    return failures;
}

QHash<QString, QList<MergePreview::UniqueKey>> MergePreview::uniqueKeys()
{
    // Per repointed table its department column, to tell that column apart from a key's other
    // columns, and the quoted table names for the IN list.
    QHash<QString, QString> departmentColumn;
    QStringList tables;
    for (const RepointedTable &table : repointedTables) {
        departmentColumn.insert(QLatin1String(table.table), QLatin1String(table.column));
        tables.append(u'\'' + QLatin1String(table.table) + u'\'');
    }
    // Unique indexes, whoever made them: a primary key or unique constraint, or a plain
    // unique index, breaks a merge alike.
    db::Query &q1 = fDm.q1;
    q1.Close();
    // Rows come sorted by table, then index, then field position, so each index's columns arrive
    // together in key order; the left join names the constraint owning the index, if any.
    q1.setSQL(QStringLiteral(
                  "select trim(i.RDB$RELATION_NAME), trim(i.RDB$INDEX_NAME), trim(c.RDB$CONSTRAINT_NAME), "
                  "trim(s.RDB$FIELD_NAME)\n"
                  "from RDB$INDICES i\n"
                  "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME\n"
                  "left join RDB$RELATION_CONSTRAINTS c on c.RDB$INDEX_NAME = i.RDB$INDEX_NAME\n"
                  "and c.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE')\n"
                  "where i.RDB$UNIQUE_FLAG = 1 and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0\n"
                  "and i.RDB$RELATION_NAME in (%1)\n"
                  "order by 1, 2, s.RDB$FIELD_POSITION")
                  .arg(tables.join(u',')));
    q1.Open();
    QHash<QString, QList<UniqueKey>> keys;
    QString table;
    QString index;
    UniqueKey key;
    bool coversDepartment = false;
    // Stores the finished group only when one of its columns is the table's department column:
    // re-pointing changes only that column, so a unique key without it is not checked.
    const auto keep = [&] {
        if (coversDepartment)
            keys[table].append(key);
    };
    for (; !q1.Eof(); q1.Next()) {
        // A new (table, index) pair starts a group; the first row does too, and keep() then stores
        // nothing because coversDepartment is still false.
        if (q1.Fields(0).AsString() != table || q1.Fields(1).AsString() != index) {
            keep();
            table = q1.Fields(0).AsString();
            index = q1.Fields(1).AsString();
            const QString constraint = q1.Fields(2).AsString();
            key = UniqueKey{constraint.isEmpty() ? index : constraint, !constraint.isEmpty(), {}};
            coversDepartment = false;
        }
        const QString column = q1.Fields(3).AsString();
        // The department column is left out of columns, so the columns are those that must match
        // for two rows to clash: an index on the department column and A gives columns {A}.
        if (column == departmentColumn.value(table))
            coversDepartment = true;
        else
            key.columns.append(column);
    }
    // Stores the last group, which no change of index follows.
    keep();
    q1.Close();
    return keys;
}

void MergePreview::predictConflicts(DepartmentPreview &preview, const QList<qint32> &targetKeys,
                                    const QHash<QString, QList<UniqueKey>> &keys)
{
    db::Query &q1 = fDm.q1;
    for (const RepointedTable &entry : repointedTables) {
        const QString table = QLatin1String(entry.table);
        const QString column = QLatin1String(entry.column);
        // Tables where the original has no rows are skipped: nothing of them moves, so nothing can
        // clash.
        const bool hasRows = std::any_of(preview.repointed.cbegin(), preview.repointed.cend(),
                                         [&](const TableRows &rows) { return rows.table == table; });
        if (!hasRows)
            continue;
        for (const UniqueKey &key : keys.value(table)) {
            // The target keys cover the target and the originals merged into it earlier; a key of
            // the department column alone adds no equalities, so every row of the original counts
            // once any of those keys has a row.
            QString match =
                QStringLiteral("t.") + column + QStringLiteral(" in (") + keyList(targetKeys) + u')';
            for (const QString &other : key.columns)
                match += QStringLiteral(" and t.%1 = o.%1").arg(other);
            q1.Close();
            q1.setSQL(QStringLiteral("select count(*) from ") + table + QStringLiteral(" o where o.") +
                      column + QStringLiteral(" = :OLD and exists (select 1 from ") + table +
                      QStringLiteral(" t where ") + match + u')');
            q1.ParamByName(QStringLiteral("OLD")).setValue(preview.DID);
            q1.Open();
            const qint64 rows = q1.Fields(0).AsLargeInt();
            q1.Close();
            if (rows == 0)
                continue;
            PredictedProblem problem;
            problem.table = table;
            problem.constraint = key.name;
            problem.columns = key.columns;
            problem.rows = rows;
            const QString where = QStringLiteral("%1 (\"%2\")").arg(table, MergeFailure::tableCaption(table));
            // The engine drops a promotion's row for the original when the promotion lists the
            // target already; only a constraint's violation reads as such to it.
            if (table == QLatin1String("TBL_PROMO_DEPTS") && key.isConstraint) {
                problem.kind = PredictedProblem::Kind::PromoDuplicates;
                problem.text = rows == 1 ? QStringLiteral("1 promotion row lists the target already and will "
                                                          "be dropped as a duplicate")
                                         : QStringLiteral("%1 promotion rows list the target already and "
                                                          "will be dropped as duplicates")
                                               .arg(rows);
                // Dropped, not re-pointed: the run counts them apart.
                for (TableRows &repointed : preview.repointed) {
                    if (repointed.table == table)
                        repointed.rows -= rows;
                }
                preview.repointed.removeIf([](const TableRows &repointed) { return repointed.rows <= 0; });
            } else {
                problem.kind = PredictedProblem::Kind::UniqueKey;
                problem.text =
                    rows == 1
                        ? QStringLiteral("1 row in %1 has the same key as a row of the target").arg(where)
                        : QStringLiteral("%1 rows in %2 have the same key as rows of the target")
                              .arg(QString::number(rows), where);
                problem.text += QStringLiteral(", and the unique key %1 allows only one: the merge will fail")
                                    .arg(key.name);
                if (table == QLatin1String(DefaultsTable))
                    problem.text += QStringLiteral("; ") + DefaultsClashAdvice;
            }
            preview.problems.append(problem);
        }
    }
}

MergePreviewResult MergePreview::pendingDepartments(const QList<PendingMerge> &rows, QList<qint32> &oldKeys,
                                                    QList<qint32> &departmentKeys) const
{
    MergePreviewResult result;
    for (const PendingMerge &row : rows) {
        if (row.DID <= 0)
            continue;
        DepartmentPreview preview;
        preview.DID = row.DID;
        preview.DEPARTMENT = row.DEPARTMENT;
        preview.HIERARCHY = fTree.GetNodePath(row.LEVEL, row.HID, true);
        if (preview.HIERARCHY.isEmpty())
            preview.HIERARCHY = row.HIERARCHY;
        preview.target = fTree.targetOf(row.LEVEL, row.HID);
        const QString refusal =
            preview.target.department <= 0
                ? QStringLiteral("the department to merge it into is not in the hierarchy tree")
            : preview.target.department == row.DID
                ? QStringLiteral("a department cannot be merged into itself")
                : QString();
        // A refused row stays in the result and the key lists so its counts are still shown; its
        // Refused problem makes predictedToFail true.
        if (!refusal.isEmpty())
            preview.problems.append({PredictedProblem::Kind::Refused, {}, {}, {}, 0, refusal});
        oldKeys.append(row.DID);
        departmentKeys.append(row.DID);
        // Both the original and its target are read for attributes; a target of 0, or one listed
        // twice, only repeats a key in the IN list.
        departmentKeys.append(preview.target.department);
        result.departments.append(preview);
    }
    return result;
}

MergePreviewResult MergePreview::compute(const QList<PendingMerge> &rows)
{
    db::Connection &conx = fDm.conx;
    conx.StartReadOnlyTransaction();
    // The guard rolls the read-only transaction back on a return and on an exception alike, so the
    // preview leaves no transaction open.
    const auto end = qScopeGuard([&conx] { RollbackQuietly(conx); });
    return computeInCurrentTransaction(rows);
}

MergePreviewResult MergePreview::computeInCurrentTransaction(const QList<PendingMerge> &rows)
{
    QElapsedTimer clock;
    clock.start();
    QList<qint32> oldKeys;
    QList<qint32> departmentKeys;
    MergePreviewResult result = pendingDepartments(rows, oldKeys, departmentKeys);
    // With nothing to preview no progress is shown, and milliseconds stays 0.
    if (result.departments.isEmpty())
        return result;
    // Closes the shared query and the progress even when predict raises, since the caller's
    // transaction is left open.
    const auto end = qScopeGuard([&] {
        fDm.q1.Close();
        fReporter.closeProgress();
    });
    predict(result, oldKeys, departmentKeys);
    result.milliseconds = clock.elapsed();
    return result;
}

void MergePreview::predict(MergePreviewResult &result, const QList<qint32> &oldKeys,
                           const QList<qint32> &departmentKeys)
{
    fReporter.showProgress(QStringLiteral("Preparing the preview"));
    // One step per repointed table, per deleted table, for the three reads of products,
    // sub-departments and attributes, and per department, matching the stepProgress calls below.
    fReporter.setProgressMax(int(std::size(repointedTables) + std::size(deletedTables)) + 3 +
                             int(result.departments.size()));

    for (const RepointedTable &entry : repointedTables) {
        fReporter.stepProgress();
        const QString table = QLatin1String(entry.table);
        const QHash<qint32, qint64> counts = CountPerKey(fDm.q1, table, QLatin1String(entry.column), oldKeys);
        for (DepartmentPreview &preview : result.departments) {
            if (const qint64 rows = counts.value(preview.DID); rows > 0)
                preview.repointed.append({table, QLatin1String(entry.caption), rows});
        }
    }
    for (const DeletedTable &entry : deletedTables) {
        fReporter.stepProgress();
        const QString table = QLatin1String(entry.table);
        const QHash<qint32, qint64> counts = CountPerKey(fDm.q1, table, QStringLiteral("DEPT_ID"), oldKeys);
        for (DepartmentPreview &preview : result.departments) {
            if (const qint64 rows = counts.value(preview.DID); rows > 0)
                preview.deleted.append({table, QLatin1String(entry.caption), rows});
        }
    }
    fReporter.stepProgress();
    const QHash<qint32, qint64> products =
        CountPerKey(fDm.q1, QStringLiteral("TBL_PRODUCTS"), QStringLiteral("DEPT_ID"), oldKeys);
    fReporter.stepProgress();
    const auto subDepartments = rowsByKey(
        fDm.q1,
        QStringLiteral(
            "select DEPT_ID, DESCRIPTION from TBL_SUB_DEPARTMENTS where DEPT_ID in (%1) order by 2"),
        oldKeys);
    fReporter.stepProgress();
    QStringList columns;
    for (const char *column : copiedDepartmentFields)
        columns.append(QLatin1String(column));
    auto attributes = rowsByKey(fDm.q1,
                                QStringLiteral("select DEPT_ID, ") + columns.join(QStringLiteral(", ")) +
                                    QStringLiteral(" from TBL_DEPARTMENTS where DEPT_ID in (%1)"),
                                departmentKeys);

    const QHash<QString, QList<UniqueKey>> keys = uniqueKeys();
    // Per target department, the departments merged into it so far: their rows carry the
    // target's key by the time the next merge into it runs.
    QHash<qint32, QList<qint32>> mergedInto;
    for (DepartmentPreview &preview : result.departments) {
        fReporter.stepProgress();
        preview.products = products.value(preview.DID);
        for (const QStringList &row : subDepartments.value(preview.DID))
            preview.subDepartments.append(row.value(0));
        // A refused department still gets its products and sub-departments, but no conflicts or
        // attributes.
        if (preview.predictedToFail())
            continue;
        const qint32 target = preview.target.department;
        // Originals merged into this target earlier still carry their own key in this snapshot, so
        // their rows are searched as the target's.
        predictConflicts(preview, QList<qint32>{target} + mergedInto.value(target), keys);

        // An original with no TBL_DEPARTMENTS row gives empty values, which read as 0 and copy
        // nothing.
        const QStringList original = attributes.value(preview.DID).value(0);
        QList<QStringList> &targetRows = attributes[target];
        // A target missing from TBL_DEPARTMENTS gets a row of empty values, so every column reads
        // as 0.
        if (targetRows.isEmpty())
            targetRows.append(QStringList(columns.size(), QString()));
        QStringList &now = targetRows.first();
        QList<AttributeCopy> copies;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // Copied only when the target reads as 0 and the original does not: an empty target
            // and an original of 5 copies 5, while a target of 2 keeps 2.
            if (ReadNumber(now.value(i), 0) != 0 || ReadNumber(original.value(i), 0) == 0)
                continue;
            copies.append({columns.at(i), now.value(i), original.value(i)});
        }
        preview.attributes = copies;
        // A department predicted to fail still lists its copies, but it changes neither the
        // target's values nor mergedInto.
        if (preview.predictedToFail())
            continue;
        for (const AttributeCopy &copy : copies)
            now[columns.indexOf(copy.column)] = copy.to;
        mergedInto[target].append(preview.DID);
    }
}
