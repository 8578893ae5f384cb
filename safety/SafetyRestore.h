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
// The database path holds a whole database at every moment: the copy is written beside it
// first, the database gets its kept name as a second name (a link, or a copy), and one
// rename puts the copy in place. A note beside the database ("<file>.restore") says a
// restore is under way, so that the next start finishes or undoes one that was cut short.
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

    // Refuses (says why, changes nothing) while other attachments use the database, or while
    // it is in a backup mode that the tool did not begin (one it began is ended first).
    // Returns true when the restored database opened and passed the pre-conditions;
    // otherwise says why, leaves the database as it was, and returns false. Never raises.
    bool restore(const SafetyCopyFile &copy);

    // Before connecting: finishes or undoes a restore of the database file that was cut
    // short, and tells the user which. Never raises.
    static void finishCutShortRestore(const QString &file, Reporter &reporter);

private:
    void endBackupModeFirst();
    void replaceFile(const SafetyCopyFile &copy, const QString &kept);
    void putBack(const QString &kept);
    QString checkRestored();

    Tdm &fDm;
    SafetyCopyPlace fPlace;
    Reporter &fReporter;
};
