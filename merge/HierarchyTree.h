#pragma once

#include "merge/NodeData.h"

#include <QHash>
#include <QList>
#include <QString>

// The keys of a merge target, one per level; 0 where the target lies above that level.
struct MergeTarget
{
    qint32 department = 0;
    qint32 subDepartment = 0;
    qint32 level3 = 0;
};

struct HierarchyNode
{
    int depth = 0; // department level minus one
    TNodeData data;
    QString text;    // padded code, one space, description
    int parent = -1; // index into nodes(), -1 at depth 0
};

// The hierarchy tree as plain data: the window builds its tree view from nodes(), and
// the board and the engine look nodes up here instead of walking widgets.
class HierarchyTree
{
public:
    // Builds the node text from the code and description. Returns false, adding
    // nothing, when depth > 0 and no node at depth - 1 has the ID parentId.
    bool addNode(int depth, qint32 parentId, const TNodeData &data, const QString &codeText,
                 const QString &description);

    // In insertion order: every parent comes before its children, and siblings keep
    // their order.
    const QList<HierarchyNode> &nodes() const { return fNodes; }
    bool isEmpty() const { return fNodes.isEmpty(); }

    // Index into nodes() of the node at that depth with that ID, -1 when none.
    int findNode(int depth, qint32 id) const;

    // The ID of the first node in tree order (depth-first) at that depth with that code;
    // 0 when code is not above 0 or no node matches.
    qint32 FindNodeIdByCode(int depth, qint64 code) const;

    // Display form: the node texts from the top level down, joined by " >> ".
    // Code form: the node codes (text before the first space), joined by "-".
    // Empty when no node matches.
    QString GetNodePath(int depth, qint32 key, bool display) const;

    // The keys of the node and of its ancestors, read from the tree itself, so that
    // nodes sharing a code can never be mistaken for each other.
    MergeTarget targetOf(int depth, qint32 key) const;

private:
    static quint64 slot(int depth, qint32 id) { return (quint64(quint32(depth)) << 32) | quint32(id); }
    const QList<int> &treeOrder() const;

    QList<HierarchyNode> fNodes;
    QList<QList<int>> fChildren; // per node
    QList<int> fTopLevel;
    QHash<quint64, int> fIndex; // (depth, ID) -> node
    mutable QList<int> fTreeOrder;
};
