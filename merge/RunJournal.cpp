/*
 * Writes a merge run's journal into the journal tables on the run's connection, so that an undo
 * can put back what the run changed. beginDepartment adds the department's entry and takes copies
 * of the original's and target's department rows. The other record methods capture rows or keys
 * before the statements that change them. Whole rows pass from copyRows into insertRow as
 * JournalRow bytes tagged with a kind, while keys of one-column-key tables go to insertKeys in
 * packed chunks. insertRow and insertKeys share fSequence, which numbers every journal row and
 * chunk this object writes.
 */
#include "merge/RunJournal.h"

#include "core/db/Query.h"
#include "merge/JournalKeys.h"
#include "merge/JournalRow.h"
#include "merge/KeyLists.h"
#include "merge/MergeTables.h"

#include <QHash>

namespace {

// ":P0 and K2 = :P1 …" over the key columns.
QString keyCondition(const QStringList &keyColumns)
{
    // Parameters are numbered in column order, so for columns A and B the condition is "A = :P0
    // and B = :P1"; bind fills them from a value list in that same order.
    QStringList conditions;
    for (qsizetype i = 0; i < keyColumns.size(); ++i)
        conditions.append(keyColumns.at(i) + QStringLiteral(" = :P") + QString::number(i));
    return conditions.join(QStringLiteral(" and "));
}

// Sets parameter Pi to params[i], so params must follow the order of the columns given to
// keyCondition, or supply P0 for a select that uses only :P0.
void bind(db::Query &query, const QVariantList &params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        query.ParamByName(QStringLiteral("P") + QString::number(i)).setValue(params.at(i));
}

} // namespace

void RunJournal::beginDepartment(qint32 original, qint32 target, const QString &description,
                                 const QString &targetPath, int position)
{
    db::Query query(fConnection);
    query.setSQL(
        QStringLiteral("insert into TARVIK_JOURNAL_DEPT (RUN_ID, DEPT_ID, TARGET, DESCRIPTION, "
                       "TARGET_PATH, MERGE_ORDER) values (:R, :D, :T, :DESCRIPTION, :PATH, :ORDER)"));
    query.ParamByName(QStringLiteral("R")).setValue(fRunId);
    query.ParamByName(QStringLiteral("D")).setValue(original);
    query.ParamByName(QStringLiteral("T")).setValue(target);
    // Cut to the varchar(255) and varchar(1000) widths of DESCRIPTION and TARGET_PATH in
    // TARVIK_JOURNAL_DEPT.
    query.ParamByName(QStringLiteral("DESCRIPTION")).setValue(description.left(255));
    query.ParamByName(QStringLiteral("PATH")).setValue(targetPath.left(1000));
    query.ParamByName(QStringLiteral("ORDER")).setValue(position);
    query.ExecSQL();
    // One select serves both copies, with P0 bound first to the original and then to the target.
    // Both copies are filed under the original's DEPT_ID and told apart by kind.
    const QString select = QStringLiteral("select * from TBL_DEPARTMENTS where DEPT_ID = :P0");
    // Taken before the carry-over gives the original's till key up.
    copyRows(QStringLiteral("deleted"), QStringLiteral("TBL_DEPARTMENTS"), original, select, {original});
    // The target's copy is keyed by the original too. When two originals merge into one target,
    // its row is recorded once per original, each time before that original's merge changes it.
    copyRows(QStringLiteral("target"), QStringLiteral("TBL_DEPARTMENTS"), original, select, {target});
}

void RunJournal::recordMoves(const QString &table, const QList<qint32> &originals)
{
    // table must be one that findRepointedTable knows; its entry gives the department column and
    // the comma-separated key columns.
    const RepointedTable *found = findRepointedTable(table);
    Q_ASSERT(found);
    const QString &name = table;
    const QString column = QLatin1String(found->column);
    const QStringList keyColumns = QString::fromLatin1(found->keyColumns).split(u',');
    // Both paths below use this clause, which selects every row whose department column holds one
    // of the originals.
    const QString where = QStringLiteral(" from ") + name + QStringLiteral(" where ") + column +
                          QStringLiteral(" in (") + keyList(originals) + u')';
    db::Query query(fConnection);
    // The chunked path is taken only for a single key column other than the department column. For
    // example, key "SALE_ID" with column "DEPT_ID" is chunked, while "DEPT_ID,SUB", or a key equal
    // to the column, is journaled row by row.
    if (keyColumns.size() == 1 && keyColumns.constFirst() != column) {
        // The big tables: one walk over the rows, keys written a bounded chunk at a time.
        constexpr qsizetype chunk = 65536;
        // Pending keys per original, each list written out when it reaches 65536. For example,
        // 150000 rows of one original give chunks of 65536 and 65536 inside the loop, and 18928
        // after it.
        QHash<qint32, QList<qint64>> keys;
        // Uses a forward-only cursor, since each row is read once.
        query.setUniDirectional(true);
        query.setSQL(QStringLiteral("select ") + column + u',' + keyColumns.constFirst() + where);
        query.Open();
        for (; !query.Eof(); query.Next()) {
            // Field 0 is the department column and field 1 the key, matching the select's column
            // order.
            QList<qint64> &own = keys[query.Fields(0).AsInteger()];
            own.append(query.Fields(1).AsLargeInt());
            if (own.size() == chunk) {
                insertKeys(name, query.Fields(0).AsInteger(), own);
                // The emptied list stays in the hash, so later rows of the same original keep
                // collecting into it.
                own.clear();
            }
        }
        query.Close();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            // Skips a list emptied by a flush that landed exactly on 65536, so no zero-key chunk
            // is written.
            if (!it.value().isEmpty())
                insertKeys(name, it.key(), it.value());
        }
        return;
    }
    // The key columns come first and the department column last, so field keyColumns.size() holds
    // the original that each row is filed under.
    query.setSQL(QStringLiteral("select ") + keyColumns.join(u',') + u',' + column + where);
    query.Open();
    for (; !query.Eof(); query.Next()) {
        QVariantList keys;
        for (int i = 0; i < keyColumns.size(); ++i)
            keys.append(query.Fields(i).Value());
        recordMovedKey(name, query.Fields(int(keyColumns.size())).AsInteger(), keyColumns, keys);
    }
}

void RunJournal::insertKeys(const QString &table, qint32 original, const QList<qint64> &keys)
{
    db::Query query(fConnection);
    query.setSQL(
        QStringLiteral("insert into TARVIK_JOURNAL_KEYS (RUN_ID, DEPT_ID, TABLE_NAME, CHUNK, KEY_COUNT, "
                       "KEYS) values (:R, :D, :T, :C, :N, :KEYS)"));
    query.ParamByName(QStringLiteral("R")).setValue(fRunId);
    query.ParamByName(QStringLiteral("D")).setValue(original);
    query.ParamByName(QStringLiteral("T")).setValue(table);
    // The counter is raised before use, so the first entry gets 1. Because insertRow shares the
    // counter, one table's CHUNK values rise but may skip numbers.
    query.ParamByName(QStringLiteral("C")).setValue(++fSequence);
    query.ParamByName(QStringLiteral("N")).setValue(keys.size());
    query.ParamByName(QStringLiteral("KEYS")).setValue(PackKeys(keys));
    query.ExecSQL();
}

void RunJournal::recordMovedKey(const QString &table, qint32 original, const QStringList &keyColumns,
                                const QVariantList &keys)
{
    // The row is stored as a JournalRow of column names and values, of kind "moved".
    insertRow(QStringLiteral("moved"), table, original, JournalRow{keyColumns, keys}.toBytes());
}

void RunJournal::recordProducts(const QList<qint32> &originals)
{
    const QString keys = keyList(originals);
    // The first insert-select runs on the server and journals every product of an original under
    // that product's own DEPT_ID, with its current DEPT_ID, SUB_DEPT and L3DID as the old values.
    db::Query query(fConnection);
    query.setSQL(
        QStringLiteral("insert into TARVIK_JOURNAL_PRODUCT (RUN_ID, DEPT_ID, SID, OLD_DEPT, OLD_SUB, "
                       "OLD_L3) select %1, DEPT_ID, SID, DEPT_ID, SUB_DEPT, L3DID from TBL_PRODUCTS "
                       "where DEPT_ID in (%2)")
            .arg(fRunId)
            .arg(keys));
    query.ExecSQL();
    // Products of other departments lose a sub-department of an original, which is deleted.
    query.setSQL(
        QStringLiteral("insert into TARVIK_JOURNAL_PRODUCT (RUN_ID, DEPT_ID, SID, OLD_DEPT, OLD_SUB, "
                       "OLD_L3) select %1, s.DEPT_ID, p.SID, p.DEPT_ID, p.SUB_DEPT, p.L3DID from "
                       "TBL_SUB_DEPARTMENTS s join TBL_PRODUCTS p on p.SUB_DEPT = s.SUB_DEPT where "
                       "s.SUB_DEPT >= 0 and s.DEPT_ID in (%2) and p.DEPT_ID not in (%2)")
            .arg(fRunId)
            .arg(keys));
    // Files these products under the original that owns the sub-department (s.DEPT_ID). The "not
    // in" skips products the first statement already took, and sub-departments below 0 are left
    // out.
    query.ExecSQL();
}

void RunJournal::recordDeletedRows(const QString &table, const QString &column, qint32 original)
{
    // Copies every row of table whose column equals original, as kind "deleted".
    copyRows(QStringLiteral("deleted"), table, original,
             QStringLiteral("select * from ") + table + QStringLiteral(" where ") + column +
                 QStringLiteral(" = :P0"),
             {original});
}

void RunJournal::recordDeletedRow(const QString &table, qint32 original, const QStringList &keyColumns,
                                  const QVariantList &keys)
{
    // Selects the single row matching every key value; keys must follow the order of keyColumns.
    copyRows(QStringLiteral("deleted"), table, original,
             QStringLiteral("select * from ") + table + QStringLiteral(" where ") + keyCondition(keyColumns),
             keys);
}

void RunJournal::copyRows(const QString &kind, const QString &table, qint32 original, const QString &select,
                          const QVariantList &params)
{
    // Each selected row becomes its own journal row with the next sequence number; a select that
    // returns no rows writes nothing.
    db::Query query(fConnection);
    query.setSQL(select);
    bind(query, params);
    query.Open();
    for (; !query.Eof(); query.Next())
        insertRow(kind, table, original, JournalRow::fromRecord(query).toBytes());
}

// Since TARVIK_JOURNAL_ROW's key is (RUN_ID, DEPT_ID, SEQ), the shared fSequence keeps this
// journal's rows distinct.
void RunJournal::insertRow(const QString &kind, const QString &table, qint32 original, const QByteArray &data)
{
    db::Query query(fConnection);
    query.setSQL(QStringLiteral("insert into TARVIK_JOURNAL_ROW (RUN_ID, DEPT_ID, SEQ, KIND, TABLE_NAME, "
                                "ROW_DATA) values (:R, :D, :S, :KIND, :T, :DATA)"));
    query.ParamByName(QStringLiteral("R")).setValue(fRunId);
    query.ParamByName(QStringLiteral("D")).setValue(original);
    query.ParamByName(QStringLiteral("S")).setValue(++fSequence);
    query.ParamByName(QStringLiteral("KIND")).setValue(kind);
    query.ParamByName(QStringLiteral("T")).setValue(table);
    query.ParamByName(QStringLiteral("DATA")).setValue(data);
    query.ExecSQL();
}
