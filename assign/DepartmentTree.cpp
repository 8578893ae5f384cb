/*
 * Builds and searches the department tree in a QTreeWidget. Each TDepartmentNode keeps its
 * record's TNodeData, and depth is found by counting parents. FindParentNode locates the node of a
 * given level and key so the next record can be added beneath it. Items that are not department
 * nodes carry no data and never match.
 */
#include "DepartmentTree.h"

#include "ProductAssignment.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

TDepartmentNode::TDepartmentNode(const DepartmentRecord &record)
    : QTreeWidgetItem(QStringList{ProductAssignment::nodeText(record.CodeText, record.Description)}),
      Data(record.Data)
{}

int TreeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    // Counts ancestors only, so a top-level node and a null node both give 0.
    for (const QTreeWidgetItem *up = node ? node->parent() : nullptr; up; up = up->parent())
        ++level;
    return level;
}

const TNodeData *NodeData(const QTreeWidgetItem *node)
{
    const auto *department = dynamic_cast<const TDepartmentNode *>(node);
    return department ? &department->Data : nullptr;
}

namespace {

bool matches(const QTreeWidgetItem *node, int level, qint32 key)
{
    const TNodeData *data = NodeData(node);
    return data && data->ID == key && TreeLevel(node) == level;
}

} // namespace

QTreeWidgetItem *FindParentNode(QTreeWidget &tree, int level, qint32 key, QTreeWidgetItem *previous)
{
    if (previous) {
        // An iterator started at previous visits previous and everything after it in display
        // order.
        for (QTreeWidgetItemIterator it(previous); *it; ++it) {
            if (matches(*it, level, key))
                return *it;
        }
    }
    // Wraps from the first node up to but not including previous; with no previous this one loop
    // covers the whole tree.
    for (QTreeWidgetItemIterator it(&tree); *it && *it != previous; ++it) {
        if (matches(*it, level, key))
            return *it;
    }
    return nullptr;
}

TDepartmentNode *AddDepartmentNode(QTreeWidget &tree, QTreeWidgetItem *parent, const DepartmentRecord &record)
{
    auto *node = new TDepartmentNode(record);
    if (parent)
        parent->addChild(node);
    else
        tree.addTopLevelItem(node);
    return node;
}
