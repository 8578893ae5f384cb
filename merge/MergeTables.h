#pragma once

#include <QString>

// A table whose department references a merge re-points. keyColumns is comma-separated
// without blanks; a table with several key columns is re-pointed record by record.
struct RepointedTable
{
    const char *caption;
    const char *table;
    const char *column;
    const char *keyColumns;
};

// In the order a merge processes them.
inline constexpr RepointedTable repointedTables[] = {
    {"Item Sales", "TBL_SALES", "DEPT_ID", "SALES_ID"},
    {"Sales Summary", "TBL_DAILY_SALES", "DEPT_ID", "DSALES_ID"},
    {"Historical Sales", "TBL_HSALES", "DEPT_ID", "HSALES_ID"},
    {"Sales Payments", "TBL_SALES_PAYMENT_SUMMARY", "DEPT_ID", "SPSUM_ID"},
    {"Bunkering Sales", "TBL_SERVICES", "DEPT_ID", "SERV_ID"},
    {"Sales by Tank", "TBL_SALES_TANKS", "GRADE_ID", "TSALE_ID"},
    {"Extra Sales", "TBL_SALES_EX", "DEPT_ID", "SALES_EX_ID"},
    {"Voids", "TBL_VOIDS", "DEPT_ID", "VOID_ID"},
    {"Live Sales", "TBL_LIVE_SALES", "DEPT_ID", "TRX_ID"},
    {"Promo Hits 1", "TBL_PROMO_HITS", "DEPT_ID", "PHIT_ID"},
    {"Promo Hits 2", "TBL_PROMO_FPHITS", "DEPT_ID", "FPHIT_ID"},
    {"Scales Sales", "TBL_SCALES_TRANSACTION_LINES", "DEPT_ID", "SCTAL_ID"},
    {"Budgets", "TBL_BUDGET", "DEPT_ID", "BUDGET_ID"},
    {"Reconciliation Categories", "TBL_CASH_REC_CATEGORIES", "DEPT_ID", "CREC_ID"},
    {"Default Debtor Discount", "TBL_DEBTOR_DISCOUNTS", "DEPT_ID", "DDISC_ID"},
    {"Department Defaults", "TBL_DEPT_DEFAULTS", "DEPT_ID", "DEPT_ID"},
    {"Debtor Sales 1", "TBL_INVOICE_DETAIL", "DEPT_ID", "INVOICE_ID,INVOICE_LINE"},
    {"Debtor Sales 2", "TBL_INVOICE_PRODUCTS", "DEPT_ID", "INVOICE_PRODUCT"},
    {"Local Hierarchy Mapping", "TBL_LOCAL_HIERARCHY_MAPPING", "DEPT_ID", "LOCAL_HIERARCHY_ID"},
    {"Order Lines", "TBL_ORDER_DETAIL", "DEPT_ID", "ORDER_LINE"},
    {"Product Extras", "TBL_PRODUCT_EXTRAS", "DEPT_ID", "PRODX_ID"},
    {"Promo Departments", "TBL_PROMO_DEPTS", "DEPT_ID", "PROMO_ID,DEPT_ID,PTYPE"},
    {"Tank Dips", "TBL_TANK_DIPS", "GRADE_ID", "DIP_ID"},
    {"Pumps", "TBL_PUMP_TANKS", "GRADE_ID", "PUMP_ID,NOZZLE_ID"},
    {"Tanks", "TBL_TANKS", "GRADE_ID", "TANK_ID"},
    {"Sales Restrictions", "TBL_SALES_RESTRICTIONS", "DEPT_ID", "SREST_ID"},
    {"Shopscan", "TBL_SHOPSCAN", "DEPT_ID", "SCAN_ID"},
    {"Stocktakes", "TBL_STOCKTAKE", "DEPT_ID", "TAKE_ID"},
    {"Wastage", "TBL_STOCK_ADJUSTMENT", "DEPT_ID", "ADJUST_ID"},
    {"Updates", "TBL_WHS_UPDATES", "DEPT_ID", "UPD_ID"},
};

// The entry of repointedTables for a table name; null when it is none of them.
inline const RepointedTable *findRepointedTable(const QString &name)
{
    for (const RepointedTable &entry : repointedTables) {
        if (name == QLatin1String(entry.table))
            return &entry;
    }
    return nullptr;
}

// A table whose rows of the original department a merge deletes, selected by DEPT_ID.
struct DeletedTable
{
    const char *caption;
    const char *table;
};

// In the order a merge deletes from them.
inline constexpr DeletedTable deletedTables[] = {
    {"Wholesaler Groups", "TBL_WHS_GROUPS"},
    {"Wholesaler Sub-Groups", "TBL_WHS_SUBGROUPS"},
    {"Head Office Departments", "TBL_O_PS_DEPARTMENTS"},
    {"Wholesaler Hierarchy", "TBL_DEPT_HIERARCHIES"},
    {"Sub-Departments", "TBL_SUB_DEPARTMENTS"},
    {"Departments", "TBL_DEPARTMENTS"},
};

// The attributes of TBL_DEPARTMENTS a merge carries over, in order.
inline constexpr const char *copiedDepartmentFields[] = {
    "POS_DEPT", "MARGIN", "REPORT_GROUP", "SUPER_DEPT", "SALES_NOMINAL", "PURCH_NOMINAL", "EXPENSE_NOMINAL",
};
