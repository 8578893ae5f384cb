/*
 * Gives the shared summary and report builders of MergeReport the undo's own wording. The summary,
 * HTML and file functions pass UndoWords and their arguments through unchanged, and all formatting
 * and file writing happens in those builders. Only the failure message is put together here.
 */
#include "merge/UndoReport.h"

#include "merge/MergeReport.h"

namespace {

// The ten words fill ResultWords in the order of its fields; the last one is the prefix of the
// report file name.
const ResultWords UndoWords{QStringLiteral("Undo report"),
                            QStringLiteral("put back"),
                            QStringLiteral("Put back"),
                            QStringLiteral("from"),
                            QStringLiteral("From"),
                            QStringLiteral("Taken back from"),
                            QStringLiteral("moved back"),
                            QStringLiteral("put back"),
                            QStringLiteral("Products given their old department"),
                            QStringLiteral("undo-report-")};

} // namespace

QString undoFailureMessage(const DepartmentResult &result)
{
    // For example, "Store 3" kept merged into "GROUP 20" gives: "Store 3" was not put back:
    // <reason>. Nothing of it was changed; it stays merged into GROUP 20.
    QString message =
        u'"' + result.DEPARTMENT + QStringLiteral("\" was not put back: ") + result.failure.reason +
        QStringLiteral(". Nothing of it was changed; it stays merged into ") + result.HIERARCHY + u'.';
    // The server's text is added only when there is some, after a blank line.
    if (!result.failure.serverText.isEmpty())
        message += QStringLiteral("\n\n") + result.failure.serverText;
    return message;
}

QString undoSummary(const QList<DepartmentResult> &results, const QString &reportFile,
                    const QString &reportError)
{
    return resultSummary(UndoWords, results, reportFile, reportError);
}

QString undoReportHtml(const QList<DepartmentResult> &results, const QString &database,
                       const QDateTime &started)
{
    return resultReportHtml(UndoWords, results, database, started);
}

QString writeUndoReport(const QList<DepartmentResult> &results, const QString &database,
                        const QDateTime &started, const QString &folder)
{
    return writeResultReport(UndoWords, results, database, started, folder);
}
