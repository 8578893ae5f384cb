// "Apply Changes" without windows, for the tests that kill or signal a run in progress.
//
//   tarvik_applyrun apply DATABASE STATEFILE DID:DEPTH:HID:DESCRIPTION...
//   tarvik_applyrun repair DATABASE STATEFILE
//
// Reports as testkit's LineReporter does: "ready" once connected, then the engine's
// progress calls, then "merged:" with one 0 or 1 per row, or "failed:" with the reason.
// TARVIK_DIE_AT=N in the environment kills the process at the Nth report after "ready".
#include "core/ShutdownSignals.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/DepartmentResult.h"
#include "merge/HierarchyLoader.h"
#include "merge/HierarchyTree.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRepair.h"
#include "testkit/LineReporter.h"

#include <QCoreApplication>

namespace {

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
    LineReporter reporter;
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
            RepairAfterConnect(tool, stateFile, reporter);
        } else {
            QStringList fOList;
            QStringList fHList;
            HierarchyTree tree;
            HierarchyLoader(tool, reporter).loadAll(fOList, fHList, tree);
            QList<PendingMerge> rows;
            for (const QString &row : args.mid(4))
                rows.append(parseRow(row));
            LineReporter::line(QStringLiteral("ready"));
            QString merged;
            for (const bool done :
                 mergedFlags(MergeEngine(tool, tree, stateFile, reporter).applyChanges(rows)))
                merged += done ? u'1' : u'0';
            LineReporter::line(QStringLiteral("merged:") + merged);
        }
    } catch (const std::exception &error) {
        LineReporter::line(QStringLiteral("failed:") + QString::fromUtf8(error.what()));
        result = 1;
    }
    tool.conx.Close();
    dm = nullptr;
    return result;
}
