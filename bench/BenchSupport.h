#pragma once

#include "bench/PeakMemory.h"
#include "core/db/Query.h"

#include <QElapsedTimer>
#include <QVariantList>

#include <functional>

// What every benchmark measures the same way.

// Wall-clock milliseconds of one run of the job.
inline double timed(const std::function<void()> &job)
{
    QElapsedTimer clock;
    clock.start();
    job();
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sets the statement's text and its parameters by position.
inline void prepare(db::Query &query, const QString &sql, const QVariantList &params)
{
    query.setSQL(sql);
    for (int i = 0; i < params.size(); ++i)
        query.Params(i).setValue(params.at(i));
}
