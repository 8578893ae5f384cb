/*
 * Builds a chain run's closing report, as an HTML page and as a JSON object, from the list of
 * per-store results. Both builders start from the same two derived views: totalsOf counts stores
 * by outcome and adds up departments and re-pointed rows, and RepeatedFailures groups failed
 * departments that share a reason across stores. The HTML page has a summary paragraph, an
 * optional table of repeated failures, a one-row-per-store table, and then one section per store.
 * The table rows link to those sections through matching "store-N" anchors.
 */
#include "cli/ChainReport.h"

#include "cli/CliOptions.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QLocale>

namespace {

// Every text that comes from a database, a mapping or a child's message goes through this before
// it is placed in the page, so characters such as '<' or '&' show as text rather than markup.
QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// Groups digits by the system locale, so 1234567 may show as "1,234,567" on one machine and
// "1.234.567" on another; the JSON report carries plain numbers instead.
QString number(qint64 value)
{
    return QLocale::system().toString(value);
}

QString seconds(qint64 milliseconds)
{
    // One decimal place: 1234 ms gives "1.2 s", and 50 ms gives "0.1 s".
    return QString::number(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// Only merged departments count: rows re-pointed by a department that then failed are left out of
// every total and per-store figure.
qint64 rowsRepointed(const StoreOutcome &outcome)
{
    qint64 rows = 0;
    for (const DepartmentResult &department : outcome.departments) {
        if (department.merged)
            rows += department.repointedTotal();
    }
    return rows;
}

QString failedKey(const DepartmentResult &department)
{
    // Folds case and trims the department name, so "Dairy " and "dairy" failing with the same
    // reason form one group; the reason is compared exactly. The newline separates the two parts,
    // so a name and a reason cannot run into each other and match a different pair.
    return department.DEPARTMENT.trimmed().toCaseFolded() + u'\n' + department.failure.reason;
}

// Chain-wide counts shared by the HTML summary and the JSON top level; the four store counters are
// exclusive, so they add up to stores.
struct Totals
{
    int stores = 0;
    int merged = 0; // stores with every department merged, or nothing to do
    int someFailed = 0;
    int nothingDone = 0;
    int notStarted = 0;
    int departmentsMerged = 0;
    int departmentsFailed = 0;
    qint64 rows = 0;
};

// Each store falls into exactly one bucket. Not-started is tested first, so an unstarted store's
// exit code is never looked at. Any code other than the two merge codes counts as nothing done.
// Department and row counts are added for every store, started or not.
Totals totalsOf(const QList<ChainStoreResult> &stores)
{
    Totals totals;
    totals.stores = int(stores.size());
    for (const ChainStoreResult &store : stores) {
        if (!store.started)
            ++totals.notStarted;
        else if (store.outcome.exitCode == ExitAllMerged)
            ++totals.merged;
        else if (store.outcome.exitCode == ExitSomeFailed)
            ++totals.someFailed;
        else
            ++totals.nothingDone;
        totals.departmentsMerged += store.outcome.mergedCount();
        totals.departmentsFailed += store.outcome.failedCount();
        totals.rows += rowsRepointed(store.outcome);
    }
    return totals;
}

// index is 1-based and must match the "#store-N" link built in ChainReportHtml.
QString storeSection(const ChainStoreResult &store, const QString &folder, int index, const RunWords &words)
{
    const StoreOutcome &outcome = store.outcome;
    // The result is coloured as merged only for a started store whose exit code is ExitAllMerged;
    // every other case, including not started, uses the failed style.
    QString text = QStringLiteral("<h2 id=\"store-%1\">%2</h2>\n<p>Result: <span class=\"%3\">%4</span>")
                       .arg(index)
                       .arg(html(store.database))
                       .arg(outcome.exitCode == ExitAllMerged && store.started ? QStringLiteral("merged")
                                                                               : QStringLiteral("failed"))
                       .arg(html(StoreResultText(store, words)));
    // The child's message is shown only when the store did not fully merge, where it explains why.
    if (!outcome.message.isEmpty() && outcome.exitCode != ExitAllMerged)
        text += QStringLiteral(": ") + html(outcome.message);
    if (store.started)
        text += QStringLiteral("<br>Time taken: ") + seconds(store.milliseconds);
    text += QStringLiteral("<br>%1: ").arg(words.rows) + number(rowsRepointed(outcome));
    text += QStringLiteral("<br>Safety copy: ") +
            (outcome.safetyCopy.isEmpty() ? QStringLiteral("none") : html(outcome.safetyCopy));
    // The link is written relative to the chain page's folder: with folder "/r" and report
    // "/r/01.html", the href is "01.html". The full path is kept as the visible text.
    if (!store.report.isEmpty())
        text += QStringLiteral("<br>Report: <a href=\"%1\">%2</a>")
                    .arg(html(QDir(folder).relativeFilePath(store.report)), html(store.report));
    text += QStringLiteral("</p>\n");
    // A store with no department list, such as one never started or one that ended without a
    // readable report, gets only the paragraph and no table.
    if (outcome.departments.isEmpty())
        return text;
    text += QStringLiteral("<table>\n<tr><th>Department</th><th>%1</th><th>Result</th><th>%2</th>"
                           "<th>Reason</th></tr>\n")
                .arg(words.otherHeading, words.rows);
    for (const DepartmentResult &department : outcome.departments) {
        // Distinguishes a department that was tried and did not merge ("Failed") from one never
        // reached ("Not started"). Both get the failed style; the reason cell is filled from
        // failure.reason either way.
        const bool failed = department.attempted && !department.merged;
        text += QStringLiteral("<tr><td>%1</td><td>%2</td><td class=\"%3\">%4</td><td class=\"n\">%5</td>"
                               "<td>%6</td></tr>\n")
                    .arg(html(department.DEPARTMENT), html(department.HIERARCHY),
                         department.merged ? QStringLiteral("merged") : QStringLiteral("failed"),
                         department.merged ? words.doneHeading
                         : failed          ? QStringLiteral("Failed")
                                           : QStringLiteral("Not started"),
                         department.merged ? number(department.repointedTotal()) : QString(),
                         html(department.failure.reason));
    }
    return text + QStringLiteral("</table>\n");
}

} // namespace

QString StoreResultText(const ChainStoreResult &store, const RunWords &words)
{
    // Checked before the exit code because an unstarted store's outcome holds only default values.
    if (!store.started)
        return QStringLiteral("not started");
    switch (store.outcome.exitCode) {
    case ExitAllMerged:
        // An all-merged store with no departments had nothing to merge, which is reported in
        // different words from a real merge.
        return store.outcome.departments.isEmpty() ? QStringLiteral("nothing to do") : words.done;
    case ExitSomeFailed:
        return QStringLiteral("some failed");
    default:
        return QStringLiteral("nothing done");
    }
}

// Walks stores in order and keeps the groups in order of first appearance; index maps each
// failedKey to its slot in failures. The department's spelling comes from the first store that
// failed it. A store is listed once per group even if it fails the same key twice. Groups seen in
// only one store are dropped at the end, so a failure repeated inside one store never qualifies.
// Example: A fails "Dairy" and B fails "dairy" with the same reason, giving one entry with stores
// [A, B].
QList<RepeatedFailure> RepeatedFailures(const QList<ChainStoreResult> &stores)
{
    QList<RepeatedFailure> failures;
    QHash<QString, qsizetype> index;
    for (const ChainStoreResult &store : stores) {
        for (const DepartmentResult &department : store.outcome.departments) {
            if (!department.attempted || department.merged)
                continue;
            const QString key = failedKey(department);
            if (!index.contains(key)) {
                index.insert(key, failures.size());
                failures.append({department.DEPARTMENT, department.failure.reason, {}});
            }
            QStringList &names = failures[index.value(key)].stores;
            if (!names.contains(store.database))
                names.append(store.database);
        }
    }
    failures.removeIf([](const RepeatedFailure &failure) { return failure.stores.size() < 2; });
    return failures;
}

QString ChainReportHtml(const QList<ChainStoreResult> &stores, const QDateTime &started, qint64 milliseconds,
                        const QString &folder, const RunWords &words)
{
    const Totals totals = totalsOf(stores);
    QString text =
        QStringLiteral(
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
            "<style>body{font-family:sans-serif} table{border-collapse:collapse;margin-bottom:1em} "
            "td,th{border:1px solid #bbb;padding:2px 8px;text-align:left} td.n{text-align:right} "
            ".merged{color:#060} .failed{color:#b00}</style>\n</head>\n<body>\n")
            .arg(words.chainTitle);
    // %6 appears twice and both places take words.done, so the stores line and the departments
    // line use the same word.
    text += QStringLiteral("<h1>%1</h1>\n<p>Started: %2<br>Time taken: %3<br>"
                           "Stores: %4: %5 %6 or nothing to do, %7 with failed departments, %8 with "
                           "nothing done, %9 not started<br>Departments: %10 %6, %11 failed; %12: %13</p>\n")
                .arg(words.chainTitle, html(started.toString(Qt::ISODate)), seconds(milliseconds),
                     QString::number(totals.stores), QString::number(totals.merged), words.done,
                     QString::number(totals.someFailed), QString::number(totals.nothingDone),
                     QString::number(totals.notStarted), QString::number(totals.departmentsMerged),
                     QString::number(totals.departmentsFailed), words.rows.toLower(), number(totals.rows));
    // The repeated-failures table is left out entirely when no failure spans two stores.
    const QList<RepeatedFailure> repeated = RepeatedFailures(stores);
    if (!repeated.isEmpty()) {
        text += QStringLiteral(
                    "<h2>Failed in more than one store</h2>\n<p>%1</p>\n<table>\n<tr><th>Department</th>"
                    "<th>Reason</th><th>Stores</th></tr>\n")
                    .arg(html(words.repeatedNote));
        for (const RepeatedFailure &failure : repeated)
            text += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3 (%4)</td></tr>\n")
                        .arg(html(failure.department), html(failure.reason))
                        .arg(failure.stores.size())
                        .arg(html(failure.stores.join(QStringLiteral(", "))));
        text += QStringLiteral("</table>\n");
    }
    text += QStringLiteral("<table>\n<tr><th>Store</th><th>Result</th><th>%1</th><th>Failed</th>"
                           "<th>Time</th></tr>\n")
                .arg(words.doneHeading);
    // The anchor number i + 1 is also the number storeSection gets below, which keeps each summary
    // link pointing at its own section.
    for (int i = 0; i < stores.size(); ++i) {
        const ChainStoreResult &store = stores.at(i);
        text += QStringLiteral("<tr><td><a href=\"#store-%1\">%2</a></td><td>%3</td><td class=\"n\">%4</td>"
                               "<td class=\"n\">%5</td><td class=\"n\">%6</td></tr>\n")
                    .arg(i + 1)
                    .arg(html(store.database), html(StoreResultText(store, words)))
                    .arg(store.outcome.mergedCount())
                    .arg(store.outcome.failedCount())
                    .arg(store.started ? seconds(store.milliseconds) : QString());
    }
    text += QStringLiteral("</table>\n");
    for (int i = 0; i < stores.size(); ++i)
        text += storeSection(stores.at(i), folder, i + 1, words);
    return text + QStringLiteral("</body>\n</html>\n");
}

// Takes no folder because it carries each report path as recorded, not relative to the page.
QJsonObject ChainReportJson(const QList<ChainStoreResult> &stores, const QDateTime &started,
                            qint64 milliseconds, const RunWords &words)
{
    const Totals totals = totalsOf(stores);
    QJsonArray repeated;
    for (const RepeatedFailure &failure : RepeatedFailures(stores))
        repeated.append(QJsonObject{{QStringLiteral("department"), failure.department},
                                    {QStringLiteral("reason"), failure.reason},
                                    {QStringLiteral("stores"), QJsonArray::fromStringList(failure.stores)}});
    QJsonArray list;
    for (const ChainStoreResult &store : stores) {
        // Each entry starts from the store's own outcome JSON. The chain's fields are inserted
        // after it and replace any outcome field of the same name.
        QJsonObject object = store.outcome.toJson();
        object.insert(QStringLiteral("database"), store.database);
        object.insert(QStringLiteral("result"), StoreResultText(store, words));
        object.insert(QStringLiteral("started"), store.started);
        object.insert(QStringLiteral("milliseconds"), double(store.milliseconds));
        object.insert(QStringLiteral("rowsRepointed"), double(rowsRepointed(store.outcome)));
        object.insert(QStringLiteral("report"), store.report);
        list.append(object);
    }
    return QJsonObject{{QStringLiteral("command"), words.command},
                       {QStringLiteral("started"), started.toString(Qt::ISODate)},
                       {QStringLiteral("milliseconds"), double(milliseconds)},
                       {QStringLiteral("stores"), totals.stores},
                       {QStringLiteral("storesMerged"), totals.merged},
                       {QStringLiteral("storesSomeFailed"), totals.someFailed},
                       {QStringLiteral("storesNothingDone"), totals.nothingDone},
                       {QStringLiteral("storesNotStarted"), totals.notStarted},
                       {QStringLiteral("departmentsMerged"), totals.departmentsMerged},
                       {QStringLiteral("departmentsFailed"), totals.departmentsFailed},
                       {QStringLiteral("rowsRepointed"), double(totals.rows)},
                       {QStringLiteral("repeatedFailures"), repeated},
                       {QStringLiteral("storeResults"), list}};
}
