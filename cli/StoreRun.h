#pragma once

#include "cli/CliOptions.h"
#include "cli/MergePlan.h"
#include "cli/StoreOutcome.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeStateFile.h"

#include <QElapsedTimer>
#include <QStringList>

class RunRecord;
class TerminalReporter;

// One store in this process, with its own connection: the preview, or the whole apply
// (pre-flight check, safety copy, forcing step, merges with the engine the window uses,
// report). Each returns an
// ExitCode, and when nothing was done, writes one line saying why to the error stream.
class StoreRun
{
public:
    StoreRun(const CliOptions &options, TerminalReporter &reporter);
    Q_DISABLE_COPY_MOVE(StoreRun)

    int preview();
    int apply();

    const StoreOutcome &outcome() const { return fOutcome; }

    // ISC_USER and ISC_PASSWORD where set, else the tool's own; never shown anywhere.
    static void applyCredentials(db::Connection &connection);

private:
    // Each returns false after setting the outcome's message.
    bool connect();
    // True, with the outcome set, once a signal asked the program to end.
    bool stopped();
    bool preflight();
    bool beginRun(RunRecord &run);
    bool safetyCopy(RunRecord &run);
    bool loadStore();
    bool nothingDone(const QString &message);

    // The HTML report of the run; the reason when it could not be written.
    QString writeHtmlReport();
    void printResults(const QString &reportError) const;
    int finish();

    const CliOptions &fOptions;
    TerminalReporter &fReporter;
    MergeStateFile fMapping;
    MergeStateFile fStateFile;
    Tdm fDm;
    QStringList fOList;
    QStringList fHList;
    HierarchyTree fTree;
    MergePlan fPlan;
    StoreOutcome fOutcome;
    QElapsedTimer fClock;
};
