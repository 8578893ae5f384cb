#pragma once

#include "merge/NodeData.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Tdm;

// A department as the loading statements deliver it.
struct DepartmentRecord
{
    TNodeData Data;      // key and code of the department's own level
    qint32 ParentID = 0; // levels 2 and 3
    QString CodeText;    // the code as the tree shows it before padding
    QString Description;
};

// The SQL of the free-product assignment: the hierarchy and the departments with
// free products, the product list of one department ordered by recent sales, and
// the assignment of products to a level-3 department in one transaction. A product
// is free while its L3DID is null or not above 0.
//
// Works on the data module's q1 (walks, lists, updates) and q2 (counts inside a
// walk). Database errors travel as db::FbError.
class ProductAssignment
{
public:
    using Clock = std::function<QDateTime()>;
    // Told the record count before a walk starts.
    using RecordCount = std::function<void(int count)>;

    // The clock gives the local date and time that "six months back" starts from.
    explicit ProductAssignment(Tdm &data, Clock clock = {});

    // The first day whose sales count: six calendar months before now, the day of the
    // month lowered to the target month's last day where that month is shorter.
    static QDate SalesSince(const QDateTime &now);
    // Midnight at the start of SalesSince for the clock's present time.
    QDateTime salesSinceMidnight() const;

    // Level-1 departments (key above 0) ordered by code, each with its free-product count.
    void walkDepartments(const RecordCount &started,
                         const std::function<void(const DepartmentRecord &, int freeProducts)> &each);
    // Active sub-departments (level 2) or level-3 departments (level 3) ordered by
    // parent, code and description.
    void walkLevel(int level, const RecordCount &started,
                   const std::function<void(const DepartmentRecord &)> &each);

    // Free products of one department; on q2, so that it can run inside a walk.
    int freeProductCount(qint32 departmentId);
    // Free products of all departments.
    int freeProductTotal();
    // The picker's items: one per level-1 department with free products.
    QStringList departmentItems();

    // Opens q1 on the department's free products, best sellers since
    // salesSinceMidnight() first (fields SID, DESCRIPTION, QTY), for the grid to load.
    void openProductList(qint32 departmentId);

    // Gives every product of keys the level-3 department, all or none. step runs
    // before each product. On failure the transaction is rolled back and the error
    // raised again.
    void assignProducts(const QList<qint32> &keys, qint32 level3Id, const std::function<void()> &step = {});

    // Picker item of a department: "ID@description (count)".
    static QString departmentItem(qint32 id, const QString &description, int freeProducts);
    // Tree node text: the code padded with "0" to 4 characters (longer codes stay
    // whole), a space and the description.
    static QString nodeText(const QString &codeText, const QString &description);

private:
    Tdm &fData;
    Clock fClock;
};
