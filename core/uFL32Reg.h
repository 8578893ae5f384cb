#pragma once

#include "core/RegistryBackend.h"
#include "core/uUtils.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A registry value of another type than the one read.
class RegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The Forelane installation's settings below "SOFTWARE\Forelane\FL32". Sections are key
// paths below that key ("Database\List\DEMO"); an empty section is the key itself.
class TFL32Reg
{
public:
    // The machine's settings when this process may open (or create) the product key there,
    // otherwise the user's.
    TFL32Reg();

    registry::Root rootKey() const { return fRKEY; }

    // Raise RegistryError when the value has another type.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;

    QString getLastUsedDBPath(bool server) const; // empty when missing
    QString lastUsedDB() const;                   // upper case

private:
    std::optional<registry::Value> readValue(const QString &section, const QString &key) const;

    registry::Root fRKEY = registry::Root::CurrentUser;
};

// Finds the product's program folder (the one holding FL32Main.exe): "ProgramFolder" in the
// settings, else the running program's folder, else its parent. Creates it when missing,
// keeps it for GetProgramFolder and returns it, ending in a delimiter.
QString LocateProgramFolder(const QString &programPath = ModuleFileName());
