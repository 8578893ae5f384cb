#pragma once

#include <QString>
#include <QStringList>

// What the program's exit code tells a script.
enum ExitCode
{
    ExitAllMerged = 0,
    ExitSomeFailed = 1, // the rest merged
    ExitNothingDone = 2,
};

// The command line of tarvik-merge, checked: a command that parses is one that can run.
struct CliOptions
{
    enum class Command
    {
        Help,
        Version,
        Preview,
        Apply,
        ApplyChain,
        Suggest,
        Undo, // the store's last run
        UndoChain
    };

    Command command = Command::Help;
    QString database; // empty: the registry's last database
    QString mapping;  // suggest: optional
    QString stores;
    QString report;     // one store: FILE.html or FILE.json
    QString reportsDir; // a chain: a folder for every store's report
    QString stateFile;  // empty: the program's own state file; suggest reads its saved merges
    QString out;        // suggest: the proposed mapping's file; empty: the output stream
    int jobs = 1;
    bool json = false;
    bool noSafetyCopy = false;
    bool assumeYes = false;
    bool quiet = false; // no progress
    QString helpText;

    QString stateFileName() const;
};

// Parses arguments (the program's name first). Raises std::invalid_argument with one
// line for the user when they do not make a command that can run.
CliOptions ParseCliOptions(const QStringList &arguments);

// The store databases of a chain file: one server path per line; "#" starts a comment,
// blank lines are passed over. Raises std::runtime_error when the file cannot be read,
// lists none, or lists a database twice.
QStringList ReadStoresFile(const QString &fileName);
