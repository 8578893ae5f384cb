/*
 * Turns the command line into a CliOptions for one of preview, apply, undo, suggest or their chain
 * forms, or throws std::invalid_argument with a message for the user. Checks run in a fixed order:
 * help and version return at once, then the command word, repeated values and the rules shared by
 * all commands. After that suggest and preview return with their own exclusions, and apply and
 * undo split by whether a stores file was given. ReadStoresFile separately reads a chain's list of
 * databases, with comments, blank lines and repeated entries handled there.
 */
#include "cli/CliOptions.h"

#include "merge/MergeStateFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &message)
{
    // Every refusal is an exception; ParseCliOptions returns only a fully checked set of options,
    // or the help or version case.
    throw std::invalid_argument(message.toStdString());
}

const QString usage = QStringLiteral(
    "Commands:\n"
    "  preview --database PATH --mapping FILE [--json]\n"
    "  apply --database PATH --mapping FILE [--report FILE.html|FILE.json] [--no-safety-copy] [--json]\n"
    "  apply --stores FILE --mapping FILE [-j N] [--reports DIR] [--no-safety-copy] [--json]\n"
    "  suggest (--database PATH | --stores FILE) [--mapping FILE] [--out FILE] [--json]\n"
    "  undo --database PATH [--report FILE.html|FILE.json] [--no-safety-copy] [--yes] [--json]\n"
    "  undo --stores FILE [-j N] [--reports DIR] [--no-safety-copy] [--yes] [--json]\n"
    "\n"
    "PATH is a plain path for the embedded engine, host:path or host/port:path for a server;\n"
    "without --database and --stores, the registry's last database. The user name and password\n"
    "come from ISC_USER and ISC_PASSWORD, else the tool's own.\n"
    "suggest proposes a mapping for the departments the mapping does not name: the saved merges\n"
    "of the state file first, else by name; it changes nothing.\n"
    "undo puts back the departments of the store's last run, each as it was, and leaves the rows\n"
    "written since where they are; it asks first on a terminal, elsewhere only --yes lets it go on.\n"
    "Progress goes to the error stream (-q: none); the output stream carries the result.\n"
    "Exit codes: 0 every department merged (undo: put back) or nothing to do, 1 some merged and\n"
    "some failed, 2 nothing was merged (refused or failed before the first change: nothing changed;\n"
    "undo: also nothing to undo).");

} // namespace

CliOptions ParseCliOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Merges a store's departments onto the wholesaler hierarchy without a window.\n\n") +
        usage);
    // A single-dash word is read as a long option, so "-quiet" is taken as "--quiet".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The store's database, as the registry's server path."),
                                      QStringLiteral("PATH"));
    const QCommandLineOption mapping(
        QStringLiteral("mapping"),
        QStringLiteral("A merge state file: section APPLIED, department description = code path."),
        QStringLiteral("FILE"));
    const QCommandLineOption stores(QStringLiteral("stores"),
                                    QStringLiteral("One store database per line; # starts a comment."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Stores worked on at the same time (default 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("The result as JSON on the output stream."));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Writes the run's report here: HTML, or JSON with the HTML beside it "
                       "(default: HTML in the log folder)."),
        QStringLiteral("FILE"));
    const QCommandLineOption reports(
        QStringLiteral("reports"),
        QStringLiteral("A chain's folder for the stores' reports (default: the log folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption noSafetyCopy(QStringLiteral("no-safety-copy"),
                                          QStringLiteral("Changes the store without a safety copy first."));
    const QCommandLineOption state(
        QStringLiteral("state"),
        QStringLiteral("The merge state file to record to (default: the program's path with .ini)."),
        QStringLiteral("FILE"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")},
                                 QStringLiteral("Answers yes to every question; otherwise no is the answer "
                                                "where nobody can be asked."));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("No progress on the error stream."));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("suggest: writes the proposed mapping here."),
                                 QStringLiteral("FILE"));
    parser.addOptions({help, version, database, mapping, stores, jobs, json, report, reports, noSafetyCopy,
                       state, yes, quiet, out});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("preview, apply, undo or suggest"));

    CliOptions options;
    // The help text is kept before parsing so it is available even when the command line is
    // refused later.
    options.helpText = parser.helpText();
    if (!parser.parse(arguments))
        refuse(parser.errorText());
    // Help returns with the command left at its default and skips every other check, so "--help"
    // works alongside options that would otherwise be refused.
    if (parser.isSet(help))
        return options;
    if (parser.isSet(version)) {
        options.command = CliOptions::Command::Version;
        return options;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        refuse(QStringLiteral("no command: preview, apply, undo or suggest"));
    if (positional.size() > 1)
        refuse(QStringLiteral("unexpected argument \"%1\"").arg(positional.at(1)));
    const QString command = positional.first();
    const bool isApply = command == QLatin1String("apply");
    const bool isSuggest = command == QLatin1String("suggest");
    const bool isUndo = command == QLatin1String("undo");
    if (!isApply && !isSuggest && !isUndo && command != QLatin1String("preview"))
        refuse(QStringLiteral("unknown command \"%1\": preview, apply, undo or suggest").arg(command));

    // A value given twice is a typing slip, not a choice: say so rather than take one.
    for (const QCommandLineOption &option : {database, mapping, stores, jobs, report, reports, state, out}) {
        // names().constLast() is the long name for options that also have a short one, so "-j 2 -j
        // 3" is reported as "--jobs".
        if (parser.values(option).size() > 1)
            refuse(QStringLiteral("--%1 given more than once").arg(option.names().constLast()));
    }

    // Trimmed so that a value of only spaces is caught as empty just below.
    options.database = parser.value(database).trimmed();
    options.mapping = parser.value(mapping);
    options.stores = parser.value(stores);
    options.report = parser.value(report);
    options.reportsDir = parser.value(reports);
    options.stateFile = parser.value(state);
    options.json = parser.isSet(json);
    options.noSafetyCopy = parser.isSet(noSafetyCopy);
    options.assumeYes = parser.isSet(yes);
    options.quiet = parser.isSet(quiet);
    options.out = parser.value(out);

    if (parser.isSet(database) && options.database.isEmpty())
        refuse(QStringLiteral("--database names no database"));
    if (isUndo && parser.isSet(mapping))
        refuse(QStringLiteral("--mapping belongs to apply: undo puts back what the store's last run merged"));
    // Preview and apply need a mapping; suggest may go without one and undo must not have one.
    if (options.mapping.isEmpty() && !isSuggest && !isUndo)
        refuse(QStringLiteral("--mapping FILE is needed: the merge state file of a store merged before"));
    if (!options.mapping.isEmpty() && !QFileInfo(options.mapping).isFile())
        refuse(QStringLiteral("mapping file \"%1\" does not exist or is no file").arg(options.mapping));
    if (parser.isSet(stores) && parser.isSet(database))
        refuse(QStringLiteral("--database and --stores cannot be given together"));
    if (parser.isSet(out) && !isSuggest)
        refuse(QStringLiteral("--out belongs to suggest"));

    if (isSuggest) {
        // suggest returns here, before the chain checks, so it accepts either --database or
        // --stores without -j or --reports.
        for (const QCommandLineOption &option : {jobs, report, reports, noSafetyCopy, yes}) {
            if (parser.isSet(option))
                refuse(
                    QStringLiteral("--%1 belongs to apply, not to suggest").arg(option.names().constLast()));
        }
        options.command = CliOptions::Command::Suggest;
        return options;
    }

    if (!isApply && !isUndo) {
        // Whatever is left here is preview, which also refuses --state; --yes, --json and --quiet
        // are accepted.
        for (const QCommandLineOption &option : {stores, jobs, report, reports, noSafetyCopy, state}) {
            if (parser.isSet(option))
                refuse(
                    QStringLiteral("--%1 belongs to apply, not to preview").arg(option.names().constLast()));
        }
        options.command = CliOptions::Command::Preview;
        return options;
    }

    if (parser.isSet(stores)) {
        if (parser.isSet(report))
            refuse(QStringLiteral("--report names one store's report; a chain writes one per store into "
                                  "--reports DIR"));
        if (parser.isSet(jobs)) {
            // "abc", "0" and "65" are all refused; without -j the default in CliOptions stays.
            bool ok = false;
            options.jobs = parser.value(jobs).toInt(&ok);
            if (!ok || options.jobs < 1 || options.jobs > 64)
                refuse(QStringLiteral("-j takes a number of stores from 1 to 64, not \"%1\"")
                           .arg(parser.value(jobs)));
        }
        options.command = isUndo ? CliOptions::Command::UndoChain : CliOptions::Command::ApplyChain;
        return options;
    }
    if (parser.isSet(jobs))
        refuse(QStringLiteral("-j belongs to a chain (--stores FILE)"));
    if (parser.isSet(reports))
        refuse(QStringLiteral("--reports belongs to a chain (--stores FILE); one store takes --report FILE"));
    if (!options.report.isEmpty()) {
        // The suffix is compared in lower case, so "Run.HTML" is accepted.
        const QString suffix = QFileInfo(options.report).suffix().toLower();
        if (suffix != QLatin1String("html") && suffix != QLatin1String("json"))
            refuse(QStringLiteral("--report must end in .html or .json: \"%1\"").arg(options.report));
    }
    options.command = isUndo ? CliOptions::Command::Undo : CliOptions::Command::Apply;
    return options;
}

QString CliOptions::stateFileName() const
{
    // An empty --state falls back to the merge state file's default name.
    return stateFile.isEmpty() ? MergeStateFile::defaultFileName() : stateFile;
}

QStringList ReadStoresFile(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("stores file \"%1\" cannot be read").arg(fileName).toStdString());
    QStringList stores;
    // Lines are split on '\n' only; trimmed() below removes a trailing '\r', so files with CRLF
    // line ends read the same.
    for (const QByteArray &raw : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        // '#' ends the line wherever it appears, so a database path containing '#' cannot be
        // listed.
        const qsizetype comment = line.indexOf(u'#');
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Two runs at once on one database would race each other's merges.
        if (stores.contains(line))
            throw std::runtime_error(
                QStringLiteral("stores file \"%1\" lists %2 twice").arg(fileName, line).toStdString());
        stores.append(line);
    }
    // A file with only comments or blank lines is an error rather than a chain of no stores.
    if (stores.isEmpty())
        throw std::runtime_error(
            QStringLiteral("stores file \"%1\" lists no database").arg(fileName).toStdString());
    return stores;
}
