/*
 * Works out which database a store run opens, connects the data module to it and turns engine
 * failures into one line for the user. StoreDatabaseName picks the database, and OpenStore then
 * sets it on the connection, applies credentials from the environment and opens it. When opening
 * fails, the engine's full text goes to the log and the one line from ConnectionFailure is raised
 * as std::runtime_error.
 */
#include "cli/StoreConnection.h"

#include "core/ErrorReport.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "core/uFL32Reg.h"

#include <stdexcept>

namespace {

// The first line of a server message: the rest is for the log.
QString firstLine(const QString &text)
{
    // section keeps everything before the first newline, so a text without one comes back whole,
    // trimmed.
    return text.section(u'\n', 0, 0).trimmed();
}

// The embedded engine opens a file for one process only: a server, the back-office or
// another copy of the tool has it.
bool heldByAnotherProgram(const QString &text)
{
    return text.contains(QLatin1String("incompatible with current"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("error during \"lock\" operation"), Qt::CaseInsensitive);
}

// The engine's lines on one line: its first alone says too little here.
QString engineText(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        // Each line loses one leading dash after trimming, so "a\n-b\n\n" becomes "a; b" because
        // empty lines are skipped.
        lines.append(trimmed.startsWith(u'-') ? trimmed.mid(1) : trimmed);
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

void ApplyStoreCredentials(db::Connection &connection)
{
    const QString user = qEnvironmentVariable("ISC_USER");
    // An unset variable and one set to an empty value both leave the connection's own user in
    // place.
    if (!user.isEmpty())
        connection.setUserName(user);
    const QString password = qEnvironmentVariable("ISC_PASSWORD");
    if (!password.isEmpty())
        connection.setPassword(password);
}

QString ConnectionFailure(const QString &database, const std::exception &error)
{
    const QString text = ExceptionText(error);
    // Only this case joins every engine line; any other failure keeps the first line alone.
    if (heldByAnotherProgram(text))
        return QStringLiteral("cannot connect to %1: the database is held by another program: a Firebird "
                              "server, or a program that opened it through the embedded engine (the "
                              "back-office, the Tarvik window, another tarvik-merge), which lets one program "
                              "at a time open a file. Close that program, or reach the database through its "
                              "server as host:path. The engine said: %2")
            .arg(database, engineText(text));
    return QStringLiteral("cannot connect to %1: %2").arg(database, firstLine(text));
}

QString StoreDatabaseName(const QString &given)
{
    // A given name always wins; the registry is read only when none was given.
    if (!given.isEmpty())
        return given;
    QString name;
    try {
        name = TFL32Reg().getLastUsedDBPath(true);
    } catch (const std::exception &error) {
        // The registry's error is wrapped so that the message says where the failure came from.
        throw std::runtime_error(
            (QStringLiteral("the registry's last database cannot be read: ") + ExceptionText(error))
                .toStdString());
    }
    if (name.isEmpty())
        throw std::runtime_error("no --database given and the registry names no last database");
    return name;
}

void OpenStore(Tdm &dm, const QString &database)
{
    // The database and credentials must be set before Open, which uses them.
    dm.conx.setDatabase(database);
    ApplyStoreCredentials(dm.conx);
    try {
        dm.conx.Open();
    } catch (const std::exception &error) {
        // The full engine text is logged before it is shortened for the user.
        LogDebug(ExceptionText(error), 0);
        throw std::runtime_error(ConnectionFailure(database, error).toStdString());
    }
}
