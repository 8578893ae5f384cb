/*
 * Switches user triggers off and on with one "alter trigger" statement per name. The data module's
 * q1 reads names from rdb$TRIGGERS and its q2 runs the alters. inTransaction wraps each change so
 * that it is either committed or rolled back and raised again. Switching off writes the names to
 * the state file before its transaction and puts back the earlier list if that transaction fails.
 * Switching on goes through switchOnRecorded and clears the state file's entry only once that has
 * returned.
 */
#include "merge/TriggerSwitch.h"

#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "merge/DatabaseIdentity.h"
#include "merge/MergeStateFile.h"
#include "merge/RunTables.h"

QString quotedIdentifier(const QString &name)
{
    // For example, the padded name `my"trg   ` becomes `"my""trg"`.
    QString quoted = name.trimmed();
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

namespace {

QStringList triggerNames(Tdm &dm, const QString &condition)
{
    db::Query &q1 = dm.q1;
    q1.Close();
    // Any condition is appended straight after the system-flag test, so it has to begin with " and
    // ".
    q1.setSQL(QStringLiteral("select rdb$TRIGGER_NAME from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0") +
              condition);
    q1.Open();
    QStringList names;
    // Names are trimmed so that switchOnRecorded can compare them with the recorded names using
    // contains.
    for (; !q1.Eof(); q1.Next())
        names.append(q1.Fields(0).AsString().trimmed());
    q1.Close();
    return names;
}

// In the connection's open transaction.
void alterTriggers(Tdm &dm, const QStringList &names, bool active)
{
    db::Query &q2 = dm.q2;
    for (const QString &name : names) {
        q2.Close();
        q2.setSQL(QStringLiteral("alter trigger ") + quotedIdentifier(name) +
                  (active ? QStringLiteral("\n ACTIVE") : QStringLiteral("\n INACTIVE")));
        q2.ExecSQL();
    }
    q2.Close();
}

// Runs change in a transaction of its own, committed, or rolled back and raised again.
template <class Change> auto inTransaction(Tdm &dm, Change change)
{
    dm.conx.StartTransaction();
    try {
        auto result = change();
        dm.conx.Commit();
        return result;
    } catch (...) {
        // Both queries are closed, whichever one the change was using when it raised, before the
        // transaction is rolled back.
        dm.q1.Close();
        dm.q2.Close();
        RollbackQuietly(dm.conx);
        throw;
    }
}

} // namespace

QStringList TriggerSwitch::userTriggers(bool activeOnly)
{
    // A null rdb$TRIGGER_INACTIVE counts as active.
    return triggerNames(fDm, activeOnly ? QStringLiteral(" and coalesce(rdb$TRIGGER_INACTIVE, 0) = 0")
                                        : QString());
}

void TriggerSwitch::SetAllTriggers(bool aActive)
{
    const DatabaseIdentity database = DatabaseIdentity::of(fDm);
    if (aActive) {
        switchOnRecorded();
        // Reached only when switchOnRecorded did not raise, so a failed switch-on leaves the state
        // file's list as it was.
        fStateFile.clearSwitchedOffTriggers(database);
        return;
    }
    // Kept so that a failed switch-off can restore the state file to what it held before.
    const QStringList previous = fStateFile.switchedOffTriggers(database);
    const QStringList active = userTriggers(true);
    // Written before the transaction, so the state file lists the names even if the process dies
    // while the transaction runs.
    fStateFile.recordSwitchedOffTriggers(active, database);
    try {
        inTransaction(fDm, [&] {
            alterTriggers(fDm, active, false);
            RecordTriggers(fDm.conx, fRunId, active);
            return true;
        });
    } catch (...) {
        // Rolled back, so none of them went off.
        fStateFile.recordSwitchedOffTriggers(previous, database);
        throw;
    }
}

QStringList TriggerSwitch::switchOnRecorded()
{
    return inTransaction(fDm, [&] {
        const QStringList recorded = RecordedTriggers(fDm.conx, fRunId);
        if (recorded.isEmpty())
            return QStringList();
        // Dropped meanwhile, or switched on by someone: nothing to do, nothing to tell.
        const QStringList inactive = triggerNames(fDm, QStringLiteral(" and rdb$TRIGGER_INACTIVE = 1"));
        QStringList names;
        // For example, with A, B and C recorded, B dropped and C already active, only A is altered
        // and returned.
        for (const QString &name : recorded) {
            if (inactive.contains(name))
                names.append(name);
        }
        alterTriggers(fDm, names, true);
        // Done in the same transaction as the alters, so the record is cleared only if they
        // commit.
        ForgetTriggers(fDm.conx, fRunId);
        return names;
    });
}
