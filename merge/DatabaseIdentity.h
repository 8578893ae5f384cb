#pragma once

#include <QString>

class Tdm;

// A database as the engine itself knows it: its file name as the engine resolves it (the
// same for "/dir/./db.fdb", a link or "localhost:/dir/db.fdb") and its creation time,
// which tells apart two databases that stood at the same path one after the other.
struct DatabaseIdentity
{
    QString fileName;
    QString created;

    // Reads MON$DATABASE of the data module's connection, on q1.
    static DatabaseIdentity of(Tdm &dm);

    bool isValid() const { return !fileName.isEmpty(); }
    // A short name made of both, fit for INI section names and file names.
    QString key() const;
    bool operator==(const DatabaseIdentity &other) const = default;
};
