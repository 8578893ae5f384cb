#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace db {
class Connection;
}

// What a run changed, written in the run's own transaction (so that a department rolled
// back takes its journal with it) into the journal tables of the run tables (RunTables.h),
// for an undo to put back (RunUndo.h):
//   TARVIK_JOURNAL_DEPT     per merged original: its target, description, position in the run
//   TARVIK_JOURNAL_KEYS     the keys of the rows re-pointed in a table with a one-column key
//                           (the big sales tables), per original, packed (JournalKeys.h)
//   TARVIK_JOURNAL_PRODUCT  per product the run moved: its old department columns
//   TARVIK_JOURNAL_ROW      whole rows (kind "deleted": rows the run deleted; "target": the
//                           target's department row before the carry-over) and the keys of
//                           re-pointed rows of the other tables (kind "moved")
class RunJournal
{
public:
    RunJournal(db::Connection &connection, int runId) : fConnection(connection), fRunId(runId) {}

    // At the start of the department's merge, before anything of it changes: the original's
    // and the target's department rows.
    void beginDepartment(qint32 original, qint32 target, const QString &description,
                         const QString &targetPath, int position);
    // Before one statement re-points the rows of originals in table, one of repointedTables.
    void recordMoves(const QString &table, const QList<qint32> &originals);
    // A row re-pointed on its own, by its key values (the department column's as the original's).
    void recordMovedKey(const QString &table, qint32 original, const QStringList &keyColumns,
                        const QVariantList &keys);
    // Before the products of originals take their targets' departments.
    void recordProducts(const QList<qint32> &originals);
    // Before rows are deleted: every row of table whose column holds original, or the row
    // with those key values.
    void recordDeletedRows(const QString &table, const QString &column, qint32 original);
    void recordDeletedRow(const QString &table, qint32 original, const QStringList &keyColumns,
                          const QVariantList &keys);

private:
    // Every row of the select, attributed to original.
    void copyRows(const QString &kind, const QString &table, qint32 original, const QString &select,
                  const QVariantList &params);
    void insertRow(const QString &kind, const QString &table, qint32 original, const QByteArray &data);
    void insertKeys(const QString &table, qint32 original, const QList<qint64> &keys);

    db::Connection &fConnection;
    int fRunId;
    int fSequence = 0;
};
