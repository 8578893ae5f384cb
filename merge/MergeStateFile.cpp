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

QStringList MergeStateFile::switchedOffTriggers() const
{
    const IniFile ini(fFileName);
    QStringList names;
    for (const QString &key : ini.readSection(triggersSection)) {
        const QString name = ini.readString(triggersSection, key, QString());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void MergeStateFile::recordSwitchedOffTriggers(const QStringList &names) const
{
    IniFile ini(fFileName);
    ini.eraseSection(triggersSection);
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
