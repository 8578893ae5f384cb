#pragma once

#include "core/RegistryBackend.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <map>

// A registry of its own for one test: a temporary folder named by TARVIK_REGISTRY_DIR while
// the fixture lives, holding the .reg files it writes. Sections are key paths below the
// product key "SOFTWARE\Forelane\FL32"; an empty section is the product key itself.
class RegistryFixture
{
public:
    RegistryFixture();
    ~RegistryFixture();
    Q_DISABLE_COPY_MOVE(RegistryFixture)

    QString folder() const { return fDir.path(); }
    QString fileName(registry::Root root) const;

    void setString(registry::Root root, const QString &section, const QString &key, const QString &value);
    void setDword(registry::Root root, const QString &section, const QString &key, quint32 value);
    // "DefaultDatabase" and the database's list entry; empty paths are left out.
    void setDatabase(registry::Root root, const QString &name, const QString &localPath,
                     const QString &serverPath);

    // The root's whole file, replacing what the set* functions wrote.
    void writeRaw(registry::Root root, const QByteArray &bytes);
    // The root's file (created empty when missing) may no longer be written, so the settings
    // reader falls back to HKEY_CURRENT_USER.
    void makeReadOnly(registry::Root root);

private:
    struct Key
    {
        QString section;
        QList<QPair<QString, QString>> values; // name, data as the file writes it
    };

    void setData(registry::Root root, const QString &section, const QString &key, const QString &data);
    void rewrite(registry::Root root);

    QTemporaryDir fDir;
    QByteArray fPreviousDir;
    bool fHadPreviousDir = false;
    std::map<registry::Root, QList<Key>> fKeys;
};
