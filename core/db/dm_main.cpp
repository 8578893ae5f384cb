/*
 * Sets the module's database file and account, then routes what q1 and q2 execute through
 * queryBeforeExecute to the log at level 1.
 */
#include "dm_main.h"

#include "uLog.h"

Tdm *dm = nullptr;

Tdm::Tdm()
{
    conx.setDatabase(QStringLiteral("d:\\program files\\forelane\\data\\fl32.gdb"));
    conx.setUserName(QStringLiteral("SYSDBA"));
    conx.setPassword(QStringLiteral("plumcrest"));
    q1.BeforeExecute = &Tdm::queryBeforeExecute;
    q2.BeforeExecute = &Tdm::queryBeforeExecute;
}

void Tdm::queryBeforeExecute(db::Query &DataSet)
{
    LogQuery(DataSet, 1);
}
