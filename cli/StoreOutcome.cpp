#include "cli/StoreOutcome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <stdexcept>

namespace {

QJsonArray toArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

QStringList toStrings(const QJsonValue &value)
{
    QStringList texts;
    // A value that is not an array yields an empty list, and an item that is not a string becomes
    // an empty string.
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

QList<TableRows> tablesFromJson(const QJsonValue &value)
{
    QList<TableRows> tables;
    for (const QJsonValue &item : value.toArray()) {
        const QJsonObject table = item.toObject();
        // Missing keys give an empty name and caption and zero rows, not an error.
        tables.append({table.value(QStringLiteral("table")).toString(),
                       table.value(QStringLiteral("caption")).toString(),
                       qint64(table.value(QStringLiteral("rows")).toDouble())});
    }
    return tables;
}

QJsonObject departmentToJson(const DepartmentResult &department)
{
    // Some keys differ from the field names: "target" holds HIERARCHY and "did" holds DID.
    // failure.kind is absent and is rebuilt in departmentFromJson.
    return QJsonObject{{QStringLiteral("did"), department.DID},
                       {QStringLiteral("department"), department.DEPARTMENT},
                       {QStringLiteral("target"), department.HIERARCHY},
                       {QStringLiteral("attempted"), department.attempted},
                       {QStringLiteral("merged"), department.merged},
                       {QStringLiteral("milliseconds"), double(department.milliseconds)},
                       {QStringLiteral("repointed"), tablesToJson(department.repointed)},
                       {QStringLiteral("products"), double(department.products)},
                       {QStringLiteral("promoDuplicates"), double(department.promoDuplicates)},
                       {QStringLiteral("deleted"), tablesToJson(department.deleted)},
                       {QStringLiteral("copiedAttributes"), toArray(department.copiedAttributes)},
                       {QStringLiteral("reason"), department.failure.reason},
                       {QStringLiteral("failedTable"), department.failure.table},
                       {QStringLiteral("constraint"), department.failure.constraint},
                       {QStringLiteral("serverText"), department.failure.serverText}};
}

DepartmentResult departmentFromJson(const QJsonObject &object)
{
    DepartmentResult department;
    department.DID = object.value(QStringLiteral("did")).toInt();
    department.DEPARTMENT = object.value(QStringLiteral("department")).toString();
    department.HIERARCHY = object.value(QStringLiteral("target")).toString();
    department.attempted = object.value(QStringLiteral("attempted")).toBool();
    department.merged = object.value(QStringLiteral("merged")).toBool();
    department.milliseconds = qint64(object.value(QStringLiteral("milliseconds")).toDouble());
    department.repointed = tablesFromJson(object.value(QStringLiteral("repointed")));
    department.products = qint64(object.value(QStringLiteral("products")).toDouble());
    department.promoDuplicates = qint64(object.value(QStringLiteral("promoDuplicates")).toDouble());
    department.deleted = tablesFromJson(object.value(QStringLiteral("deleted")));
    department.copiedAttributes = toStrings(object.value(QStringLiteral("copiedAttributes")));
    // The failure's kind was not saved, so a department that was attempted but not merged gets
    // Other. Every other department keeps the default kind.
    if (department.attempted && !department.merged)
        department.failure.kind = MergeFailure::Kind::Other;
    department.failure.reason = object.value(QStringLiteral("reason")).toString();
    department.failure.table = object.value(QStringLiteral("failedTable")).toString();
    department.failure.constraint = object.value(QStringLiteral("constraint")).toString();
    department.failure.serverText = object.value(QStringLiteral("serverText")).toString();
    return department;
}

} // namespace

QJsonArray tablesToJson(const QList<TableRows> &tables)
{
    QJsonArray array;
    for (const TableRows &table : tables)
        array.append(QJsonObject{{QStringLiteral("table"), table.table},
                                 {QStringLiteral("caption"), table.caption},
                                 {QStringLiteral("rows"), double(table.rows)}});
    return array;
}

int StoreOutcome::mergedCount() const
{
    // A department counts as merged on its merged flag alone, whether or not attempted is set.
    return int(std::count_if(departments.begin(), departments.end(),
                             [](const DepartmentResult &department) { return department.merged; }));
}

int StoreOutcome::failedCount() const
{
    // Failed means it had its turn and was not merged.
    return int(std::count_if(departments.begin(), departments.end(), [](const DepartmentResult &department) {
        return department.attempted && !department.merged;
    }));
}

int StoreOutcome::notAttemptedCount() const
{
    // Everything that is neither merged nor failed. For example, 5 departments with 3 merged and 1
    // failed leave 5 - 3 - 1 = 1.
    return int(departments.size()) - mergedCount() - failedCount();
}

QJsonObject StoreOutcome::toJson() const
{
    QJsonArray merges;
    for (const DepartmentResult &department : departments)
        merges.append(departmentToJson(department));
    // The merged, failed and notAttempted counts are computed at write time and are not read back
    // by fromJson.
    return QJsonObject{{QStringLiteral("command"), command},
                       {QStringLiteral("database"), database},
                       {QStringLiteral("started"), started.toString(Qt::ISODate)},
                       {QStringLiteral("milliseconds"), double(milliseconds)},
                       {QStringLiteral("exitCode"), exitCode},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("merged"), mergedCount()},
                       {QStringLiteral("failed"), failedCount()},
                       {QStringLiteral("notAttempted"), notAttemptedCount()},
                       {QStringLiteral("interrupted"), interrupted},
                       {QStringLiteral("safetyCopy"), safetyCopy},
                       {QStringLiteral("htmlReport"), htmlReport},
                       {QStringLiteral("departments"), merges},
                       {QStringLiteral("leftAlone"), toArray(leftAlone)},
                       {QStringLiteral("unusedMappings"), toArray(unusedMappings)}};
}

StoreOutcome StoreOutcome::fromJson(const QJsonObject &object)
{
    StoreOutcome outcome;
    outcome.command = object.value(QStringLiteral("command")).toString();
    outcome.database = object.value(QStringLiteral("database")).toString();
    // A missing or malformed date gives an invalid QDateTime, not an error.
    outcome.started = QDateTime::fromString(object.value(QStringLiteral("started")).toString(), Qt::ISODate);
    outcome.milliseconds = qint64(object.value(QStringLiteral("milliseconds")).toDouble());
    // A missing or non-numeric exitCode falls back to 2, the same as the struct's default.
    outcome.exitCode = object.value(QStringLiteral("exitCode")).toInt(2);
    outcome.message = object.value(QStringLiteral("message")).toString();
    outcome.interrupted = object.value(QStringLiteral("interrupted")).toBool();
    outcome.safetyCopy = object.value(QStringLiteral("safetyCopy")).toString();
    outcome.htmlReport = object.value(QStringLiteral("htmlReport")).toString();
    for (const QJsonValue &item : object.value(QStringLiteral("departments")).toArray())
        outcome.departments.append(departmentFromJson(item.toObject()));
    outcome.leftAlone = toStrings(object.value(QStringLiteral("leftAlone")));
    outcome.unusedMappings = toStrings(object.value(QStringLiteral("unusedMappings")));
    return outcome;
}

void WriteOutcomeJson(const StoreOutcome &outcome, const QString &fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier report intact.
    QSaveFile file(fileName);
    // The checks short-circuit, so errorString describes the first step that failed: open, write
    // or commit.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(outcome.toJson()).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        throw std::runtime_error(QStringLiteral("report \"%1\" cannot be written: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
}

bool ReadOutcomeJson(const QString &fileName, StoreOutcome &outcome)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Content that does not parse gives a null document, which fails the isObject check below.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Requiring exitCode keeps other JSON objects from being taken for an outcome.
    if (!document.isObject() || !document.object().contains(QStringLiteral("exitCode")))
        return false;
    // The outcome is replaced only on success; when false is returned, the caller's object is left
    // untouched.
    outcome = StoreOutcome::fromJson(document.object());
    return true;
}
