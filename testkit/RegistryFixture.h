#pragma once

#include "core/RegistryBackend.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A registry of its own for one test. Sections are key paths below the product key
// "SOFTWARE\Forelane\FL32"; an empty section is the product key itself.
//
// Where the settings come from .reg files: a temporary folder, named by TARVIK_REGISTRY_DIR
// while the fixture lives, holding the files it writes. On Windows: the product key in the
// real registry's 32-bit view, as the product writes it, taken out of both roots when the
// fixture starts and ends; so there the fixture runs only where TARVIK_SCRATCH_REGISTRY is
// set (a test machine, a Wine prefix of the tests' own), never on a store's PC.
class RegistryFixture
{
public:
    RegistryFixture();
    ~RegistryFixture();
    Q_DISABLE_COPY_MOVE(RegistryFixture)

    void setString(registry::Root root, const QString &section, const QString &key, const QString &value);
    // Text stored unexpanded, of the type that may hold %VARIABLES%.
    void setExpandString(registry::Root root, const QString &section, const QString &key,
                         const QString &value);
    void setDword(registry::Root root, const QString &section, const QString &key, quint32 value);
    void setBinary(registry::Root root, const QString &section, const QString &key, const QByteArray &value);
    // "DefaultDatabase" and the database's list entry; empty paths are left out.
    void setDatabase(registry::Root root, const QString &name, const QString &localPath,
                     const QString &serverPath);

private:
    struct Store; // the .reg files, or the real registry
    std::unique_ptr<Store> fStore;
};
