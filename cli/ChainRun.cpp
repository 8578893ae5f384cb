#include "cli/ChainRun.h"

#include "cli/StopSignals.h"
#include "core/db/uLog.h"
#include "core/uUtils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

namespace {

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
    return part.right(60);
}

} // namespace

ChainRun::ChainRun(const CliOptions &options, const QStringList &stores, QObject *parent)
    : QObject(parent), fOptions(options),
      fReportsFolder(options.reportsDir.isEmpty() ? defaultReportsFolder() : options.reportsDir)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int i = 0; i < stores.size(); ++i) {
        auto store = std::make_shared<Store>();
        store->database = stores.at(i);
        store->report = QDir(fReportsFolder)
                            .filePath(QStringLiteral("merge-%1-%2-%3.json")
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
    return QFileInfo(LogFileNameFor(ModuleFileName(), QDate::currentDate())).absolutePath();
}

int ChainRun::run()
{
    if (!QDir().mkpath(fReportsFolder)) {
        print(stderr, QStringLiteral("tarvik-merge: nothing was done: the reports folder \"%1\" cannot be "
                                     "created")
                          .arg(fReportsFolder));
        return ExitNothingDone;
    }
    StopSignals::watchChain(this, [this](int signal) { interrupted(signal); });

    LogDebug(QStringLiteral("tarvik-merge chain of %1 store(s), %2 at a time")
                 .arg(fStores.size())
                 .arg(fOptions.jobs),
             0);
    startMore();
    while (fRunning > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        startMore();
    }
    printSummary();
    return exitCode();
}

void ChainRun::startMore()
{
    while (!fStopping && fRunning < fOptions.jobs && fNext < fStores.size())
        start(*fStores.at(fNext++));
}

void ChainRun::start(Store &store)
{
    QStringList arguments{
        QStringLiteral("apply"), QStringLiteral("--database"), store.database, QStringLiteral("--mapping"),
        fOptions.mapping,        QStringLiteral("--report"),   store.report};
    if (fOptions.noSafetyCopy)
        arguments.append(QStringLiteral("--no-safety-copy"));
    if (!fOptions.stateFile.isEmpty())
        arguments << QStringLiteral("--state") << fOptions.stateFile;
    if (fOptions.assumeYes)
        arguments.append(QStringLiteral("--yes"));

    auto *process = new QProcess(this);
    store.process = process;
    // Ctrl+C reaches this program only, which passes it on, so no child is stopped before the
    // others are told; one passed on early waits until the store has its own handlers
    // (StoreRun takes it in), so that it stops the store instead of killing it.
    StopSignals::prepareStore(*process);
    // The credentials travel in the inherited environment, never on a command line.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, &store] { forward(store, false); });
    connect(process, &QProcess::readyReadStandardError, this, [this, &store] { forward(store, true); });
    connect(process, &QProcess::finished, this, [this, &store](int exitCode, QProcess::ExitStatus status) {
        finished(store, exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, &store](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(store, ExitNothingDone, true);
    });
    store.started = true;
    store.clock.start();
    ++fRunning;
    print(stdout, QStringLiteral("[%1] started").arg(store.database));
    process->start(QCoreApplication::applicationFilePath(), arguments);
}

void ChainRun::forward(Store &store, bool errorStream)
{
    QByteArray &pending = errorStream ? store.pendingErr : store.pendingOut;
    pending += errorStream ? store.process->readAllStandardError() : store.process->readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        if (errorStream)
            store.lastError = line;
        print(errorStream ? stderr : stdout, QStringLiteral("[%1] %2").arg(store.database, line));
    }
}

void ChainRun::finished(Store &store, int exitCode, bool crashed)
{
    if (store.finished)
        return;
    store.finished = true;
    store.milliseconds = store.clock.elapsed();
    if (store.process) {
        forward(store, false);
        forward(store, true);
    }
    StoreOutcome outcome;
    if (!crashed && ReadOutcomeJson(store.report, outcome)) {
        store.outcome = outcome;
    } else {
        store.outcome.database = store.database;
        store.outcome.exitCode = crashed ? ExitSomeFailed : exitCode;
        store.outcome.message = crashed ? QStringLiteral("ended without a report (%1)")
                                              .arg(store.process ? store.process->errorString() : QString())
                                        : store.lastError;
        store.report.clear();
    }
    if (store.process)
        store.process->deleteLater();
    store.process = nullptr;
    --fRunning;
    LogDebug(QStringLiteral("Chain: %1 ended with %2").arg(store.database).arg(store.outcome.exitCode), 0);
}

void ChainRun::interrupted(int signal)
{
    if (!fStopping)
        print(stderr, QStringLiteral("tarvik-merge: stopping: no further store starts; running stores finish "
                                     "or roll back their department"));
    fStopping = true;
    for (const auto &store : fStores) {
        if (store->process)
            StopSignals::passOn(*store->process, signal);
    }
}

void ChainRun::printSummary() const
{
    const int storeWidth = [this] {
        qsizetype width = 5;
        for (const auto &store : fStores)
            width = qMax(width, store->database.size());
        return int(qMin<qsizetype>(width, 50));
    }();
    print(stdout, QString());
    print(stdout, QStringLiteral("%1  %2  %3  %4  %5  %6")
                      .arg(QStringLiteral("Store"), -storeWidth)
                      .arg(QStringLiteral("Result"), -14)
                      .arg(QStringLiteral("Merged"), 6)
                      .arg(QStringLiteral("Failed"), 6)
                      .arg(QStringLiteral("Time"), 8)
                      .arg(QStringLiteral("Report")));
    for (const auto &store : fStores) {
        QString result;
        QString detail;
        if (!store->started) {
            result = QStringLiteral("not started");
        } else if (store->outcome.exitCode == ExitAllMerged) {
            result = QStringLiteral("merged");
        } else if (store->outcome.exitCode == ExitSomeFailed) {
            result = QStringLiteral("some failed");
            detail = store->outcome.message;
        } else {
            result = QStringLiteral("nothing done");
            detail = store->outcome.message;
        }
        print(stdout, QStringLiteral("%1  %2  %3  %4  %5  %6")
                          .arg(store->database, -storeWidth)
                          .arg(result, -14)
                          .arg(store->outcome.mergedCount(), 6)
                          .arg(store->outcome.failedCount(), 6)
                          .arg(store->started ? seconds(store->milliseconds) : QString(), 8)
                          .arg(reportOf(*store)));
        if (!detail.isEmpty())
            print(stdout, QStringLiteral("    ") + detail);
    }
    const auto notStarted =
        std::count_if(fStores.begin(), fStores.end(), [](const auto &store) { return !store->started; });
    if (notStarted > 0)
        print(stdout,
              QStringLiteral("Stopped by a signal: %1 store(s) left for another run.").arg(notStarted));
}

QString ChainRun::reportOf(const Store &store)
{
    if (!store.finished)
        return QString();
    return store.outcome.htmlReport.isEmpty() ? store.report : store.outcome.htmlReport;
}

int ChainRun::exitCode() const
{
    bool allMerged = true;
    bool nothingDone = true;
    for (const auto &store : fStores) {
        const int code = store->started ? store->outcome.exitCode : ExitNothingDone;
        allMerged = allMerged && code == ExitAllMerged;
        nothingDone = nothingDone && code == ExitNothingDone && store->outcome.mergedCount() == 0;
    }
    return allMerged ? ExitAllMerged : nothingDone ? ExitNothingDone : ExitSomeFailed;
}
