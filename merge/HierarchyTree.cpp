/*
 * Keeps the hierarchy as a flat node list with per-node child index lists, a top-level list and a
 * hash from (depth, ID) to node index. addNode appends a node and drops the cached depth-first
 * order, which treeOrder rebuilds lazily on the next call. Path and target lookups start from the
 * hashed node and climb the parent indices up to depth 0.
 */
#include "merge/HierarchyTree.h"

#include "core/uUtils.h"

bool HierarchyTree::addNode(int depth, qint32 parentId, const TNodeData &data, const QString &codeText,
                            const QString &description)
{
    int parent = -1;
    if (depth > 0) {
        parent = findNode(depth - 1, parentId);
        if (parent < 0)
            return false;
    }
    const int index = int(fNodes.size());
    // The first space in the text separates the code from the description. GetNodePath's code form
    // relies on that space, so a code text containing a space would be cut short.
    fNodes.append(HierarchyNode{depth, data, PadLeft(codeText, 4, u'0', false) + u' ' + description, parent});
    fChildren.append(QList<int>());
    if (parent < 0)
        fTopLevel.append(index);
    else
        fChildren[parent].append(index);
    // Keys are unique per level; should one repeat, the first node keeps it.
    if (!fIndex.contains(slot(depth, data.ID)))
        fIndex.insert(slot(depth, data.ID), index);
    // Emptying the cache makes its size differ from the node count, so treeOrder rebuilds it.
    fTreeOrder.clear();
    return true;
}

int HierarchyTree::findNode(int depth, qint32 id) const
{
    return fIndex.value(slot(depth, id), -1);
}

const QList<int> &HierarchyTree::treeOrder() const
{
    if (fTreeOrder.size() == fNodes.size())
        return fTreeOrder;
    fTreeOrder.clear();
    fTreeOrder.reserve(fNodes.size());
    // Works as a stack: top-level nodes and each node's children are pushed in reverse, so
    // takeLast yields them in their original order. With top level A, B and A's children a1, a2,
    // the stack [B, A] gives A, then [B, a2, a1] gives a1, a2 and finally B.
    QList<int> pending(fTopLevel.crbegin(), fTopLevel.crend());
    while (!pending.isEmpty()) {
        const int index = pending.takeLast();
        fTreeOrder.append(index);
        const QList<int> &children = fChildren.at(index);
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(*child);
    }
    return fTreeOrder;
}

qint32 HierarchyTree::FindNodeIdByCode(int depth, qint64 code) const
{
    // A code of 0 or below counts as "none" and returns 0 without any search.
    if (code <= 0)
        return 0;
    // A linear scan. When codes repeat at a depth, the first node in depth-first order wins.
    for (const int index : treeOrder()) {
        const HierarchyNode &node = fNodes.at(index);
        if (node.depth == depth && node.data.Code == code)
            return node.data.ID;
    }
    return 0;
}

QString HierarchyTree::GetNodePath(int depth, qint32 key, bool display) const
{
    QStringList parts;
    for (int index = findNode(depth, key); index >= 0; index = fNodes.at(index).parent) {
        const QString &text = fNodes.at(index).text;
        // section keeps the text before the first space, which is the padded code.
        parts.prepend(display ? text : text.section(u' ', 0, 0));
    }
    return parts.join(display ? QStringLiteral(" >> ") : QStringLiteral("-"));
}

MergeTarget HierarchyTree::targetOf(int depth, qint32 key) const
{
    MergeTarget target;
    for (int index = findNode(depth, key); index >= 0; index = fNodes.at(index).parent) {
        const HierarchyNode &node = fNodes.at(index);
        // Each ancestor fills the field for its own depth. A depth-1 key sets department and
        // subDepartment and leaves level3 at 0, and a key not in the tree leaves all three at 0.
        qint32 &slotKey = node.depth == 0   ? target.department
                          : node.depth == 1 ? target.subDepartment
                                            : target.level3;
        slotKey = node.data.ID;
    }
    return target;
}
