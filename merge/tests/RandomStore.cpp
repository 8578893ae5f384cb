/*
 * Builds, from a seed, the SQL statements and the pending merges of a random test store. Generator
 * holds the seeded random source together with state that later steps read: the original
 * department keys, their sub-departments, the next key per table and the table that clashes chose
 * for a unique index. make runs its steps in a fixed order, so the index exists before rows go
 * into its table and store sub-departments exist before products pick them. Every choice is a draw
 * from the one generator, so the same seed and the same sequence of draws give the same store.
 * RandomStoreBase builds a fixed store without any draws.
 */
#include "RandomStore.h"

#include "merge/MergeTables.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

namespace {

// Together these give 2 groups, 4 sub-groups and 8 level-3 groups, with keys 101–102, 201–204 and
// 301–308.
constexpr int groups = 2;
constexpr int subGroups = 2;    // per group
constexpr int level3Groups = 2; // per sub-group

// Hierarchy keys: group g is department 101+g, its sub-group s sub-department 201+g*2+s,
// and that one's level-3 group l level-3 department 301+(g*2+s)*2+l.
int departmentKey(int g)
{
    return 101 + g;
}
int subDepartmentKey(int g, int s)
{
    return 201 + g * subGroups + s;
}
int level3Key(int g, int s, int l)
{
    // For example, g=1, s=0, l=1 gives 301 + (1*2+0)*2 + 1 = 306.
    return 301 + (g * subGroups + s) * level3Groups + l;
}

QStringList hierarchy()
{
    QStringList statements{QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (0, 0, 'NO DEPARTMENT')")};
    for (int g = 0; g < groups; ++g) {
        // Group codes are 20 and 21.
        const int code1 = 20 + g;
        statements.append(QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) "
                                         "values (%1, %2, 'GROUP %2')")
                              .arg(departmentKey(g))
                              .arg(code1));
        for (int s = 0; s < subGroups; ++s) {
            // For example, g=1, s=1 gives sub-group code 2102, and its level-3 groups get codes
            // 21021 and 21022.
            const int code2 = code1 * 100 + s + 1;
            statements.append(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, "
                                             "DESCRIPTION) values (%1, %2, %3, 'SUB-GROUP %3')")
                                  .arg(subDepartmentKey(g, s))
                                  .arg(departmentKey(g))
                                  .arg(code2));
            for (int l = 0; l < level3Groups; ++l)
                statements.append(QStringLiteral("insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, "
                                                 "DESCRIPTION) values (%1, %2, %3, 'LEVEL-3 GROUP %3')")
                                      .arg(level3Key(g, s, l))
                                      .arg(subDepartmentKey(g, s))
                                      .arg(code2 * 10 + l + 1));
        }
    }
    return statements;
}

class Generator
{
public:
    // A seeded QRandomGenerator gives the same sequence of draws for the same seed.
    explicit Generator(quint32 seed) : fRandom(seed) {}

    RandomStore make();

private:
    // Returns 0 to count-1; count must be positive, so oneOf needs a non-empty list.
    int pick(int count) { return int(fRandom.bounded(count)); }
    // chance(30) is true when the draw falls in 0–29, that is 30 times in 100.
    bool chance(int percent) { return pick(100) < percent; }
    template <class T> const T &oneOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }

    void storeDepartments(int count);
    void targetAttributes();
    void products();
    void tableRows();
    void clashes();
    // A row of a re-pointed table for department dept; in the table given a unique index,
    // with a value of 1 or 2 in the index's other column.
    void insertRow(const RepointedTable &table, int dept);
    QList<int> departmentsWithRows() const;

    QRandomGenerator fRandom;
    RandomStore fStore;
    QList<int> fOriginals;
    QList<int> fTargets;          // department keys of the targets
    QList<int> fOriginalSubs;     // sub-departments of the store departments
    QHash<QString, int> fNextKey; // per table, the next key of a row
    QString fUniqueTable;         // the re-pointed table given a unique index, if any
    QString fUniqueColumn;
    QSet<QString> fUniqueUsed; // "dept/value" pairs taken in that table
    // Product SIDs, counted from 1 across all products.
    int fNextProduct = 1;
};

void Generator::storeDepartments(int count)
{
    // Store department keys run from 1 to count, below the hierarchy's keys from 101.
    for (int k = 1; k <= count; ++k) {
        fOriginals.append(k);
        // With percent odds a value from `from` to `to`, otherwise "0" or "null" at even odds;
        // number(50, 1, 4) gives 1–4 half the time and "0" or "null" a quarter each.
        const auto number = [&](int percent, int from, int to) {
            return chance(percent) ? QString::number(from + pick(to - from + 1))
                   : chance(50)    ? QStringLiteral("0")
                                   : QStringLiteral("null");
        };
        fStore.statements.append(
            QStringLiteral(
                "insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION, POS_DEPT, MARGIN, REPORT_GROUP, "
                "SUPER_DEPT, SALES_NOMINAL, PURCH_NOMINAL, EXPENSE_NOMINAL) values "
                "(%1, 'Store %1', %2, %3, %4, %5, %6, %7, null)")
                .arg(k)
                .arg(chance(50) ? QString::number(10 + k) : QStringLiteral("null"))
                .arg(number(60, 5, 40), number(50, 1, 4), number(30, 1, 3), number(50, 4000, 4999),
                     number(30, 5000, 5999)));
        // Zero to two sub-departments, drawn once per department; department 3 with two gets 1030
        // and 1031.
        for (int j = 0, subs = pick(3); j < subs; ++j) {
            const int sub = 1000 + k * 10 + j;
            fOriginalSubs.append(sub);
            fStore.statements.append(QStringLiteral("insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, "
                                                    "DESCRIPTION) values (%1, %2, 'Store Sub %1')")
                                         .arg(sub)
                                         .arg(k));
        }
    }
}

void Generator::targetAttributes()
{
    for (int g = 0; g < groups; ++g) {
        // Each group, with 30 percent odds, gets POS_DEPT 90+g and a MARGIN from 10 to 29.
        if (chance(30))
            fStore.statements.append(QStringLiteral("update TBL_DEPARTMENTS set POS_DEPT = %1, MARGIN = %2 "
                                                    "where DEPT_ID = %3")
                                         .arg(90 + g)
                                         .arg(10 + pick(20))
                                         .arg(departmentKey(g)));
    }
}

void Generator::products()
{
    QList<int> hierarchySubs;
    QList<int> level3s;
    for (int g = 0; g < groups; ++g) {
        for (int s = 0; s < subGroups; ++s) {
            hierarchySubs.append(subDepartmentKey(g, s));
            for (int l = 0; l < level3Groups; ++l)
                level3s.append(level3Key(g, s, l));
        }
    }
    const auto product = [&](int dept) {
        // 0 gives no sub-department, 1 a hierarchy sub-group and 2 or 3 a store sub-department;
        // with no store sub-departments the product gets none, though the draw is still made.
        const int choice = pick(4);
        const QString sub = choice == 0 || fOriginalSubs.isEmpty() ? QStringLiteral("null")
                            : choice == 1                          ? QString::number(oneOf(hierarchySubs))
                                                                   : QString::number(oneOf(fOriginalSubs));
        const int level3Choice = pick(4);
        // One in four each: null, 0, -1 or one of the level-3 keys.
        const QString level3 = level3Choice == 0   ? QStringLiteral("null")
                               : level3Choice == 1 ? QStringLiteral("0")
                               : level3Choice == 2 ? QStringLiteral("-1")
                                                   : QString::number(oneOf(level3s));
        fStore.statements.append(
            QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID, SUB_DEPT, "
                           "L3DID) values (%1, 'Product %1', %2, %3, %4)")
                .arg(fNextProduct++)
                .arg(dept)
                .arg(sub, level3));
    };
    // Enough for any two of them to outgrow half a cache of 50 pages.
    for (int k : fOriginals) {
        // 13 to 18 products per store department, with the count drawn once.
        for (int i = 0, count = 13 + pick(6); i < count; ++i)
            product(k);
    }
    for (int g = 0; g < groups; ++g) {
        // Zero to three products per group department.
        for (int i = 0, count = pick(4); i < count; ++i)
            product(departmentKey(g));
    }
}

QList<int> Generator::departmentsWithRows() const
{
    // Store departments and the two group departments; sub-groups and level-3 groups get no rows.
    QList<int> departments = fOriginals;
    for (int g = 0; g < groups; ++g)
        departments.append(departmentKey(g));
    return departments;
}

void Generator::insertRow(const RepointedTable &table, int dept)
{
    const QString name = QLatin1String(table.table);
    const QString column = QLatin1String(table.column);
    QStringList columns;
    QStringList values;
    // The department column is skipped here and always added last with dept.
    for (const QString &key : QString::fromLatin1(table.keyColumns).split(u',')) {
        if (key == column)
            continue;
        columns.append(key);
        // INVOICE_ID and PROMO_ID stay within the two invoices and three promotions that tableRows
        // inserts first. PTYPE is 'I' three times in four. Any other key comes from the table's
        // counter, which starts at 0, so the first key is 1.
        values.append(key == QLatin1String("INVOICE_ID") ? QString::number(1 + pick(2))
                      : key == QLatin1String("PROMO_ID") ? QString::number(1 + pick(3))
                      : key == QLatin1String("PTYPE")    ? QLatin1String(chance(75) ? "'I'" : "'X'")
                                                         : QString::number(fNextKey[name]++ + 1));
    }
    if (name == fUniqueTable) {
        // A department's second row with a value it has already would break the index now.
        const int value = 1 + pick(2);
        const QString used = QStringLiteral("%1/%2").arg(dept).arg(value);
        // When the pair is already taken, the row is written without the unique column.
        if (!fUniqueUsed.contains(used)) {
            fUniqueUsed.insert(used);
            columns.append(fUniqueColumn);
            values.append(QString::number(value));
        }
    }
    columns.append(column);
    values.append(QString::number(dept));
    // The promotion keys repeat: a row that is there already is simply not added again.
    fStore.statements.append(QStringLiteral("update or insert into %1 (%2) values (%3) matching (%2)")
                                 .arg(name, columns.join(u','), values.join(u',')));
}

void Generator::tableRows()
{
    // The invoices and promotions go in before the rows that refer to them.
    fStore.statements.append(QStringLiteral("insert into TBL_INVOICES (INVOICE_ID) values (1)"));
    fStore.statements.append(QStringLiteral("insert into TBL_INVOICES (INVOICE_ID) values (2)"));
    for (int promo = 1; promo <= 3; ++promo)
        fStore.statements.append(
            QStringLiteral("insert into TBL_PROMOTIONS (PROMO_ID, DESCRIPTION) values (%1, 'Promo %1')")
                .arg(promo));
    const QList<int> departments = departmentsWithRows();
    for (const RepointedTable &table : repointedTables) {
        const bool defaults = QLatin1String(table.table) == QLatin1String("TBL_DEPT_DEFAULTS");
        for (int dept : departments) {
            // Defaults: one row at most per department, which two merged into one target clash on.
            const int rows = defaults ? (chance(50) ? 1 : 0) : chance(40) ? 1 + pick(2) : 0;
            for (int i = 0; i < rows; ++i)
                insertRow(table, dept);
        }
    }
    for (const DeletedTable &table : deletedTables) {
        const QString name = QLatin1String(table.table);
        // Departments and sub-departments already come from the hierarchy and storeDepartments.
        if (name == QLatin1String("TBL_SUB_DEPARTMENTS") || name == QLatin1String("TBL_DEPARTMENTS"))
            continue;
        // Key column by table name; any other table uses DH_ID.
        const QString key = name == QLatin1String("TBL_WHS_GROUPS")         ? QStringLiteral("WGRP_ID")
                            : name == QLatin1String("TBL_WHS_SUBGROUPS")    ? QStringLiteral("WSUB_ID")
                            : name == QLatin1String("TBL_O_PS_DEPARTMENTS") ? QStringLiteral("OPS_ID")
                                                                            : QStringLiteral("DH_ID");
        // Only store departments get these rows, each with 40 percent odds.
        for (int dept : fOriginals) {
            if (chance(40))
                fStore.statements.append(QStringLiteral("insert into %1 (%2, DEPT_ID) values (%3, %4)")
                                             .arg(name, key)
                                             .arg(fNextKey[name]++ + 1)
                                             .arg(dept));
        }
    }
}

void Generator::clashes()
{
    // Unique over the department and a column whose values are 1 or 2: a merge into a
    // department with the same value fails; a department-by-department run fails only the
    // second of two that bring the same value.
    static const char *const uniqueColumns[][2] = {
        {"TBL_BUDGET", "BUDGET_YEAR"},
        {"TBL_CASH_REC_CATEGORIES", "DESCRIPTION"},
        {"TBL_DEBTOR_DISCOUNTS", "DEBTOR_ID"},
        {"TBL_INVOICE_DETAIL", "SID"}, // re-pointed record by record
    };
    // With 70 percent odds one of the four tables is chosen; otherwise fUniqueTable stays empty.
    if (chance(70)) {
        const auto &unique = uniqueColumns[pick(int(std::size(uniqueColumns)))];
        fUniqueTable = QLatin1String(unique[0]);
        fUniqueColumn = QLatin1String(unique[1]);
        // Created before tableRows, so rows are inserted under the index, which is why insertRow
        // tracks the pairs.
        fStore.statements.append(QStringLiteral("create unique index UX_RANDOM_STORE on %1 (DEPT_ID, %2)")
                                     .arg(fUniqueTable, fUniqueColumn));
    }
    // A table the tool does not know refers to a store department, which cannot be deleted.
    if (chance(60)) {
        fStore.statements.append(
            QStringLiteral("create table TBL_LOYALTY_GROUPS (LOYALTY_ID integer not null "
                           "primary key, DEPT_ID integer, constraint FK_LOYALTY_GROUPS_DEPT "
                           "foreign key (DEPT_ID) references TBL_DEPARTMENTS (DEPT_ID))"));
        // One or two rows with keys from 1; both rows may pick the same department.
        for (int i = 1, rows = 1 + pick(2); i <= rows; ++i)
            fStore.statements.append(
                QStringLiteral("insert into TBL_LOYALTY_GROUPS (LOYALTY_ID, DEPT_ID) values "
                               "(%1, %2)")
                    .arg(i)
                    .arg(oneOf(fOriginals)));
    }
}

RandomStore Generator::make()
{
    fStore.statements = hierarchy();
    // Two to five store departments.
    storeDepartments(2 + pick(4));
    targetAttributes();
    clashes();
    products();
    tableRows();

    // A few targets shared by the departments, each at any depth.
    QList<PendingMerge> targets;
    // One to three targets, and the same target may be drawn twice. g and s are drawn even at
    // depth 0, where they go unused.
    for (int i = 0, count = 1 + pick(3); i < count; ++i) {
        const int g = pick(groups);
        const int s = pick(subGroups);
        const int depth = pick(3);
        const int key = depth == 0   ? departmentKey(g)
                        : depth == 1 ? subDepartmentKey(g, s)
                                     : level3Key(g, s, pick(level3Groups));
        // The department key and name stay 0 and empty here and are filled in per store department
        // below.
        targets.append({0, QString(), depth, key, QString()});
    }
    QList<int> order = fOriginals;
    // Shuffles from the end by swapping each place with a random one at or before it; for three
    // items, place 2 swaps with 0–2 and then place 1 swaps with 0–1.
    for (qsizetype i = order.size() - 1; i > 0; --i)
        order.swapItemsAt(i, pick(int(i + 1)));
    for (int k : order) {
        // A copy of the target, so several departments can share one.
        PendingMerge merge = oneOf(targets);
        merge.DID = k;
        merge.DEPARTMENT = QStringLiteral("Store %1").arg(k);
        fStore.merges.append(merge);
    }
    return fStore;
}

} // namespace

QStringList RandomStoreBase(int storeDepartments)
{
    // Uses no random draws: the same count always gives the same statements.
    QStringList statements = hierarchy();
    int product = 1;
    for (int k = 1; k <= storeDepartments; ++k) {
        statements.append(
            QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, DESCRIPTION) values (%1, 'Store %1')")
                .arg(k));
        // SIDs carry on across departments, so department 2 gets products 14 to 26.
        for (int i = 0; i < 13; ++i)
            statements.append(QStringLiteral("insert into TBL_PRODUCTS (SID, DESCRIPTION, DEPT_ID) values "
                                             "(%1, 'Product %1', %2)")
                                  .arg(product++)
                                  .arg(k));
    }
    return statements;
}

RandomStore MakeRandomStore(quint32 seed)
{
    // A fresh Generator for each call, so each store depends only on its seed.
    return Generator(seed).make();
}
