#include "cli/ChainRun.h"
#include "cli/CliOptions.h"
#include "cli/StoreRun.h"
#include "cli/TerminalReporter.h"
#include "core/ShutdownSignals.h"
#include "core/db/uLog.h"

#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

namespace {

void printError(const QString &text)
{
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
        options = ParseCliOptions(QCoreApplication::arguments());
    } catch (const std::invalid_argument &error) {
        printError(QString::fromUtf8(error.what()) + QStringLiteral(" (see --help); nothing was done"));
        return ExitNothingDone;
    }
    switch (options.command) {
    case CliOptions::Command::Help:
        std::fputs(options.helpText.toUtf8().constData(), stdout);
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
    if (options.command == CliOptions::Command::ApplyChain) {
        QStringList stores;
        try {
            stores = ReadStoresFile(options.stores);
        } catch (const std::runtime_error &error) {
            printError(QString::fromUtf8(error.what()) + QStringLiteral("; nothing was done"));
            return ExitNothingDone;
        }
        return ChainRun(options, stores).run();
    }
    // A signal before the connection already counts: the store stops before its first change.
    ShutdownSignals::install();
    TerminalReporter::Setup setup = TerminalReporter::setupForStreams(options.assumeYes);
    // A preview's output is its table (or JSON): loading texts would only clutter it.
    setup.progressLines = options.command != CliOptions::Command::Preview;
    TerminalReporter reporter(setup);
    StoreRun store(options, reporter);
    return options.command == CliOptions::Command::Preview ? store.preview() : store.apply();
}
