#include "merge/TriggerSwitch.h"

#include "core/ErrorReport.h"
#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/MergeRunLock.h"
#include "merge/MergeStateFile.h"

QString quotedIdentifier(const QString &name)
{
    QString quoted = name.trimmed();
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QStringList TriggerSwitch::userTriggers(bool activeOnly)
{
    db::Query &q1 = fDm.q1;
    q1.Close();
    q1.setSQL(QStringLiteral("select rdb$TRIGGER_NAME from rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0") +
              (activeOnly ? QStringLiteral(" and coalesce(rdb$TRIGGER_INACTIVE, 0) = 0") : QString()));
    q1.Open();
    QStringList names;
    for (; !q1.Eof(); q1.Next())
        names.append(q1.Fields(0).AsString().trimmed());
    q1.Close();
    return names;
}

void TriggerSwitch::SetAllTriggers(bool aActive)
{
    const DatabaseIdentity database = DatabaseIdentity::of(fDm);
    if (!aActive) {
        const QStringList active = userTriggers(true);
        const QStringList previous = fStateFile.switchedOffTriggers(database);
        QStringList recorded = previous;
        for (const QString &name : active) {
            if (!recorded.contains(name))
                recorded.append(name);
        }
        fStateFile.recordSwitchedOffTriggers(recorded, database);
        try {
            alterTriggers(active, false);
        } catch (...) {
            // Rolled back, so none of them went off: a record of them would have the next
            // opening switch on triggers that someone else may have switched off meanwhile.
            fStateFile.recordSwitchedOffTriggers(previous, database);
            throw;
        }
        return;
    }
    const QStringList recorded = fStateFile.switchedOffTriggers(database);
    if (recorded.isEmpty())
        return;
    // A trigger dropped in the meantime cannot be switched on and must not block the rest.
    const QStringList existing = userTriggers(false);
    QStringList names;
    for (const QString &name : recorded) {
        if (existing.contains(name))
            names.append(name);
    }
    alterTriggers(names, true);
    fStateFile.clearSwitchedOffTriggers(database);
}

QStringList TriggerSwitch::RepairSwitchedOffTriggers()
{
    const DatabaseIdentity database = DatabaseIdentity::of(fDm);
    if (fStateFile.switchedOffTriggers(database).isEmpty())
        return {};
    MergeRunLock lock(fStateFile, database);
    lock.acquire();
    // Read again under the lock: a run that has just ended has cleared its record.
    const QStringList recorded = fStateFile.switchedOffTriggers(database);
    if (!recorded.isEmpty())
        SetAllTriggers(true);
    return recorded;
}

int TriggerSwitch::RepairInterruptedRun()
{
    return int(RepairSwitchedOffTriggers().size());
}

void TriggerSwitch::alterTriggers(const QStringList &names, bool active)
{
    db::Connection &conx = fDm.conx;
    db::Query &q2 = fDm.q2;
    conx.StartTransaction();
    try {
        for (const QString &name : names) {
            q2.Close();
            q2.setSQL(QStringLiteral("alter trigger ") + quotedIdentifier(name) +
                      (active ? QStringLiteral("\n ACTIVE") : QStringLiteral("\n INACTIVE")));
            q2.ExecSQL();
        }
        q2.Close();
        conx.Commit();
    } catch (...) {
        q2.Close();
        RollbackQuietly(conx);
        throw;
    }
}
