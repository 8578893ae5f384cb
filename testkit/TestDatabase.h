#pragma once

#include "core/db/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Real Firebird databases for tests, opened through the embedded engine.
//
// The engine opens a database file for one process only, so every test process works on
// copies of its own; within one process several connections to one file are fine.
// Failures raise std::runtime_error (or db::FbError from the database layer).

// Creates the database file (page size 8192, character set UTF8, user SYSDBA) and runs the
// script text through isql-fb, which understands SET TERM for triggers and procedures.
// Raises with isql's output when a statement fails. Returns path.
QString createDatabase(const QString &path, const QString &sqlScript);

// The demo database built from demo/schema.sql and demo/sample-data.sql of the source tree
// ($TARVIK_SOURCE_DIR) into $TARVIK_BUILD_DIR/testdata/demo-template.fdb: built once per
// build tree, rebuilt when a script is newer, guarded by a lock file so that parallel test
// processes build it once. Never open the template itself; take a copy.
QString demoTemplatePath();

// A fresh copy of the demo template in a temporary folder of this process.
QString copyOfDemoDatabase();

// Changes settings kept in the database's header with gfix, for example "-buffers 50" (the
// page cache the engine takes when it next opens the file: a small one sends a merge down
// its shared-statement path) or "-write async". No connection may have the file open.
void runGfix(const QString &path, const QStringList &arguments);

// A database file with a connection of its own for setting up and checking a test's data.
class TestDatabase
{
public:
    // Opens a fresh copy of the demo database, or the given file.
    TestDatabase();
    explicit TestDatabase(const QString &path);
    Q_DISABLE_COPY_MOVE(TestDatabase)

    QString path() const { return fPath; }
    db::Connection &connection() { return fConnection; }

    // The first field of the first row; a null QVariant for NULL or no row.
    QVariant scalar(const QString &sql);
    // The first field of the first row as an integer, as in "select count(*) ...".
    int count(const QString &sql);
    // Every row, each as its field values in order.
    QList<QVariantList> rows(const QString &sql);
    // Runs a statement in its own transaction.
    void exec(const QString &sql);

private:
    QString fPath;
    db::Connection fConnection;
};
