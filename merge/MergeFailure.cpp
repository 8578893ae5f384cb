/*
 * Turns an exception from a department's merge into a MergeFailure. The kind comes from the
 * Firebird error code. The constraint and table names are taken from the server's message text
 * with regular expressions, falling back to the table the caller names. tableCaption maps a table
 * to its caption in the repointed and deleted table lists, and the reason sentences use it through
 * tableWords.
 */
#include "merge/MergeFailure.h"

#include "core/ErrorReport.h"
#include "core/db/FbError.h"
#include "merge/MergeTables.h"

#include <QRegularExpression>
#include <ibase.h>

namespace {

// The names the server puts in its message; its codes say what happened, the text which.
QString captured(const QString &text, const QString &pattern)
{
    // Only the first match counts, and only its first group is returned; no match gives an empty
    // string, which the callers read as "not named".
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString tableWords(const MergeFailure &failure)
{
    if (failure.table.isEmpty())
        return QStringLiteral("a table");
    const QString caption = MergeFailure::tableCaption(failure.table);
    // A table with no caption in the lists comes back as its own name and is shown once; a table T
    // with caption C reads as T ("C").
    return caption == failure.table ? failure.table
                                    : QStringLiteral("%1 (\"%2\")").arg(failure.table, caption);
}

QString constraintWords(const MergeFailure &failure)
{
    // The leading space lets the %2 slot sit right after "unique key" or "foreign key", so an
    // empty constraint leaves just those words.
    return failure.constraint.isEmpty() ? QString() : QStringLiteral(" ") + failure.constraint;
}

} // namespace

QString MergeFailure::tableCaption(const QString &table)
{
    for (const RepointedTable &entry : repointedTables) {
        if (table == QLatin1String(entry.table))
            return QLatin1String(entry.caption);
    }
    for (const DeletedTable &entry : deletedTables) {
        if (table == QLatin1String(entry.table))
            return QLatin1String(entry.caption);
    }
    if (table == QLatin1String("TBL_PRODUCTS"))
        return QStringLiteral("Products");
    return table;
}

MergeFailure MergeFailure::fromException(const std::exception &error, const QString &table)
{
    MergeFailure failure;
    failure.serverText = ExceptionText(error);
    const auto *fbError = dynamic_cast<const db::FbError *>(&error);
    // Errors not raised by the database carry no server code: their text becomes the reason and
    // serverText is cleared, so serverText stays empty for them.
    if (!fbError) {
        failure.kind = Kind::Other;
        failure.reason = failure.serverText;
        failure.serverText.clear();
        return failure;
    }
    const QString &text = failure.serverText;
    // A message holding constraint "PK_A" on table "T_B" gives constraint PK_A and table T_B; the
    // optional quotes let unquoted names match too.
    failure.constraint = captured(text, QStringLiteral("(?:constraint|index) \"?([^\"\\s]+)\"?"));
    failure.table = captured(text, QStringLiteral("on (?:view or )?table \"?([^\"\\s]+)\"?"));
    // Where no "on table" phrase appears, a quoted name after "column" and before a period is
    // tried, and only then the table the failing statement worked on.
    if (failure.table.isEmpty())
        failure.table = captured(text, QStringLiteral("column \"([^\"]+)\"\\."));
    if (failure.table.isEmpty())
        failure.table = table;
    switch (fbError->code()) {
    case isc_unique_key_violation:
    case isc_no_dup:
        failure.kind = Kind::UniqueKey;
        failure.reason = QStringLiteral("both it and the target have a row in %1 with the same key, and "
                                        "the unique key%2 allows only one")
                             .arg(tableWords(failure), constraintWords(failure));
        if (failure.table == QLatin1String(DefaultsTable))
            failure.reason += QStringLiteral(": ") + DefaultsClashAdvice;
        break;
    case isc_foreign_key:
        failure.kind = Kind::ForeignKey;
        failure.reason = QStringLiteral("rows of %1 refer to a row that the merge changes or deletes "
                                        "(foreign key%2)")
                             .arg(tableWords(failure), constraintWords(failure));
        break;
    case isc_check_constraint:
    case isc_not_valid:
        failure.kind = Kind::Constraint;
        failure.reason = QStringLiteral("a row of %1 would break a rule of that table%2")
                             .arg(tableWords(failure), constraintWords(failure));
        break;
    case isc_deadlock:
    case isc_lock_conflict:
    case isc_update_conflict:
    case isc_lock_timeout:
        failure.kind = Kind::LockConflict;
        failure.reason = QStringLiteral("another user of the database is changing the same rows (lock "
                                        "conflict); try again when they are done");
        break;
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
        failure.kind = Kind::LostConnection;
        failure.reason = QStringLiteral("the connection to the database was lost");
        break;
    // A database code not listed above still keeps the server's message in serverText for the log.
    default:
        failure.kind = Kind::Other;
        failure.reason = QStringLiteral("the database refused a statement of the merge");
        break;
    }
    return failure;
}
