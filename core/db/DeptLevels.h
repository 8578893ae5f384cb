#pragma once

#include <QLatin1String>
#include <QString>

// Table and column names that several windows use.
namespace dbnames {
inline constexpr QLatin1String TBL_DEPARTMENTS("TBL_DEPARTMENTS");
inline constexpr QLatin1String TBL_SUB_DEPARTMENTS("TBL_SUB_DEPARTMENTS");
inline constexpr QLatin1String TBL_L3DEPARTMENTS("TBL_L3DEPARTMENTS");
inline constexpr QLatin1String TBL_VAT_CODES("TBL_VAT_CODES");
inline constexpr QLatin1String TBL_WHS_HIERARCHY("TBL_WHS_HIERARCHY");
inline constexpr QLatin1String TBL_PRODUCTS("TBL_PRODUCTS");
inline constexpr QLatin1String TBL_SALES("TBL_SALES");
inline constexpr QLatin1String TBL_SETUP("TBL_SETUP");

inline constexpr QLatin1String DEPT_ID("DEPT_ID");
inline constexpr QLatin1String SUB_DEPT("SUB_DEPT");
inline constexpr QLatin1String L3DID("L3DID");
inline constexpr QLatin1String L2DID("L2DID");
inline constexpr QLatin1String L1CODE("L1CODE");
inline constexpr QLatin1String L2CODE("L2CODE");
inline constexpr QLatin1String L3CODE("L3CODE");
inline constexpr QLatin1String DESCRIPTION("DESCRIPTION");
inline constexpr QLatin1String IS_ACTIVE("IS_ACTIVE");
} // namespace dbnames

// One level of the department hierarchy: 1 department, 2 sub-department,
// 3 level-3 department.
struct DeptLevel
{
    int level;
    QString table;
    QString key;
    QString parent; // the parent level's key column, empty at level 1
    QString code;
    QString generator; // of the key
};

constexpr int kDeptLevelCount = 3;

// The descriptor of level 1, 2 or 3; raises std::out_of_range for any other number.
const DeptLevel &DeptLevelOf(int level);
