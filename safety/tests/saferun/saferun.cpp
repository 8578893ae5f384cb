// Safety copies and restores without windows, for the tests that kill them at a chosen point.
//
//   tarvik_saferun copy DATABASE          a run that makes a safety copy into "backups"
//   tarvik_saferun restore DATABASE COPY  "Restore Safety Copy…" of COPY; the settings
//                                         (TARVIK_REGISTRY_DIR) name DATABASE
//
// Reports as testkit's LineReporter does, "ready" once connected; then "done", or "failed:"
// with the reason.
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "merge/MergeStateFile.h"
#include "merge/RunRecord.h"
#include "safety/SafetyCopy.h"
#include "safety/SafetyRestore.h"
#include "testkit/LineReporter.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    CLog log;
    LineReporter reporter;
    Tdm tool;
    dm = &tool;
    tool.conx.setDatabase(args.at(2));
    const MergeStateFile stateFile;
    int result = 0;
    try {
        tool.conx.Open();
        if (args.at(1) == QLatin1String("copy")) {
            RunRecord run(tool, stateFile, QStringLiteral("tarvik_saferun"));
            run.begin(reporter);
            LineReporter::line(QStringLiteral("ready"));
            SafetyCopy(tool, SafetyCopyPlace(args.at(2)), reporter, &run).make();
            run.end();
        } else {
            const SafetyCopyPlace place = SafetyCopyPlace::fromRegistry(args.at(2));
            SafetyCopyFile copy;
            for (const SafetyCopyFile &file : place.copies()) {
                if (file.path == args.value(3))
                    copy = file;
            }
            LineReporter::line(QStringLiteral("ready"));
            if (!SafetyRestore(tool, place, reporter).restore(copy))
                result = 1;
        }
        LineReporter::line(QStringLiteral("done"));
    } catch (const std::exception &error) {
        LineReporter::line(QStringLiteral("failed:") + QString::fromUtf8(error.what()));
        result = 1;
    }
    tool.conx.Close();
    dm = nullptr;
    return result;
}
