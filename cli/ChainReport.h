#pragma once

#include "cli/RunWords.h"
#include "cli/StoreOutcome.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One store of a chain as its run ended.
struct ChainStoreResult
{
    QString database;
    bool started = false;
    qint64 milliseconds = 0;
    StoreOutcome outcome;
    QString report; // the store's own report: HTML, else JSON; empty when it wrote none
};

// A department that failed with the same reason in more than one store: a fault of the
// mapping rather than of a store.
struct RepeatedFailure
{
    QString department;
    QString reason;
    QStringList stores;
};

// The result in a word or two: "merged" (or "put back"), "some failed", "nothing to do", ...
QString StoreResultText(const ChainStoreResult &store, const RunWords &words);
QList<RepeatedFailure> RepeatedFailures(const QList<ChainStoreResult> &stores);

// The chain's morning report: totals and repeated failures at the top, then per store the
// result, the departments merged and failed with reasons, rows re-pointed, safety copy,
// time and a link to the store's own report (relative to folder, where the page goes).
QString ChainReportHtml(const QList<ChainStoreResult> &stores, const QDateTime &started, qint64 milliseconds,
                        const QString &folder, const RunWords &words);
QJsonObject ChainReportJson(const QList<ChainStoreResult> &stores, const QDateTime &started,
                            qint64 milliseconds, const RunWords &words);
