#pragma once

#include <QtGlobal>

// What each hierarchy tree node carries: the department key at the node's level
// (DEPT_ID, SUB_DEPT or L3DID) and the level's code.
struct TNodeData
{
    qint32 ID = 0;
    qint32 Code = 0;
};
