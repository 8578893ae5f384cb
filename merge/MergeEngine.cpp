#include "merge/MergeEngine.h"

#include "merge/MergeReport.h"

#include "app/ErrorReport.h"
#include "app/Reporter.h"
#include "app/ShutdownSignals.h"
#include "app/uUtils.h"
#include "db/FbError.h"
#include "db/dm_main.h"
#include "db/uLog.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeRunLock.h"
#include "merge/MergeStateFile.h"
#include "merge/MergeTables.h"
#include "merge/TriggerSwitch.h"

#include <QElapsedTimer>
#include <QPair>
#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

namespace {

using Params = QList<QPair<QString, QVariant>>;

void execute(db::Query &query, const QString &sql, const Params &params)
{
    query.Close();
    query.setSQL(sql);
    for (const auto &[name, value] : params)
        query.ParamByName(name).setValue(value);
    query.ExecSQL();
}

// The first field of the first record as text; empty when there is none or it is null.
QString firstValue(db::Query &query, const QString &sql, const Params &params)
{
    query.Close();
    query.setSQL(sql);
    for (const auto &[name, value] : params)
        query.ParamByName(name).setValue(value);
    query.Open();
    const QString value = query.Eof() ? QString() : query.Fields(0).AsString();
    query.Close();
    return value;
}

DepartmentResult resultOf(const PendingMerge &row)
{
    DepartmentResult result;
    result.DID = row.DID;
    result.DEPARTMENT = row.DEPARTMENT;
    result.HIERARCHY = row.HIERARCHY;
    return result;
}

} // namespace

void MergeEngine::showError(const QString &message)
{
    LogDebug(message, 0);
    fReporter.showError(message);
}

void MergeEngine::countRows(QList<TableRows> DepartmentResult::*list, const QString &table, qint64 rows)
{
    if (!fResult || rows <= 0)
        return;
    QList<TableRows> &tables = fResult->*list;
    if (!tables.isEmpty() && tables.last().table == table)
        tables.last().rows += rows;
    else
        tables.append({table, MergeFailure::tableCaption(table), rows});
}

QList<DepartmentResult> MergeEngine::applyChanges(const QList<PendingMerge> &rows)
{
    QList<AppliedMerge> applied;
    for (const PendingMerge &row : rows) {
        if (row.DID > 0)
            applied.append({row.DEPARTMENT, fTree.GetNodePath(row.LEVEL, row.HID, false)});
    }
    fStateFile.recordApplied(applied);
    // Held to the end: no other copy of the program may run or repair on this database now.
    MergeRunLock runLock(fStateFile, DatabaseIdentity::of(fDm));
    runLock.acquire();

    TriggerSwitch triggers(fDm, fStateFile);
    try {
        triggers.SetAllTriggers(false);
    } catch (...) {
        restoreTriggers(false);
        throw;
    }

    QList<DepartmentResult> merged;
    const int departments =
        int(std::count_if(rows.begin(), rows.end(), [](const PendingMerge &row) { return row.DID > 0; }));
    const auto runEnds = qScopeGuard([this] { fReporter.showRunPosition(0, 0, QString()); });
    int position = 0;
    try {
        for (const PendingMerge &row : rows) {
            // Asked to end (a signal): the departments done so far stay, the rest wait.
            if (row.DID <= 0 || ShutdownRequested()) {
                merged.append(resultOf(row));
                continue;
            }
            // The target's own text ends its display path.
            const QString target = row.HIERARCHY.split(QStringLiteral(" >> ")).constLast();
            ++position;
            fReporter.showRunPosition(position, departments,
                                      QStringLiteral("Department %1 of %2: %3 \u2192 %4")
                                          .arg(position)
                                          .arg(departments)
                                          .arg(row.DEPARTMENT, target));
            merged.append(mergeDepartment(row));
        }
    } catch (...) {
        // Only what is no std::exception gets here, in the middle of a department.
        RollbackQuietly(fDm.conx);
        restoreTriggers(false);
        throw;
    }
    restoreTriggers(true);
    return merged;
}

void MergeEngine::restoreTriggers(bool showErrors)
{
    try {
        TriggerSwitch(fDm, fStateFile).SetAllTriggers(true);
    } catch (const std::exception &error) {
        if (showErrors)
            showError(ExceptionText(error));
        else
            LogDebug(ExceptionText(error), 0);
    }
}

DepartmentResult MergeEngine::mergeDepartment(const PendingMerge &row)
{
    db::Connection &conx = fDm.conx;
    const qint32 oldKey = row.DID;
    const MergeTarget target = fTree.targetOf(row.LEVEL, row.HID);
    DepartmentResult result = resultOf(row);
    if (const QString path = fTree.GetNodePath(row.LEVEL, row.HID, true); !path.isEmpty())
        result.HIERARCHY = path;
    result.attempted = true;
    QElapsedTimer clock;
    clock.start();
    fResult = &result;
    const auto done = qScopeGuard([&] {
        result.milliseconds = clock.elapsed();
        fResult = nullptr;
        fTable.clear();
    });
    // Without a target department every reference would be re-pointed to key 0 and the
    // department deleted.
    const QString refusal = target.department <= 0 ? QStringLiteral("the department to merge it into is not "
                                                                    "in the hierarchy tree")
                            : target.department == oldKey
                                ? QStringLiteral("a department cannot be merged into "
                                                 "itself")
                                : QString();
    if (!refusal.isEmpty()) {
        result.failure.kind = MergeFailure::Kind::Refused;
        result.failure.reason = refusal;
        showError(failureMessage(result));
        return result;
    }
    try {
        conx.StartTransaction();
        CopyDepartmentFields(oldKey, target.department);
        for (const RepointedTable &table : repointedTables)
            RepointTable(QLatin1String(table.caption), row.DEPARTMENT, QLatin1String(table.table),
                         QLatin1String(table.column), QLatin1String(table.keyColumns), target.department,
                         oldKey);
        updateProducts(oldKey, target.department, target.subDepartment, target.level3);
        for (const DeletedTable &table : deletedTables)
            DeleteDepartmentRows(QLatin1String(table.caption), QLatin1String(table.table),
                                 QStringLiteral("DEPT_ID"), oldKey);
        conx.Commit();
        fReporter.closeProgress();
        fDm.q1.Close();
        result.merged = true;
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        fDm.q1.Close();
        fDm.q2.Close();
        RollbackQuietly(conx);
        result.failure = MergeFailure::fromException(error, fTable);
        // Rolled back: nothing of it stays.
        result.repointed.clear();
        result.deleted.clear();
        result.copiedAttributes.clear();
        result.products = 0;
        result.promoDuplicates = 0;
        showError(failureMessage(result));
    }
    return result;
}

void MergeEngine::CopyDepartmentFields(qint32 aOldKey, qint32 aNewKey)
{
    fTable = QStringLiteral("TBL_DEPARTMENTS");
    for (const char *column : copiedDepartmentFields)
        CopyDepartmentField(QLatin1String(column), aOldKey, aNewKey);
}

void MergeEngine::CopyDepartmentField(const QString &aColumn, qint32 aOldKey, qint32 aNewKey)
{
    db::Query &q1 = fDm.q1;
    const QString select =
        QStringLiteral("select ") + aColumn + QStringLiteral(" from TBL_DEPARTMENTS where DEPT_ID = :D");
    if (ReadNumber(firstValue(q1, select, {{QStringLiteral("D"), aNewKey}}), 0) != 0)
        return;
    const QString original = firstValue(q1, select, {{QStringLiteral("D"), aOldKey}});
    if (ReadNumber(original, 0) == 0)
        return;
    // One department per till key: the original gives its key up before the target takes it.
    if (aColumn == QLatin1String("POS_DEPT"))
        execute(q1,
                QStringLiteral("update TBL_DEPARTMENTS set ") + aColumn +
                    QStringLiteral(" = null where DEPT_ID = :D"),
                {{QStringLiteral("D"), aOldKey}});
    execute(q1,
            QStringLiteral("update TBL_DEPARTMENTS set ") + aColumn +
                QStringLiteral(" = :S where DEPT_ID = :D"),
            {{QStringLiteral("S"), original}, {QStringLiteral("D"), aNewKey}});
    if (fResult)
        fResult->copiedAttributes.append(aColumn);
}

void MergeEngine::RepointTable(const QString &aCaption, const QString &aDescription, const QString &aTable,
                               const QString &aColumn, const QString &aKeyColumns, qint32 aNewKey,
                               qint32 aOldKey)
{
    fReporter.showProgress(aDescription + u'\n' + aCaption);
    fTable = aTable;
    db::Query &q1 = fDm.q1;
    const QStringList keyColumns = aKeyColumns.split(u',');
    if (keyColumns.size() == 1) {
        execute(q1,
                QStringLiteral("update ") + aTable + QStringLiteral(" set ") + aColumn +
                    QStringLiteral("=:P0 where ") + aColumn + QStringLiteral("=:P1"),
                {{QStringLiteral("P0"), aNewKey}, {QStringLiteral("P1"), aOldKey}});
        countRows(&DepartmentResult::repointed, aTable, q1.RowsAffected());
        return;
    }

    QStringList conditions;
    for (int i = 1; i <= keyColumns.size(); ++i)
        conditions.append(keyColumns.at(i - 1) + QStringLiteral("=:P") + QString::number(i));
    const QString where = QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    const QString update = QStringLiteral("update ") + aTable + QStringLiteral(" set ") + aColumn +
                           QStringLiteral(" = :P0") + where;
    // Only a promotion that already lists the target can break the key; it keeps the
    // target's row, and the original's row goes.
    const bool dropsDuplicates = aTable == QLatin1String("TBL_PROMO_DEPTS");

    q1.Close();
    q1.setSQL(QStringLiteral("select ") + aKeyColumns + QStringLiteral(" from ") + aTable +
              QStringLiteral(" where ") + aColumn + QStringLiteral(" = :P1"));
    q1.ParamByName(QStringLiteral("P1")).setValue(aOldKey);
    q1.Open();
    fReporter.setProgressMax(q1.RecordCount());
    db::Query &q2 = fDm.q2;
    q2.Close();
    q2.setSQL(update);
    for (; !q1.Eof(); q1.Next()) {
        fReporter.stepProgress();
        Params keys;
        for (int i = 0; i < keyColumns.size(); ++i)
            keys.append({QStringLiteral("P") + QString::number(i + 1), q1.Fields(i).Value()});
        try {
            q2.ParamByName(QStringLiteral("P0")).setValue(aNewKey);
            for (const auto &[name, value] : keys)
                q2.ParamByName(name).setValue(value);
            q2.ExecSQL();
            countRows(&DepartmentResult::repointed, aTable, q2.RowsAffected());
        } catch (const db::FbError &error) {
            // Any other failure fails the department: passing over it would leave the
            // record pointing at a department that is about to be deleted.
            if (!dropsDuplicates ||
                !error.message().toUpper().contains(QLatin1String("VIOLATION OF PRIMARY OR UNIQUE KEY")))
                throw;
            execute(q2, QStringLiteral("delete from ") + aTable + where, keys);
            if (fResult)
                fResult->promoDuplicates += q2.RowsAffected();
            q2.Close();
            q2.setSQL(update);
        }
    }
    q2.Close();
    q1.Close();
}

void MergeEngine::updateProducts(qint32 oldKey, qint32 newDept, qint32 newSub, qint32 newL3)
{
    db::Query &q1 = fDm.q1;
    const QString did = QStringLiteral("DID");
    fTable = QStringLiteral("TBL_PRODUCTS");
    // DEPT_ID goes last: the statements before it find the products by their old department.
    if (newL3 > 0) {
        fReporter.showProgress(QStringLiteral("Updating Products 3"));
        execute(q1, QStringLiteral("update TBL_PRODUCTS set L3DID = :P1 where DEPT_ID = :DID"),
                {{QStringLiteral("P1"), newL3}, {did, oldKey}});
    }
    if (newSub > 0) {
        fReporter.showProgress(QStringLiteral("Updating Products 2"));
        execute(q1, QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = :P1 where DEPT_ID = :DID"),
                {{QStringLiteral("P1"), newSub}, {did, oldKey}});
    }
    if (newDept > 0) {
        fReporter.showProgress(QStringLiteral("Updating Products 1"));
        execute(q1, QStringLiteral("update TBL_PRODUCTS set DEPT_ID = :P1 where DEPT_ID = :DID"),
                {{QStringLiteral("P1"), newDept}, {did, oldKey}});
        if (fResult)
            fResult->products = q1.RowsAffected();
    }
    // The original's sub-departments are deleted next.
    execute(q1,
            QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = null where SUB_DEPT >=0 and SUB_DEPT in "
                           "(select SUB_DEPT from TBL_SUB_DEPARTMENTS where DEPT_ID = :DID)"),
            {{did, oldKey}});
}

void MergeEngine::DeleteDepartmentRows(const QString &aCaption, const QString &aTable, const QString &aColumn,
                                       qint32 aOldKey)
{
    // The triggers stay as the run left them: off if they were active before it.
    fReporter.showProgress(QStringLiteral("Delete from ") + aCaption);
    fTable = aTable;
    execute(fDm.q1,
            QStringLiteral("delete from ") + aTable + QStringLiteral(" where ") + aColumn +
                QStringLiteral(" = :P1"),
            {{QStringLiteral("P1"), aOldKey}});
    countRows(&DepartmentResult::deleted, aTable, fDm.q1.RowsAffected());
}
