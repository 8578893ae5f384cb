#pragma once

#include "cli/CliOptions.h"

#include <QStringList>

class Reporter;

// tarvik-merge suggest: a mapping proposed from one store or every store of a chain, one
// after the other in this process, for review. Writes the mapping to --out (or the output
// stream), or JSON with --json; changes nothing in any database. Exit codes: 0 every store
// read, 1 some could not be, 2 none could (and nothing is written).
class SuggestCommand
{
public:
    // stores: the chain's databases; empty for --database or the registry's last database.
    SuggestCommand(const CliOptions &options, const QStringList &stores, Reporter &reporter)
        : fOptions(options), fStores(stores), fReporter(reporter)
    {}
    Q_DISABLE_COPY_MOVE(SuggestCommand)

    int run();

private:
    const CliOptions &fOptions;
    QStringList fStores;
    Reporter &fReporter;
};
