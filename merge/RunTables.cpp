/*
 * Creates and reads the tables that record runs, their switched-off triggers, the run lock row,
 * merged departments and run journals. EnsureRunTables creates each object that is missing by name
 * and then seeds the lock row. RunTablesExist treats the set as present once its three core tables
 * exist. The other functions read or update TARVIK_RUN and TARVIK_RUN_TRIGGER by run id. In each,
 * execute binds :RUN_ID only for a positive id, and the creation statements pass none.
 */
#include "merge/RunTables.h"

#include "core/db/FbError.h"
#include "core/db/Query.h"

#include <QLocale>

namespace {

// Each statement's third space-separated word is the object's name, which EnsureRunTables looks
// up. The index statement follows its table, which must exist first.
const QStringList tableStatements = {
    QStringLiteral("create table TARVIK_RUN (\n"
                   "  RUN_ID integer not null primary key,\n"
                   "  STARTED timestamp not null,\n"
                   "  PROGRAM varchar(60) not null,\n"
                   "  MACHINE varchar(255) not null,\n"
                   "  PROCESS_ID bigint not null,\n"
                   "  RUN_STATE varchar(10) not null,\n"
                   "  BACKUP_BEGUN smallint default 0 not null,\n"
                   "  ENDED timestamp)"),
    QStringLiteral("create table TARVIK_RUN_TRIGGER (\n"
                   "  RUN_ID integer not null,\n"
                   "  TRIGGER_NAME varchar(63) not null,\n"
                   "  primary key (RUN_ID, TRIGGER_NAME))"),
    QStringLiteral("create table TARVIK_RUN_LOCK (LOCK_ID smallint not null primary key)"),
    // The originals each run merged, and whether late rows may still refer to them
    // (LateSales.h).
    QStringLiteral("create table TARVIK_RUN_MERGED (\n"
                   "  RUN_ID integer not null,\n"
                   "  DEPT_ID integer not null,\n"
                   "  TARGET integer not null,\n"
                   "  SWEPT smallint default 0 not null,\n"
                   "  primary key (RUN_ID, DEPT_ID))"),
    QStringLiteral("create sequence TARVIK_RUN_ID"),
    // A run's journal (RunJournal.h): what "Undo Last Run…" puts back.
    QStringLiteral("create table TARVIK_JOURNAL_DEPT (\n"
                   "  RUN_ID integer not null,\n"
                   "  DEPT_ID integer not null,\n"
                   "  TARGET integer not null,\n"
                   "  DESCRIPTION varchar(255),\n"
                   "  TARGET_PATH varchar(1000),\n"
                   "  MERGE_ORDER integer not null,\n"
                   "  UNDONE smallint default 0 not null,\n"
                   "  primary key (RUN_ID, DEPT_ID))"),
    QStringLiteral("create table TARVIK_JOURNAL_KEYS (\n"
                   "  RUN_ID integer not null,\n"
                   "  DEPT_ID integer not null,\n"
                   "  TABLE_NAME varchar(63) not null,\n"
                   "  CHUNK integer not null,\n"
                   "  KEY_COUNT integer not null,\n"
                   "  KEYS blob sub_type 0 not null,\n"
                   "  primary key (RUN_ID, DEPT_ID, TABLE_NAME, CHUNK))"),
    QStringLiteral("create table TARVIK_JOURNAL_PRODUCT (\n"
                   "  RUN_ID integer not null,\n"
                   "  DEPT_ID integer not null,\n"
                   "  SID integer not null,\n"
                   "  OLD_DEPT integer,\n"
                   "  OLD_SUB integer,\n"
                   "  OLD_L3 integer)"),
    QStringLiteral("create index TARVIK_JOURNAL_PRODUCT_DEPT on TARVIK_JOURNAL_PRODUCT (RUN_ID, DEPT_ID)"),
    QStringLiteral("create table TARVIK_JOURNAL_ROW (\n"
                   "  RUN_ID integer not null,\n"
                   "  DEPT_ID integer not null,\n"
                   "  SEQ integer not null,\n"
                   "  KIND varchar(10) not null,\n"
                   "  TABLE_NAME varchar(63) not null,\n"
                   "  ROW_DATA blob sub_type 0,\n"
                   "  primary key (RUN_ID, DEPT_ID, SEQ))"),
};

void execute(db::Connection &connection, const QString &sql, int runId = 0)
{
    db::Query query(connection);
    query.setSQL(sql);
    if (runId > 0)
        query.ParamByName(QStringLiteral("RUN_ID")).setValue(runId);
    query.ExecSQL();
}

int scalar(db::Connection &connection, const QString &sql)
{
    db::Query query(connection);
    query.setSQL(sql);
    query.Open();
    // Gives 0 when the select returns no row.
    return query.Eof() ? 0 : query.Fields(0).AsInteger();
}

} // namespace

QString RunEntry::holder() const
{
    // With program P, process 1234 and machine M, this gives "P (process 1234 on M), since "
    // followed by the start time in the locale's short format.
    return QStringLiteral("%1 (process %2 on %3), since %4")
        .arg(program)
        .arg(processId)
        .arg(machine, QLocale().toString(started, QLocale::ShortFormat));
}

bool RunTablesExist(db::Connection &connection)
{
    // Only the three core tables are counted, so the set counts as existing even while later
    // tables are still missing.
    return scalar(connection, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in "
                                             "('TARVIK_RUN', 'TARVIK_RUN_TRIGGER', 'TARVIK_RUN_LOCK')")) == 3;
}

void EnsureRunTables(db::Connection &connection)
{
    // Statement by statement, so that a set half made by a program killed meanwhile is
    // completed.
    try {
        for (const QString &statement : tableStatements) {
            // For example, "create table TARVIK_RUN (…" gives "TARVIK_RUN", and "create sequence
            // TARVIK_RUN_ID" gives "TARVIK_RUN_ID".
            const QString name = statement.section(u' ', 2, 2);
            // A statement may create a table, a sequence or an index, so the name is counted
            // across all three system tables, and only a total of 0 leads to creation.
            const int found =
                scalar(connection, QStringLiteral("select (select count(*) from RDB$RELATIONS where "
                                                  "RDB$RELATION_NAME = '%1') + (select count(*) from "
                                                  "RDB$GENERATORS where RDB$GENERATOR_NAME = '%1') + "
                                                  "(select count(*) from RDB$INDICES where "
                                                  "RDB$INDEX_NAME = '%1') from RDB$DATABASE")
                                       .arg(name));
            if (found == 0)
                execute(connection, statement);
        }
    } catch (const db::FbError &) {
        // Another program made them at the same moment.
        if (!RunTablesExist(connection))
            throw;
    }
    // Inserts the lock row only while the table is empty, so repeated calls keep one row, with
    // LOCK_ID 1 as tryAcquire expects.
    execute(connection, QStringLiteral("insert into TARVIK_RUN_LOCK (LOCK_ID) select 1 from RDB$DATABASE "
                                       "where not exists (select 1 from TARVIK_RUN_LOCK)"));
}

QList<RunEntry> UnendedRuns(db::Connection &connection)
{
    QList<RunEntry> runs;
    // Before the first run the tables may be absent, which reads as no unended runs.
    if (!RunTablesExist(connection))
        return runs;
    db::Query query(connection);
    query.setSQL(
        QStringLiteral("select RUN_ID, STARTED, PROGRAM, MACHINE, PROCESS_ID, RUN_STATE, BACKUP_BEGUN "
                       "from TARVIK_RUN where RUN_STATE <> 'ended' order by RUN_ID"));
    query.Open();
    // A nonzero BACKUP_BEGUN becomes true.
    for (; !query.Eof(); query.Next())
        runs.append({query.Fields(0).AsInteger(), query.Fields(1).Value().toDateTime(),
                     query.Fields(2).AsString(), query.Fields(3).AsString(), query.Fields(4).AsLargeInt(),
                     query.Fields(5).AsString(), query.Fields(6).AsInteger() != 0});
    return runs;
}

QStringList RecordedTriggers(db::Connection &connection, int runId)
{
    db::Query query(connection);
    query.setSQL(QStringLiteral("select TRIGGER_NAME from TARVIK_RUN_TRIGGER where RUN_ID = :RUN_ID"));
    query.ParamByName(QStringLiteral("RUN_ID")).setValue(runId);
    query.Open();
    QStringList names;
    for (; !query.Eof(); query.Next())
        names.append(query.Fields(0).AsString());
    return names;
}

void RecordTriggers(db::Connection &connection, int runId, const QStringList &names)
{
    db::Query query(connection);
    // The statement matches on (RUN_ID, TRIGGER_NAME), so recording a trigger twice keeps one row.
    query.setSQL(QStringLiteral("update or insert into TARVIK_RUN_TRIGGER (RUN_ID, TRIGGER_NAME) "
                                "values (:RUN_ID, :NAME) matching (RUN_ID, TRIGGER_NAME)"));
    for (const QString &name : names) {
        query.ParamByName(QStringLiteral("RUN_ID")).setValue(runId);
        query.ParamByName(QStringLiteral("NAME")).setValue(name);
        query.ExecSQL();
    }
}

void ForgetTriggers(db::Connection &connection, int runId)
{
    execute(connection, QStringLiteral("delete from TARVIK_RUN_TRIGGER where RUN_ID = :RUN_ID"), runId);
}

void SetBackupBegun(db::Connection &connection, int runId, bool begun)
{
    // begun is written into the statement as 1 or 0, the values the BACKUP_BEGUN smallint holds.
    execute(
        connection,
        QStringLiteral("update TARVIK_RUN set BACKUP_BEGUN = %1 where RUN_ID = :RUN_ID").arg(begun ? 1 : 0),
        runId);
}

void SetRunState(db::Connection &connection, int runId, const QString &state)
{
    // ENDED is stamped only for RunState::Ended; any other state changes RUN_STATE alone.
    execute(
        connection,
        QStringLiteral("update TARVIK_RUN set RUN_STATE = '%1'%2 where RUN_ID = :RUN_ID")
            .arg(state, state == RunState::Ended ? QStringLiteral(", ENDED = current_timestamp") : QString()),
        runId);
}
