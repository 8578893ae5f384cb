/*
 * Reads the product's settings from the registry through the registry backend, and finds the
 * program folder at start-up. TFL32Reg picks its root once, in the constructor. Every read then
 * goes through readValue, which joins the section to the product key, rejects malformed data and
 * yields nothing for a missing value. readString and readInteger turn nothing into the caller's
 * default and a type mismatch into RegistryError. LocateProgramFolder reads through a temporary
 * TFL32Reg, tests candidate folders for the main program and stores the result with
 * SetProgramFolder.
 */
#include "core/uFL32Reg.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString productKey = QStringLiteral("SOFTWARE\\Forelane\\FL32");

QString sectionPath(const QString &section)
{
    // "Database" gives "SOFTWARE\Forelane\FL32\Database"; an empty section gives the product key
    // itself.
    return section.isEmpty() ? productKey : productKey + u'\\' + section;
}

RegistryError wrongType(const QString &section, const QString &key, const char *expected)
{
    // Only builds the error; the caller throws it.
    return RegistryError(QStringLiteral("Invalid data type for '%1' in %2: %3 was expected")
                             .arg(key, sectionPath(section), QLatin1String(expected))
                             .toStdString());
}

} // namespace

TFL32Reg::TFL32Reg()
{
    try {
        // Only a true result moves the root to the machine; false or a thrown error keeps the
        // CurrentUser default.
        if (registry::openKeyForWriting(registry::Root::LocalMachine, productKey))
            fRKEY = registry::Root::LocalMachine;
    } catch (const std::exception &) {
        // Without the rights for the machine's settings the user's are read.
    }
}

std::optional<registry::Value> TFL32Reg::readValue(const QString &section, const QString &key) const
{
    std::optional<registry::Value> value = registry::readValue(fRKEY, sectionPath(section), key);
    // A missing value is not an error here: it stays empty, and the typed readers fall back to
    // their defaults.
    if (value && !value->malformed.isEmpty())
        throw RegistryError(QStringLiteral("Cannot read '%1' in %2: %3")
                                .arg(key, sectionPath(section), value->malformed)
                                .toStdString());
    return value;
}

QString TFL32Reg::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::optional<registry::Value> value = readValue(section, key);
    if (!value)
        return defaultValue;
    if (value->type != registry::Value::Type::String)
        throw wrongType(section, key, "a string");
    return value->text;
}

int TFL32Reg::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const std::optional<registry::Value> value = readValue(section, key);
    if (!value)
        return defaultValue;
    if (value->type != registry::Value::Type::Dword)
        throw wrongType(section, key, "an integer (DWORD)");
    // The unsigned DWORD is reinterpreted as signed, so 0xFFFFFFFF reads as -1.
    return qint32(value->dword);
}

QString TFL32Reg::lastUsedDB() const
{
    // Upper-casing makes the name match its section under Database\List in any case it was
    // written.
    return readString(QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), QString()).toUpper();
}

QString TFL32Reg::getLastUsedDBPath(bool server) const
{
    return readString(QStringLiteral("Database\\List\\") + lastUsedDB(),
                      server ? QStringLiteral("ServerPath") : QStringLiteral("LocalPath"), QString());
}

QString LocateProgramFolder(const QString &programPath)
{
    QString folder;
    try {
        // RegistryError and any other std::exception from the read are swallowed, leaving folder
        // empty.
        folder = TFL32Reg().readString(QString(), QStringLiteral("ProgramFolder"), QString());
    } catch (const std::exception &) {
        // A value of the wrong type counts as missing: start-up goes on with the fallbacks.
    }
    const auto holdsMainProgram = [](const QString &candidate) {
        // An empty folder would test the file system's root.
        return !candidate.isEmpty() &&
               QFileInfo::exists(MakeFolder(candidate, false) + QStringLiteral("FL32Main.exe"));
    };
    // The running program's folder is tested next; its parent is taken without a test, as the last
    // resort.
    if (!holdsMainProgram(folder)) {
        const QString programFolder = QDir::toNativeSeparators(QFileInfo(programPath).absolutePath());
        folder = holdsMainProgram(programFolder)
                     ? programFolder
                     : QDir::toNativeSeparators(QFileInfo(programFolder).absolutePath());
    }
    folder = MakeFolder(folder, true);
    SetProgramFolder(folder);
    return folder;
}
