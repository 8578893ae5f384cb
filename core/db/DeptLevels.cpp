/*
 * Maps a hierarchy level to its table, key, parent key, code column and key generator, from a
 * static table built on first use.
 */
#include "DeptLevels.h"

#include <array>
#include <stdexcept>
#include <string>

const DeptLevel &DeptLevelOf(int level)
{
    using namespace dbnames;
    static const std::array<DeptLevel, kDeptLevelCount> levels{{
        {1, TBL_DEPARTMENTS, DEPT_ID, QString(), L1CODE, QStringLiteral("GEN_DEPARTMENT")},
        {2, TBL_SUB_DEPARTMENTS, SUB_DEPT, DEPT_ID, L2CODE, QStringLiteral("GEN_SUB_DEPT")},
        {3, TBL_L3DEPARTMENTS, L3DID, L2DID, L3CODE, QStringLiteral("GEN_L3DID")},
    }};
    if (level < 1 || level > kDeptLevelCount)
        throw std::out_of_range("department level " + std::to_string(level));
    // Level 1 is at index 0.
    return levels[size_t(level - 1)];
}
