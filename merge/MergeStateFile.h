#pragma once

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
// Every call reads the file afresh; every change is saved at once and raises
// std::runtime_error when the file cannot be written.
class MergeStateFile
{
public:
    // The program's path with the extension ".ini".
    static QString defaultFileName();

    explicit MergeStateFile(const QString &fileName = defaultFileName()) : fFileName(fileName) {}
    QString fileName() const { return fFileName; }

    // In file order; a missing file reads as empty.
    QList<AppliedMerge> appliedMerges() const;
    // Adds or replaces the keys and writes the file, creating it even when merges is
    // empty. A description that an INI key cannot hold (empty, with "=", starting with
    // "[" or ";") is left out and logged; the others are still recorded.
    void recordApplied(const QList<AppliedMerge> &merges) const;

    // The record names the database it was made on, since the file belongs to the program
    // and not to a database: another database's record reads as empty. An empty database
    // matches any record.
    QStringList switchedOffTriggers(const QString &database = QString()) const;
    // Recording no names clears the record.
    void recordSwitchedOffTriggers(const QStringList &names, const QString &database = QString()) const;
    void clearSwitchedOffTriggers() const;

private:
    QString fFileName;
};
