#pragma once

#include "cli/CliOptions.h"
#include "cli/MergePlan.h"
#include "cli/RunWords.h"
#include "cli/StoreOutcome.h"
#include "core/db/dm_main.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeStateFile.h"

#include <QElapsedTimer>
#include <QStringList>

#include <exception>

class RunRecord;
class TerminalReporter;

// One store in this process, with its own connection: the preview, the whole apply (the
// checks that can refuse, safety copy, forcing step, merges with the engine the window
// uses, report), or the undo of its last run with the window's undo and a report like the
// run's. Each returns an ExitCode, and when nothing was done, writes one line saying why
// to the error stream.
class StoreRun
{
public:
    StoreRun(const CliOptions &options, TerminalReporter &reporter);
    Q_DISABLE_COPY_MOVE(StoreRun)

    int preview();
    int apply();
    int undo();

    const StoreOutcome &outcome() const { return fOutcome; }

private:
    // Each returns false after setting the outcome's message.
    bool connect();
    // What a restore or a run cut short left behind, put right as the checklist does.
    void repairAfterConnect();
    // True, with the outcome set, once a signal asked the program to end.
    bool stopped();
    bool preflight();
    // The plan against the store as it will be after the forcing step, changing nothing.
    bool planAsForced();
    bool beginRun(RunRecord &run);
    bool safetyCopy(RunRecord &run);
    bool loadStore();
    void setPlan(MergePlan plan);
    bool nothingDone(const QString &message);
    // what, then the first line of the error's text; the whole text goes to the log.
    bool nothingDone(const QString &what, const std::exception &error);
    int nothingToDo();
    // The exit code and message once the merges ran: 2 when none was merged.
    void settleExitCode();
    // A line of the result on the output stream, which holds only the JSON with --json.
    void printResult(const QString &text) const;

    // The HTML report of the run; the reason when it could not be written.
    QString writeHtmlReport();
    void printResults(const QString &reportError) const;
    int finish();

    const CliOptions &fOptions;
    const RunWords &fWords;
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
