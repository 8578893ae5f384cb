#pragma once

#include "core/db/uLog.h"
#include "merge/MergeStateFile.h"
#include "testkit/DatabaseContent.h"
#include "testkit/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// tarvik-merge run as a user runs it: a real process, its exit code and both streams.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;

    QString lastErrorLine() const { return err.trimmed().section(u'\n', -1); }
};

inline CliRun
runTarvikMerge(const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TARVIK_MERGE_PATH), arguments);
    CliRun run;
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The program's own log of this week, beside it.
inline QString tarvikMergeLog()
{
    QFile file(LogFileNameFor(QStringLiteral(TARVIK_MERGE_PATH), QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A mapping as the merge window's state file writes it after merging a first store.
inline QString writeMapping(const QString &fileName, const QList<AppliedMerge> &merges)
{
    MergeStateFile(fileName).recordApplied(merges);
    return fileName;
}

// The demo's first store merged in the window: Confectionery into a level-3 department,
// Soft Drinks and Grocery into departments. Grocery fails where both it and its target
// keep a TBL_DEPT_DEFAULTS row, as the demo has them.
inline const QList<AppliedMerge> demoMapping{
    {QStringLiteral("Confectionery"), QStringLiteral("0020-2001-20011")},
    {QStringLiteral("Soft Drinks"), QStringLiteral("0021")},
    {QStringLiteral("Grocery"), QStringLiteral("0023")}};
