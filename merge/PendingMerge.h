#pragma once

#include <QString>
#include <QtGlobal>

// One row of the pending-merge grid: the original department (by key) and the tree
// node it goes into, given by depth (level minus one) and the node's ID.
struct PendingMerge
{
    qint32 DID = 0;
    QString DEPARTMENT;
    int LEVEL = 0;
    qint32 HID = 0;
    QString HIERARCHY;
    // How alike the names are, in percent, when "Suggest by Name" proposed the target;
    // -1 when the user or a saved merge chose it.
    int confidence = -1;
};
