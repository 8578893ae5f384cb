/*
 * Runs a chain of stores by starting this same program once per store as a child process, holding
 * at most the configured number of children at a time. The constructor fixes each store's report
 * path. run() creates the reports folder, asks for an undo's confirmation, watches for stop
 * signals, and then loops on events, refilling free slots as children end. Each child's error
 * stream is split into progress lines and other lines. When a child ends, its outcome is read back
 * from the JSON report it was told to write, or built from its exit code and last error line. The
 * chain's report, the summary table and the exit code are all derived from the finished Store
 * records.
 */
#include "cli/ChainRun.h"

#include "cli/StopSignals.h"
#include "cli/Terminal.h"
#include "cli/TerminalReporter.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

// Flushes after every line so lines from several stores and the in-place progress block appear in
// the order they were produced.
void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QString seconds(qint64 milliseconds)
{
    return QString::number(double(milliseconds) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// A file name part from a server path: "localhost:/data/shop.fdb" gives "localhost_data_shop.fdb".
QString fileNamePart(const QString &database)
{
    QString part = database;
    part.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    // Keeps the last 60 characters, where the database file name is, so a long server path still
    // gives a usable file name.
    return part.right(60);
}

} // namespace

ChainRun::ChainRun(const CliOptions &options, const QStringList &stores, QObject *parent)
    : QObject(parent), fOptions(options), fWords(RunWords::of(options.command)),
      fReportsFolder(options.reportsDir.isEmpty() ? defaultReportsFolder() : options.reportsDir),
      fStarted(QDateTime::currentDateTime())
{
    // The chain's elapsed time and the fStarted stamp used in every file name both date from
    // construction, not from run().
    fClock.start();
    // In-place progress needs a terminal on stderr. Otherwise fProgress stays null and lines are
    // printed with a store prefix, or not at all when quiet.
    if (!options.quiet && Terminal::isTerminal(stderr))
        fProgress = std::make_unique<ChainProgress>(stderr);
    const QString stamp = fStarted.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int i = 0; i < stores.size(); ++i) {
        auto store = std::make_shared<Store>();
        store->database = stores.at(i);
        // Every store's report shares one stamp and has a 2-digit position, so store 3 of a run
        // gives "<storeReport>-03-<part>-<stamp>.json". The position keeps two stores whose names
        // reduce to the same part from sharing a file. Each is a JSON path, so finished() can read
        // the outcome back.
        store->report = QDir(fReportsFolder)
                            .filePath(QStringLiteral("%1-%2-%3-%4.json")
                                          .arg(fWords.storeReport)
                                          .arg(i + 1, 2, 10, QChar(u'0'))
                                          .arg(fileNamePart(stores.at(i)), stamp));
        fStores.append(store);
    }
}

ChainRun::~ChainRun()
{
    StopSignals::stopWatchingChain();
}

QString ChainRun::defaultReportsFolder()
{
    // The folder of today's log file for this program, so chain reports land beside the logs by
    // default.
    return QFileInfo(LogFileNameFor(ModuleFileName(), QDate::currentDate())).absolutePath();
}

int ChainRun::run()
{
    // Checked first, so a bad folder stops the chain before any store or question.
    if (!QDir().mkpath(fReportsFolder)) {
        print(stderr, QStringLiteral("tarvik-merge: nothing was done: the reports folder \"%1\" cannot be "
                                     "created")
                          .arg(fReportsFolder));
        return ExitNothingDone;
    }
    if (!undoConfirmed()) {
        print(stderr, QStringLiteral("tarvik-merge: nothing was done: the undo was not confirmed"));
        return ExitNothingDone;
    }
    // Signals are watched only after the confirmation, so a Ctrl+C at the question does not go
    // through interrupted().
    StopSignals::watchChain(this, [this](int signal) { interrupted(signal); });

    LogDebug(QStringLiteral("tarvik-merge %1, a chain of %2 store(s), %3 at a time")
                 .arg(fWords.command)
                 .arg(fStores.size())
                 .arg(fOptions.jobs),
             0);
    startMore();
    // Each pass blocks until some event arrives. A finished child lowers fRunning and startMore
    // fills the freed slot. Once fStopping is set no store starts, so the loop ends when the last
    // running child ends.
    while (fRunning > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        startMore();
    }
    // The report is written before the summary because the summary names the report file, or
    // leaves it out when writing failed.
    printSummary(writeReport());
    return exitCode();
}

bool ChainRun::undoConfirmed() const
{
    // Only an undo chain without --yes asks; apply chains and confirmed undos go straight on.
    if (fOptions.command != CliOptions::Command::UndoChain || fOptions.assumeYes)
        return true;
    TerminalReporter reporter(TerminalReporter::setupForStreams(fOptions.assumeYes, fOptions.quiet));
    return reporter.confirm(
        QStringLiteral("Put back the departments of the last run of each of the %1 store(s)?")
            .arg(fStores.size()));
}

void ChainRun::startMore()
{
    // fNext only moves forward, so each store is started at most once, in the order of the stores
    // file.
    while (!fStopping && fRunning < fOptions.jobs && fNext < fStores.size())
        start(*fStores.at(fNext++));
}

void ChainRun::start(Store &store)
{
    QStringList arguments{fWords.command, QStringLiteral("--database"), store.database,
                          QStringLiteral("--report"), store.report};
    if (!fOptions.mapping.isEmpty())
        arguments << QStringLiteral("--mapping") << fOptions.mapping;
    if (fOptions.noSafetyCopy)
        arguments.append(QStringLiteral("--no-safety-copy"));
    if (!fOptions.stateFile.isEmpty())
        arguments << QStringLiteral("--state") << fOptions.stateFile;
    // An undo's question was asked once, before the first store started.
    if (fOptions.assumeYes || fOptions.command == CliOptions::Command::UndoChain)
        arguments.append(QStringLiteral("--yes"));
    // Off a terminal a store writes a line per department, which this program passes on
    // or turns into the store's line on the terminal.
    if (fOptions.quiet)
        arguments.append(QStringLiteral("--quiet"));

    auto *process = new QProcess(this);
    store.process = process;
    // Ctrl+C reaches this program only, which passes it on, so no child is stopped before the
    // others are told; one passed on early waits until the store has its own handlers
    // (StoreRun takes it in), so that it stops the store instead of killing it.
    StopSignals::prepareStore(*process);
    // The credentials travel in the inherited environment, never on a command line.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The child cannot read from a terminal, which is why --yes is always passed to an undo
    // chain's children.
    process->setStandardInputFile(QProcess::nullDevice());
    // A store's output stream holds its result, which its report keeps: only its error
    // stream, progress and errors, is passed on.
    process->setStandardOutputFile(QProcess::nullDevice());
    // The lambdas keep a reference to the Store. This holds because each Store lives in a
    // shared_ptr in fStores for the whole ChainRun.
    connect(process, &QProcess::readyReadStandardError, this, [this, &store] { forward(store); });
    connect(process, &QProcess::finished, this, [this, &store](int exitCode, QProcess::ExitStatus status) {
        finished(store, exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, &store](QProcess::ProcessError error) {
        // Only a failure to start is handled here, because other process errors are followed by
        // finished. finished() ignores a second call for the same store.
        if (error == QProcess::FailedToStart)
            finished(store, ExitNothingDone, true);
    });
    // The store is counted as running before start() is called, so finished() has a count to lower
    // whichever way the child ends.
    store.started = true;
    store.clock.start();
    ++fRunning;
    showProgress(store, QStringLiteral("started"));
    process->start(QCoreApplication::applicationFilePath(), arguments);
}

void ChainRun::forward(Store &store)
{
    // Bytes can arrive mid-line. Only complete lines are handled, and the tail after the last
    // newline waits in pendingErr for the next read.
    store.pendingErr += store.process->readAllStandardError();
    static const QRegularExpression departmentLine(QStringLiteral("^Department \\d+ of \\d+: "));
    qsizetype end = 0;
    while ((end = store.pendingErr.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(store.pendingErr.left(end)).trimmed();
        store.pendingErr.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        // A line such as "Department 3 of 12: Dairy" replaces the store's progress line. Any other
        // line is kept as lastError and printed so it stays visible.
        if (departmentLine.match(line).hasMatch()) {
            showProgress(store, line);
            continue;
        }
        store.lastError = line;
        showLine(store, line);
    }
}

void ChainRun::showProgress(const Store &store, const QString &line)
{
    // Progress is dropped when quiet and off a terminal, while showLine below always prints, so
    // error lines are seen even with -q.
    if (fProgress)
        fProgress->set(store.database, line);
    else if (!fOptions.quiet)
        print(stderr, QStringLiteral("[%1] %2").arg(store.database, line));
}

void ChainRun::showLine(const Store &store, const QString &line)
{
    const QString text = QStringLiteral("[%1] %2").arg(store.database, line);
    if (fProgress)
        fProgress->printAbove(text);
    else
        print(stderr, text);
}

void ChainRun::finished(Store &store, int exitCode, bool crashed)
{
    // Guards against a second call for the same child, such as a failed-start error followed by a
    // finished signal, which would lower fRunning twice.
    if (store.finished)
        return;
    store.finished = true;
    store.milliseconds = store.clock.elapsed();
    // Reads what the child wrote before ending, so its last error line is known before lastError
    // is used below.
    if (store.process)
        forward(store);
    StoreOutcome outcome;
    // A child that ended normally and left a readable report supplies the full outcome. Otherwise
    // the outcome is pieced together here: a crash or failure to start counts as ExitSomeFailed,
    // and any other ending keeps the child's exit code with its last error line as the message.
    if (!crashed && ReadOutcomeJson(store.report, outcome)) {
        store.outcome = outcome;
    } else {
        store.outcome.database = store.database;
        store.outcome.exitCode = crashed ? ExitSomeFailed : exitCode;
        store.outcome.message = crashed ? QStringLiteral("ended without a report (%1)")
                                              .arg(store.process ? store.process->errorString() : QString())
                                        : store.lastError;
        // Without a readable report there is nothing to link to, so the summary and the chain
        // report name none.
        store.report.clear();
    }
    if (store.process)
        store.process->deleteLater();
    store.process = nullptr;
    if (fProgress)
        fProgress->remove(store.database);
    --fRunning;
    LogDebug(QStringLiteral("Chain: %1 ended with %2").arg(store.database).arg(store.outcome.exitCode), 0);
}

void ChainRun::interrupted(int signal)
{
    // The notice is printed once, but each further signal is still passed on to every running
    // child.
    if (!fStopping) {
        const QString text = QStringLiteral("tarvik-merge: stopping: no further store starts; running stores "
                                            "finish or roll back their department");
        if (fProgress)
            fProgress->printAbove(text);
        else
            print(stderr, text);
    }
    fStopping = true;
    for (const auto &store : fStores) {
        if (store->process)
            StopSignals::passOn(*store->process, signal);
    }
}

QList<ChainStoreResult> ChainRun::results() const
{
    QList<ChainStoreResult> results;
    for (const auto &store : fStores)
        results.append(
            {store->database, store->started, store->milliseconds, store->outcome, reportOf(*store)});
    return results;
}

QString ChainRun::writeReport()
{
    const QList<ChainStoreResult> stores = results();
    const QString base =
        QDir(fReportsFolder)
            .filePath(fWords.chainFileName + fStarted.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Measured once so the HTML and JSON files report the same duration.
    const qint64 milliseconds = fClock.elapsed();
    const auto write = [](const QString &fileName, const QByteArray &content) {
        QSaveFile file(fileName);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write never leaves a half-written report under the final name.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0 || !file.commit())
            return QStringLiteral("%1 cannot be written: %2").arg(fileName, file.errorString());
        return QString();
    };
    QString error = write(base + QStringLiteral(".html"),
                          ChainReportHtml(stores, fStarted, milliseconds, fReportsFolder, fWords).toUtf8());
    if (error.isEmpty())
        fChainReport = base + QStringLiteral(".html");
    // The JSON file is attempted only after the HTML file succeeded, so the first error is the one
    // returned.
    if (fOptions.json && error.isEmpty())
        error = write(base + QStringLiteral(".json"),
                      QJsonDocument(ChainReportJson(stores, fStarted, milliseconds, fWords))
                          .toJson(QJsonDocument::Indented));
    if (!error.isEmpty()) {
        LogDebug(error, 0);
        print(stderr, QStringLiteral("tarvik-merge: the chain's report: ") + error);
    }
    return error;
}

void ChainRun::printSummary(const QString &reportError) const
{
    // With --json the output stream carries only the JSON, without the table. Its duration is
    // measured again here, so it can be slightly later than the one in the written files.
    if (fOptions.json) {
        std::fputs(QJsonDocument(ChainReportJson(results(), fStarted, fClock.elapsed(), fWords))
                       .toJson(QJsonDocument::Indented)
                       .constData(),
                   stdout);
        std::fflush(stdout);
        return;
    }
    // The store column is at least as wide as its heading "Store" and at most 50 characters;
    // longer names push their row's later columns right. A negative width left-aligns.
    const int storeWidth = [this] {
        qsizetype width = 5;
        for (const auto &store : fStores)
            width = qMax(width, store->database.size());
        return int(qMin<qsizetype>(width, 50));
    }();
    const int doneWidth = int(qMax<qsizetype>(6, fWords.doneHeading.size()));
    print(stdout, QStringLiteral("%1  %2  %3  %4  %5  %6")
                      .arg(QStringLiteral("Store"), -storeWidth)
                      .arg(QStringLiteral("Result"), -14)
                      .arg(fWords.doneHeading, doneWidth)
                      .arg(QStringLiteral("Failed"), 6)
                      .arg(QStringLiteral("Time"), 8)
                      .arg(QStringLiteral("Report")));
    for (const ChainStoreResult &store : results()) {
        print(stdout, QStringLiteral("%1  %2  %3  %4  %5  %6")
                          .arg(store.database, -storeWidth)
                          .arg(StoreResultText(store, fWords), -14)
                          .arg(store.outcome.mergedCount(), doneWidth)
                          .arg(store.outcome.failedCount(), 6)
                          .arg(store.started ? seconds(store.milliseconds) : QString(), 8)
                          .arg(store.report));
        // Under the row of a started store that did not fully merge, its message gives the reason.
        if (store.started && store.outcome.exitCode != ExitAllMerged && !store.outcome.message.isEmpty())
            print(stdout, QStringLiteral("    ") + store.outcome.message);
    }
    const auto notStarted =
        std::count_if(fStores.begin(), fStores.end(), [](const auto &store) { return !store->started; });
    if (notStarted > 0)
        print(stdout,
              QStringLiteral("Stopped by a signal: %1 store(s) left for another run.").arg(notStarted));
    if (reportError.isEmpty())
        print(stdout, QStringLiteral("Chain report: ") + fChainReport);
}

QString ChainRun::reportOf(const Store &store)
{
    // An unfinished store may have no report yet, so none is named. A finished one names its HTML
    // report when the outcome records one, else its JSON path.
    if (!store.finished)
        return QString();
    return store.outcome.htmlReport.isEmpty() ? store.report : store.outcome.htmlReport;
}

int ChainRun::exitCode() const
{
    bool allMerged = true;
    bool nothingDone = true;
    for (const auto &store : fStores) {
        // An unstarted store counts as nothing done. Two stores, one all merged and one not
        // started, give ExitSomeFailed.
        const int code = store->started ? store->outcome.exitCode : ExitNothingDone;
        allMerged = allMerged && code == ExitAllMerged;
        // A store that reports nothing done but still merged some departments keeps the chain from
        // ExitNothingDone.
        nothingDone = nothingDone && code == ExitNothingDone && store->outcome.mergedCount() == 0;
    }
    return allMerged ? ExitAllMerged : nothingDone ? ExitNothingDone : ExitSomeFailed;
}
