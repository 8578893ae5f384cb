#pragma once

#include "merge/DepartmentResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What an undo tells afterwards, in the words of the run's own summary and report: put back
// and failed, per department with the reason.

// Names the department and the target it stays merged into, and says why in plain words;
// the server's own text follows underneath.
QString undoFailureMessage(const DepartmentResult &result);

QString undoSummary(const QList<DepartmentResult> &results, const QString &reportFile,
                    const QString &reportError = QString());

// Per department the result, the rows moved back per table, the rows put back, the
// products, the time taken.
QString undoReportHtml(const QList<DepartmentResult> &results, const QString &database,
                       const QDateTime &started);

// "undo-report-<yyyy-MM-dd>-<hhmmss>.html" in folder (the log folder by default); returns
// its path. Raises std::runtime_error when the file cannot be written.
QString writeUndoReport(const QList<DepartmentResult> &results, const QString &database,
                        const QDateTime &started, const QString &folder = QString());
