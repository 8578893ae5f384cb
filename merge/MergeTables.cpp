/*
 * Lists, as fixed data, the tables and columns that department merges deal with. Each list is a
 * function-local static, built once on the first call and returned by reference, so every caller
 * shares the same instance for the rest of the program's run and nothing copies it.
 */
#include "merge/MergeTables.h"

#include <QStringList>

const QList<RepointedTable> &repointedTables()
{
    // Thirty entries, each a caption in plain words, a table name, the column that holds the
    // department, and the key column or columns. Four tables (sales by tank, tank dips, pump tanks
    // and tanks) hold the department in GRADE_ID, the rest in DEPT_ID. Three keys are composite
    // and written comma-separated: INVOICE_ID,INVOICE_LINE, PROMO_ID,DEPT_ID,PTYPE and
    // PUMP_ID,NOZZLE_ID. In TBL_DEPT_DEFAULTS the department column is the key itself, and in
    // TBL_PROMO_DEPTS it is part of the key.
    static const QList<RepointedTable> tables = {
        {QStringLiteral("Item Sales"), QStringLiteral("TBL_SALES"), QStringLiteral("DEPT_ID"), QStringLiteral("SALES_ID")},
        {QStringLiteral("Sales Summary"), QStringLiteral("TBL_DAILY_SALES"), QStringLiteral("DEPT_ID"), QStringLiteral("DSALES_ID")},
        {QStringLiteral("Historical Sales"), QStringLiteral("TBL_HSALES"), QStringLiteral("DEPT_ID"), QStringLiteral("HSALES_ID")},
        {QStringLiteral("Sales Payments"), QStringLiteral("TBL_SALES_PAYMENT_SUMMARY"), QStringLiteral("DEPT_ID"), QStringLiteral("SPSUM_ID")},
        {QStringLiteral("Bunkering Sales"), QStringLiteral("TBL_SERVICES"), QStringLiteral("DEPT_ID"), QStringLiteral("SERV_ID")},
        {QStringLiteral("Sales by Tank"), QStringLiteral("TBL_SALES_TANKS"), QStringLiteral("GRADE_ID"), QStringLiteral("TSALE_ID")},
        {QStringLiteral("Extra Sales"), QStringLiteral("TBL_SALES_EX"), QStringLiteral("DEPT_ID"), QStringLiteral("SALES_EX_ID")},
        {QStringLiteral("Voids"), QStringLiteral("TBL_VOIDS"), QStringLiteral("DEPT_ID"), QStringLiteral("VOID_ID")},
        {QStringLiteral("Live Sales"), QStringLiteral("TBL_LIVE_SALES"), QStringLiteral("DEPT_ID"), QStringLiteral("TRX_ID")},
        {QStringLiteral("Promo Hits 1"), QStringLiteral("TBL_PROMO_HITS"), QStringLiteral("DEPT_ID"), QStringLiteral("PHIT_ID")},
        {QStringLiteral("Promo Hits 2"), QStringLiteral("TBL_PROMO_FPHITS"), QStringLiteral("DEPT_ID"), QStringLiteral("FPHIT_ID")},
        {QStringLiteral("Scales Sales"), QStringLiteral("TBL_SCALES_TRANSACTION_LINES"), QStringLiteral("DEPT_ID"), QStringLiteral("SCTAL_ID")},
        {QStringLiteral("Budgets"), QStringLiteral("TBL_BUDGET"), QStringLiteral("DEPT_ID"), QStringLiteral("BUDGET_ID")},
        {QStringLiteral("Reconciliation Categories"), QStringLiteral("TBL_CASH_REC_CATEGORIES"), QStringLiteral("DEPT_ID"), QStringLiteral("CREC_ID")},
        {QStringLiteral("Default Debtor Discount"), QStringLiteral("TBL_DEBTOR_DISCOUNTS"), QStringLiteral("DEPT_ID"), QStringLiteral("DDISC_ID")},
        {QStringLiteral("Department Defaults"), QStringLiteral("TBL_DEPT_DEFAULTS"), QStringLiteral("DEPT_ID"), QStringLiteral("DEPT_ID")},
        {QStringLiteral("Debtor Sales 1"), QStringLiteral("TBL_INVOICE_DETAIL"), QStringLiteral("DEPT_ID"), QStringLiteral("INVOICE_ID,INVOICE_LINE")},
        {QStringLiteral("Debtor Sales 2"), QStringLiteral("TBL_INVOICE_PRODUCTS"), QStringLiteral("DEPT_ID"), QStringLiteral("INVOICE_PRODUCT")},
        {QStringLiteral("Local Hierarchy Mapping"), QStringLiteral("TBL_LOCAL_HIERARCHY_MAPPING"), QStringLiteral("DEPT_ID"), QStringLiteral("LOCAL_HIERARCHY_ID")},
        {QStringLiteral("Order Lines"), QStringLiteral("TBL_ORDER_DETAIL"), QStringLiteral("DEPT_ID"), QStringLiteral("ORDER_LINE")},
        {QStringLiteral("Product Extras"), QStringLiteral("TBL_PRODUCT_EXTRAS"), QStringLiteral("DEPT_ID"), QStringLiteral("PRODX_ID")},
        {QStringLiteral("Promo Departments"), QStringLiteral("TBL_PROMO_DEPTS"), QStringLiteral("DEPT_ID"), QStringLiteral("PROMO_ID,DEPT_ID,PTYPE")},
        {QStringLiteral("Tank Dips"), QStringLiteral("TBL_TANK_DIPS"), QStringLiteral("GRADE_ID"), QStringLiteral("DIP_ID")},
        {QStringLiteral("Pumps"), QStringLiteral("TBL_PUMP_TANKS"), QStringLiteral("GRADE_ID"), QStringLiteral("PUMP_ID,NOZZLE_ID")},
        {QStringLiteral("Tanks"), QStringLiteral("TBL_TANKS"), QStringLiteral("GRADE_ID"), QStringLiteral("TANK_ID")},
        {QStringLiteral("Sales Restrictions"), QStringLiteral("TBL_SALES_RESTRICTIONS"), QStringLiteral("DEPT_ID"), QStringLiteral("SREST_ID")},
        {QStringLiteral("Shopscan"), QStringLiteral("TBL_SHOPSCAN"), QStringLiteral("DEPT_ID"), QStringLiteral("SCAN_ID")},
        {QStringLiteral("Stocktakes"), QStringLiteral("TBL_STOCKTAKE"), QStringLiteral("DEPT_ID"), QStringLiteral("TAKE_ID")},
        {QStringLiteral("Wastage"), QStringLiteral("TBL_STOCK_ADJUSTMENT"), QStringLiteral("DEPT_ID"), QStringLiteral("ADJUST_ID")},
        {QStringLiteral("Updates"), QStringLiteral("TBL_WHS_UPDATES"), QStringLiteral("DEPT_ID"), QStringLiteral("UPD_ID")},
    };
    return tables;
}

const QList<DeletedTable> &deletedTables()
{
    // Six entries, each a caption and a table name with no column; TBL_DEPARTMENTS is listed last.
    static const QList<DeletedTable> tables = {
        {QStringLiteral("Wholesaler Groups"), QStringLiteral("TBL_WHS_GROUPS")},
        {QStringLiteral("Wholesaler Sub-Groups"), QStringLiteral("TBL_WHS_SUBGROUPS")},
        {QStringLiteral("Head Office Departments"), QStringLiteral("TBL_O_PS_DEPARTMENTS")},
        {QStringLiteral("Wholesaler Hierarchy"), QStringLiteral("TBL_DEPT_HIERARCHIES")},
        {QStringLiteral("Sub-Departments"), QStringLiteral("TBL_SUB_DEPARTMENTS")},
        {QStringLiteral("Departments"), QStringLiteral("TBL_DEPARTMENTS")},
    };
    return tables;
}

const QStringList &copiedDepartmentFields()
{
    // Seven column names, kept in this order and shared as a single list.
    static const QStringList fields = {
        QStringLiteral("POS_DEPT"),      QStringLiteral("MARGIN"),        QStringLiteral("REPORT_GROUP"),
        QStringLiteral("SUPER_DEPT"),    QStringLiteral("SALES_NOMINAL"), QStringLiteral("PURCH_NOMINAL"),
        QStringLiteral("EXPENSE_NOMINAL"),
    };
    return fields;
}
