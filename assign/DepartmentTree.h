#pragma once

#include "merge/NodeData.h"

#include <QTreeWidgetItem>

class QTreeWidget;
struct DepartmentRecord;

// A hierarchy tree node; its record lives and goes with it.
class TDepartmentNode : public QTreeWidgetItem
{
public:
    explicit TDepartmentNode(const DepartmentRecord &record);

    TNodeData Data;
};

// The node's depth in the tree: 0 for a top-level node.
int TreeLevel(const QTreeWidgetItem *node);
// The record of a department node; none for any other item.
const TNodeData *NodeData(const QTreeWidgetItem *node);

// The first node in display order at that tree level with that key, searched from
// previous (or the first node) to the end and then from the first node up to
// previous. Consecutive records of a sorted level mostly share their parent, so the
// search usually ends at previous at once.
QTreeWidgetItem *FindParentNode(QTreeWidget &tree, int level, qint32 key, QTreeWidgetItem *previous);

// Adds the department under parent, or at the top level when parent is none.
TDepartmentNode *AddDepartmentNode(QTreeWidget &tree, QTreeWidgetItem *parent,
                                   const DepartmentRecord &record);
