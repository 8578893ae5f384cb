/*
 * Keeps an INI file as a list of lines. The loader sorts each line into a preamble or into the
 * section headed above it, and splits key lines into name and value while keeping the line's text
 * and, for a line no encoding reads, its bytes. Lookups walk these lists in file order, match
 * names without regard to case and take the first hit. Writes validate first, then edit or insert
 * single lines, and save() rebuilds the whole text from the lists with CRLF line ends.
 */
#include "core/IniFile.h"

#include "core/uUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <stdexcept>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Every entry becomes one line on save; a line break would split it, and the tail would read back
// as a new key or section.
void requireLineSafe(const QString &text, const char *what)
{
    if (text.contains(u'\r') || text.contains(u'\n'))
        throw std::invalid_argument(std::string("An INI ") + what +
                                    " cannot contain a line break: " + text.simplified().toStdString());
}

// Names are stored trimmed, as they read back.
QString validKey(const QString &key)
{
    // "=" would move the key/value split, "[" would read back as a header and ";" as a comment,
    // and an empty key is how the loader marks a plain line. Example: "a=b" is rejected.
    requireLineSafe(key, "key");
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'=') || trimmed.startsWith(u'[') || trimmed.startsWith(u';'))
        throw std::invalid_argument("Not a valid INI key name: \"" + key.toStdString() + '"');
    return trimmed;
}

QString validSection(const QString &section)
{
    // Trimmed like the name the loader takes from between the brackets, so later lookups find it.
    requireLineSafe(section, "section name");
    return section.trimmed();
}

struct DecodedLine
{
    QString text;
    // False when text is only a lossy decoding, so the raw bytes must be kept.
    bool readable = true;
};

// Bytes that Windows-1252 leaves undefined: a line holding them in no UTF-8 is no text
// this program can read back faithfully.
bool undefinedIn1252(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            return true;
    }
    return false;
}

DecodedLine decodeLine(const QByteArray &bytes)
{
    // A fresh decoder per line, so an invalid sequence in one line sends only that line to the
    // fallback.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return {text, true};
    // The line counts as readable, and its bytes are dropped, unless it holds one of the bytes
    // undefinedIn1252 checks for.
    return {DecodeText(bytes), !undefinedIn1252(bytes)};
}

// The file's lines without their line ends; UTF-16 files are decoded as a whole.
QList<QPair<QString, QByteArray>> readLines(const QByteArray &bytes)
{
    QList<QPair<QString, QByteArray>> lines;
    // A UTF-16 BOM: splitting the bytes on the newline byte would cut 16-bit units, so the file is
    // decoded first and no line keeps raw bytes.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        for (const QString &line : DecodeText(bytes).split(u'\n'))
            lines.append({line, QByteArray()});
    } else {
        // A UTF-8 BOM is stripped so the first line compares without it; save() writes none.
        const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        for (const QByteArray &line : text.split('\n')) {
            const DecodedLine decoded = decodeLine(line);
            // A null QByteArray marks a readable line; save() tests isNull to choose between text
            // and bytes.
            lines.append({decoded.text, decoded.readable ? QByteArray() : line});
        }
    }
    // Splitting on "\n" leaves the "\r" of CRLF files on each line and on its bytes.
    for (auto &[line, raw] : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (raw.endsWith('\r'))
            raw.chop(1);
    }
    return lines;
}

} // namespace

IniFile::IniFile(const QString &fileName) : fFileName(fileName)
{
    // The name is still kept, so save() creates the file.
    if (!QFileInfo(fileName).isFile())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QPair<QString, QByteArray>> lines = readLines(file.readAll());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto &[line, raw] = lines.at(i);
        // A file ending in a line end splits into a final empty element: "a\r\nb\r\n" gives "a",
        // "b", "". Dropping it keeps save() from adding a blank line each time.
        if (i == lines.size() - 1 && line.isEmpty())
            break; // after the last line end
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // "[ Main ]" gives the name "Main"; the header line itself is kept as written.
            fSections.append({trimmed.mid(1, trimmed.size() - 2).trimmed(), line, {}, raw});
            continue;
        }
        if (fSections.isEmpty()) {
            // Lines before any header are kept only to be written back; no lookup sees them.
            fPreamble.append({QString(), QString(), line, raw});
            continue;
        }
        // Only the first "=" splits: "Path = C:\a=b" gives key "Path" and value "C:\a=b". Lines
        // without "=", with an empty key or starting with ";" get a null key and stay plain lines.
        const qsizetype equals = line.indexOf(u'=');
        const QString key = equals < 0 ? QString() : line.left(equals).trimmed();
        if (key.isEmpty() || trimmed.startsWith(u';'))
            fSections.last().entries.append({QString(), QString(), line, raw});
        else
            fSections.last().entries.append({key, line.mid(equals + 1).trimmed(), line, raw});
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // With duplicate sections the first one wins for reads and writes.
    for (const Section &section : fSections) {
        if (sameName(section.name, name))
            return &section;
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    // Shares the const search; casting away const is sound because this object is not const here.
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *found = findSection(section);
    if (!found)
        return nullptr;
    for (const Entry &entry : found->entries) {
        if (!entry.key.isNull() && sameName(entry.key, key))
            return &entry;
    }
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Entry *entry = findEntry(section, key);
    return entry ? entry->value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // Base 10 only, so a missing key, "0x10", "12abc" or a number beyond int all give the default.
    const int value = readString(section, key, QString()).toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    if (const Section *found = findSection(section)) {
        for (const Entry &entry : found->entries) {
            if (!entry.key.isNull())
                keys.append(entry.key);
        }
    }
    return keys;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &section : fSections)
        names.append(section.name);
    return names;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Everything is validated before any change, so a rejected call leaves the contents as they
    // were.
    const QString sectionName = validSection(section);
    const QString keyName = validKey(key);
    requireLineSafe(value, "value");
    Section *target = findSection(sectionName);
    if (!target) {
        // A new section goes at the end, with a header built from the trimmed name.
        fSections.append({sectionName, u'[' + sectionName + u']', {}, {}});
        target = &fSections.last();
    }
    for (Entry &entry : target->entries) {
        if (!entry.key.isNull() && sameName(entry.key, keyName)) {
            entry.value = value.trimmed();
            // The whole line is rebuilt with the key's existing spelling, dropping its former
            // spacing; clearing raw makes save() write this text.
            entry.line = entry.key + u'=' + entry.value;
            entry.raw.clear();
            return;
        }
    }
    // After the section's last non-blank line, so a blank line before the next section stays.
    qsizetype at = target->entries.size();
    while (at > 0 && target->entries.at(at - 1).key.isNull() &&
           target->entries.at(at - 1).line.trimmed().isEmpty())
        --at;
    target->entries.insert(at, {keyName, value.trimmed(), keyName + u'=' + value.trimmed(), {}});
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::eraseSection(const QString &section)
{
    // Removes every section of that name, duplicates included, with all their lines.
    fSections.removeIf([&](const Section &s) { return sameName(s.name, section); });
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    // Only in the first section of that name, but every matching key there.
    if (Section *found = findSection(section))
        found->entries.removeIf([&](const Entry &e) { return !e.key.isNull() && sameName(e.key, key); });
}

void IniFile::save() const
{
    QByteArray text;
    const auto addLine = [&text](const QString &line, const QByteArray &raw) {
        // Unreadable lines go back byte for byte; all others are written as UTF-8.
        text += raw.isNull() ? line.toUtf8() : raw;
        text += "\r\n";
    };
    for (const Entry &line : fPreamble)
        addLine(line.line, line.raw);
    for (const Section &section : fSections) {
        addLine(section.header, section.rawHeader);
        for (const Entry &entry : section.entries)
            addLine(entry.line, entry.raw);
    }
    // QSaveFile writes to a temporary file and commit() replaces the target, so a failure leaves
    // the old file.
    QSaveFile file(fFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit())
        throw std::runtime_error("Cannot write the file " + fFileName.toStdString() + ": " +
                                 file.errorString().toStdString());
}
