/*
 * Turns the results of a run over departments into words: a message for one failed department, a
 * plain-text summary of the run, and a self-contained HTML report saved to disk. Every verb and
 * caption comes from the ResultWords passed in, so the same code can serve more than one kind of
 * run; runSummary, reportHtml and writeMergeReport only pass MergeWords on. Departments whose
 * attempted flag is false get no summary line, no table row and no section. Row and product counts
 * use the system locale's digit grouping.
 */
#include "merge/MergeReport.h"

#include "core/db/uLog.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <stdexcept>

namespace {

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

QString number(qint64 value)
{
    // Uses the system locale's grouping, so 12345 prints as "12,345" in an English locale and
    // differently elsewhere.
    return QLocale::system().toString(value);
}

QString seconds(qint64 milliseconds)
{
    // Fixed notation with one decimal and no locale, so 1234 ms gives "1.2 s" and 50 ms gives "0.1
    // s".
    return QString::number(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QString html(const QString &text)
{
    // Escapes first and then inserts the <br> tags, so the tags themselves are not escaped; the
    // reverse order would print them as text.
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

QString tableRowsHtml(const QString &heading, const QList<TableRows> &tables)
{
    // An empty list yields nothing at all, heading included, so a department with no rows in a
    // group shows no empty table.
    if (tables.isEmpty())
        return QString();
    QString text = QStringLiteral("<h3>") + html(heading) +
                   QStringLiteral("</h3>\n<table>\n<tr><th>Table</th><th>Caption</th><th>Rows</th></tr>\n");
    // The sum of the row counts shown, printed in the bold total row below.
    qint64 total = 0;
    for (const TableRows &table : tables) {
        text += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"n\">%3</td></tr>\n")
                    .arg(html(table.table), html(table.caption), number(table.rows));
        total += table.rows;
    }
    return text + QStringLiteral("<tr class=\"total\"><td>Total</td><td></td><td class=\"n\">%1</td></tr>\n"
                                 "</table>\n")
                      .arg(number(total));
}

} // namespace

// With DEPARTMENT "Tobacco", an empty HIERARCHY and reason "timeout" this gives: "Tobacco" was not
// merged: timeout. Nothing of "Tobacco" was changed. The reason gets a period appended, so it
// should not end with one.
QString failureMessage(const DepartmentResult &result)
{
    QString message = quoted(result.DEPARTMENT) + QStringLiteral(" was not merged");
    // The target is named only when HIERARCHY is not empty.
    if (!result.HIERARCHY.isEmpty())
        message += QStringLiteral(" into ") + result.HIERARCHY;
    message += QStringLiteral(": ") + result.failure.reason + QStringLiteral(". Nothing of ") +
               quoted(result.DEPARTMENT) + QStringLiteral(" was changed.");
    // The server's own text follows after a blank line, unchanged.
    if (!result.failure.serverText.isEmpty())
        message += QStringLiteral("\n\n") + result.failure.serverText;
    return message;
}

QString resultSummary(const ResultWords &words, const QList<DepartmentResult> &results,
                      const QString &reportFile, const QString &reportError)
{
    // Only attempted departments are counted, so done plus failed is the number attempted, not the
    // size of results.
    int done = 0;
    int failed = 0;
    QStringList lines;
    for (const DepartmentResult &result : results) {
        if (!result.attempted)
            continue;
        if (result.merged) {
            ++done;
            // With MergeWords a line reads like: Merged: "Tobacco" into Shop (1,234 rows
            // re-pointed, 12 products).
            lines.append(QStringLiteral("%1: %2 %3 %4 (%5 rows %6, %7 products).")
                             .arg(words.doneCaption, quoted(result.DEPARTMENT), words.relation,
                                  result.HIERARCHY, number(result.repointedTotal()), words.moved,
                                  number(result.products)));
        } else {
            ++failed;
            lines.append(QStringLiteral("Not %1: %2: %3.")
                             .arg(words.done, quoted(result.DEPARTMENT), result.failure.reason));
        }
    }
    // Two merged out of three attempted gives "2 of 3 departments merged, 1 failed."; the
    // per-department lines then follow in the order of results.
    QString summary = QStringLiteral("%1 of %2 departments %3, %4 failed.")
                          .arg(done)
                          .arg(done + failed)
                          .arg(words.done)
                          .arg(failed);
    if (!lines.isEmpty())
        summary += QStringLiteral("\n\n") + lines.join(u'\n');
    // A report file name takes precedence over reportError; when both are empty no sentence about
    // the report is added.
    if (!reportFile.isEmpty())
        summary += QStringLiteral("\n\nThe report is saved as ") + reportFile + u'.';
    else if (!reportError.isEmpty())
        summary += QStringLiteral("\n\nNo report was saved: ") + reportError;
    return summary;
}

QString runSummary(const QList<DepartmentResult> &results, const QString &reportFile,
                   const QString &reportError)
{
    return resultSummary(MergeWords, results, reportFile, reportError);
}

QString reportFileName(const QDateTime &started)
{
    // The time uses a 24-hour clock and no separators, giving
    // "merge-report-<yyyy-MM-dd>-<HHmmss>.html"; writeResultReport builds the same pattern itself
    // from words.filePrefix, so the two must change together.
    return MergeWords.filePrefix + started.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".html");
}

QString reportHtml(const QList<DepartmentResult> &results, const QString &database, const QDateTime &started)
{
    return resultReportHtml(MergeWords, results, database, started);
}

QString resultReportHtml(const ResultWords &words, const QList<DepartmentResult> &results,
                         const QString &database, const QDateTime &started)
{
    // Failed in the header is attempted minus merged.
    int merged = 0;
    int attempted = 0;
    for (const DepartmentResult &result : results) {
        attempted += result.attempted ? 1 : 0;
        merged += result.merged ? 1 : 0;
    }
    // Class "n" right-aligns number cells, "total" bolds the sum row, and "merged" and "failed"
    // colour the result cell and the failure paragraph.
    QString text =
        QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
            "<style>body{font-family:sans-serif} table{border-collapse:collapse;margin-bottom:1em} "
            "td,th{border:1px solid #bbb;padding:2px 8px;text-align:left} td.n{text-align:right} "
            "tr.total td{font-weight:bold} .merged{color:#060} "
            ".failed{color:#b00}</style>\n</head>\n<body>\n")
            .arg(words.title);
    // The start time is written as ISO 8601.
    text += QStringLiteral("<h1>%1</h1>\n<p>Database: %2<br>Started: %3<br>%4 of %5 departments "
                           "%6, %7 failed.</p>\n")
                .arg(words.title, html(database), html(started.toString(Qt::ISODate)))
                .arg(merged)
                .arg(attempted)
                .arg(words.done)
                .arg(attempted - merged);
    text += QStringLiteral("<table>\n<tr><th>Department</th><th>Key</th><th>%1</th><th>Result</th>"
                           "<th>Rows %2</th><th>Products</th><th>Time</th></tr>\n")
                .arg(words.targetHeading, words.moved);
    for (const DepartmentResult &result : results) {
        if (!result.attempted)
            continue;
        // The class attribute of the result cell is "merged" or "failed" so that the style sheet
        // colours it.
        text +=
            QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td>%3</td><td class=\"%4\">%5</td>"
                           "<td class=\"n\">%6</td><td class=\"n\">%7</td><td class=\"n\">%8</td></tr>\n")
                .arg(html(result.DEPARTMENT))
                .arg(result.DID)
                .arg(html(result.HIERARCHY),
                     result.merged ? QStringLiteral("merged") : QStringLiteral("failed"),
                     result.merged ? words.doneCaption : QStringLiteral("Failed"),
                     number(result.repointedTotal()), number(result.products), seconds(result.milliseconds));
    }
    text += QStringLiteral("</table>\n");
    for (const DepartmentResult &result : results) {
        if (!result.attempted)
            continue;
        // The id "dept-<DID>" gives every department section its own anchor in the page.
        text +=
            QStringLiteral("<h2 id=\"dept-%1\">%2 (%1)</h2>\n").arg(result.DID).arg(html(result.DEPARTMENT));
        text += QStringLiteral("<p>%1 %2. Time taken: %3.</p>\n")
                    .arg(words.relationCaption, html(result.HIERARCHY), seconds(result.milliseconds));
        // A failed department gets its reason and any server text, and none of the row tables,
        // since nothing of it was changed.
        if (!result.merged) {
            text += QStringLiteral("<p class=\"failed\">Failed: %1. Nothing of it was changed.</p>\n")
                        .arg(html(result.failure.reason));
            if (!result.failure.serverText.isEmpty())
                text += QStringLiteral("<pre>%1</pre>\n").arg(result.failure.serverText.toHtmlEscaped());
            continue;
        }
        text += tableRowsHtml(QStringLiteral("Rows ") + words.moved, result.repointed);
        text += QStringLiteral("<p>%1: %2.").arg(words.products, number(result.products));
        // The sentence on dropped promotion duplicates appears only when there were any.
        if (result.promoDuplicates > 0)
            text += QStringLiteral(" Promotion rows dropped as duplicates: %1.")
                        .arg(number(result.promoDuplicates));
        if (!result.copiedAttributes.isEmpty())
            text += QStringLiteral(" Attributes carried over: %1.")
                        .arg(html(result.copiedAttributes.join(QStringLiteral(", "))));
        if (result.keptTargetDefaults)
            text += QStringLiteral(" ") + KeptTargetDefaultsNote;
        text += QStringLiteral("</p>\n");
        text += tableRowsHtml(QStringLiteral("Rows ") + words.deleted, result.deleted);
    }
    return text + QStringLiteral("</body>\n</html>\n");
}

QString writeResultReport(const ResultWords &words, const QList<DepartmentResult> &results,
                          const QString &database, const QDateTime &started, const QString &folder)
{
    // An empty folder means the log folder. The result of mkpath is not checked: a folder that
    // cannot be made shows up when the file fails to open.
    const QString target = folder.isEmpty() ? LogFolder() : folder;
    QDir().mkpath(target);
    const QString path = QDir(target).filePath(
        words.filePrefix + started.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".html"));
    // QSaveFile writes into a temporary file and replaces the target only on commit, so a write
    // that fails part way leaves no half-written report.
    QSaveFile file(path);
    // Failing to open, to write or to commit throws, with the native path and the file's error
    // text in the message.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(resultReportHtml(words, results, database, started).toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("Cannot write the file " + QDir::toNativeSeparators(path).toStdString() +
                                 ": " + file.errorString().toStdString());
    // The path is returned with native separators, ready for display.
    return QDir::toNativeSeparators(path);
}

QString writeMergeReport(const QList<DepartmentResult> &results, const QString &database,
                         const QDateTime &started, const QString &folder)
{
    return writeResultReport(MergeWords, results, database, started, folder);
}
