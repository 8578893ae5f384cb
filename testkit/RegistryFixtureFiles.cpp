/*
 * Backs the registry fixture with one .reg file per root, kept in a temporary folder that
 * TARVIK_REGISTRY_DIR points to while the fixture lives. Each setter turns its value into the data
 * text a .reg file uses and passes it to Store::setData. setData adds or replaces the named value
 * in its section, then rewrites that root's whole file. Cached .reg files are forgotten after each
 * rewrite and whenever the variable is set or restored, so later registry reads see the current
 * files.
 */
#include "testkit/RegistryFixture.h"

#include "core/RegistryFiles.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

const char *const registryDirVariable = "TARVIK_REGISTRY_DIR";

// Data as a .reg file writes it for binary types: "hex:41,00" or "hex(2):41,00".
QString hexData(const QString &type, const QByteArray &bytes)
{
    QStringList pairs;
    for (const char byte : bytes)
        pairs.append(QStringLiteral("%1").arg(quint8(byte), 2, 16, QChar(u'0')));
    return type + u':' + pairs.join(u',');
}

} // namespace

struct RegistryFixture::Store
{
    struct Key
    {
        QString section;
        QList<QPair<QString, QString>> values; // name, data as the file writes it
    };

    void setData(registry::Root root, const QString &section, const QString &key, const QString &data);
    void rewrite(registry::Root root);

    QTemporaryDir dir;
    // Saved so the destructor can restore the variable, telling a variable that was unset from one
    // set to an empty value.
    QByteArray previousDir = qgetenv(registryDirVariable);
    bool hadPreviousDir = qEnvironmentVariableIsSet(registryDirVariable);
    // Per root, sections are kept in the order they were first set, and rewrite writes them in
    // that order.
    std::map<registry::Root, QList<Key>> keys;
};

RegistryFixture::RegistryFixture() : fStore(std::make_unique<Store>())
{
    if (!fStore->dir.isValid())
        throw std::runtime_error("Cannot create a temporary registry folder");
    // Registry reads are pointed at the fixture's folder, and the cache is dropped so files read
    // before the fixture started are not reused.
    qputenv(registryDirVariable, QFile::encodeName(fStore->dir.path()));
    registry::forgetCachedRegFiles();
}

RegistryFixture::~RegistryFixture()
{
    if (fStore->hadPreviousDir)
        qputenv(registryDirVariable, fStore->previousDir);
    else
        qunsetenv(registryDirVariable);
    registry::forgetCachedRegFiles();
}

void RegistryFixture::setString(registry::Root root, const QString &section, const QString &key,
                                const QString &value)
{
    fStore->setData(root, section, key, registry::quoteRegString(value));
}

void RegistryFixture::setExpandString(registry::Root root, const QString &section, const QString &key,
                                      const QString &value)
{
    // The terminating null is stored too, at two bytes per UTF-16 unit in memory order; on
    // little-endian "A" gives hex(2):41,00,00,00.
    const QString terminated = value + QChar(u'\0');
    fStore->setData(
        root, section, key,
        hexData(QStringLiteral("hex(2)"),
                QByteArray(reinterpret_cast<const char *>(terminated.utf16()), terminated.size() * 2)));
}

void RegistryFixture::setDword(registry::Root root, const QString &section, const QString &key, quint32 value)
{
    // Eight lower-case hex digits, for example 255 gives dword:000000ff.
    fStore->setData(root, section, key, QStringLiteral("dword:%1").arg(value, 8, 16, QChar(u'0')));
}

void RegistryFixture::setBinary(registry::Root root, const QString &section, const QString &key,
                                const QByteArray &value)
{
    fStore->setData(root, section, key, hexData(QStringLiteral("hex"), value));
}

void RegistryFixture::Store::setData(registry::Root root, const QString &section, const QString &key,
                                     const QString &data)
{
    QList<Key> &rootKeys = keys[root];
    auto found =
        std::find_if(rootKeys.begin(), rootKeys.end(), [&](const Key &k) { return k.section == section; });
    // A section not yet present is appended at the end, and a name already set in it has its data
    // replaced.
    if (found == rootKeys.end())
        found = rootKeys.insert(rootKeys.end(), Key{section, {}});
    auto value = std::find_if(found->values.begin(), found->values.end(),
                              [&](const auto &v) { return v.first == key; });
    if (value == found->values.end())
        found->values.append({key, data});
    else
        value->second = data;
    // Every single set rewrites the whole file for that root.
    rewrite(root);
}

void RegistryFixture::Store::rewrite(registry::Root root)
{
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n");
    for (const Key &key : keys[root]) {
        text +=
            QStringLiteral("\r\n[") + registry::rootName(root) + QStringLiteral("\\SOFTWARE\\Forelane\\FL32");
        if (!key.section.isEmpty())
            text += u'\\' + key.section;
        text += QStringLiteral("]\r\n");
        for (const auto &[name, data] : key.values)
            text += registry::quoteRegString(name) + u'=' + data + QStringLiteral("\r\n");
    }
    QFile file(registry::regFileName(root));
    // A failed open or write throws with the file name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("Cannot write " + file.fileName().toStdString());
    file.close();
    registry::forgetCachedRegFiles();
}
