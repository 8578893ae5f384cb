// "Apply Changes" without windows, for the tests that kill or signal a run in progress.
//
//   tarvik_applyrun apply DATABASE STATEFILE DID:DEPTH:HID:DESCRIPTION...
//   tarvik_applyrun repair DATABASE STATEFILE
//
// Every report is one line on stdout, flushed at once, so that a test can stop the run at
// any of them: "ready" once connected, then the engine's progress calls ("progress:",
// "max:", "step", "close", "error:", "info:"), then "merged:" with one 0 or 1 per row.
// TARVIK_DIE_AT=N in the environment kills the process at the Nth report after "ready".
#include "core/Reporter.h"
#include "core/ShutdownSignals.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/DepartmentResult.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/TriggerRepair.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

class StdoutReporter : public Reporter
{
public:
    void showProgress(const QString &text) override { line(QStringLiteral("progress:") + text); }
    void setProgressMax(int count) override { line(QStringLiteral("max:") + QString::number(count)); }
    void stepProgress() override { line(QStringLiteral("step")); }
    void closeProgress() override { line(QStringLiteral("close")); }
    void showError(const QString &text) override { line(QStringLiteral("error:") + text); }
    void showInfo(const QString &text) override { line(QStringLiteral("info:") + text); }
    bool confirm(const QString &) override { return false; }

    static void line(QString text)
    {
        // TARVIK_DIE_AT=N: SIGKILL at the Nth report after "ready", exactly there.
        static const int dieAt = qEnvironmentVariableIntValue("TARVIK_DIE_AT");
        static int reported = -1;
        if (text == QLatin1String("ready"))
            reported = 0;
        else if (reported >= 0 && ++reported == dieAt && dieAt > 0)
            std::raise(SIGKILL);
        text.replace(u'\n', u' ');
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        // As the progress window does: signals are taken in here.
        QCoreApplication::processEvents();
    }
};

PendingMerge parseRow(const QString &text)
{
    const QStringList parts = text.split(u':');
    return {
        parts.value(0).toInt(), parts.mid(3).join(u':'), parts.value(1).toInt(), parts.value(2).toInt(), {}};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    CLog log;
    ShutdownSignals::install();
    StdoutReporter reporter;
    Tdm tool;
    dm = &tool;
    tool.conx.setDatabase(args.at(2));
    const MergeStateFile stateFile(args.at(3));
    int result = 0;
    try {
        tool.conx.Open();
        // The database client takes the signals over on its first attachment.
        ShutdownSignals::install();
        if (args.at(1) == QLatin1String("repair")) {
            RepairTriggersAfterConnect(tool, stateFile, reporter);
        } else {
            QStringList fOList;
            QStringList fHList;
            HierarchyTree tree;
            HierarchyLoader(tool, reporter).loadAll(fOList, fHList, tree);
            QList<PendingMerge> rows;
            for (const QString &row : args.mid(4))
                rows.append(parseRow(row));
            StdoutReporter::line(QStringLiteral("ready"));
            QString merged;
            for (const bool done :
                 mergedFlags(MergeEngine(tool, tree, stateFile, reporter).applyChanges(rows)))
                merged += done ? u'1' : u'0';
            StdoutReporter::line(QStringLiteral("merged:") + merged);
        }
    } catch (const std::exception &error) {
        StdoutReporter::line(QStringLiteral("failed:") + QString::fromUtf8(error.what()));
        result = 1;
    }
    tool.conx.Close();
    dm = nullptr;
    return result;
}
