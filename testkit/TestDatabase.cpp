/*
 * Builds and opens real Firebird databases for tests by driving Firebird's command-line utilities.
 * createDatabase puts a CREATE DATABASE statement and the caller's script into a temporary file
 * and runs isql on it. demoTemplatePath uses it to build one shared template per build tree under
 * a lock file, and copyOfDemoDatabase copies that template into a folder private to the process.
 * TestDatabase connects with the fixed user and password and runs queries through db::Query, and
 * runGfix passes the same credentials to gfix. Failures go through fail and surface as
 * std::runtime_error.
 */
#include "TestDatabase.h"

#include "core/db/Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <stdexcept>

namespace {

const QString userName = QStringLiteral("SYSDBA");
const QString password = QStringLiteral("plumcrest");

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString environmentPath(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    // An unset variable and an empty one are treated alike.
    if (value.isEmpty())
        fail(QStringLiteral("%1 is not set; run the tests through ctest").arg(QLatin1String(name)));
    return value;
}

// A Firebird utility of the firebird3.0-utils package, by the first of its names found.
QString utilityProgram(std::initializer_list<const char *> names)
{
    // Names are tried in order, so {"isql-fb", "isql"} prefers isql-fb when both are on PATH; the
    // error names only the first.
    for (const char *name : names) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty())
            return program;
    }
    fail(QStringLiteral("%1 not found (package firebird3.0-utils)").arg(QLatin1String(*names.begin())));
}

QString sqlQuoted(QString text)
{
    // Embedded quotes are doubled: O'Brien becomes 'O''Brien'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString readText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString createDatabase(const QString &path, const QString &sqlScript)
{
    // An existing file would make CREATE DATABASE fail; a missing one is no error.
    QFile::remove(path);
    // The file is deleted when script goes out of scope, which is after isql has finished with it.
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/tarvik-script-XXXXXX.sql"));
    if (!script.open())
        fail(QStringLiteral("Cannot write a script file: %1").arg(script.errorString()));
    const QString create = QStringLiteral("create database %1 user %2 password %3 page_size 8192 "
                                          "default character set UTF8;\n")
                               .arg(sqlQuoted(path), sqlQuoted(userName), sqlQuoted(password));
    // The script may leave SET TERM changed, so nothing is appended after it: isql
    // commits what is left when its input ends.
    script.write((create + sqlScript + QLatin1Char('\n')).toUtf8());
    // Closing flushes the text to disk before isql opens the file.
    script.close();

    QProcess isql;
    // Merged so that the captured output, and with it the error message, includes isql's error
    // text.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // -q suppresses the banner, -b stops at the first failing statement, -ch UTF8 sets the
    // connection's character set and -i reads the script file.
    isql.start(utilityProgram({"isql-fb", "isql"}),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                QStringLiteral("-i"), script.fileName()});
    // -1 waits with no timeout.
    const bool finished = isql.waitForFinished(-1);
    const QString output = QString::fromUtf8(isql.readAll());
    // A failure counts as such when either the exit status or the text "Statement failed" in the
    // output shows it.
    if (!finished || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0 ||
        output.contains(QLatin1String("Statement failed")))
        fail(QStringLiteral("Creating %1 failed:\n%2").arg(path, output));
    return path;
}

QString demoTemplatePath()
{
    const QString source = environmentPath("TARVIK_SOURCE_DIR");
    const QString folder = environmentPath("TARVIK_BUILD_DIR") + QStringLiteral("/testdata");
    const QStringList scripts{source + QStringLiteral("/demo/schema.sql"),
                              source + QStringLiteral("/demo/sample-data.sql")};
    const QString templatePath = folder + QStringLiteral("/demo-template.fdb");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Cannot create %1").arg(folder));

    // Serialises parallel test processes: one builds while the others wait up to ten minutes (10 *
    // 60 * 1000 ms) and then usually find the template up to date.
    QLockFile lock(folder + QStringLiteral("/demo-template.lock"));
    lock.setStaleLockTime(0); // a slow build is no reason to take over; a dead builder is
    if (!lock.tryLock(10 * 60 * 1000))
        fail(QStringLiteral("Timed out waiting for another process building %1").arg(templatePath));

    const QFileInfo built(templatePath);
    // Up to date only when the template exists and no script is newer than it; equal times count
    // as up to date.
    bool upToDate = built.exists();
    for (const QString &fileName : scripts)
        upToDate = upToDate && QFileInfo(fileName).lastModified() <= built.lastModified();
    if (upToDate)
        return templatePath;

    QString script;
    for (const QString &fileName : scripts)
        script += readText(fileName) + QLatin1Char('\n');

    // Built beside it and renamed, so that no one ever copies a half-built template.
    const QString partial = templatePath + QStringLiteral(".partial");
    // createDatabase removes any partial left by an earlier interrupted build before creating it
    // again.
    createDatabase(partial, script);
    // Removed first because QFile::rename does not replace an existing target.
    QFile::remove(templatePath);
    if (!QFile::rename(partial, templatePath))
        fail(QStringLiteral("Cannot move %1 into place").arg(partial));
    return templatePath;
}

QString copyOfDemoDatabase()
{
    // Static, so one folder serves the whole process and is removed at exit; copies numbers the
    // files demo-1.fdb, demo-2.fdb and so on.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarvik-db-XXXXXX"));
    static int copies = 0;
    if (!folder.isValid())
        fail(QStringLiteral("Cannot create a temporary folder: %1").arg(folder.errorString()));
    const QString copy = folder.filePath(QStringLiteral("demo-%1.fdb").arg(++copies));
    // The template is checked on every copy, so a script edited during the run is rebuilt before
    // the next copy.
    if (!QFile::copy(demoTemplatePath(), copy))
        fail(QStringLiteral("Cannot copy the demo database to %1").arg(copy));
    // Sets owner and group read and write explicitly, whatever the copy carried over; the result
    // is not checked.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return copy;
}

TestDatabase::TestDatabase() : TestDatabase(copyOfDemoDatabase()) {}

TestDatabase::TestDatabase(const QString &path) : fPath(path)
{
    fConnection.setDatabase(path);
    fConnection.setUserName(userName);
    fConnection.setPassword(password);
    // Opened at construction, so errors from the database layer propagate out of the constructor.
    fConnection.Open();
}

QVariant TestDatabase::scalar(const QString &sql)
{
    const QList<QVariantList> result = rows(sql);
    // A null QVariant both for no row and for a row without fields.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

int TestDatabase::count(const QString &sql)
{
    // A null result converts to 0.
    return scalar(sql).toInt();
}

QList<QVariantList> TestDatabase::rows(const QString &sql)
{
    db::Query query(fConnection);
    query.setSQL(sql);
    query.Open();
    QList<QVariantList> result;
    // Walks the cursor until Eof, collecting every field by index into one list per row.
    for (; !query.Eof(); query.Next()) {
        QVariantList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.append(query.Fields(i).Value());
        result.append(row);
    }
    return result;
}

void TestDatabase::exec(const QString &sql)
{
    db::Query query(fConnection);
    query.setSQL(sql);
    query.ExecSQL();
}

void runGfix(const QString &path, const QStringList &arguments)
{
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    // The credentials and path follow the caller's arguments: {"-write", "async"} runs gfix -write
    // async -user SYSDBA -password followed by the password and the path.
    gfix.start(utilityProgram({"gfix"}),
               arguments + QStringList{QStringLiteral("-user"), userName, QStringLiteral("-password"),
                                       password, path});
    const bool finished = gfix.waitForFinished(-1);
    // Unlike isql's, gfix's output is not searched; only the exit status and code decide.
    if (!finished || gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0)
        fail(QStringLiteral("gfix %1 %2 failed:\n%3")
                 .arg(arguments.join(u' '), path, QString::fromUtf8(gfix.readAll())));
}
