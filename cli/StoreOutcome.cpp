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
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

} // namespace

int StoreOutcome::mergedCount() const
{
    return int(std::count_if(departments.begin(), departments.end(),
                             [](const DepartmentOutcome &department) { return department.merged; }));
}

int StoreOutcome::failedCount() const
{
    return int(departments.size()) - mergedCount();
}

QJsonObject StoreOutcome::toJson() const
{
    QJsonArray merges;
    for (const DepartmentOutcome &department : departments)
        merges.append(QJsonObject{{QStringLiteral("did"), department.DID},
                                  {QStringLiteral("department"), department.DEPARTMENT},
                                  {QStringLiteral("target"), department.HIERARCHY},
                                  {QStringLiteral("merged"), department.merged}});
    return QJsonObject{{QStringLiteral("database"), database},
                       {QStringLiteral("started"), started.toString(Qt::ISODate)},
                       {QStringLiteral("milliseconds"), double(milliseconds)},
                       {QStringLiteral("exitCode"), exitCode},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("merged"), mergedCount()},
                       {QStringLiteral("failed"), failedCount()},
                       {QStringLiteral("interrupted"), interrupted},
                       {QStringLiteral("safetyCopy"), safetyCopy},
                       {QStringLiteral("departments"), merges},
                       {QStringLiteral("leftAlone"), toArray(leftAlone)},
                       {QStringLiteral("unusedMappings"), toArray(unusedMappings)},
                       {QStringLiteral("triggersRepaired"), toArray(triggersRepaired)}};
}

StoreOutcome StoreOutcome::fromJson(const QJsonObject &object)
{
    StoreOutcome outcome;
    outcome.database = object.value(QStringLiteral("database")).toString();
    outcome.started = QDateTime::fromString(object.value(QStringLiteral("started")).toString(), Qt::ISODate);
    outcome.milliseconds = qint64(object.value(QStringLiteral("milliseconds")).toDouble());
    outcome.exitCode = object.value(QStringLiteral("exitCode")).toInt(2);
    outcome.message = object.value(QStringLiteral("message")).toString();
    outcome.interrupted = object.value(QStringLiteral("interrupted")).toBool();
    outcome.safetyCopy = object.value(QStringLiteral("safetyCopy")).toString();
    for (const QJsonValue &item : object.value(QStringLiteral("departments")).toArray()) {
        const QJsonObject department = item.toObject();
        outcome.departments.append({department.value(QStringLiteral("did")).toInt(),
                                    department.value(QStringLiteral("department")).toString(),
                                    department.value(QStringLiteral("target")).toString(),
                                    department.value(QStringLiteral("merged")).toBool()});
    }
    outcome.leftAlone = toStrings(object.value(QStringLiteral("leftAlone")));
    outcome.unusedMappings = toStrings(object.value(QStringLiteral("unusedMappings")));
    outcome.triggersRepaired = toStrings(object.value(QStringLiteral("triggersRepaired")));
    return outcome;
}

void WriteOutcomeJson(const StoreOutcome &outcome, const QString &fileName)
{
    QSaveFile file(fileName);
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
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject() || !document.object().contains(QStringLiteral("exitCode")))
        return false;
    outcome = StoreOutcome::fromJson(document.object());
    return true;
}
