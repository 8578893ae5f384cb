#!/usr/bin/env bash
# Generates a big back-office database for the benchmarks, on the demo schema:
#   - a wholesaler hierarchy of 20 groups x 10 sub-groups x 15 level-3 groups
#     (3,220 rows), the first --imported groups already turned into departments;
#   - 20 original store departments (keys 1-20, codes 1-20) with sub-departments
#     and rows in every table a merge re-points and every table it deletes from;
#   - --products products (60% free in the store departments, 40% in level-3
#     departments) and --sales sales lines spread over the last year, a third
#     of them on the best-selling tenth of the products.
# Key layout, so that benchmarks can address rows directly: hierarchy group a
# (0-19) is department 1001+a with code 101+a; its sub-group b (0-9) is
# sub-department 1001+a*10+b with code (101+a)*100+b+1; its level-3 group c
# (0-14) is level-3 department 10001+a*150+b*15+c with code
# ((101+a)*100+b+1)*100+c+1.
#
# Usage: bench/make-big-db.sh PATH [--sales N] [--products N] [--imported N] [--force]
set -euo pipefail

usage() {
    echo "Usage: $0 PATH [--sales N (2000000)] [--products N (50000)] [--imported N (10, of 20 groups)] [--force]" >&2
    exit 2
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
path=
sales=2000000
products=50000
imported=10
force=0
while [ $# -gt 0 ]; do
    case $1 in
        --sales) sales=${2:-}; shift ;;
        --products) products=${2:-}; shift ;;
        --imported) imported=${2:-}; shift ;;
        --force) force=1 ;;
        -h|--help) usage ;;
        -*) echo "Unknown option: $1" >&2; usage ;;
        *) [ -z "$path" ] || usage; path=$1 ;;
    esac
    shift
done
[ -n "$path" ] || usage
for v in "$sales" "$products" "$imported"; do
    [[ $v =~ ^[0-9]+$ ]] || { echo "Not a number: '$v'" >&2; usage; }
done
[ "$products" -ge 1000 ] || { echo "--products must be at least 1000" >&2; exit 2; }
[ "$imported" -ge 1 ] && [ "$imported" -le 20 ] || { echo "--imported must be 1 to 20" >&2; exit 2; }
for tool in isql-fb gfix; do
    command -v $tool >/dev/null || { echo "$tool not found (package firebird3.0-utils)" >&2; exit 1; }
done

if [ -e "$path" ] && [ "$force" = 0 ]; then
    echo "$path exists; use --force to replace it." >&2
    exit 1
fi
mkdir -p "$(dirname "$path")"
path=$(cd "$(dirname "$path")" && pwd)/$(basename "$path")
tmpdb="$path.part$$"
sqlfile=$(mktemp)
trap 'rm -f "$tmpdb" "$sqlfile"' EXIT

isql() { isql-fb -q -b -ch UTF8 -user SYSDBA -password plumcrest "$@"; }
started=$(date +%s)
step() { echo "[$(( $(date +%s) - started ))s] $*"; }

# Products up to store_products belong to the store departments, the rest to
# the imported level-3 departments.
store_products=$(( products * 6 / 10 ))
imported_l3=$(( imported * 150 ))
top_products=$(( products / 10 ))

step "creating $path"
echo "create database '${tmpdb//\'/\'\'}' user 'SYSDBA' password 'plumcrest' page_size 8192 default character set UTF8;" \
    | isql-fb -q -b
gfix -write async -user SYSDBA "$tmpdb"
isql -i "$root/demo/schema.sql" "$tmpdb"

step "departments, wholesaler hierarchy and $products products"
cat > "$sqlfile" <<SQL
INSERT INTO TBL_SETUP (SETUP_ID, DB_VERSION, STORE_NUMBER, STORE_NAME) VALUES (1, 1981, 9001, 'Benchmark Superstore');
INSERT INTO TBL_VAT_CODES (VAT_ID, DESCRIPTION, RATE) VALUES (1, 'Zero Rated', 0);
INSERT INTO TBL_VAT_CODES (VAT_ID, DESCRIPTION, RATE) VALUES (2, 'Standard 20%', 20);
INSERT INTO TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) VALUES (0, 0, 'NO DEPARTMENT');
SET TERM ^ ;
EXECUTE BLOCK
AS
    DECLARE a INTEGER;
    DECLARE b INTEGER;
    DECLARE c INTEGER;
    DECLARE id INTEGER = 0;
    DECLARE sid INTEGER;
    DECLARE j INTEGER;
    DECLARE dept INTEGER;
    DECLARE sub INTEGER;
    DECLARE l3 INTEGER;
    DECLARE descr VARCHAR(60);
BEGIN
    /* store departments, each with two sub-departments of its own */
    a = 1;
    WHILE (a <= 20) DO
    BEGIN
        INSERT INTO TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION, VAT_ID, PURCH_VAT, POS_DEPT, MARGIN, REPORT_GROUP, SUPER_DEPT,
                                     SALES_NOMINAL, PURCH_NOMINAL, EXPENSE_NOMINAL)
        VALUES (:a, :a, 'Store Department ' || LPAD(:a, 2, '0') || IIF(MOD(:a, 5) = 0, ' & Café', ''), 1 + MOD(:a, 2), 1 + MOD(:a, 2),
                :a, 20 + MOD(:a * 7, 30), 1 + MOD(:a, 4), 1, 4000 + :a * 10, 5000 + :a * 10, 6000 + :a * 10);
        INSERT INTO TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, DESCRIPTION) VALUES (:a * 2 - 1, :a, 'Store Sub ' || :a || 'A');
        INSERT INTO TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, DESCRIPTION) VALUES (:a * 2, :a, 'Store Sub ' || :a || 'B');
        a = a + 1;
    END

    /* wholesaler hierarchy; the imported groups are departments already */
    a = 0;
    WHILE (a < 20) DO
    BEGIN
        id = id + 1;
        INSERT INTO TBL_WHS_HIERARCHY (WHS_ID, L1, DESCRIPTION) VALUES (:id, 101 + :a, 'WHOLESALE GROUP ' || (101 + :a));
        IF (a < $imported) THEN
            INSERT INTO TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION, VAT_ID, PURCH_VAT)
            VALUES (1001 + :a, 101 + :a, 'WHOLESALE GROUP ' || (101 + :a), 2, 2);
        b = 0;
        WHILE (b < 10) DO
        BEGIN
            id = id + 1;
            INSERT INTO TBL_WHS_HIERARCHY (WHS_ID, L1, L3, DESCRIPTION)
            VALUES (:id, 101 + :a, (101 + :a) * 100 + :b + 1, 'GROUP ' || (101 + :a) || ' SUB-GROUP ' || (:b + 1));
            IF (a < $imported) THEN
                INSERT INTO TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, SALES_VID, PURCH_VID)
                VALUES (1001 + :a * 10 + :b, 1001 + :a, (101 + :a) * 100 + :b + 1, 'GROUP ' || (101 + :a) || ' SUB-GROUP ' || (:b + 1), 2, 2);
            c = 0;
            WHILE (c < 15) DO
            BEGIN
                id = id + 1;
                l3 = ((101 + a) * 100 + b + 1) * 100 + c + 1;
                descr = 'Level-3 group ' || l3 || ' of the wholesaler''s masterfile';
                INSERT INTO TBL_WHS_HIERARCHY (WHS_ID, L1, L3, L5, DESCRIPTION)
                VALUES (:id, 101 + :a, (101 + :a) * 100 + :b + 1, :l3, :descr);
                /* as the forcing step stores it: 30 characters, upper case */
                IF (a < $imported) THEN
                    INSERT INTO TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, SALES_VID, PURCH_VID)
                    VALUES (10001 + :a * 150 + :b * 15 + :c, 1001 + :a * 10 + :b, :l3, UPPER(SUBSTRING(:descr FROM 1 FOR 30)), 2, 2);
                c = c + 1;
            END
            b = b + 1;
        END
        a = a + 1;
    END

    /* products */
    sid = 1;
    WHILE (sid <= $products) DO
    BEGIN
        IF (sid <= $store_products) THEN
        BEGIN
            dept = 1 + MOD(sid, 20);
            sub = IIF(MOD(sid, 3) = 0, NULL, dept * 2 - MOD(sid, 2));
            l3 = DECODE(MOD(sid, 10), 3, 0, 7, -1, NULL);
        END
        ELSE
        BEGIN
            j = MOD(sid, $imported_l3);
            dept = 1001 + j / 150;
            sub = 1001 + (j / 150) * 10 + MOD(j, 150) / 15;
            l3 = 10001 + j;
        END
        INSERT INTO TBL_PRODUCTS (SID, DESCRIPTION, BARCODE, DEPT_ID, SUB_DEPT, L3DID, SELL_PRICE, COST_PRICE)
        VALUES (:sid, 'Product ' || :sid || IIF(MOD(:sid, 97) = 0, ' "Special" & Crème', ''), '50' || LPAD(:sid, 11, '0'),
                :dept, :sub, :l3, 0.5 + MOD(:sid * 37, 500) / 100.00, 0.3 + MOD(:sid * 37, 500) / 170.00);
        sid = sid + 1;
    END
END^
SET TERM ; ^
COMMIT;
SQL
isql -i "$sqlfile" "$tmpdb"

# Sales in chunks with a commit each, so that no statement holds millions of
# undo records. A line's department follows from its product's key as above.
step "$sales sales lines"
chunk=250000
from=1
while [ "$from" -le "$sales" ]; do
    to=$(( from + chunk - 1 ))
    [ "$to" -le "$sales" ] || to=$sales
    cat > "$sqlfile" <<SQL
SET TERM ^ ;
EXECUTE BLOCK
AS
    DECLARE i INTEGER = $from;
    DECLARE r INTEGER;
    DECLARE sid INTEGER;
    DECLARE dept INTEGER;
    DECLARE qty NUMERIC(12,3);
BEGIN
    WHILE (i <= $to) DO
    BEGIN
        r = MOD(i * 7919, $products);
        IF (MOD(i, 3) = 0) THEN
            r = MOD(r, $top_products);
        sid = r + 1;
        dept = IIF(sid <= $store_products, 1 + MOD(sid, 20), 1001 + MOD(sid, $imported_l3) / 150);
        qty = IIF(MOD(sid, 50) = 0, 0.25 * (1 + MOD(i, 7)), 1 + MOD(i, 3) / 2);
        INSERT INTO TBL_SALES (SALES_ID, SID, DEPT_ID, TRANS_DATE, TILL_ID, SALES_QTY, SALES_VALUE)
        VALUES (:i, :sid, :dept, DATEADD(420 + MOD(:i, 900) MINUTE TO CAST(CURRENT_DATE - MOD(:i * 31, 365) AS TIMESTAMP)),
                1 + MOD(:i, 4), :qty, :qty * (0.5 + MOD(:sid * 37, 500) / 100.00));
        i = i + 1;
    END
END^
SET TERM ; ^
COMMIT;
SQL
    isql -i "$sqlfile" "$tmpdb"
    from=$(( to + 1 ))
done

step "rows in the tables a merge re-points or deletes from"
cat > "$sqlfile" <<SQL
/* TBL_PRODUCTS serves as the row source: SID runs from 1 without gaps. */
INSERT INTO TBL_DAILY_SALES (DSALES_ID, TRADE_DATE, DEPT_ID, QTY, SALES_VALUE)
SELECT ROW_NUMBER() OVER (ORDER BY t.TRADE_DATE, t.DEPT_ID), t.TRADE_DATE, t.DEPT_ID, t.QTY, t.SALES_VALUE
FROM (SELECT CAST(TRANS_DATE AS DATE) AS TRADE_DATE, DEPT_ID, SUM(SALES_QTY) AS QTY, SUM(SALES_VALUE) AS SALES_VALUE
      FROM TBL_SALES GROUP BY 1, 2) t;
INSERT INTO TBL_HSALES (HSALES_ID, PERIOD_END, DEPT_ID, QTY, SALES_VALUE)
SELECT SID, CURRENT_DATE - 400 - MOD(SID, 365), 1 + MOD(SID, 20), MOD(SID, 40), MOD(SID * 7, 900) FROM TBL_PRODUCTS WHERE SID <= 20000;
INSERT INTO TBL_SALES_PAYMENT_SUMMARY (SPSUM_ID, TRADE_DATE, DEPT_ID, PAYMENT_TYPE, AMOUNT)
SELECT SID, CURRENT_DATE - MOD(SID, 365), 1 + MOD(SID, 20), IIF(MOD(SID, 2) = 0, 'CASH', 'CARD'), MOD(SID * 13, 2000) FROM TBL_PRODUCTS WHERE SID <= 14600;
INSERT INTO TBL_SERVICES (SERV_ID, TRANS_DATE, DEPT_ID, VESSEL, LITRES, AMOUNT)
SELECT SID, CURRENT_DATE - MOD(SID, 365), 1 + MOD(SID, 20), 'Vessel ' || MOD(SID, 37), MOD(SID * 17, 3000), MOD(SID * 23, 4500) FROM TBL_PRODUCTS WHERE SID <= 2000;
INSERT INTO TBL_TANKS (TANK_ID, DESCRIPTION, GRADE_ID, CAPACITY)
SELECT SID, 'Tank ' || SID, 1 + MOD(SID, 20), 30000 FROM TBL_PRODUCTS WHERE SID <= 20;
INSERT INTO TBL_SALES_TANKS (TSALE_ID, TRADE_DATE, TANK_ID, GRADE_ID, LITRES)
SELECT SID, CURRENT_DATE - MOD(SID, 365), 1 + MOD(SID, 20), 1 + MOD(MOD(SID, 20) + 1, 20), MOD(SID * 211, 4000) FROM TBL_PRODUCTS WHERE SID <= 7300;
INSERT INTO TBL_TANK_DIPS (DIP_ID, TANK_ID, GRADE_ID, DIP_TIME, LITRES)
SELECT SID, 1 + MOD(SID, 20), 1 + MOD(MOD(SID, 20) + 1, 20), CAST(CURRENT_DATE - MOD(SID, 365) AS TIMESTAMP), MOD(SID * 389, 20000) FROM TBL_PRODUCTS WHERE SID <= 7300;
INSERT INTO TBL_PUMP_TANKS (PUMP_ID, NOZZLE_ID, TANK_ID, GRADE_ID)
SELECT 1 + (SID - 1) / 4, 1 + MOD(SID - 1, 4), 1 + MOD(SID, 20), 1 + MOD(MOD(SID, 20) + 1, 20) FROM TBL_PRODUCTS WHERE SID <= 80;
INSERT INTO TBL_SALES_EX (SALES_EX_ID, TRANS_DATE, DEPT_ID, SID, REASON, QTY, AMOUNT)
SELECT SID, CURRENT_DATE - MOD(SID, 365), DEPT_ID, SID, 'Staff Sale', 1, SELL_PRICE FROM TBL_PRODUCTS WHERE SID <= 10000;
INSERT INTO TBL_VOIDS (VOID_ID, TRANS_DATE, TILL_ID, DEPT_ID, SID, AMOUNT)
SELECT SALES_ID, TRANS_DATE, TILL_ID, DEPT_ID, SID, SALES_VALUE FROM TBL_SALES WHERE SALES_ID <= 400000 AND MOD(SALES_ID, 40) = 0;
INSERT INTO TBL_LIVE_SALES (TRX_ID, TRANS_DATE, TILL_ID, DEPT_ID, SID, QTY, AMOUNT)
SELECT SALES_ID, TRANS_DATE, TILL_ID, DEPT_ID, SID, SALES_QTY, SALES_VALUE FROM TBL_SALES WHERE SALES_ID <= 400000 AND MOD(SALES_ID, 40) = 1;
INSERT INTO TBL_PROMOTIONS (PROMO_ID, DESCRIPTION, START_DATE, END_DATE)
SELECT SID, 'Promotion ' || SID, CURRENT_DATE - MOD(SID, 300), CURRENT_DATE + MOD(SID, 60) FROM TBL_PRODUCTS WHERE SID <= 200;
INSERT INTO TBL_PROMO_HITS (PHIT_ID, PROMO_ID, TRANS_DATE, DEPT_ID, DISCOUNT)
SELECT SALES_ID, 1 + MOD(SALES_ID, 200), TRANS_DATE, DEPT_ID, SALES_VALUE / 10 FROM TBL_SALES WHERE SALES_ID <= 400000 AND MOD(SALES_ID, 40) = 2;
INSERT INTO TBL_PROMO_FPHITS (FPHIT_ID, PROMO_ID, TRANS_DATE, DEPT_ID, DISCOUNT)
SELECT SALES_ID, 1 + MOD(SALES_ID, 200), TRANS_DATE, DEPT_ID, SALES_VALUE / 20 FROM TBL_SALES WHERE SALES_ID <= 400000 AND MOD(SALES_ID, 40) = 3;
INSERT INTO TBL_SCALES_TRANSACTION_LINES (SCTAL_ID, SCALE_ID, TRANS_DATE, DEPT_ID, SID, WEIGHT_KG, AMOUNT)
SELECT SALES_ID, 1, TRANS_DATE, DEPT_ID, SID, SALES_QTY, SALES_VALUE FROM TBL_SALES WHERE SALES_ID <= 400000 AND MOD(SALES_ID, 40) = 4;
INSERT INTO TBL_BUDGET (BUDGET_ID, BUDGET_YEAR, BUDGET_MONTH, DEPT_ID, SALES_TARGET, MARGIN_TARGET)
SELECT SID, EXTRACT(YEAR FROM CURRENT_DATE) - (SID - 1) / 240, 1 + MOD((SID - 1) / 20, 12), 1 + MOD(SID - 1, 20), MOD(SID * 311, 9000), 25
FROM TBL_PRODUCTS WHERE SID <= 2400;
INSERT INTO TBL_CASH_REC_CATEGORIES (CREC_ID, DESCRIPTION, DEPT_ID)
SELECT SID, 'Category ' || SID, 1 + MOD(SID, 20) FROM TBL_PRODUCTS WHERE SID <= 100;
INSERT INTO TBL_DEBTOR_DISCOUNTS (DDISC_ID, DEBTOR_ID, DEPT_ID, DISCOUNT_PCT)
SELECT SID, 1 + SID / 20, 1 + MOD(SID, 20), MOD(SID, 10) FROM TBL_PRODUCTS WHERE SID <= 2000;
INSERT INTO TBL_INVOICES (INVOICE_ID, DEBTOR_ID, INVOICE_DATE)
SELECT SID, 1 + MOD(SID, 100), CURRENT_DATE - MOD(SID, 365) FROM TBL_PRODUCTS WHERE SID <= 5000;
INSERT INTO TBL_INVOICE_DETAIL (INVOICE_ID, INVOICE_LINE, DEPT_ID, SID, QTY, AMOUNT)
SELECT 1 + (SID - 1) / 3, 1 + MOD(SID - 1, 3), 1 + MOD(SID, 20), SID, 1 + MOD(SID, 5), SELL_PRICE FROM TBL_PRODUCTS WHERE SID <= 15000;
INSERT INTO TBL_INVOICE_PRODUCTS (INVOICE_PRODUCT, INVOICE_ID, SID, DEPT_ID, QTY, PRICE)
SELECT SID, 1 + (SID - 1) / 3, SID, 1 + MOD(SID, 20), 1 + MOD(SID, 5), SELL_PRICE FROM TBL_PRODUCTS WHERE SID <= 15000;
INSERT INTO TBL_LOCAL_HIERARCHY_MAPPING (LOCAL_HIERARCHY_ID, LOCAL_CODE, DEPT_ID, NOTES)
SELECT SID, 'LOC-' || SID, 1 + MOD(SID, 20), NULL FROM TBL_PRODUCTS WHERE SID <= 200;
INSERT INTO TBL_ORDER_DETAIL (ORDER_LINE, ORDER_ID, SID, DEPT_ID, QTY)
SELECT SID, 1 + SID / 25, SID, DEPT_ID, 6 FROM TBL_PRODUCTS WHERE SID <= 20000;
INSERT INTO TBL_PRODUCT_EXTRAS (PRODX_ID, SID, DEPT_ID, EXTRA_TYPE, EXTRA_VALUE)
SELECT SID, SID, DEPT_ID, 'SHELF_EDGE', 'Label ' || SID FROM TBL_PRODUCTS WHERE SID <= 5000;
/* every promotion lists four store departments, and every tenth one also the
   imported department a store department is likely merged into */
INSERT INTO TBL_PROMO_DEPTS (PROMO_ID, DEPT_ID, PTYPE, DISCOUNT_PCT)
SELECT 1 + (SID - 1) / 4, 1 + MOD(SID * 5 + (SID - 1) / 4, 20), 'I', 10 FROM TBL_PRODUCTS WHERE SID <= 800;
INSERT INTO TBL_PROMO_DEPTS (PROMO_ID, DEPT_ID, PTYPE, DISCOUNT_PCT)
SELECT SID * 10, 1001 + MOD(SID, $imported), 'I', 10 FROM TBL_PRODUCTS WHERE SID <= 20;
INSERT INTO TBL_SALES_RESTRICTIONS (SREST_ID, DEPT_ID, MIN_AGE)
SELECT SID, 1 + MOD(SID, 20), 16 + MOD(SID, 3) FROM TBL_PRODUCTS WHERE SID <= 40;
INSERT INTO TBL_SHOPSCAN (SCAN_ID, SCAN_DATE, DEPT_ID, SID, QTY)
SELECT SID, CURRENT_DATE - MOD(SID, 90), DEPT_ID, SID, MOD(SID, 24) FROM TBL_PRODUCTS WHERE SID <= 20000;
INSERT INTO TBL_STOCKTAKE (TAKE_ID, TAKE_DATE, DEPT_ID, SID, COUNTED_QTY, BOOK_QTY)
SELECT SID, CURRENT_DATE - 30, DEPT_ID, SID, MOD(SID, 30), MOD(SID, 31) FROM TBL_PRODUCTS;
INSERT INTO TBL_STOCK_ADJUSTMENT (ADJUST_ID, ADJUST_DATE, DEPT_ID, SID, QTY, REASON)
SELECT SID, CURRENT_DATE - MOD(SID, 365), DEPT_ID, SID, -1, 'Damaged' FROM TBL_PRODUCTS WHERE SID <= 10000;
INSERT INTO TBL_WHS_UPDATES (UPD_ID, UPD_DATE, DEPT_ID, SID, FIELD_NAME, NEW_VALUE)
SELECT SID, CURRENT_DATE - MOD(SID, 365), DEPT_ID, SID, 'SELL_PRICE', SELL_PRICE FROM TBL_PRODUCTS WHERE SID <= 10000;
/* defaults for the odd store departments only, so that merges do not collide */
INSERT INTO TBL_DEPT_DEFAULTS (DEPT_ID, DEFAULT_MARGIN, LABEL_TYPE, SHELF_LIFE_DAYS)
SELECT DEPT_ID, MARGIN, 'SHELF', 90 FROM TBL_DEPARTMENTS WHERE DEPT_ID BETWEEN 1 AND 20 AND MOD(DEPT_ID, 2) = 1;
INSERT INTO TBL_WHS_GROUPS (WGRP_ID, DEPT_ID, GROUP_CODE, DESCRIPTION)
SELECT DEPT_ID, DEPT_ID, 'G' || DEPT_ID, DESCRIPTION FROM TBL_DEPARTMENTS WHERE DEPT_ID > 0;
INSERT INTO TBL_WHS_SUBGROUPS (WSUB_ID, DEPT_ID, SUB_DEPT, SUBGROUP_CODE, DESCRIPTION)
SELECT SUB_DEPT, DEPT_ID, SUB_DEPT, 'S' || SUB_DEPT, DESCRIPTION FROM TBL_SUB_DEPARTMENTS;
INSERT INTO TBL_O_PS_DEPARTMENTS (OPS_ID, DEPT_ID, HO_CODE, DESCRIPTION)
SELECT DEPT_ID, DEPT_ID, 'HO' || DEPT_ID, UPPER(DESCRIPTION) FROM TBL_DEPARTMENTS WHERE DEPT_ID BETWEEN 1 AND 20;
INSERT INTO TBL_DEPT_HIERARCHIES (DH_ID, DEPT_ID, WHS_L1)
SELECT DEPT_ID, DEPT_ID, L1CODE FROM TBL_DEPARTMENTS WHERE DEPT_ID > 0;

SET TERM ^ ;
EXECUTE BLOCK
AS
    DECLARE skip BIGINT;
BEGIN
    skip = GEN_ID(GEN_DEPARTMENT, (SELECT MAX(DEPT_ID) FROM TBL_DEPARTMENTS) - GEN_ID(GEN_DEPARTMENT, 0));
    skip = GEN_ID(GEN_SUB_DEPT, (SELECT MAX(SUB_DEPT) FROM TBL_SUB_DEPARTMENTS) - GEN_ID(GEN_SUB_DEPT, 0));
    skip = GEN_ID(GEN_L3DID, (SELECT MAX(L3DID) FROM TBL_L3DEPARTMENTS) - GEN_ID(GEN_L3DID, 0));
    skip = GEN_ID(GEN_PRODUCTS, (SELECT MAX(SID) FROM TBL_PRODUCTS) - GEN_ID(GEN_PRODUCTS, 0));
    skip = GEN_ID(GEN_SALES, COALESCE((SELECT MAX(SALES_ID) FROM TBL_SALES), 0) - GEN_ID(GEN_SALES, 0));
    skip = GEN_ID(GEN_WHS_HIERARCHY, (SELECT MAX(WHS_ID) FROM TBL_WHS_HIERARCHY) - GEN_ID(GEN_WHS_HIERARCHY, 0));
END^
SET TERM ; ^
COMMIT;
SQL
isql -i "$sqlfile" "$tmpdb"

step "statistics"
echo "SET STATISTICS INDEX IX_SALES_DEPT; SET STATISTICS INDEX IX_SALES_SID_DATE; SET STATISTICS INDEX IX_PRODUCTS_L3DID; COMMIT;" \
    | isql "$tmpdb"
gfix -write sync -user SYSDBA "$tmpdb"
mv -f "$tmpdb" "$path"
trap 'rm -f "$sqlfile"' EXIT

step "done: $path ($(du -h "$path" | cut -f1))"
