/*
 * Runs the suggest command: settles the list of databases, reads each one with SuggestForStore,
 * combines the per-store proposals into one mapping and writes it out. The given mapping and the
 * saved merges are loaded once and shared by every store. The mapping text goes to the --out file
 * through QSaveFile, or to the output stream, and --json puts the JSON on the output stream
 * instead; errors and the summary go through the reporter.
 */
#include "cli/SuggestCommand.h"

#include "cli/StoreConnection.h"
#include "cli/SuggestedMapping.h"
#include "core/ErrorReport.h"
#include "core/Reporter.h"
#include "core/ShutdownSignals.h"
#include "core/db/uLog.h"

#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>

int SuggestCommand::run()
{
    QStringList databases = fStores;
    // Without a chain the single store comes from --database or the registry; if that cannot be
    // resolved, nothing is attempted.
    if (databases.isEmpty()) {
        try {
            databases.append(StoreDatabaseName(fOptions.database));
        } catch (const std::exception &error) {
            fReporter.showError(QStringLiteral("tarvik-merge: nothing was done: ") + ExceptionText(error));
            return ExitNothingDone;
        }
    }
    const QList<AppliedMerge> mapping =
        fOptions.mapping.isEmpty() ? QList<AppliedMerge>() : MergeStateFile(fOptions.mapping).appliedMerges();
    const MergeStateFile savedMerges(fOptions.stateFileName());

    QList<StoreSuggestions> stores;
    // A shutdown signal ends the loop between stores; the stores not reached still count in
    // databases.size(), so the exit code reports some as failed.
    for (int i = 0; i < databases.size() && !ShutdownRequested(); ++i) {
        fReporter.showRunPosition(
            i + 1, int(databases.size()),
            QStringLiteral("Store %1 of %2: %3").arg(i + 1).arg(databases.size()).arg(databases.at(i)));
        stores.append(SuggestForStore(databases.at(i), mapping, savedMerges, fReporter));
        if (!stores.last().error.isEmpty())
            fReporter.showError(
                QStringLiteral("tarvik-merge: %1 not read: %2").arg(databases.at(i), stores.last().error));
    }
    // Position 0 takes the store counter off the reporter's progress line.
    fReporter.showRunPosition(0, 0, QString());

    const SuggestedMapping suggested = CombineSuggestions(mapping, stores);
    if (suggested.storesRead == 0) {
        fReporter.showError(QStringLiteral("tarvik-merge: nothing was done: no store could be read"));
        return ExitNothingDone;
    }
    const QByteArray text = SuggestedMappingText(suggested).toUtf8();
    if (!fOptions.out.isEmpty()) {
        QSaveFile file(fOptions.out);
        // QSaveFile replaces the target only on commit, so a failed write leaves any existing file
        // as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0 || !file.commit()) {
            fReporter.showError(QStringLiteral("tarvik-merge: nothing was done: %1 cannot be written: %2")
                                    .arg(fOptions.out, file.errorString()));
            return ExitNothingDone;
        }
    }
    // With both --json and --out, the file gets the mapping text and the output stream the JSON;
    // with --out alone the output stream stays empty.
    if (fOptions.json)
        std::fputs(QJsonDocument(SuggestedMappingJson(suggested)).toJson(QJsonDocument::Indented).constData(),
                   stdout);
    else if (fOptions.out.isEmpty())
        std::fputs(text.constData(), stdout);
    std::fflush(stdout);

    const QString summary =
        QStringLiteral("%1 line(s) proposed from %2 of %3 store(s), %4 department(s) without "
                       "a proposal%5")
            .arg(suggested.proposed.size())
            .arg(suggested.storesRead)
            .arg(databases.size())
            .arg(suggested.unproposed.size())
            .arg(fOptions.out.isEmpty() ? QString() : QStringLiteral("; written to ") + fOptions.out);
    LogDebug(QStringLiteral("tarvik-merge suggest: ") + summary, 0);
    if (!fOptions.quiet)
        fReporter.showInfo(summary);
    // Example: with 3 databases and 2 read the result is ExitSomeFailed; with all 3 read it is
    // ExitAllMerged.
    return suggested.storesRead < databases.size() ? ExitSomeFailed : ExitAllMerged;
}
