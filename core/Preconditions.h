#pragma once

#include <QString>

class Tdm;

// The three conditions that other tools must have met before this one may run.
struct Preconditions
{
    int installVersion = 0;
    int databaseVersion = 0;
    int level3Count = 0;

    bool installed() const { return installVersion >= 30562; }
    bool databaseUpdated() const { return databaseVersion >= 1981; }
    bool masterfileImported() const { return level3Count > 0; }
    bool allHold() const { return installed() && databaseUpdated() && masterfileImported(); }

    // Why a condition fails, in a line for the user; empty when it holds.
    QString installHint() const;
    QString databaseHint() const;
    QString masterfileHint() const;
};

// The database the registry names, and where it says so.
struct DatabaseInUse
{
    QString name;          // "DefaultDatabase", upper case
    QString path;          // what the connection opens ("ServerPath")
    QString registryEntry; // the full name of the "ServerPath" value
};
DatabaseInUse LastUsedDatabase();

// "FL32.FLD" in the parent of the folder that holds the local database file; the
// path may use either "\" or "/" since the registry holds the product's own paths.
QString InstallationDataFileName(const QString &localDatabasePath);

// "Database\LockTimeout" (seconds, 1 to 600, default 10): how long a statement of either
// program waits for rows another connection holds, so that nobody waits for long.
int ReadLockTimeout();

// Reads the installation version from the data file (0 when missing), connects the
// data module to the last used database and runs the two database checks. Raises
// the registry's or the database's error when a step fails.
Preconditions CheckPreconditions(Tdm &dm);
