/*
 * Keeps the program's INI state file: section APPLIED maps each original department's description
 * to its target's code path, and one SWITCHED_OFF_TRIGGERS section per database lists trigger
 * names under numbered keys. Readers load the file afresh on every call. Every writer goes through
 * modify, which takes a lock file beside the INI, loads it, applies the change and saves only when
 * the change reports one. A trigger section also carries the database's file name and creation
 * value, and is read back for a database only when both still match.
 */
#include "merge/MergeStateFile.h"

#include "core/IniFile.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <stdexcept>

namespace {

const QString appliedSection = QLatin1String(MergeStateFile::AppliedSection);
// One section per database, named after its identity. Keys are numbers: trigger names may
// differ only by case, which INI keys ignore.
const QString triggersSectionPrefix = QStringLiteral("SWITCHED_OFF_TRIGGERS ");
// Identity keys written into every trigger section next to the numbered names; recordedNames skips
// them.
const QString databaseKey = QStringLiteral("Database");
const QString createdKey = QStringLiteral("Created");

QString triggersSection(const DatabaseIdentity &database)
{
    return triggersSectionPrefix + database.key();
}

// Returns the values of every key except Database and Created, compared without regard to case;
// empty values are dropped.
QStringList recordedNames(const IniFile &ini, const QString &section)
{
    QStringList names;
    for (const QString &key : ini.readSection(section)) {
        if (key.compare(databaseKey, Qt::CaseInsensitive) == 0 ||
            key.compare(createdKey, Qt::CaseInsensitive) == 0)
            continue;
        const QString name = ini.readString(section, key, QString());
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Reads, changes and saves the file while no other copy of the program does the same.
template <class Change> void modify(const QString &fileName, Change change)
{
    QLockFile lock(fileName + QStringLiteral(".lock"));
    // A lock file that cannot be made (read-only folder) must not hide the real error,
    // which saving reports.
    const bool locked = lock.tryLock(10000);
    IniFile ini(fileName);
    // A change that returns false leaves the file unsaved, and a missing file is not created.
    if (change(ini))
        ini.save();
    if (locked)
        lock.unlock();
}

} // namespace

// Each dash-separated field that reads as a positive number moves the result one level deeper; the
// first that does not stops the walk. "0001-0003-0012" gives depth 2 and code 12; "0001-x-0012"
// gives depth 0 and code 1; a first field of zero leaves depth -1.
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
    // completeBaseName drops only the last suffix: "merge.tool.exe" becomes "merge.tool.ini" in
    // the program's folder.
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
    modify(fFileName, [&](IniFile &ini) {
        for (const AppliedMerge &merge : merges) {
            try {
                // An invalid key throws std::invalid_argument for that merge only; it is logged
                // and the loop goes on with the rest.
                ini.writeString(appliedSection, merge.description, merge.codePath);
            } catch (const std::invalid_argument &error) {
                LogDebug(QStringLiteral("Merge of \"%1\" not recorded in %2: %3")
                             .arg(merge.description, fFileName, QString::fromUtf8(error.what())),
                         0);
            }
        }
        // Always reports a change, so the file is written even when merges is empty.
        return true;
    });
}

QStringList MergeStateFile::switchedOffTriggers(const DatabaseIdentity &database) const
{
    const IniFile ini(fFileName);
    const QString section = triggersSection(database);
    // The key is a hash: the names kept beside it rule out a collision.
    if (ini.readString(section, databaseKey, QString()) != database.fileName ||
        ini.readString(section, createdKey, QString()) != database.created)
        return {};
    return recordedNames(ini, section);
}

QStringList MergeStateFile::switchedOffTriggers() const
{
    const IniFile ini(fFileName);
    QStringList names;
    for (const QString &section : ini.sections()) {
        // The prefix is matched without regard to case and no identity is checked, so every
        // database's names are gathered together.
        if (section.startsWith(triggersSectionPrefix, Qt::CaseInsensitive))
            names += recordedNames(ini, section);
    }
    return names;
}

void MergeStateFile::recordSwitchedOffTriggers(const QStringList &names,
                                               const DatabaseIdentity &database) const
{
    // An invalid identity throws before anything is read or written.
    if (!database.isValid())
        throw std::invalid_argument("Switched-off triggers need the database they belong to");
    // A record of no triggers is no record.
    if (names.isEmpty()) {
        clearSwitchedOffTriggers(database);
        return;
    }
    modify(fFileName, [&](IniFile &ini) {
        const QString section = triggersSection(database);
        // Erasing first removes numbered keys left by a longer earlier list: three names recorded
        // after five leave no keys 4 and 5 behind.
        ini.eraseSection(section);
        ini.writeString(section, databaseKey, database.fileName);
        ini.writeString(section, createdKey, database.created);
        // Keys count from 1, so names {"TRG_A", "TRG_B"} become keys "1" and "2".
        for (int i = 0; i < names.size(); ++i)
            ini.writeString(section, QString::number(i + 1), names.at(i));
        return true;
    });
}

void MergeStateFile::clearSwitchedOffTriggers(const DatabaseIdentity &database) const
{
    modify(fFileName, [&](IniFile &ini) {
        // Reporting no change when the section is absent keeps the file from being saved, or
        // created, for nothing.
        if (!ini.sectionExists(triggersSection(database)))
            return false;
        ini.eraseSection(triggersSection(database));
        return true;
    });
}
