#pragma once

#include "merge/DepartmentResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class MergeStateFile;
class Reporter;
class Tdm;

namespace db {
class Connection;
}

// A department the run merged and its journal can put back.
struct JournaledDepartment
{
    qint32 original = 0;
    QString description;
    qint32 target = 0;
    QString targetPath; // the target's display path when the run merged it
};

// The latest run whose journal still holds departments that were not put back.
struct UndoableRun
{
    int runId = 0;
    QDateTime started;
    QString program;
    QString machine;
    QList<JournaledDepartment> departments; // in the order the run merged them
};

// None when no run of the database has anything left to put back (or no run was journaled).
std::optional<UndoableRun> LastUndoableRun(db::Connection &connection);

// "Undo Last Run…": puts back what a run's journal recorded, department by department, in
// the reverse order of the merges, each in a transaction of its own with the user triggers
// off, under a run record of its own (so that no other program merges meanwhile). Rows
// the tills wrote after the run stay where they are. An original that cannot be put back
// (its key or description has been taken since) fails alone, with the reason, and the
// undo goes on.
class RunUndo
{
public:
    RunUndo(Tdm &dm, const MergeStateFile &stateFile, Reporter &reporter);

    // Per department, in the order undone: `merged` means put back; `repointed` the rows
    // moved back per table, `deleted` the rows put back per table, `products` the products
    // given their old department. originals narrows it to those departments (all when
    // empty). Raises RunActiveError while another program holds the database's run, and
    // other errors that come before the first department.
    QList<DepartmentResult> undo(int runId, const QList<qint32> &originals = {});

private:
    DepartmentResult undoDepartment(int runId, const JournaledDepartment &department);

    Tdm &fDm;
    const MergeStateFile &fStateFile;
    Reporter &fReporter;
};
