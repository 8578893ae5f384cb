/*
 * Builds the department-path select, runs it on a caller's query and turns each record into a
 * DepartmentPath. ReadPath finds the deepest level present from which level keys are non-NULL, and
 * takes the key and VAT texts from that level's columns. It also fills a six-value sort key.
 * LoadDepartmentPaths closes the query before and after reading, also when a read throws, and
 * stable-sorts the result by that key.
 */
#include "DepartmentPaths.h"

#include "core/db/Query.h"

#include <algorithm>
#include <limits>

namespace {

// The smallest qint64, so a NULL code or key sorts before every real value; a shorter path sorts
// before any longer one that shares its upper levels.
constexpr qint64 NullSortKey = std::numeric_limits<qint64>::min();

qint64 SortValue(const db::Field &field)
{
    return field.IsNull() ? NullSortKey : field.AsLargeInt();
}

DepartmentPath ReadPath(const db::Query &query)
{
    auto text = [&query](const char *name) { return query.FieldByName(QLatin1String(name)).AsString(); };
    auto present = [&query](const char *name) { return !query.FieldByName(QLatin1String(name)).IsNull(); };

    DepartmentPath path;
    path.l1Code = text("L1CODE");
    path.l1Desc = text("L1DESC");
    path.l2Code = text("L2CODE");
    path.l2Desc = text("L2DESC");
    path.l3Code = text("L3CODE");
    path.l3Desc = text("L3DESC");

    // The left joins leave the keys of missing levels NULL.
    const char *const prefixes[] = {"L1", "L2", "L3"};
    // Example: a sub-department 13 with no level-3 row gives L3DID NULL and L2DID 13, so level is
    // 2, the prefix is "L2" and hid reads L2DID as "13".
    const int level = present("L3DID") ? 3 : present("L2DID") ? 2 : 1;
    const QString prefix = QLatin1String(prefixes[level - 1]);
    path.hid = query.FieldByName(prefix + QLatin1String("DID")).AsString();
    path.salesVat = query.FieldByName(prefix + QLatin1String("SVDSC")).AsString();
    path.purchVat = query.FieldByName(prefix + QLatin1String("PVDSC")).AsString();

    // Each code is followed by its key. Two level-1 departments sharing code 5, with keys 30 and
    // 31, therefore keep all of key 30's paths ahead of key 31's.
    const char *const sortFields[] = {"L1CODE", "L1DID", "L2CODE", "L2DID", "L3CODE", "L3DID"};
    for (int i = 0; i < 6; ++i)
        path.sortKey[i] = SortValue(query.FieldByName(QLatin1String(sortFields[i])));
    return path;
}

} // namespace

QString DepartmentPathSelect()
{
    return QStringLiteral(
        "select\r\n"
        "  l1.DEPT_ID as L1DID, l1.L1CODE as L1CODE, l1.DESCRIPTION as L1DESC, l1.VAT_ID as L1SVID, "
        "l1.PURCH_VAT as L1PVID, l1v1.DESCRIPTION as L1SVDSC, l1v2.DESCRIPTION as L1PVDSC,\r\n"
        "  l2.SUB_DEPT as L2DID, l2.L2CODE as L2CODE, l2.DESCRIPTION as L2DESC, l2.SALES_VID as L2SVID, "
        "l2.PURCH_VID as L2PVID, l2v1.DESCRIPTION as L2SVDSC, l2v2.DESCRIPTION as L2PVDSC,\r\n"
        "  l3.L3DID as L3DID, l3.L3CODE as L3CODE, l3.DESCRIPTION as L3DESC, l3.SALES_VID as L3SVID, "
        "l3.PURCH_VID as L3PVID, l3v1.DESCRIPTION as L3SVDSC, l3v2.DESCRIPTION as L3PVDSC\r\n"
        " from TBL_DEPARTMENTS l1\r\n"
        "  left join TBL_SUB_DEPARTMENTS l2 on l2.DEPT_ID = l1.DEPT_ID\r\n"
        "  left join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT\r\n"
        "  left join TBL_VAT_CODES l1v1 on l1v1.VAT_ID = l1.VAT_ID\r\n"
        "  left join TBL_VAT_CODES l1v2 on l1v2.VAT_ID = l1.PURCH_VAT\r\n"
        "  left join TBL_VAT_CODES l2v1 on l2v1.VAT_ID = l2.SALES_VID\r\n"
        "  left join TBL_VAT_CODES l2v2 on l2v2.VAT_ID = l2.PURCH_VID\r\n"
        "  left join TBL_VAT_CODES l3v1 on l3v1.VAT_ID = l3.SALES_VID\r\n"
        "  left join TBL_VAT_CODES l3v2 on l3v2.VAT_ID = l3.PURCH_VID\r\n"
        " where l1.DEPT_ID > 0");
}

QList<DepartmentPath> LoadDepartmentPaths(db::Query &query)
{
    QList<DepartmentPath> paths;
    // Closing first lets the shared query take the new select whatever state an earlier user left
    // it in.
    query.Close();
    query.setSQL(DepartmentPathSelect());
    try {
        query.Open();
        for (; !query.Eof(); query.Next())
            paths.append(ReadPath(query));
    } catch (...) {
        // The next user of the shared query must not find it half-read.
        query.Close();
        // Rethrows so the caller decides how to report the failure; nothing read so far is
        // returned.
        throw;
    }
    // Closed on success too, so a load never leaves the shared query active.
    query.Close();
    // Lexicographic over the six values: level-1 code, then level-1 key, then levels 2 and 3 the
    // same way; stable_sort keeps fetch order where all six are equal.
    std::stable_sort(paths.begin(), paths.end(), [](const DepartmentPath &a, const DepartmentPath &b) {
        return std::lexicographical_compare(std::begin(a.sortKey), std::end(a.sortKey), std::begin(b.sortKey),
                                            std::end(b.sortKey));
    });
    return paths;
}
