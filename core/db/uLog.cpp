/*
 * Writes the weekly diagnostic log and decides, from a registry debug level, which lines reach it.
 * A CLog registers itself in a file-scope pointer, so the free functions find the live log through
 * CLog::instance(). LogDebug filters by level and hands text to logMessage, which builds this
 * week's file name, formats the line and appends it. LogQuery turns a statement and its parameters
 * into a multi-line record through BuildSqlRecord and passes it on to LogDebug. DebugLevelScope
 * caches the level in file-scope state shared by nested scopes.
 */
#include "core/db/uLog.h"

#include "core/db/Query.h"
#include "core/uFL32Reg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <optional>

namespace {

CLog *theLog = nullptr;

const QString lineEnd = QStringLiteral("\r\n");
// Continuation lines start under the message, after "yy-MM-dd hh:mm:ss ".
const QString continuation = lineEnd + QString(18, u' ');

// Blanks and control characters, as the product's own trimming treats them.
QString trimmedMessage(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every character at or below U+0020 counts as blank, so tabs, CR and LF are trimmed as well;
    // a text of blanks alone gives an empty string.
    while (first < last && text.at(first).unicode() <= u' ')
        ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

QByteArray encodeLine(const QString &line)
{
#ifdef Q_OS_WIN
    QStringEncoder encoder(QStringEncoder::System); // the ANSI code page
#else
    QStringEncoder encoder(QStringEncoder::Utf8);
#endif
    return encoder(line);
}

} // namespace

namespace {

QString logFolderOf(const QString &programPath)
{
    const QFileInfo program(programPath);
    // LogFileNameFor appends a file name with no separator, so the folder returned here must end
    // in one.
    return MakeFolder(
        MakeFolder(QDir::toNativeSeparators(program.absolutePath()), false) + QStringLiteral("logs"), false);
}

} // namespace

QString LogFolder()
{
    const CLog *log = CLog::instance();
    // With no log yet, the running module's file name gives the folder.
    return logFolderOf(log ? log->programPath() : ModuleFileName());
}

QString LogFileNameFor(const QString &programPath, const QDate &date)
{
    const QFileInfo program(programPath);
    int year = 0;
    // weekNumber gives the ISO week and sets year to the year that week belongs to, which may
    // differ from date.year(): 2024-12-30 lies in week 1 of 2025, so its file is
    // <program>_2025_01.log.
    const int week = date.weekNumber(&year);
    const QString folder = logFolderOf(programPath);
    return folder + QStringLiteral("%1_%2_%3.log")
                        .arg(program.completeBaseName())
                        .arg(year, 4, 10, QChar(u'0'))
                        .arg(week, 2, 10, QChar(u'0'));
}

QString FormatLogLine(const QDateTime &time, const QString &text)
{
    QString message = text;
    // Only CR LF pairs get the indent; a lone LF or CR is kept as it is. A trailing CR LF becomes
    // trailing blanks and is trimmed away with them.
    message.replace(lineEnd, continuation);
    return time.toString(QStringLiteral("yy-MM-dd hh:mm:ss")) + u' ' + trimmedMessage(message) + lineEnd;
}

QString BuildSqlRecord(const QStringList &sqlLines, const QList<QPair<QString, QString>> &params)
{
    // After FormatLogLine the leading CR LF becomes a continuation and is trimmed, so the logged
    // line starts with the row of '>'.
    QString record = lineEnd + QString(20, u'>') + lineEnd;
    for (const QString &line : sqlLines)
        record += line + lineEnd;
    for (const auto &[name, value] : params)
        record += lineEnd + QStringLiteral("###") + name + QStringLiteral(": ") + value;
    return record + lineEnd + QString(20, u'<');
}

CLog::CLog(const QString &programPath) : fProgramPath(programPath)
{
    try {
        const QString fileName = LogFileName();
        if (!QFileInfo::exists(fileName))
            QFile(fileName).open(QIODevice::WriteOnly);
    } catch (...) {
        // A tool without a log still works.
    }
    // The week's file is created before this check, so a second instance still creates it before
    // raising, and theLog keeps pointing at the first.
    if (theLog)
        throw SilentAbort{};
    theLog = this;
}

CLog::~CLog()
{
    // Only the instance that registered clears the pointer.
    if (theLog == this)
        theLog = nullptr;
}

CLog *CLog::instance()
{
    return theLog;
}

QString CLog::LogFileName() const
{
    // The name is rebuilt from today's date on every call, so a long run moves on to a new file
    // when the week changes.
    const QString fileName = LogFileNameFor(fProgramPath, QDate::currentDate());
    QDir().mkpath(QFileInfo(fileName).path());
    return fileName;
}

void CLog::logMessage(const QString &text)
{
    try {
        QFile file(LogFileName());
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(encodeLine(FormatLogLine(QDateTime::currentDateTime(), text)));
    } catch (...) {
        // A lost line must not interrupt the tool.
    }
}

int GetDebugLevel()
{
    return TFL32Reg().readInteger(QStringLiteral("Debug"), QStringLiteral("DebugLevel"), 0);
}

namespace {

int levelScopes = 0;
// Read by the outermost scope; none when it could not be read, so that each line reports the
// broken setting as it does outside a scope.
std::optional<int> scopeLevel;

} // namespace

bool IsDebugLevel(int level)
{
    // Every bit of level must be set in the configured level: with a setting of 5 (binary 101),
    // levels 4 and 5 pass and level 2 does not. Level 0 passes whenever the setting can be read.
    return (level & (scopeLevel ? *scopeLevel : GetDebugLevel())) == level;
}

DebugLevelScope::DebugLevelScope()
{
    // Only the outermost scope reads the registry; nested ones only add to the count.
    if (levelScopes++ > 0)
        return;
    try {
        scopeLevel = GetDebugLevel();
    } catch (...) {
        scopeLevel.reset();
    }
}

DebugLevelScope::~DebugLevelScope()
{
    // The cached level is dropped only when the last scope ends.
    if (--levelScopes == 0)
        scopeLevel.reset();
}

bool LogDebug(const QString &text, int level)
{
    try {
        // Level 0 is tested first, so that a broken debug setting cannot suppress error reports.
        if (level == 0 || IsDebugLevel(level)) {
            if (CLog *log = CLog::instance())
                log->logMessage(text);
        }
        // True means only that nothing was raised, not that the line passed the level or was
        // written.
        return true;
    } catch (...) {
        return false;
    }
}

void LogQuery(const db::Query &query, int level)
{
    try {
        // Upper-casing makes the keyword test ignore case. Statements whose text contains neither
        // word anywhere, such as a plain INSERT, are skipped.
        const QString sql = query.SQL().toUpper();
        if (!sql.contains(QLatin1String("SELECT")) && !sql.contains(QLatin1String("UPDATE")))
            return;
        QList<QPair<QString, QString>> params;
        for (int i = 0; i < query.ParamCount(); ++i)
            params.append({query.Params(i).Name(), query.Params(i).AsString()});
        LogDebug(BuildSqlRecord(query.SQLLines(), params), level);
    } catch (...) {
        // Logging never raises to the statement's caller.
    }
}
