#pragma once

#include "merge/DepartmentResult.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What a run of "Apply Changes" tells afterwards: the message of a failed department, the
// summary of the run and its report file. Plain text and HTML, for the window, the log and
// the command line alike.

// Names the department and its target, says why in plain words and that nothing of the
// department was changed; the server's own text follows underneath.
QString failureMessage(const DepartmentResult &result);

// Merged and failed, per department with the reason; names the report file when there is
// one, or says why there is none.
// What the report and the summary say of a merge that kept the target's default settings.
inline const QString KeptTargetDefaultsNote =
    QStringLiteral("As chosen, the target kept its default settings and the original's row of "
                   "TBL_DEPT_DEFAULTS was deleted.");

// The words that tell one kind of run's results from another's: a merge's, an undo's.
struct ResultWords
{
    QString title;           // of the report: "Merge report"
    QString done;            // "merged"
    QString doneCaption;     // "Merged"
    QString relation;        // "into", between the department and its target
    QString relationCaption; // "Into"
    QString targetHeading;   // "Merged into"
    QString moved;           // "re-pointed"
    QString deleted;         // "deleted"
    QString products;        // "Products with new references"
    QString filePrefix;      // "merge-report-"
};

inline const ResultWords MergeWords{
    QStringLiteral("Merge report"), QStringLiteral("merged"),  QStringLiteral("Merged"),
    QStringLiteral("into"),         QStringLiteral("Into"),    QStringLiteral("Merged into"),
    QStringLiteral("re-pointed"),   QStringLiteral("deleted"), QStringLiteral("Products with new references"),
    QStringLiteral("merge-report-")};

QString resultSummary(const ResultWords &words, const QList<DepartmentResult> &results,
                      const QString &reportFile, const QString &reportError = QString());
QString resultReportHtml(const ResultWords &words, const QList<DepartmentResult> &results,
                         const QString &database, const QDateTime &started);
// Raises std::runtime_error when the file cannot be written.
QString writeResultReport(const ResultWords &words, const QList<DepartmentResult> &results,
                          const QString &database, const QDateTime &started, const QString &folder);

QString runSummary(const QList<DepartmentResult> &results, const QString &reportFile,
                   const QString &reportError = QString());

// The report of one run: per department the result, the rows re-pointed per table, the
// products, the rows deleted, the time taken.
QString reportHtml(const QList<DepartmentResult> &results, const QString &database, const QDateTime &started);

// "merge-report-<yyyy-MM-dd>-<hhmmss>.html"
QString reportFileName(const QDateTime &started);

// Writes the report into folder (the log folder by default) and returns its path. Raises
// std::runtime_error when the file cannot be written.
QString writeMergeReport(const QList<DepartmentResult> &results, const QString &database,
                         const QDateTime &started, const QString &folder = QString());
