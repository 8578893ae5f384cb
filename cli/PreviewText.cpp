/*
 * Turns a store's plan and the preview of its merges into command-line output. PlanText lists the
 * planned merges, and PreviewText goes through each previewed department: rows re-pointed and
 * deleted, products, sub-departments that go, attribute copies and predicted problems. PreviewJson
 * puts the same facts and the plan's lists into one JSON object. Both text forms end with
 * leftAloneAndUnused, and every count in the text goes through number().
 */
#include "cli/PreviewText.h"

#include "cli/StoreOutcome.h"

#include <QJsonArray>
#include <QLocale>

namespace {

QString number(qint64 value)
{
    // The C locale keeps the digits the same whatever the user's own locale is.
    return QLocale::c().toString(value);
}

// "Item Sales 1,204, Voids 3": the tables as a merge names them.
QString tableList(const QList<TableRows> &tables)
{
    QStringList parts;
    // Each table is shown as its caption, a space and its row count, and the tables are joined
    // with ", ".
    for (const TableRows &table : tables)
        parts.append(table.caption + u' ' + number(table.rows));
    return parts.join(QStringLiteral(", "));
}

QString leftAloneAndUnused(const MergePlan &plan)
{
    QString text;
    if (!plan.leftAlone.isEmpty()) {
        // A list is printed only when it has members: a heading with its count, then one indented
        // line per item.
        text += QStringLiteral("Left alone (not in the mapping): %1\n").arg(plan.leftAlone.size());
        for (const DepartmentEntry &department : plan.leftAlone)
            text += QStringLiteral("  %1  %2\n").arg(department.key, 6).arg(department.description);
    }
    if (!plan.unused.isEmpty()) {
        text += QStringLiteral("Mapping entries that fit nothing here: %1\n").arg(plan.unused.size());
        for (const UnusedMapping &unused : plan.unused)
            text += QStringLiteral("  %1: %2\n").arg(unused.entry.description, unused.reason);
    }
    return text;
}

// Gives the "kind" strings of the JSON. Refused breaks out of the switch, so it and any value
// outside the enum return "refused".
QString kindName(PredictedProblem::Kind kind)
{
    switch (kind) {
    case PredictedProblem::Kind::UniqueKey:
        return QStringLiteral("uniqueKey");
    case PredictedProblem::Kind::PromoDuplicates:
        return QStringLiteral("promoDuplicates");
    case PredictedProblem::Kind::Refused:
        break;
    }
    return QStringLiteral("refused");
}

} // namespace

QString PlanText(const QString &database, const MergePlan &plan)
{
    // This count is taken from plan.merges, while PreviewText takes its count from the preview's
    // departments.
    QString text = QStringLiteral("%1: %2 department(s) to merge\n").arg(database).arg(plan.merges.size());
    for (const PendingMerge &merge : plan.merges)
        text += QStringLiteral("  %1  %2 -> %3\n")
                    .arg(merge.DID, 6)
                    .arg(merge.DEPARTMENT.leftJustified(30), merge.HIERARCHY);
    return text + leftAloneAndUnused(plan);
}

QString PreviewText(const QString &database, const MergePlan &plan, const MergePreviewResult &preview)
{
    // The header's failure count comes from the preview itself.
    QString text = QStringLiteral("%1: %2 department(s) to merge, %3 predicted to fail\n")
                       .arg(database)
                       .arg(preview.departments.size())
                       .arg(preview.predictedFailures());
    int index = 0;
    for (const DepartmentPreview &department : preview.departments) {
        // The departments are numbered from 1, because the index is increased before it is used.
        text += QStringLiteral("\n[%1] %2 (%3) -> %4\n")
                    .arg(++index)
                    .arg(department.DEPARTMENT)
                    .arg(department.DID)
                    .arg(department.HIERARCHY);
        // Re-pointed rows, deleted rows and sub-departments appear only when there are some, while
        // the products line is always printed.
        if (!department.repointed.isEmpty())
            text += QStringLiteral("    re-pointed: %1 rows: %2\n")
                        .arg(number(department.repointedTotal()), tableList(department.repointed));
        text += QStringLiteral("    products: %1\n").arg(number(department.products));
        if (!department.deleted.isEmpty())
            text += QStringLiteral("    deleted: %1 rows: %2\n")
                        .arg(number(department.deletedTotal()), tableList(department.deleted));
        if (!department.subDepartments.isEmpty())
            text += QStringLiteral("    sub-departments that go: %1\n")
                        .arg(department.subDepartments.join(QStringLiteral(", ")));
        for (const AttributeCopy &attribute : department.attributes)
            text +=
                QStringLiteral("    attribute %1: %2 -> %3\n")
                    .arg(attribute.column,
                         attribute.from.isEmpty() ? QStringLiteral("(none)") : attribute.from, attribute.to);
        for (const PredictedProblem &problem : department.problems)
            text +=
                (problem.failsMerge() ? QStringLiteral("    WILL FAIL: ") : QStringLiteral("    note: ")) +
                problem.text + u'\n';
    }
    // The blank line separates the last department from the lists below, and it is added only when
    // a department was printed.
    if (!preview.departments.isEmpty())
        text += u'\n';
    return text + leftAloneAndUnused(plan);
}

QJsonObject PreviewJson(const QString &database, const MergePlan &plan, const MergePreviewResult &preview)
{
    QJsonArray merges;
    for (const DepartmentPreview &department : preview.departments) {
        QJsonArray attributes;
        for (const AttributeCopy &attribute : department.attributes)
            attributes.append(QJsonObject{{QStringLiteral("column"), attribute.column},
                                          {QStringLiteral("from"), attribute.from},
                                          {QStringLiteral("to"), attribute.to}});
        QJsonArray problems;
        for (const PredictedProblem &problem : department.problems)
            problems.append(QJsonObject{{QStringLiteral("kind"), kindName(problem.kind)},
                                        {QStringLiteral("failsMerge"), problem.failsMerge()},
                                        {QStringLiteral("table"), problem.table},
                                        {QStringLiteral("constraint"), problem.constraint},
                                        {QStringLiteral("rows"), double(problem.rows)},
                                        {QStringLiteral("text"), problem.text}});
        merges.append(QJsonObject{
            {QStringLiteral("did"), department.DID},
            {QStringLiteral("department"), department.DEPARTMENT},
            {QStringLiteral("target"), department.HIERARCHY},
            {QStringLiteral("repointed"), tablesToJson(department.repointed)},
            {QStringLiteral("products"), double(department.products)},
            {QStringLiteral("deleted"), tablesToJson(department.deleted)},
            {QStringLiteral("subDepartments"), QJsonArray::fromStringList(department.subDepartments)},
            {QStringLiteral("attributes"), attributes},
            {QStringLiteral("problems"), problems},
            {QStringLiteral("predictedToFail"), department.predictedToFail()}});
    }
    QJsonArray leftAlone;
    for (const DepartmentEntry &department : plan.leftAlone)
        leftAlone.append(QJsonObject{{QStringLiteral("did"), department.key},
                                     {QStringLiteral("department"), department.description}});
    QJsonArray unused;
    for (const UnusedMapping &entry : plan.unused)
        unused.append(QJsonObject{{QStringLiteral("department"), entry.entry.description},
                                  {QStringLiteral("path"), entry.entry.codePath},
                                  {QStringLiteral("reason"), entry.reason}});
    // The top-level keys are database, merges, predictedFailures, leftAlone and unusedMappings.
    return QJsonObject{{QStringLiteral("database"), database},
                       {QStringLiteral("merges"), merges},
                       {QStringLiteral("predictedFailures"), preview.predictedFailures()},
                       {QStringLiteral("leftAlone"), leftAlone},
                       {QStringLiteral("unusedMappings"), unused}};
}
