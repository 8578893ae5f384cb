/*
 * Copies the wholesaler hierarchy into the three department levels. forceAll reads each level-3
 * wholesaler row joined to its level-1 and level-2 rows, and ForceHierarchy forces the levels top
 * down, each found or made key becoming the parent of the next. ForceDepartment finds a department
 * by code under that parent; failing that, it adopts an uncoded row of the same description, or
 * else inserts one. It renames a found row whose description differs. Changes gather in fResult
 * for the summary texts. run wraps forceAll in a committed transaction; forceAll alone uses the
 * caller's transaction.
 */
#include "merge/HierarchyForcing.h"

#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/db/DeptLevels.h"
#include "core/db/FbError.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"

#include <limits>

namespace {

// Cuts after whole characters, so a letter outside the BMP is never split.
QString leftCharacters(const QString &text, int count)
{
    // A high surrogate followed by another unit counts as one character. With count 2, "a😀b" gives
    // end 1, then 3, and so returns "a😀".
    qsizetype end = 0;
    for (int taken = 0; end < text.size() && taken < count; ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

// Inner joins: a level-3 row (L5 set, no L7) comes back only with a level-2 row of the same L3 and
// no L5, and a level-1 row of the same L1 and no L3. Rows lacking either are not returned.
const QString wholesalerSelect = QStringLiteral(
    "select h1.L1 as L1, h2.L3 as L2, h3.L5 as L3, h1.DESCRIPTION as L1DESC, h2.DESCRIPTION as L2DESC, "
    "h3.DESCRIPTION as L3DESC\n"
    "from TBL_WHS_HIERARCHY h3\n"
    "join TBL_WHS_HIERARCHY h2 on h2.L3 = h3.L3 and (h2.L5 is null or h2.L5 = 0)\n"
    "join TBL_WHS_HIERARCHY h1 on h1.L1 = h3.L1 and (h1.L3 is null or h1.L3 = 0)\n"
    "where (h3.L5 > 0 and (h3.L7 is null or h3.L7 = 0))\n"
    "order by 1, 2, 3");

// Like LogQuery at level 0, but for every kind of statement: LogQuery passes over an
// INSERT, and a failed insert is what most needs looking at.
void logFailedStatement(const db::Query &query)
{
    // Parameters are logged by name with their values as text.
    QList<QPair<QString, QString>> params;
    for (int i = 0; i < query.ParamCount(); ++i)
        params.append({query.Params(i).Name(), query.Params(i).AsString()});
    LogDebug(BuildSqlRecord(query.SQLLines(), params), 0);
}

} // namespace

// ForceDepartment compares and stores descriptions only in this form: the adoption lookup matches
// it against upper(DESCRIPTION), and the rename check compares it to the stored text.
QString HierarchyForcing::storedDescription(const QString &description)
{
    // Upper-casing can lengthen a text ("ß" gives "SS"), so cut again afterwards.
    return leftCharacters(leftCharacters(description, HierarchyForcing::StoredDescriptionLength).toUpper(),
                          HierarchyForcing::StoredDescriptionLength);
}

namespace {

// With withPrevious, a renamed department reads "OLD → NEW".
QString names(const QList<ForcedDepartment> &departments, bool withPrevious)
{
    QStringList texts;
    for (const ForcedDepartment &department : departments)
        texts.append(withPrevious ? department.previous + QStringLiteral(" → ") + department.description
                                  : department.description);
    return texts.join(QStringLiteral(", "));
}

// A count, with the names when they fit on a line.
QString part(const char *verb, const QList<ForcedDepartment> &departments, bool withPrevious)
{
    // One created "FRUIT" gives "created 1 department (FRUIT)". Four give "created 4 departments",
    // without names.
    constexpr int namesShown = 3;
    QString text = QStringLiteral("%1 %2 department%3")
                       .arg(QLatin1String(verb))
                       .arg(departments.size())
                       .arg(departments.size() == 1 ? QString() : QStringLiteral("s"));
    if (departments.size() <= namesShown)
        text += QStringLiteral(" (") + names(departments, withPrevious) + u')';
    return text;
}

} // namespace

namespace {

// The parts of a summary, with the verbs of a past or of a coming forcing step.
QStringList parts(const ForcingResult &result, const char *created, const char *adopted, const char *renamed)
{
    // The parts keep the order created, adopted, renamed. An empty list adds no part.
    QStringList texts;
    if (!result.created.isEmpty())
        texts.append(part(created, result.created, false));
    if (!result.adopted.isEmpty())
        texts.append(part(adopted, result.adopted, false));
    if (!result.renamed.isEmpty())
        texts.append(part(renamed, result.renamed, true));
    return texts;
}

} // namespace

QString ForcingResult::summary() const
{
    const QStringList texts = parts(*this, "created", "adopted", "renamed");
    // Nothing changed gives an empty string.
    if (texts.isEmpty())
        return QString();
    return QStringLiteral("Opening the window ") + texts.join(QStringLiteral(", ")) +
           QStringLiteral(" from the wholesaler hierarchy.");
}

QString ForcingResult::prediction() const
{
    const QStringList texts = parts(*this, "create", "adopt", "rename");
    // Unlike summary, always returns a sentence.
    if (texts.isEmpty())
        return QStringLiteral("Before merging, forcing the wholesaler hierarchy will change no department.");
    return QStringLiteral("Before merging, forcing the wholesaler hierarchy will ") +
           texts.join(QStringLiteral(", ")) + u'.';
}

QString ForcingResult::details() const
{
    // After the summary, one line per non-empty list, naming every department even past three.
    QString text = summary();
    if (!created.isEmpty())
        text += QStringLiteral("\nCreated: ") + names(created, false);
    if (!adopted.isEmpty())
        text += QStringLiteral("\nAdopted: ") + names(adopted, false);
    if (!renamed.isEmpty())
        text += QStringLiteral("\nRenamed: ") + names(renamed, true);
    return text;
}

// Uses generator keys and commits. On an error it closes both queries, rolls back, and logs and
// shows the message without rethrowing.
ForcingResult HierarchyForcing::run()
{
    db::Connection &conx = fDm.conx;
    try {
        conx.StartTransaction();
        forceAll(Keys::Generators);
        conx.Commit();
    } catch (const std::exception &error) {
        fDm.q1.Close();
        fDm.q2.Close();
        RollbackQuietly(conx);
        const QString message = ExceptionText(error);
        LogDebug(message, 0);
        fReporter.showError(message);
        // The lists may hold changes that were just rolled back, so the result is reset, which
        // also leaves succeeded false.
        fResult = ForcingResult();
    }
    return fResult;
}

void HierarchyForcing::forceAll(Keys keys)
{
    const DebugLevelScope traceLevel;
    // Each call starts over: result, key mode and preview key are reset.
    fResult = ForcingResult();
    fKeys = keys;
    // Preview keys count down: the first new department gets 2147483647, the next 2147483646.
    fNextPreviewKey = std::numeric_limits<qint32>::max();
    db::Query &q1 = fDm.q1;
    fReporter.showProgress(QStringLiteral("Forcing Departments"));
    q1.Close();
    q1.setSQL(wholesalerSelect);
    q1.Open();
    // RecordCount sets the progress range to one step per wholesaler row.
    fReporter.setProgressMax(q1.RecordCount());
    for (; !q1.Eof(); q1.Next()) {
        fReporter.stepProgress();
        ForceHierarchy(q1.FieldByName(QStringLiteral("L1")).AsInteger(),
                       q1.FieldByName(QStringLiteral("L2")).AsInteger(),
                       q1.FieldByName(QStringLiteral("L3")).AsInteger(),
                       q1.FieldByName(QStringLiteral("L1DESC")).AsString(),
                       q1.FieldByName(QStringLiteral("L2DESC")).AsString(),
                       q1.FieldByName(QStringLiteral("L3DESC")).AsString());
    }
    q1.Close();
    // Reached only when every row went through; an exception leaves succeeded false.
    fResult.succeeded = true;
}

qint32 HierarchyForcing::nextKey(const QString &generator)
{
    // Post-decrement: the current value is returned, then lowered.
    if (fKeys == Keys::Preview)
        return fNextPreviewKey--;
    db::Query &q2 = fDm.q2;
    q2.setSQL(QStringLiteral("select next value for ") + generator + QStringLiteral(" from rdb$database"));
    q2.Open();
    const qint32 key = q2.Fields(0).AsInteger();
    q2.Close();
    return key;
}

void HierarchyForcing::ForceHierarchy(qint32 aL1, qint32 aL2, qint32 aL3, const QString &aL1Desc,
                                      const QString &aL2Desc, const QString &aL3Desc)
{
    // A code of 0 or less stops the walk. For example, L2 = 0 forces only level 1, and a level-1
    // key that is not positive keeps levels 2 and 3 from being forced.
    if (aL1 <= 0)
        return;
    const qint32 key1 = ForceDepartment(1, 0, aL1, aL1Desc);
    if (aL2 <= 0 || key1 <= 0)
        return;
    const qint32 key2 = ForceDepartment(2, key1, aL2, aL2Desc);
    if (aL3 <= 0 || key2 <= 0)
        return;
    ForceDepartment(3, key2, aL3, aL3Desc);
}

qint32 HierarchyForcing::ForceDepartment(int aLevel, qint32 aParentKey, qint32 aCode,
                                         const QString &aDescription)
{
    // The level's descriptor supplies the table, key, parent, code and generator names used in
    // every statement below.
    const DeptLevel &descriptor = DeptLevelOf(aLevel);
    const QString &table = descriptor.table;
    const QString &keyColumn = descriptor.key;
    const QString &parentColumn = descriptor.parent;
    const QString &codeColumn = descriptor.code;
    // At level 1 the parent key is 0, so lookups go by code alone. The same holds when the
    // descriptor has no parent column.
    const bool hasParent = aParentKey > 0 && !parentColumn.isEmpty();
    const QString parentCondition = QStringLiteral("\nand ") + parentColumn + QStringLiteral(" = :PID");
    const QString description = storedDescription(aDescription);
    db::Query &q2 = fDm.q2;
    try {
        q2.Close();
        q2.setSQL(QStringLiteral("select ") + keyColumn + QStringLiteral(", DESCRIPTION from ") + table +
                  QStringLiteral(" where ") + codeColumn + QStringLiteral(" = :CDE") +
                  (hasParent ? parentCondition : QString()));
        q2.ParamByName(QStringLiteral("CDE")).setValue(aCode);
        if (hasParent)
            q2.ParamByName(QStringLiteral("PID")).setValue(aParentKey);
        q2.Open();
        // The first row found, if any, gives the key and the stored description.
        qint32 key = q2.Eof() ? 0 : q2.Fields(0).AsInteger();
        const QString storedText = q2.Eof() ? QString() : q2.Fields(1).AsString();
        q2.Close();

        // No row carries this code under this parent.
        if (key < 1) {
            // Only a row under the same parent may be adopted: one of another parent would
            // keep that parent, and the next opening, looking it up by code under this
            // parent, would not find it and create a second department.
            q2.setSQL(QStringLiteral("select ") + keyColumn + QStringLiteral(" from ") + table +
                      QStringLiteral(" where upper(DESCRIPTION) = :DSC and (") + codeColumn +
                      QStringLiteral(" is null or ") + codeColumn + QStringLiteral(" = 0)") +
                      (hasParent ? parentCondition : QString()));
            q2.ParamByName(QStringLiteral("DSC")).setValue(description);
            if (hasParent)
                q2.ParamByName(QStringLiteral("PID")).setValue(aParentKey);
            q2.Open();
            key = q2.Eof() ? 0 : q2.Fields(0).AsInteger();
            q2.Close();

            if (key > 0) {
                // Adoption only sets the code; the row keeps its description and parent.
                fResult.adopted.append({aLevel, description, QString()});
                q2.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ") + codeColumn +
                          QStringLiteral(" = :CDE where ") + keyColumn + QStringLiteral(" = :DID"));
                q2.ParamByName(QStringLiteral("CDE")).setValue(aCode);
                q2.ParamByName(QStringLiteral("DID")).setValue(key);
            } else {
                // nextKey may run its own statement on q2 and close it, so it must come before the
                // insert is prepared on q2.
                key = nextKey(descriptor.generator);
                fResult.created.append({aLevel, description, QString()});
                if (hasParent)
                    q2.setSQL(QStringLiteral("insert into ") + table + QStringLiteral(" (") + keyColumn +
                              QStringLiteral(", DESCRIPTION, ") + codeColumn + u',' + parentColumn +
                              QStringLiteral(") values (:DID, :DSC, :CDE, :PID)"));
                else
                    q2.setSQL(QStringLiteral("insert into ") + table + QStringLiteral(" (") + keyColumn +
                              QStringLiteral(", DESCRIPTION, ") + codeColumn +
                              QStringLiteral(") values (:DID, :DSC, :CDE)"));
                q2.ParamByName(QStringLiteral("DID")).setValue(key);
                q2.ParamByName(QStringLiteral("DSC")).setValue(description);
                q2.ParamByName(QStringLiteral("CDE")).setValue(aCode);
                if (hasParent)
                    q2.ParamByName(QStringLiteral("PID")).setValue(aParentKey);
            }
            // Runs whichever was prepared, the adopting update or the insert.
            q2.ExecSQL();
        } else if (storedText != description) {
            // The distinct-from condition lets RowsAffected count only a real change, so renamed
            // records only rows whose text actually changed.
            q2.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set DESCRIPTION = :DSC1 where ") +
                      keyColumn + QStringLiteral(" = :DID and DESCRIPTION is distinct from :DSC2"));
            q2.ParamByName(QStringLiteral("DSC1")).setValue(description);
            q2.ParamByName(QStringLiteral("DID")).setValue(key);
            q2.ParamByName(QStringLiteral("DSC2")).setValue(description);
            q2.ExecSQL();
            if (q2.RowsAffected() > 0)
                fResult.renamed.append({aLevel, description, storedText});
        }
        q2.Close();
        return key;
    } catch (...) {
        logFailedStatement(q2);
        q2.Close();
        throw;
    }
}
