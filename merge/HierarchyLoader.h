#pragma once

#include <QStringList>

class HierarchyTree;
class Reporter;
class Tdm;

// Loads what the merge window shows, on q1, with the progress texts of its opening.
// Both loaders fill the caller's containers as they go, so that after an error the
// window still has what was loaded up to it.
class HierarchyLoader
{
public:
    HierarchyLoader(Tdm &dm, Reporter &reporter) : fDm(dm), fReporter(reporter) {}
    Q_DISABLE_COPY_MOVE(HierarchyLoader)

    // fOList: the original departments (by code, then description); fHList: the
    // departments with at least one sub-department that has a level-3 department.
    // Entries read "DEPT_ID=0012@DESCRIPTION" (DepartmentEntry.h).
    void loadDepartmentLists(QStringList &fOList, QStringList &fHList);

    // Depth 0: the entries of fHList in list order; depth 1: active sub-departments with
    // a code; depth 2: active level-3 departments. A row whose parent is not in the tree
    // is left out and logged (level 0).
    void loadTree(const QStringList &fHList, HierarchyTree &tree);

    // What every caller needs: the lists, then the tree of fHList. When the lists fail
    // half way, fOList is emptied before the error goes on: half a list may still hold
    // hierarchy departments, and no departments are better than those.
    void loadAll(QStringList &fOList, QStringList &fHList, HierarchyTree &tree);

private:
    void loadLevel(int depth, const QString &sql, HierarchyTree &tree);

    Tdm &fDm;
    Reporter &fReporter;
};
