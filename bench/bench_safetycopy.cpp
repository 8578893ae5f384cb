// The safety copy of a big database against what an administrator would do by hand: a
// kernel copy of the file (as `cp` makes it) written to the disk (fdatasync):
// bench_safetycopy BIG.fdb [rounds]
//
// The copy is timed twice: as "Apply Changes" makes it, inside the run that the Apply has
// begun anyway, and alone, as the forcing step makes it, with a run record of its own (begun
// and ended in the database, each a commit written to the disk). Paired rounds, taking turns
// at going first; each round's ratios and the median, smallest and largest of them. Works on
// a copy of BIG.fdb in a scratch folder beside it (the copies need as much room again, three
// times over), so the generated database stays as it is.
#include "BenchPairs.h"
#include "BenchSupport.h"

#include "core/Reporter.h"
#include "core/db/dm_main.h"
#include "merge/RunRecord.h"
#include "safety/SafetyCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

struct QuietReporter : Reporter
{
    void showProgress(const QString &) override {}
    void setProgressMax(int) override {}
    void stepProgress() override {}
    void closeProgress() override {}
    void showError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    void listFailure(const QString &text) override { showError(text); }
    void showInfo(const QString &) override {}
    bool confirm(const QString &question) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(question));
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: bench_safetycopy BIG.fdb [rounds]\n");
        return 2;
    }
    const QString big = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir scratch(QFileInfo(big).absolutePath() + QStringLiteral("/safety-bench-XXXXXX"));
    const QString database = scratch.filePath(QStringLiteral("big.fdb"));
    if (!KernelCopy(big, database)) {
        std::fprintf(stderr, "Cannot copy %s\n", argv[1]);
        return 1;
    }
    const double size = double(QFileInfo(database).size()) / (1024 * 1024);
    const int rounds = argc > 2 ? qMax(1, std::atoi(argv[2])) : 5;

    Tdm module;
    module.conx.setDatabase(database);
    module.conx.Open();
    QuietReporter reporter;
    const QString plainCopy = scratch.filePath(QStringLiteral("plain.fdb"));
    QStringList safetyCopies;
    QList<double> inRunRatios;
    QList<double> aloneRatios;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(plainCopy);
        for (const QString &copy : std::as_const(safetyCopies))
            QFile::remove(copy);
        safetyCopies.clear();
        const auto plain = [&] {
            return timed([&] {
                if (!KernelCopy(database, plainCopy))
                    std::fprintf(stderr, "The kernel copy failed\n");
            });
        };
        const auto inRun = [&] {
            RunRecord run(module, MergeStateFile(), QStringLiteral("bench_safetycopy"));
            run.begin(reporter);
            const double ms = timed([&] {
                safetyCopies.append(SafetyCopy(module, SafetyCopyPlace(database), reporter, &run).make());
            });
            run.end();
            return ms;
        };
        const auto alone = [&] {
            return timed(
                [&] { safetyCopies.append(SafetyCopy(module, SafetyCopyPlace(database), reporter).make()); });
        };
        double plainMs = 0;
        double inRunMs = 0;
        double aloneMs = 0;
        if (round % 2 == 0) {
            inRunMs = inRun();
            aloneMs = alone();
            plainMs = plain();
        } else {
            plainMs = plain();
            aloneMs = alone();
            inRunMs = inRun();
        }
        inRunRatios.append(inRunMs / plainMs);
        aloneRatios.append(aloneMs / plainMs);
        std::printf(
            "round %d: cp + fdatasync %6.0f ms; safety copy in a run %6.0f ms, %.2fx; alone %6.0f ms, "
            "%.2fx\n",
            round + 1, plainMs, inRunMs, inRunRatios.last(), aloneMs, aloneRatios.last());
        std::fflush(stdout);
    }
    module.conx.Close();

    std::printf("database:            %.0f MB\n", size);
    std::printf("safety copy in a run / (cp + fdatasync): %s over %d rounds (aim: at most 1.3)\n",
                qPrintable(RatioText(inRunRatios)), rounds);
    std::printf("safety copy alone / (cp + fdatasync):    %s\n", qPrintable(RatioText(aloneRatios)));
    std::printf("peak memory:         %8ld kB\n", peakKilobytes());
    return 0;
}
