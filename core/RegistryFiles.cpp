/*
 * Stands in for the registry with one ".reg" export file per root. load() parses a root's file
 * into the set of key paths and the values under each key, and caches the result by file name
 * until the file's size or modification time changes. readValue() looks values up by lower-cased
 * key path and name. openKeyForWriting() creates the folder and file as needed and appends a key
 * header in the file's own encoding. Only quoted strings, "hex(2):" data and dwords get a type;
 * other data stays Other with its text.
 */
#include "core/RegistryFiles.h"

#include "core/uUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QStringEncoder>

#include <memory>

namespace registry {

namespace {

struct ParsedFile
{
    // Also holds keys that have no values, which keyExists needs and values lacks.
    QSet<QString> keys;                           // normalised key paths below the root
    QHash<QString, QHash<QString, Value>> values; // normalised key path -> lower-case name -> value
};

struct CachedFile
{
    qint64 size = -1;
    qint64 modified = 0; // ms since the epoch
    std::shared_ptr<const ParsedFile> data;
};

QHash<QString, CachedFile> &cache()
{
    // Shared by every call in the process until forgetCachedRegFiles() clears it.
    static QHash<QString, CachedFile> files;
    return files;
}

QString normalisedKey(QString path)
{
    // "Software\Foo\\" and "software\foo" become the same key.
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path.toLower();
}

QString registryFolder(Root root)
{
    // The variable, when set, moves both roots' files into one folder.
    const QString folder = qEnvironmentVariable("TARVIK_REGISTRY_DIR");
    if (!folder.isEmpty())
        return folder;
    if (root == Root::LocalMachine)
        return QStringLiteral("/etc/tarvik");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvik");
}

// Reads a quoted string starting at text[pos]; pos ends after the closing quote.
std::optional<QString> unquote(const QString &text, qsizetype &pos)
{
    QString result;
    for (++pos; pos < text.size(); ++pos) {
        QChar c = text.at(pos);
        if (c == u'"') {
            ++pos;
            return result;
        }
        // Only "\\" and "\"" are escapes; any other backslash is kept, so "C:\x" stays as written.
        // An unclosed quote gives nothing.
        if (c == u'\\' && pos + 1 < text.size() && (text.at(pos + 1) == u'\\' || text.at(pos + 1) == u'"'))
            c = text.at(++pos);
        result += c;
    }
    return std::nullopt;
}

// "hex(2):" data: an expandable string as UTF-16LE bytes, closed by a NUL.
std::optional<QString> expandableText(const QString &bytesText)
{
    QByteArray bytes;
    for (const QString &byte : bytesText.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = byte.trimmed().toUInt(&ok, 16);
        // Each comma-separated item must be one hex byte; anything else makes the data Other.
        if (!ok || value > 0xFF)
            return std::nullopt;
        bytes.append(char(value));
    }
    // UTF-16 needs whole 16-bit units. Example: "41,00,42,00,00,00" gives "AB" once the closing
    // NUL is chopped.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text = QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

Value parseData(const QString &data)
{
    Value value;
    // Other keeps the data as written.
    value.text = data;
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        const std::optional<QString> text = unquote(data, pos);
        // The closing quote must end the data; anything after it leaves the value Other.
        if (text && pos == data.size()) {
            value.type = Value::Type::String;
            value.text = *text;
        }
    } else if (data.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive)) {
        // Read as text, unexpanded, as the Windows registry reader reads it.
        if (const std::optional<QString> text = expandableText(data.mid(7))) {
            value.type = Value::Type::String;
            value.text = *text;
        }
    } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive) && data.size() <= 6 + 8) {
        bool ok = false;
        value.dword = data.mid(6).toUInt(&ok, 16);
        if (ok)
            value.type = Value::Type::Dword;
    }
    return value;
}

// '"name"=data' or '@=data' (the key's default value, name ""); nothing for other lines and
// for deletions ('"name"=-').
std::optional<std::pair<QString, Value>> parseValueLine(const QString &line)
{
    qsizetype pos = 0;
    QString name;
    // "@" is the key's default value, stored under the empty name.
    if (line.startsWith(u'@')) {
        pos = 1;
    } else if (line.startsWith(u'"')) {
        const std::optional<QString> quoted = unquote(line, pos);
        if (!quoted)
            return std::nullopt;
        name = *quoted;
    } else {
        return std::nullopt;
    }
    const QString rest = line.mid(pos).trimmed();
    if (!rest.startsWith(u'='))
        return std::nullopt;
    const QString data = rest.mid(1).trimmed();
    if (data == QLatin1String("-"))
        return std::nullopt;
    // Lower-cased so lookups match without regard to case.
    return std::make_pair(name.toLower(), parseData(data));
}

std::shared_ptr<const ParsedFile> parse(const QString &text, Root root, const QString &fileName)
{
    auto parsed = std::make_shared<ParsedFile>();
    // Keys of any other root are skipped, and their values with them.
    const QString rootPrefix = rootName(root).toLower();
    std::optional<QString> current; // nothing outside a key of this root
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString path = normalisedKey(line.mid(1, line.size() - 2).trimmed());
            current.reset();
            if (path == rootPrefix)
                current = QString();
            else if (path.startsWith(rootPrefix + u'\\'))
                current = path.mid(rootPrefix.size() + 1);
            if (current)
                parsed->keys.insert(*current);
            continue;
        }
        // Binary data continues on the next line after a trailing "\".
        while (line.endsWith(u'\\') && i + 1 < lines.size())
            line = line.chopped(1) + lines.at(++i).trimmed();
        if (!current)
            continue;
        if (auto value = parseValueLine(line)) {
            // A file cut off inside a quoted value.
            const QString data = line.mid(line.indexOf(u'=') + 1).trimmed();
            // A value starting with a quote that unquote could not close exactly is still kept,
            // but marked with the file and line.
            if (value->second.type == Value::Type::Other && data.startsWith(u'"'))
                value->second.malformed =
                    QStringLiteral("the file %1 is malformed at line %2: a quoted value is "
                                   "not closed")
                        .arg(QDir::toNativeSeparators(fileName))
                        .arg(i + 1);
            // A later line with the same name replaces an earlier one.
            parsed->values[*current].insert(value->first, value->second);
        }
    }
    return parsed;
}

std::shared_ptr<const ParsedFile> load(Root root)
{
    // One shared empty result for every missing or unreadable file; it is never cached.
    static const auto empty = std::make_shared<const ParsedFile>();
    const QString fileName = regFileName(root);
    const QFileInfo info(fileName);
    // Anything but a regular file (a FIFO would block the start-up for good) reads as none.
    if (!info.isFile()) {
        // Dropped so a file that appears again is parsed afresh.
        cache().remove(fileName);
        return empty;
    }
    CachedFile &entry = cache()[fileName];
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    // Reused while both size and modification time match.
    if (entry.data && entry.size == info.size() && entry.modified == modified)
        return entry.data;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        cache().remove(fileName);
        return empty;
    }
    // The entry was created by cache()[fileName] above and is filled only after a successful read.
    entry = {info.size(), modified, parse(DecodeText(file.readAll()), root, fileName)};
    return entry.data;
}

bool keyExists(const ParsedFile &file, const QString &keyPath)
{
    const QString key = normalisedKey(keyPath);
    if (file.keys.contains(key))
        return true;
    // A key exists when one below it does.
    for (const QString &path : file.keys) {
        // An empty path is the root, which exists when any key does; otherwise "software\a" exists
        // when "software\a\b" is listed.
        if (key.isEmpty() || path.startsWith(key + u'\\'))
            return true;
    }
    return false;
}

// A file or folder without any write permission counts as read-only also for root, as the
// read-only attribute does on Windows also for administrators.
bool markedReadOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() &&
           !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

} // namespace

QString regFileName(Root root)
{
    return registryFolder(root) + u'/' + rootName(root) + QStringLiteral(".reg");
}

QString quoteRegString(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped, so the backslash that escapes a quote is
    // not doubled again.
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'"', QLatin1String("\\\""));
    return u'"' + escaped + u'"';
}

void forgetCachedRegFiles()
{
    cache().clear();
}

bool openKeyForWriting(Root root, const QString &keyPath)
{
    const QString fileName = regFileName(root);
    const QString folder = QFileInfo(fileName).path();
    // An existing file must not be marked read-only; for a missing one, the folder is created and
    // must not be marked read-only.
    if (QFileInfo::exists(fileName) ? markedReadOnly(fileName)
                                    : (!QDir().mkpath(folder) || markedReadOnly(folder)))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // An existing key, or one with keys below it, needs no new header.
    if (keyExists(*load(root), keyPath))
        return true;

    // The export header is written only into an empty file.
    QString text = file.size() == 0 ? QStringLiteral("Windows Registry Editor Version 5.00\r\n") : QString();
    text += QStringLiteral("\r\n[") + rootName(root) + u'\\' + keyPath + QStringLiteral("]\r\n");
    // Appended in the file's own encoding: regedit writes UTF-16.
    const bool utf16 = file.peek(2) == QByteArray("\xFF\xFE", 2);
    QStringEncoder encoder(utf16 ? QStringEncoder::Utf16LE : QStringEncoder::Utf8);
    const QByteArray bytes = encoder(text);
    // Succeeds only when every byte is appended; the changed size then makes the next load() parse
    // the file again.
    return file.seek(file.size()) && file.write(bytes) == bytes.size();
}

std::optional<Value> readValue(Root root, const QString &keyPath, const QString &name)
{
    const std::shared_ptr<const ParsedFile> file = load(root);
    // Only keys with values are in this map, so a key that exists but holds none gives nothing for
    // every name.
    const auto key = file->values.constFind(normalisedKey(keyPath));
    if (key == file->values.cend())
        return std::nullopt;
    const auto value = key->constFind(name.toLower());
    if (value == key->cend())
        return std::nullopt;
    return *value;
}

} // namespace registry
