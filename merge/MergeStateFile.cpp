#include "merge/MergeStateFile.h"

#include "app/IniFile.h"
#include "app/uUtils.h"
#include "db/uLog.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

const QString appliedSection = QStringLiteral("APPLIED");
// Keys are numbers: trigger names may differ only by case, which INI keys ignore.
const QString triggersSection = QStringLiteral("SWITCHED_OFF_TRIGGERS");
const QString triggersDatabaseKey = QStringLiteral("Database");

} // namespace

AppliedPath ParseAppliedPath(const QString &path)
{
    AppliedPath result;
    const QStringList fields = path.split(u'-');
    for (int i = 0; i < fields.size(); ++i) {
        const qint64 value = TextToInt(fields.at(i), 0);
        if (value <= 0)
            break;
        result.depth = i;
        result.code = value;
    }
    return result;
}

QString MergeStateFile::defaultFileName()
{
    const QFileInfo program(ModuleFileName());
    return program.dir().filePath(program.completeBaseName() + QStringLiteral(".ini"));
}

QList<AppliedMerge> MergeStateFile::appliedMerges() const
{
    const IniFile ini(fFileName);
    QList<AppliedMerge> merges;
    for (const QString &key : ini.readSection(appliedSection))
        merges.append({key, ini.readString(appliedSection, key, QString())});
    return merges;
}

void MergeStateFile::recordApplied(const QList<AppliedMerge> &merges) const
{
    IniFile ini(fFileName);
    for (const AppliedMerge &merge : merges) {
        try {
            ini.writeString(appliedSection, merge.description, merge.codePath);
        } catch (const std::invalid_argument &error) {
            LogDebug(QStringLiteral("Merge of \"%1\" not recorded in %2: %3")
                         .arg(merge.description, fFileName, QString::fromUtf8(error.what())),
                     0);
        }
    }
    ini.save();
}

QStringList MergeStateFile::switchedOffTriggers(const QString &database) const
{
    const IniFile ini(fFileName);
    const QString recordedDatabase = ini.readString(triggersSection, triggersDatabaseKey, QString());
    if (!database.isEmpty() && !recordedDatabase.isEmpty() && recordedDatabase != database)
        return {};
    QStringList names;
    for (const QString &key : ini.readSection(triggersSection)) {
        if (key.compare(triggersDatabaseKey, Qt::CaseInsensitive) == 0)
            continue;
        const QString name = ini.readString(triggersSection, key, QString());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void MergeStateFile::recordSwitchedOffTriggers(const QStringList &names, const QString &database) const
{
    // A record of no triggers is no record.
    if (names.isEmpty()) {
        clearSwitchedOffTriggers();
        return;
    }
    IniFile ini(fFileName);
    ini.eraseSection(triggersSection);
    if (!database.isEmpty())
        ini.writeString(triggersSection, triggersDatabaseKey, database);
    for (int i = 0; i < names.size(); ++i)
        ini.writeString(triggersSection, QString::number(i + 1), names.at(i));
    ini.save();
}

void MergeStateFile::clearSwitchedOffTriggers() const
{
    IniFile ini(fFileName);
    if (!ini.sectionExists(triggersSection))
        return;
    ini.eraseSection(triggersSection);
    ini.save();
}
