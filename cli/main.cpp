/*
 * Entry point of the tarvik-merge command line. It parses the options and answers help and version
 * at once. Before any database is touched, it checks the mapping, state and stores files. It then
 * hands the work to a chain run, a suggestion or a single-store run. A parse failure and a failed
 * file check each print one line on stderr and exit with ExitNothingDone.
 */
#include "cli/ChainRun.h"
#include "cli/CliOptions.h"
#include "cli/RunFiles.h"
#include "cli/StoreRun.h"
#include "cli/SuggestCommand.h"
#include "cli/TerminalReporter.h"
#include "core/ShutdownSignals.h"
#include "core/db/uLog.h"

#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

namespace {

void printError(const QString &text)
{
    // Every error line carries the program-name prefix and goes to stderr as UTF-8, which keeps
    // stdout for results.
    std::fputs((QStringLiteral("tarvik-merge: ") + text + u'\n').toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-merge"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    CliOptions options;
    try {
        // ParseCliOptions signals bad arguments by throwing std::invalid_argument; the message is
        // shown with a pointer to --help.
        options = ParseCliOptions(QCoreApplication::arguments());
    } catch (const std::invalid_argument &error) {
        printError(QString::fromUtf8(error.what()) + QStringLiteral(" (see --help); nothing was done"));
        return ExitNothingDone;
    }
    switch (options.command) {
    case CliOptions::Command::Help:
        std::fputs(options.helpText.toUtf8().constData(), stdout);
        // Help and version count as success and need no database.
        return ExitAllMerged;
    case CliOptions::Command::Version:
        std::fputs(
            qPrintable(QStringLiteral("tarvik-merge %1\n").arg(QCoreApplication::applicationVersion())),
            stdout);
        return ExitAllMerged;
    default:
        break;
    }

    CLog log;
    QStringList stores;
    try {
        // Every file the run reads or writes is checked before any database is touched.
        if (!options.mapping.isEmpty())
            CheckMappingFile(options.mapping);
        // Preview and suggest skip the state-file check; every other command checks its state file
        // here.
        if (options.command != CliOptions::Command::Preview &&
            options.command != CliOptions::Command::Suggest)
            CheckStateFile(options.stateFileName());
        if (!options.stores.isEmpty())
            stores = ReadStoresFile(options.stores);
    } catch (const std::runtime_error &error) {
        printError(QStringLiteral("nothing was done: ") + QString::fromUtf8(error.what()));
        return ExitNothingDone;
    }
    if (options.command == CliOptions::Command::ApplyChain ||
        options.command == CliOptions::Command::UndoChain)
        return ChainRun(options, stores).run();
    // A signal before the connection already counts: the store stops before its first change.
    ShutdownSignals::install();
    TerminalReporter reporter(TerminalReporter::setupForStreams(options.assumeYes, options.quiet));
    if (options.command == CliOptions::Command::Suggest)
        return SuggestCommand(options, stores, reporter).run();
    StoreRun store(options, reporter);
    switch (options.command) {
    case CliOptions::Command::Preview:
        return store.preview();
    case CliOptions::Command::Undo:
        return store.undo();
    // Every command not matched above, Apply among them, ends in store.apply().
    default:
        return store.apply();
    }
}
