/*
 * Reads the department tables on the shared query q1 into the window's two entry lists and its
 * hierarchy tree, with a progress text and count for each phase. The lists must be loaded first,
 * since the tree's top level is built from the hierarchy list. Each deeper level is then attached
 * by parent ID to the level loaded before it, so depth 1 has to be loaded before depth 2. Each
 * phase closes q1 before reusing it, and loadAll empties the original list when the list phase
 * fails.
 */
#include "merge/HierarchyLoader.h"

#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/DepartmentEntry.h"
#include "merge/HierarchyTree.h"

namespace {

// Turns the current row into the text form both lists hold. Both list queries must select DEPT_ID,
// L1CODE and DESCRIPTION under those names.
QString entryOf(const db::Query &query)
{
    return makeDepartmentEntry(query.FieldByName(QStringLiteral("DEPT_ID")).AsInteger(),
                               query.FieldByName(QStringLiteral("L1CODE")).AsString(),
                               query.FieldByName(QStringLiteral("DESCRIPTION")).AsString());
}

} // namespace

void HierarchyLoader::loadDepartmentLists(QStringList &fOList, QStringList &fHList)
{
    db::Query &q1 = fDm.q1;

    fReporter.showProgress(QStringLiteral("Loading Level 1"));
    // q1 is shared through the data module, so it is closed first to let setSQL replace whatever
    // statement it last held.
    q1.Close();
    q1.setSQL(QStringLiteral("select DEPT_ID, DESCRIPTION, L1CODE from TBL_DEPARTMENTS where DEPT_ID > 0 "
                             "order by L1CODE, DESCRIPTION"));
    q1.Open();
    fReporter.setProgressMax(q1.RecordCount());
    for (; !q1.Eof(); q1.Next()) {
        fReporter.stepProgress();
        fOList.append(entryOf(q1));
    }
    q1.Close();

    fReporter.showProgress(QStringLiteral("Loading Level 2"));
    // Keeps only departments joined down to at least one level-3 department. distinct stops a
    // department with several such level-3 rows from appearing once per row.
    q1.setSQL(QStringLiteral("select distinct l1.DEPT_ID, l1.DESCRIPTION, l1.L1CODE\n"
                             "from TBL_DEPARTMENTS l1\n"
                             "join TBL_SUB_DEPARTMENTS l2 on l2.DEPT_ID = l1.DEPT_ID\n"
                             "join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT"));
    q1.Open();
    fReporter.setProgressMax(q1.RecordCount());
    for (; !q1.Eof(); q1.Next()) {
        fReporter.stepProgress();
        const QString entry = entryOf(q1);
        fHList.append(entry);
        // removeOne drops the first equal text, so fOList keeps only departments without such a
        // chain. This works because both queries build the entry from the same three columns, so
        // equal departments give equal texts.
        fOList.removeOne(entry);
    }
    q1.Close();
}

void HierarchyLoader::loadTree(const QStringList &fHList, HierarchyTree &tree)
{
    fReporter.showProgress(QStringLiteral("Loading Hierarchy 1"));
    fReporter.setProgressMax(int(fHList.size()));
    for (const QString &entryText : fHList) {
        fReporter.stepProgress();
        const DepartmentEntry entry = parseDepartmentEntry(entryText);
        // The code comes back from the entry as text, for the node text, and through toInt as the
        // numeric code. A code that does not parse as an integer becomes 0.
        tree.addNode(0, 0, {entry.key, entry.code.toInt()}, entry.code, entry.description);
    }

    fReporter.showProgress(QStringLiteral("Loading Hierarchy 2"));
    // Depth 1 must be loaded before depth 2, because addNode looks the parent up among nodes
    // already added. A level-3 row under a skipped sub-department (inactive, or L2CODE not above
    // 0) is therefore dropped as well. Sorting by parent, code and description fixes the sibling
    // order.
    loadLevel(
        1,
        QStringLiteral("select SUB_DEPT as ID, DEPT_ID as PID, L2CODE as CODE, DESCRIPTION as DESC\n"
                       "from TBL_SUB_DEPARTMENTS where IS_ACTIVE = 'Y' and L2CODE > 0 order by 2, 3, 4"),
        tree);
    fReporter.showProgress(QStringLiteral("Loading Hierarchy 3"));
    loadLevel(2,
              QStringLiteral("select L3DID as ID, L2DID as PID, L3CODE as CODE, DESCRIPTION as DESC\n"
                             "from TBL_L3DEPARTMENTS where IS_ACTIVE = 'Y' order by 2, 3, 4"),
              tree);
}

void HierarchyLoader::loadLevel(int depth, const QString &sql, HierarchyTree &tree)
{
    db::Query &q1 = fDm.q1;
    q1.Close();
    q1.setSQL(sql);
    q1.Open();
    fReporter.setProgressMax(q1.RecordCount());
    for (; !q1.Eof(); q1.Next()) {
        fReporter.stepProgress();
        const qint32 id = q1.FieldByName(QStringLiteral("ID")).AsInteger();
        const qint32 parentId = q1.FieldByName(QStringLiteral("PID")).AsInteger();
        const QString description = q1.FieldByName(QStringLiteral("DESC")).AsString();
        // CODE is read twice: as an integer for the node data and as text for the node's padded
        // code.
        const TNodeData data{id, q1.FieldByName(QStringLiteral("CODE")).AsInteger()};
        // depth + 1 turns the tree depth into the department level used in the log text.
        if (!tree.addNode(depth, parentId, data, q1.FieldByName(QStringLiteral("CODE")).AsString(),
                          description))
            LogDebug(
                QStringLiteral("Level %1 department %2 \"%3\" left out of the hierarchy tree: its parent %4 "
                               "is not in the tree")
                    .arg(QString::number(depth + 1), QString::number(id), description,
                         QString::number(parentId)),
                0);
    }
    q1.Close();
}

void HierarchyLoader::loadAll(QStringList &fOList, QStringList &fHList, HierarchyTree &tree)
{
    // Only the list phase is guarded. An error in loadTree leaves both lists complete and the tree
    // partly filled.
    try {
        loadDepartmentLists(fOList, fHList);
    } catch (...) {
        fOList.clear();
        throw;
    }
    loadTree(fHList, tree);
}
