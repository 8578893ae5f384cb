#pragma once

#include "cli/ChainProgress.h"
#include "cli/ChainReport.h"
#include "cli/CliOptions.h"
#include "cli/RunWords.h"
#include "cli/StoreOutcome.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class QProcess;

// A chain of stores: every store runs as a child process of this program (apply or undo
// --database STORE), so that each has its own connection, engine state, safety copy and
// log lines; N at a time. A store's failure never stops the others. On SIGINT or SIGTERM
// no further store starts and the signal goes on to the running children, which finish or
// roll back their department before they end. Progress goes to the error stream: on a
// terminal one line per running store, otherwise each store's lines prefixed with it. At
// the end the output stream gets a table of the stores (or JSON with --json), and the
// chain's report goes beside the stores' reports.
class ChainRun : public QObject
{
    Q_OBJECT

public:
    ChainRun(const CliOptions &options, const QStringList &stores, QObject *parent = nullptr);
    ~ChainRun() override;

    // Runs the chain to its end; returns its ExitCode.
    int run();

    // Where a chain writes each store's report when --reports names no folder.
    static QString defaultReportsFolder();

private:
    struct Store
    {
        QString database;
        QString report;
        QProcess *process = nullptr;
        QElapsedTimer clock;
        qint64 milliseconds = 0;
        bool started = false;
        bool finished = false;
        StoreOutcome outcome;
        QString lastError; // the child's last line on its error stream
        QByteArray pendingErr;
    };

    // An undo of a chain asks once, before any store starts.
    bool undoConfirmed() const;
    void startMore();
    void start(Store &store);
    void forward(Store &store);
    void finished(Store &store, int exitCode, bool crashed);
    void interrupted(int signal);
    void showProgress(const Store &store, const QString &line);
    void showLine(const Store &store, const QString &line);
    QList<ChainStoreResult> results() const;
    // The chain's report beside the stores'; the reason when it could not be written.
    QString writeReport();
    void printSummary(const QString &reportError) const;
    // What the summary names: the HTML report, else the JSON one, once the store is done.
    static QString reportOf(const Store &store);
    int exitCode() const;

    const CliOptions &fOptions;
    const RunWords &fWords;
    QString fReportsFolder;
    QDateTime fStarted;
    QElapsedTimer fClock;
    QString fChainReport;
    std::unique_ptr<ChainProgress> fProgress; // on a terminal
    QList<std::shared_ptr<Store>> fStores;
    int fRunning = 0;
    int fNext = 0;
    bool fStopping = false;
};
