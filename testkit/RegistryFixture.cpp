#include "testkit/RegistryFixture.h"

#include "core/RegistryFiles.h"

#include <QFile>

#include <algorithm>

#include <stdexcept>

namespace {
const char *const registryDirVariable = "TARVIK_REGISTRY_DIR";
}

RegistryFixture::RegistryFixture()
    : fPreviousDir(qgetenv(registryDirVariable)),
      fHadPreviousDir(qEnvironmentVariableIsSet(registryDirVariable))
{
    if (!fDir.isValid())
        throw std::runtime_error("Cannot create a temporary registry folder");
    qputenv(registryDirVariable, QFile::encodeName(fDir.path()));
    registry::forgetCachedRegFiles();
}

RegistryFixture::~RegistryFixture()
{
    if (fHadPreviousDir)
        qputenv(registryDirVariable, fPreviousDir);
    else
        qunsetenv(registryDirVariable);
    registry::forgetCachedRegFiles();
}

QString RegistryFixture::fileName(registry::Root root) const
{
    return fDir.filePath(registry::rootName(root) + QStringLiteral(".reg"));
}

void RegistryFixture::setString(registry::Root root, const QString &section, const QString &key,
                                const QString &value)
{
    setData(root, section, key, registry::quoteRegString(value));
}

void RegistryFixture::setDword(registry::Root root, const QString &section, const QString &key, quint32 value)
{
    setData(root, section, key, QStringLiteral("dword:%1").arg(value, 8, 16, QChar(u'0')));
}

void RegistryFixture::setDatabase(registry::Root root, const QString &name, const QString &localPath,
                                  const QString &serverPath)
{
    setString(root, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), name);
    const QString list = QStringLiteral("Database\\List\\") + name;
    if (!localPath.isEmpty())
        setString(root, list, QStringLiteral("LocalPath"), localPath);
    if (!serverPath.isEmpty())
        setString(root, list, QStringLiteral("ServerPath"), serverPath);
}

void RegistryFixture::setData(registry::Root root, const QString &section, const QString &key,
                              const QString &data)
{
    QList<Key> &keys = fKeys[root];
    auto found = std::find_if(keys.begin(), keys.end(), [&](const Key &k) { return k.section == section; });
    if (found == keys.end())
        found = keys.insert(keys.end(), Key{section, {}});
    auto value = std::find_if(found->values.begin(), found->values.end(),
                              [&](const auto &v) { return v.first == key; });
    if (value == found->values.end())
        found->values.append({key, data});
    else
        value->second = data;
    rewrite(root);
}

void RegistryFixture::rewrite(registry::Root root)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    for (const Key &key : fKeys[root]) {
        text +=
            QStringLiteral("\r\n[") + registry::rootName(root) + QStringLiteral("\\SOFTWARE\\Forelane\\FL32");
        if (!key.section.isEmpty())
            text += u'\\' + key.section;
        text += QStringLiteral("]\r\n");
        for (const auto &[name, data] : key.values)
            text += registry::quoteRegString(name) + u'=' + data + QStringLiteral("\r\n");
    }
    QFile file(fileName(root));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("Cannot write " + file.fileName().toStdString());
    file.close();
    registry::forgetCachedRegFiles();
}

void RegistryFixture::writeRaw(registry::Root root, const QByteArray &bytes)
{
    fKeys.erase(root);
    QFile file(fileName(root));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) < 0)
        throw std::runtime_error("Cannot write " + file.fileName().toStdString());
    file.close();
    registry::forgetCachedRegFiles();
}

void RegistryFixture::makeReadOnly(registry::Root root)
{
    QFile file(fileName(root));
    if (!file.exists() && !file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Cannot create " + file.fileName().toStdString());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    registry::forgetCachedRegFiles();
}
