#pragma once

#include "merge/DatabaseIdentity.h"

#include <QList>
#include <QString>
#include <QStringList>

// A value of section "APPLIED" read back: the depth of the deepest positive code of the
// path and that code. Depth -1 when the path does not start with a positive code.
struct AppliedPath
{
    int depth = -1;
    qint64 code = -1;
    bool isValid() const { return depth >= 0 && code > 0; }
};

AppliedPath ParseAppliedPath(const QString &path);

// One merge as the state file keeps it: the original department's description and the
// code path of the target ("0001-0003-0012").
struct AppliedMerge
{
    QString description;
    QString codePath;
};

// The merge state file beside the program: the merges applied so far (section
// "APPLIED", read by "Add Suggestions") and, while "Apply Changes" runs, the triggers
// it has switched off, so that a run cut short can be repaired at the next opening.
// Every call reads the file afresh; every change is saved at once, under a lock file so
// that two copies of the program do not lose each other's changes, and raises
// std::runtime_error when the file cannot be written.
class MergeStateFile
{
public:
    // The program's path with the extension ".ini".
    static QString defaultFileName();
    // The section of the merges applied so far.
    static constexpr const char *AppliedSection = "APPLIED";

    explicit MergeStateFile(const QString &fileName = defaultFileName()) : fFileName(fileName) {}
    QString fileName() const { return fFileName; }

    // In file order; a missing file reads as empty.
    QList<AppliedMerge> appliedMerges() const;
    // Adds or replaces the keys and writes the file, creating it even when merges is
    // empty. A description that an INI key cannot hold (empty, with "=", starting with
    // "[" or ";") is left out and logged; the others are still recorded.
    void recordApplied(const QList<AppliedMerge> &merges) const;

    // One record per database, since the file belongs to the program and not to a database:
    // a run on one database never touches another's record.
    QStringList switchedOffTriggers(const DatabaseIdentity &database) const;
    // Every database's record, in file order.
    QStringList switchedOffTriggers() const;
    // Recording no names clears the record.
    void recordSwitchedOffTriggers(const QStringList &names, const DatabaseIdentity &database) const;
    void clearSwitchedOffTriggers(const DatabaseIdentity &database) const;

private:
    QString fFileName;
};
