#pragma once

#include "merge/DepartmentResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

class DepartmentUndo;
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
// the reverse order of the merges, with the user triggers off, under a run record of its own
// (so that no other program merges meanwhile). Rows the tills wrote after the run stay where
// they are. An original that cannot be put back (its key or description has been taken
// since) fails alone, with the reason, and the undo goes on. As the run, the undo is one
// transaction with a savepoint per department, and moves the big tables' rows back for all
// its departments at once; a department that fails after that takes the undo back to its
// start, and it begins again without it.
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
    // In one transaction, committed at its end, with a savepoint per department.
    void undoAll(int runId, const QList<JournaledDepartment> &departments, QList<DepartmentResult> &results);
    // One step of each pending department's own statements, each under a savepoint; the
    // departments that failed (only the first when stopAtFailure).
    using UndoStep = void (DepartmentUndo::*)();
    QList<qsizetype> undoEach(int runId, const QList<JournaledDepartment> &departments,
                              const QList<qsizetype> &pending, QList<DepartmentResult> &results,
                              UndoStep step, bool stopAtFailure);
    void recordFailure(DepartmentResult &result, const std::exception &error, const QString &table);
    void listFailure(const DepartmentResult &result);

    Tdm &fDm;
    const MergeStateFile &fStateFile;
    Reporter &fReporter;
};
