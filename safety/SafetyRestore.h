#pragma once

#include "safety/SafetyCopyPlace.h"

#include <QStringList>

class Reporter;
class Tdm;

// Puts a safety copy back in place of the database. The database it replaces is kept
// beside it ("<name>-replaced-<yyyyMMdd>-<HHmmss>.<ext>"), so a restore loses nothing
// either, and it comes back when the restored database does not open or does not pass the
// checklist's pre-conditions.
//
// The data module's connection is closed while the file is replaced (the embedded engine
// holds the file open as long as one attachment of this process lives) and opened again
// afterwards through the pre-condition check, which is how the checklist connects.
class SafetyRestore
{
public:
    SafetyRestore(Tdm &dm, const SafetyCopyPlace &place, Reporter &reporter)
        : fDm(dm), fPlace(place), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(SafetyRestore)

    // The database's other attachments, each named by user, address and program; opens
    // the connection when it is closed. Raises FbError when the database does not open.
    QStringList otherAttachments();

    // Refuses (says why, changes nothing) while other attachments use the database.
    // Returns true when the restored database opened and passed the pre-conditions;
    // otherwise says why, leaves the database as it was, and returns false. Never raises.
    bool restore(const SafetyCopyFile &copy);

private:
    void replaceFile(const SafetyCopyFile &copy, const QString &kept);
    void putBack(const QString &kept);
    QString checkRestored();

    Tdm &fDm;
    SafetyCopyPlace fPlace;
    Reporter &fReporter;
};
