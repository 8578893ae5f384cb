/*
 * Checks the mapping and state files before a run touches any database. CheckMappingFile reads the
 * whole file, refuses control bytes, and decodes it into lines. It then walks the lines, tracking
 * whether they lie inside [APPLIED]. Malformed lines are gathered and reported together, while a
 * repeated description refuses at once. CheckStateFile looks only at file-system facts: its kind,
 * whether it can be written, and its folder. Every refusal goes through refuse.
 */
#include "cli/RunFiles.h"

#include "merge/MergeStateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// A control character other than tab and line ends: random bytes, a database, a program.
qsizetype firstBinaryByte(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        // Tab, LF and CR are allowed, so both Unix and Windows line ends pass. DEL (0x7F) counts
        // as a control byte.
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F)
            return i;
    }
    return -1;
}

QStringList textLines(const QByteArray &bytes)
{
    QString text;
    // Either byte-order mark selects UTF-16 decoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringDecoder::Utf16)(bytes);
    } else {
        // Windows-1252 lines are read too; only the characters that matter here are ASCII.
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        // Bytes that are not valid UTF-8 are read again as Latin-1, which maps every byte to a
        // character and so cannot fail.
        if (utf8.hasError())
            text = QString::fromLatin1(bytes);
    }
    // A leading U+FEFF is dropped so that it does not cling to the first line's text and spoil a
    // section header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool isSectionLine(const QString &trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// What a line of [APPLIED] lacks; empty for a good line.
QString lineProblem(const QString &line)
{
    // Accepts one or more groups of 1 to 10 digits joined by hyphens, such as "0020-2001-20011".
    // ParseAppliedPath must accept the value as well.
    static const QRegularExpression codePath(QStringLiteral("^\\d{1,10}(-\\d{1,10})*$"));
    // The line splits at its first "=", so any later "=" lands in the value and fails the
    // code-path pattern.
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return QStringLiteral("\"%1\" is no \"description = code path\" line").arg(line.trimmed());
    if (line.left(equals).trimmed().isEmpty())
        return QStringLiteral("no department description before \"=\"");
    const QString value = line.mid(equals + 1).trimmed();
    if (value.isEmpty())
        return QStringLiteral("no code path after \"=\"");
    if (!codePath.match(value).hasMatch() || !ParseAppliedPath(value).isValid())
        return QStringLiteral("\"%1\" is no code path such as 0020-2001-20011").arg(value);
    return QString();
}

// A stores file given as the mapping: lines that name databases.
bool looksLikeStoresList(const QStringList &lines)
{
    // This matches a line ending in .fdb or .gdb, or one with a colon followed by a slash or
    // backslash before any "=", ";" or "[". For example, "C:\data\store1.fdb" matches both
    // alternatives.
    static const QRegularExpression database(QStringLiteral("\\.(fdb|gdb)\\s*$|^[^=;\\[]*:[\\\\/]"),
                                             QRegularExpression::CaseInsensitiveOption);
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString &line) { return database.match(line.trimmed()).hasMatch(); });
}

} // namespace

void CheckMappingFile(const QString &fileName)
{
    QFile file(fileName);
    // A folder or a missing path gets the same message as a file that fails to open.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("mapping file \"%1\" cannot be read").arg(fileName));
    const QByteArray bytes = file.readAll();
    // UTF-16 text skips the control-byte scan, because its ASCII characters carry zero bytes.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (const qsizetype offset = utf16 ? -1 : firstBinaryByte(bytes); offset >= 0)
        refuse(
            QStringLiteral("mapping file \"%1\" is no text file (a control byte at offset %2), so it is no "
                           "merge state file")
                .arg(fileName)
                .arg(offset));

    const QStringList lines = textLines(bytes);
    bool inApplied = false;
    bool hasApplied = false;
    QStringList problems;
    // A department named twice (names match as "Add Suggestions" matches them, trimmed and
    // without regard to case) would be merged twice, the second time with nothing left to move.
    QHash<QString, QPair<qsizetype, QString>> firstNamed; // per name, its first line and description
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (isSectionLine(trimmed)) {
            // Section names are trimmed and compared without regard to case, so "[ applied ]"
            // counts. Any other section ends inApplied.
            inApplied = trimmed.mid(1, trimmed.size() - 2)
                            .trimmed()
                            .compare(QLatin1String("APPLIED"), Qt::CaseInsensitive) == 0;
            hasApplied = hasApplied || inApplied;
            continue;
        }
        if (!inApplied || trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (const QString problem = lineProblem(lines.at(i)); !problem.isEmpty()) {
            // Line numbers are 1-based. A malformed line is never added to firstNamed, so it
            // cannot also be reported as a duplicate.
            problems.append(QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(problem));
            continue;
        }
        // lineProblem has already ensured that the line has an "=", so the description is
        // everything before it.
        const QString description = lines.at(i).left(lines.at(i).indexOf(u'=')).trimmed();
        const QString name = description.toCaseFolded();
        if (const auto first = firstNamed.constFind(name); first != firstNamed.constEnd())
            refuse(QStringLiteral("mapping file \"%1\" names \"%2\" on line %3 and again on line %4: which "
                                  "target is meant?")
                       .arg(fileName, first->second)
                       .arg(first->first)
                       .arg(i + 1));
        firstNamed.insert(name, {i + 1, description});
    }
    // Problems are gathered only inside [APPLIED], so a file without the section reaches this
    // refusal with an empty problem list. The hint points a stores list at --stores.
    if (!hasApplied)
        refuse(
            QStringLiteral("mapping file \"%1\" has no [APPLIED] section, so it is no merge state file%2")
                .arg(fileName, looksLikeStoresList(lines)
                                   ? QStringLiteral(" (it looks like a stores list: that goes to --stores)")
                                   : QString()));
    if (!problems.isEmpty())
        refuse(QStringLiteral("mapping file \"%1\" has %2 malformed line(s):\n")
                   .arg(fileName)
                   .arg(problems.size()) +
               problems.join(u'\n'));
}

void CheckStateFile(const QString &fileName)
{
    // A state file that does not exist yet passes these two checks, and only its folder is
    // checked.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        refuse(QStringLiteral("state file \"%1\" is %2, not a file")
                   .arg(fileName,
                        info.isDir() ? QStringLiteral("a folder") : QStringLiteral("no regular file")));
    if (info.exists() && !info.isWritable())
        refuse(QStringLiteral("state file \"%1\" cannot be written").arg(fileName));
    // absolutePath gives the folder even when the file itself does not exist.
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        refuse(QStringLiteral("the folder of state file \"%1\" does not exist").arg(fileName));
    if (!folder.isWritable())
        refuse(QStringLiteral("the folder of state file \"%1\" cannot be written").arg(fileName));
}
