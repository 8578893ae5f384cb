#pragma once

#include "core/db/uLog.h"
#include "merge/MergeStateFile.h"
#include "testkit/TestDatabase.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>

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

// Every user table's rows, sorted, with the audit time stamps left out (the forcing step
// runs with the triggers on), and the user triggers' states: what two databases must share
// to be the same to the back-office. The tool's own run tables are not the back-office's.
inline QList<QVariantList> databaseContent(TestDatabase &db)
{
    QList<QVariantList> content;
    const QList<QVariantList> tables = db.rows(
        QStringLiteral("select trim(rdb$RELATION_NAME) from rdb$RELATIONS where rdb$SYSTEM_FLAG = 0 and "
                       "rdb$VIEW_BLR is null and rdb$RELATION_NAME not starting with 'TARVIK_' order by 1"));
    for (const QVariantList &table : tables) {
        const QString name = table.first().toString();
        QStringList columns;
        for (const QVariantList &column :
             db.rows(QStringLiteral(
                         "select trim(rdb$FIELD_NAME) from rdb$RELATION_FIELDS where rdb$RELATION_NAME = "
                         "'%1' and rdb$FIELD_NAME <> 'CHANGED_AT' order by rdb$FIELD_POSITION")
                         .arg(name)))
            columns.append(QLatin1Char('"') + column.first().toString() + QLatin1Char('"'));
        QList<QVariantList> rows = db.rows(QStringLiteral("select %1 from %2").arg(columns.join(u','), name));
        QList<QString> texts;
        for (const QVariantList &row : rows) {
            QStringList fields;
            for (const QVariant &field : row)
                fields.append(field.isNull() ? QStringLiteral("<null>") : field.toString());
            texts.append(fields.join(u'|'));
        }
        std::sort(texts.begin(), texts.end());
        for (const QString &text : texts)
            content.append({name, text});
    }
    content += db.rows(QStringLiteral("select trim(rdb$TRIGGER_NAME), coalesce(rdb$TRIGGER_INACTIVE, 0) from "
                                      "rdb$TRIGGERS where rdb$SYSTEM_FLAG = 0 order by 1"));
    return content;
}

// The first difference of two contents, for a readable failure.
inline QString firstDifference(const QList<QVariantList> &expected, const QList<QVariantList> &actual)
{
    for (qsizetype i = 0; i < qMin(expected.size(), actual.size()); ++i) {
        if (expected.at(i) != actual.at(i))
            return QStringLiteral("row %1: expected %2, got %3")
                .arg(i)
                .arg(expected.at(i).last().toString(), actual.at(i).last().toString());
    }
    return QStringLiteral("%1 rows expected, %2 got").arg(expected.size()).arg(actual.size());
}
