#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace db {
class Connection;
}

// How many sales rows the tills have written since a safety copy was taken: the rows that
// putting the copy back throws away. The copy itself is never opened for it: before a copy
// is taken, the highest key of each sales table is recorded in the tool's own table
// TARVIK_COPY_SALES, keyed by the copy's file name and committed first, so that the copy
// holds the record too; later, the rows above those keys are counted in the live database.
//
// The sales tables are those the tills write while the store trades and the day's
// summaries made from them: item, extra, live, bunkering, scales and tank sales, voids,
// the daily sales summary and the sales payments. Rows are written with ascending keys.

// Records the sales tables' highest keys for the copy named copyFile (a path in either
// form, or the bare file name). Outside a transaction of the caller's. Never raises: a copy
// without its record reads as "unknown" later, which is no reason to go without a copy.
void RecordSalesAtCopy(db::Connection &connection, const QString &copyFile);

// The sales rows written since the copy named copyFile was taken; none when the database
// holds no record of it (copies taken before the tool kept one). Raises FbError.
std::optional<qint64> SalesRowsSinceCopy(db::Connection &connection, const QString &copyFile);
