#include "merge/MergeEngine.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/ShutdownSignals.h"
#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"
#include "merge/CountPerKey.h"
#include "merge/DatabaseIdentity.h"
#include "merge/KeyLists.h"
#include "merge/LateSales.h"
#include "merge/MergeReport.h"
#include "merge/MergeStateFile.h"
#include "merge/MergeTables.h"
#include "merge/RunRecord.h"
#include "merge/TriggerSwitch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPair>
#include <QScopeGuard>
#include <algorithm>
#include <functional>
#include <optional>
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

// Why a department cannot be merged into its target at all; empty when it can.
QString refusalOf(const PendingMerge &row, const MergeTarget &target)
{
    // Without a target department every reference would be re-pointed to key 0 and the
    // department deleted.
    if (target.department <= 0)
        return QStringLiteral("the department to merge it into is not in the hierarchy tree");
    if (target.department == row.DID)
        return QStringLiteral("a department cannot be merged into itself");
    return QString();
}

DepartmentResult resultOf(const HierarchyTree &tree, const PendingMerge &row)
{
    DepartmentResult result;
    result.DID = row.DID;
    result.DEPARTMENT = row.DEPARTMENT;
    result.HIERARCHY = row.HIERARCHY;
    if (row.DID > 0) {
        if (const QString path = tree.GetNodePath(row.LEVEL, row.HID, true); !path.isEmpty())
            result.HIERARCHY = path;
    }
    return result;
}

// The merge visits tables in the order of its list; shared statements come first, so a
// result is put back in that order.
void sortByTableOrder(QList<TableRows> &tables)
{
    auto order = [](const TableRows &rows) {
        for (qsizetype i = 0; i < std::ssize(repointedTables); ++i) {
            if (rows.table == QLatin1String(repointedTables[i].table))
                return i;
        }
        return qsizetype(std::ssize(repointedTables));
    };
    std::stable_sort(tables.begin(), tables.end(),
                     [&](const TableRows &a, const TableRows &b) { return order(a) < order(b); });
}

} // namespace

// One pass over the pending departments. The failed ones are left out of the next pass;
// startAgain asks to roll back to the run's savepoint first, because a failed department
// had rows re-pointed by a statement shared with the others.
struct MergeEngine::Attempt
{
    QList<qsizetype> failed;
    QList<qsizetype> merged;
    bool startAgain = false;
    // A shared statement failed: which department cannot take it may depend on departments
    // after it that fail later, so only department by department tells.
    bool sharedFailed = false;
    bool stopped = false; // asked to end (a signal) before every department was done
};

void MergeEngine::showError(const QString &message)
{
    LogDebug(message, 0);
    fReporter.showError(message);
}

void MergeEngine::listFailure(const QString &message)
{
    LogDebug(message, 0);
    fReporter.listFailure(message);
}

void MergeEngine::recordFailure(DepartmentResult &result, const std::exception &error)
{
    result.attempted = true;
    result.merged = false;
    result.failure = MergeFailure::fromException(error, fTable);
    // Rolled back: nothing of it stays.
    result.repointed.clear();
    result.deleted.clear();
    result.copiedAttributes.clear();
    result.keptTargetDefaults = false;
    result.products = 0;
    result.promoDuplicates = 0;
    listFailure(failureMessage(result));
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
    const DebugLevelScope traceLevel;
    // Written before the first change, so that a file that cannot be written stops the run
    // while nothing is changed yet; the merges themselves are recorded once they are made.
    fStateFile.recordApplied({});
    // Held to the end, so that no other program merges, switches triggers or repairs on this
    // database meanwhile: the caller's run, begun before its safety copy, or one of its own.
    RunRecord *const callersRun = fRun;
    std::optional<RunRecord> ownRun;
    if (!fRun) {
        ownRun.emplace(fDm, fStateFile, QCoreApplication::applicationName());
        ownRun->begin(fReporter);
        fRun = &*ownRun;
    }
    if (fJournaled)
        fJournal.emplace(fDm.conx, fRun->id());
    const auto runEnds = qScopeGuard([&] {
        fJournal.reset();
        if (ownRun)
            ownRun->end();
        fRun = callersRun;
    });

    TriggerSwitch triggers(fDm, fStateFile, fRun->id());
    try {
        triggers.SetAllTriggers(false);
    } catch (...) {
        restoreTriggers(false);
        throw;
    }

    QList<DepartmentResult> merged;
    try {
        merged = mergeRows(rows);
    } catch (...) {
        // Only what is no std::exception gets here.
        RollbackQuietly(fDm.conx);
        restoreTriggers(false);
        throw;
    }
    sweepLateSales();
    restoreTriggers(true);
    recordMerged(rows, merged);
    return merged;
}

void MergeEngine::recordMerged(const QList<PendingMerge> &rows, const QList<DepartmentResult> &results)
{
    // A failed merge would be proposed again by "Add Suggestions" and fail again there.
    QList<AppliedMerge> applied;
    for (qsizetype i = 0; i < rows.size() && i < results.size(); ++i) {
        if (results.at(i).merged)
            applied.append(
                {rows.at(i).DEPARTMENT, fTree.GetNodePath(rows.at(i).LEVEL, rows.at(i).HID, false)});
    }
    try {
        fStateFile.recordApplied(applied);
    } catch (const std::exception &error) {
        // The merges stand; only the record of them for the next stores is missing.
        showError(
            QStringLiteral("The merges were made, but could not be recorded for \"Add Suggestions\": ") +
            ExceptionText(error));
    }
}

QList<DepartmentResult> MergeEngine::mergeRows(const QList<PendingMerge> &rows)
{
    QList<DepartmentResult> results;
    QList<MergeTarget> targets(rows.size());
    QList<qsizetype> pending;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        results.append(resultOf(fTree, rows.at(i)));
        if (rows.at(i).DID <= 0)
            continue;
        targets[i] = fTree.targetOf(rows.at(i).LEVEL, rows.at(i).HID);
        if (const QString refusal = refusalOf(rows.at(i), targets.at(i)); !refusal.isEmpty()) {
            DepartmentResult &result = results[i];
            result.attempted = true;
            result.failure.kind = MergeFailure::Kind::Refused;
            result.failure.reason = refusal;
            listFailure(failureMessage(result));
        } else {
            pending.append(i);
        }
    }
    if (pending.isEmpty())
        return results;

    db::Connection &conx = fDm.conx;
    QList<qsizetype> merged;
    try {
        // Nothing is committed before the end: a run cut short at any point leaves every
        // department as it was.
        conx.StartTransaction();
        QList<qint32> originals;
        for (qsizetype row : pending)
            originals.append(rows.at(row).DID);
        // A CASE maps each row once: rows of a department merged into another original would
        // stop at that original instead of following it on, as department by department.
        const bool chained = std::any_of(pending.cbegin(), pending.cend(), [&](qsizetype row) {
            return originals.contains(targets.at(row).department);
        });
        QStringList combined = chained ? QStringList() : combinedTables(originals);
        for (;;) {
            const Attempt attempt = mergeAll(rows, pending, targets, combined, results);
            if (attempt.sharedFailed) {
                execute(fDm.q1, QStringLiteral("rollback to savepoint MERGE_RUN"), {});
                fDm.q1.Close();
                combined.clear();
                continue;
            }
            for (qsizetype row : attempt.failed)
                pending.removeOne(row);
            if (attempt.stopped) {
                // Asked to end: departments done alone keep their merge; after shared
                // statements only all of them or none are whole, so none.
                if (attempt.startAgain) {
                    execute(fDm.q1, QStringLiteral("rollback to savepoint MERGE_RUN"), {});
                    fDm.q1.Close();
                } else {
                    merged = attempt.merged;
                }
                break;
            }
            if (!attempt.startAgain) {
                merged = attempt.merged;
                break;
            }
            execute(fDm.q1, QStringLiteral("rollback to savepoint MERGE_RUN"), {});
            fDm.q1.Close();
        }
        fRun->markCommitted();
        conx.Commit();
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        fDm.q1.Close();
        fDm.q2.Close();
        RollbackQuietly(conx);
        // Nothing of the run stays; each department still waiting says why.
        for (qsizetype row : pending)
            recordFailure(results[row], error);
        return results;
    }
    for (qsizetype row : pending) {
        if (!merged.contains(row))
            results[row] = resultOf(fTree, rows.at(row));
    }
    return results;
}

MergeEngine::Attempt MergeEngine::mergeAll(const QList<PendingMerge> &rows, const QList<qsizetype> &pending,
                                           const QList<MergeTarget> &targets, const QStringList &combined,
                                           QList<DepartmentResult> &results)
{
    Attempt attempt;
    fSharedRows.clear();
    fSharedProducts.clear();
    // One department alone gains nothing from a shared statement.
    const bool combine = !combined.isEmpty() && pending.size() > 1;
    if (combine) {
        execute(fDm.q1, QStringLiteral("savepoint MERGE_RUN"), {});
        for (qsizetype row : pending)
            dropOriginalDefaults(rows.at(row).DID);
        QMap<qint32, MergeTarget> all;
        for (qsizetype row : pending)
            all.insert(rows.at(row).DID, targets.at(row));
        // False when the statement failed: the run starts again department by department,
        // whose result it must equal.
        auto shared = [&](const std::function<void()> &forAll) {
            try {
                forAll();
                return true;
            } catch (const std::exception &error) {
                fReporter.closeProgress();
                LogDebug(
                    QStringLiteral("A statement shared by %1 departments failed, so the run starts again "
                                   "department by department: %2")
                        .arg(pending.size())
                        .arg(ExceptionText(error)),
                    0);
            }
            attempt.sharedFailed = true;
            return false;
        };
        for (const RepointedTable &table : repointedTables) {
            if (!combined.contains(QLatin1String(table.table)))
                continue;
            const QString caption = QLatin1String(table.caption);
            const QString name = QLatin1String(table.table);
            const QString column = QLatin1String(table.column);
            if (!shared([&] { RepointTableForAll(caption, name, column, all); }))
                return attempt;
        }
        if (combined.contains(QLatin1String("TBL_PRODUCTS")) && !shared([&] { updateProductsForAll(all); }))
            return attempt;
    }
    const auto runEnds = qScopeGuard([this] { fReporter.showRunPosition(0, 0, QString()); });
    int position = 0;
    for (qsizetype row : pending) {
        if (ShutdownRequested()) {
            attempt.stopped = true;
            attempt.startAgain = combine;
            break;
        }
        // The target's own text ends its display path.
        const QString target = rows.at(row).HIERARCHY.split(QStringLiteral(" >> ")).constLast();
        ++position;
        fReporter.showRunPosition(position, int(pending.size()),
                                  QStringLiteral("Department %1 of %2: %3 \u2192 %4")
                                      .arg(position)
                                      .arg(pending.size())
                                      .arg(rows.at(row).DEPARTMENT, target));
        results[row] = mergeDepartment(rows.at(row), targets.at(row), combine ? combined : QStringList());
        if (results.at(row).merged) {
            attempt.merged.append(row);
            continue;
        }
        attempt.failed.append(row);
        if (combine) {
            attempt.startAgain = true;
            break;
        }
    }
    return attempt;
}

QStringList MergeEngine::combinedTables(const QList<qint32> &originals)
{
    if (originals.size() < 2)
        return {};
    db::Query &q1 = fDm.q1;
    q1.Close();
    q1.setSQL(QStringLiteral("select MON$PAGE_SIZE, MON$PAGE_BUFFERS from MON$DATABASE"));
    q1.Open();
    const qint64 pageSize = q1.Fields(0).AsInteger();
    const qint64 buffers = q1.Fields(1).AsInteger();
    q1.Close();
    // Departments whose rows lie on more pages than the cache holds make a pass per
    // department read and write nearly all of those pages again every time. A pointer page
    // lists about pageSize / 5 data pages, and a table has a second one only once the first
    // is full; half the cache leaves room for the indexes.
    q1.setSQL(QStringLiteral("select count(*) from RDB$PAGES p join RDB$RELATIONS r on r.RDB$RELATION_ID = "
                             "p.RDB$RELATION_ID where p.RDB$PAGE_TYPE = 4 and r.RDB$SYSTEM_FLAG = 0 "
                             "group by r.RDB$RELATION_NAME having (count(*) - 1) * %1 >= %2")
                  .arg(pageSize / 5)
                  .arg(buffers / 2));
    q1.Open();
    bool shared = !q1.Eof();
    q1.Close();
    if (!shared) {
        // Each pass over the products writes up to three columns and their indexes: once
        // the departments' products outnumber half the cache, they cannot all stay cached
        // from one department's pass to the next. Counted no further than that.
        q1.setSQL(QStringLiteral(
                      "select count(*) from (select first %1 SID from TBL_PRODUCTS where DEPT_ID in (%2))")
                      .arg(buffers / 2)
                      .arg(keyList(originals)));
        q1.Open();
        shared = q1.Fields(0).AsInteger() >= buffers / 2;
        q1.Close();
    }
    if (!shared)
        return {};
    // Once the run shares statements, and with them a start again after a department that
    // fails, the other tables are cheaper shared too. Tables re-pointed record by record
    // keep their own rules.
    QStringList combined{QStringLiteral("TBL_PRODUCTS")};
    for (const RepointedTable &table : repointedTables) {
        if (!QByteArray(table.keyColumns).contains(','))
            combined.append(QLatin1String(table.table));
    }
    return combined;
}

void MergeEngine::sweepLateSales()
{
    try {
        for (const TableRows &table : SweepLateSales(fDm, fRun->id(), false))
            LogDebug(QStringLiteral("Late rows re-pointed after the commit: %1 %2")
                         .arg(table.rows)
                         .arg(table.table),
                     0);
    } catch (const std::exception &error) {
        // The run stays due: the next connection sweeps again.
        LogDebug(QStringLiteral("Late sales not swept: ") + ExceptionText(error), 0);
    }
}

void MergeEngine::restoreTriggers(bool showErrors)
{
    try {
        TriggerSwitch(fDm, fStateFile, fRun->id()).SetAllTriggers(true);
    } catch (const std::exception &error) {
        if (showErrors)
            showError(ExceptionText(error));
        else
            LogDebug(ExceptionText(error), 0);
    }
}

void MergeEngine::dropOriginalDefaults(qint32 oldKey)
{
    if (!fKeepTargetDefaults.contains(oldKey))
        return;
    fTable = QLatin1String(DefaultsTable);
    // After shared statements the row is gone already; the department still records the choice.
    if (fJournal)
        fJournal->recordDeletedRows(QLatin1String(DefaultsTable), QStringLiteral("DEPT_ID"), oldKey);
    execute(fDm.q1, QStringLiteral("delete from TBL_DEPT_DEFAULTS where DEPT_ID = :D"),
            {{QStringLiteral("D"), oldKey}});
    fDm.q1.Close();
    if (fResult)
        fResult->keptTargetDefaults = true;
}

DepartmentResult MergeEngine::mergeDepartment(const PendingMerge &row, const MergeTarget &target,
                                              const QStringList &combined)
{
    db::Query &q1 = fDm.q1;
    const qint32 oldKey = row.DID;
    DepartmentResult result = resultOf(fTree, row);
    result.attempted = true;
    QElapsedTimer clock;
    clock.start();
    fResult = &result;
    const auto done = qScopeGuard([&] {
        result.milliseconds = clock.elapsed();
        fResult = nullptr;
        fTable.clear();
    });
    execute(q1, QStringLiteral("savepoint DEPARTMENT"), {});
    try {
        if (fJournal)
            fJournal->beginDepartment(oldKey, target.department, row.DEPARTMENT, result.HIERARCHY,
                                      ++fJournalPosition);
        dropOriginalDefaults(oldKey);
        CopyDepartmentFields(oldKey, target.department);
        for (const RepointedTable &table : repointedTables) {
            if (!combined.contains(QLatin1String(table.table)))
                RepointTable(QLatin1String(table.caption), row.DEPARTMENT, QLatin1String(table.table),
                             QLatin1String(table.column), QLatin1String(table.keyColumns), target.department,
                             oldKey);
        }
        if (!combined.contains(QLatin1String("TBL_PRODUCTS")))
            updateProducts(oldKey, target.department, target.subDepartment, target.level3);
        for (const DeletedTable &table : deletedTables)
            DeleteDepartmentRows(QLatin1String(table.caption), QLatin1String(table.table),
                                 QStringLiteral("DEPT_ID"), oldKey);
        if (fRun)
            RecordMergedDepartment(fDm.conx, fRun->id(), oldKey, target.department);
        execute(q1, QStringLiteral("release savepoint DEPARTMENT only"), {});
        fReporter.closeProgress();
        q1.Close();
        result.merged = true;
        result.repointed += fSharedRows.value(oldKey);
        sortByTableOrder(result.repointed);
        result.products += fSharedProducts.value(oldKey);
        return result;
    } catch (const std::exception &error) {
        fReporter.closeProgress();
        q1.Close();
        fDm.q2.Close();
        recordFailure(result, error);
    }
    // An error here ends the run: the caller rolls the whole transaction back.
    execute(q1, QStringLiteral("rollback to savepoint DEPARTMENT"), {});
    q1.Close();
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

void MergeEngine::RepointTableForAll(const QString &aCaption, const QString &aTable, const QString &aColumn,
                                     const QMap<qint32, MergeTarget> &aTargets)
{
    fReporter.showProgress(QStringLiteral("%1 departments\n").arg(aTargets.size()) + aCaption);
    fTable = aTable;
    countSharedRows(aTable, aColumn, aTargets.keys());
    if (fJournal)
        fJournal->recordMoves(aTable, aTargets.keys());
    QMap<qint32, qint32> departments;
    for (auto it = aTargets.cbegin(); it != aTargets.cend(); ++it)
        departments.insert(it.key(), it.value().department);
    execute(fDm.q1,
            QStringLiteral("update ") + aTable + QStringLiteral(" set ") + aColumn +
                QStringLiteral(" = case ") + aColumn + caseMapping(departments) +
                QStringLiteral(" end where ") + aColumn + QStringLiteral(" in (") +
                keyList(departments.keys()) + u')',
            {});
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
        if (fJournal)
            fJournal->recordMoves(aTable, {aOldKey});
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
        QVariantList keyValues;
        for (int i = 0; i < keyColumns.size(); ++i) {
            keyValues.append(q1.Fields(i).Value());
            keys.append({QStringLiteral("P") + QString::number(i + 1), keyValues.last()});
        }
        try {
            q2.ParamByName(QStringLiteral("P0")).setValue(aNewKey);
            for (const auto &[name, value] : keys)
                q2.ParamByName(name).setValue(value);
            q2.ExecSQL();
            countRows(&DepartmentResult::repointed, aTable, q2.RowsAffected());
            if (fJournal)
                fJournal->recordMovedKey(aTable, aOldKey, keyColumns, keyValues);
        } catch (const db::FbError &error) {
            // Any other failure fails the department: passing over it would leave the
            // record pointing at a department that is about to be deleted.
            if (!dropsDuplicates ||
                !error.message().toUpper().contains(QLatin1String("VIOLATION OF PRIMARY OR UNIQUE KEY")))
                throw;
            if (fJournal)
                fJournal->recordDeletedRow(aTable, aOldKey, keyColumns, keyValues);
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
    if (fJournal)
        fJournal->recordProducts({oldKey});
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

void MergeEngine::updateProductsForAll(const QMap<qint32, MergeTarget> &targets)
{
    QMap<qint32, qint32> level3;
    QMap<qint32, qint32> subDepartments;
    QMap<qint32, qint32> departments;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
        if (it.value().level3 > 0)
            level3.insert(it.key(), it.value().level3);
        if (it.value().subDepartment > 0)
            subDepartments.insert(it.key(), it.value().subDepartment);
        departments.insert(it.key(), it.value().department);
    }
    db::Query &q1 = fDm.q1;
    fTable = QStringLiteral("TBL_PRODUCTS");
    // The products each original gives its target, as department by department.
    q1.Close();
    q1.setSQL(CountPerKeySql(QStringLiteral("TBL_PRODUCTS"), QStringLiteral("DEPT_ID"),
                             keyList(departments.keys())));
    q1.Open();
    for (; !q1.Eof(); q1.Next())
        fSharedProducts.insert(q1.Fields(0).AsInteger(), q1.Fields(1).AsInteger());
    q1.Close();
    if (fJournal)
        fJournal->recordProducts(departments.keys());
    // DEPT_ID goes last, as department by department.
    const std::pair<const char *, const QMap<qint32, qint32> *> columns[] = {
        {"L3DID", &level3}, {"SUB_DEPT", &subDepartments}, {"DEPT_ID", &departments}};
    for (int i = 0; i < 3; ++i) {
        const auto &[column, map] = columns[i];
        if (map->isEmpty())
            continue;
        fReporter.showProgress(QStringLiteral("Updating Products %1").arg(3 - i));
        execute(q1,
                QStringLiteral("update TBL_PRODUCTS set ") + QLatin1String(column) +
                    QStringLiteral(" = case DEPT_ID") + caseMapping(*map) +
                    QStringLiteral(" end where DEPT_ID in (") + keyList(map->keys()) + u')',
                {});
    }
    // The originals' sub-departments are read first, so that the update finds their
    // products through the index.
    q1.Close();
    q1.setSQL(
        QStringLiteral("select SUB_DEPT from TBL_SUB_DEPARTMENTS where SUB_DEPT >= 0 and DEPT_ID in (") +
        keyList(targets.keys()) + u')');
    q1.Open();
    QList<qint32> subs;
    for (; !q1.Eof(); q1.Next())
        subs.append(q1.Fields(0).AsInteger());
    q1.Close();
    if (!subs.isEmpty())
        execute(q1,
                QStringLiteral("update TBL_PRODUCTS set SUB_DEPT = null where SUB_DEPT in (") +
                    keyList(subs) + u')',
                {});
}

void MergeEngine::DeleteDepartmentRows(const QString &aCaption, const QString &aTable, const QString &aColumn,
                                       qint32 aOldKey)
{
    // The triggers stay as the run left them: off if they were active before it.
    fReporter.showProgress(QStringLiteral("Delete from ") + aCaption);
    fTable = aTable;
    // The department's own row is in the journal as it was before the carry-over.
    if (fJournal && aTable != QLatin1String("TBL_DEPARTMENTS"))
        fJournal->recordDeletedRows(aTable, aColumn, aOldKey);
    execute(fDm.q1,
            QStringLiteral("delete from ") + aTable + QStringLiteral(" where ") + aColumn +
                QStringLiteral(" = :P1"),
            {{QStringLiteral("P1"), aOldKey}});
    countRows(&DepartmentResult::deleted, aTable, fDm.q1.RowsAffected());
}

void MergeEngine::countSharedRows(const QString &table, const QString &column, const QList<qint32> &originals)
{
    db::Query &q1 = fDm.q1;
    q1.Close();
    q1.setSQL(CountPerKeySql(table, column, keyList(originals)));
    q1.Open();
    for (; !q1.Eof(); q1.Next())
        fSharedRows[q1.Fields(0).AsInteger()].append(
            {table, MergeFailure::tableCaption(table), q1.Fields(1).AsInteger()});
    q1.Close();
}
