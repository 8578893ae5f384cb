// The safety copy of a big database against a plain copy of its file:
// bench_safetycopy BIG.fdb [runs]
//
// The two take turns; the best run of each counts, since other work on the disk only ever
// slows a run down.
// Works on a copy of BIG.fdb in a scratch folder beside it (the copies need as much room
// again, three times over), so the generated database stays as it is.
#include "BenchSupport.h"

#include "core/Reporter.h"
#include "core/db/dm_main.h"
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
        std::fprintf(stderr, "Usage: bench_safetycopy BIG.fdb [runs]\n");
        return 2;
    }
    const QString big = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir scratch(QFileInfo(big).absolutePath() + QStringLiteral("/safety-bench-XXXXXX"));
    const QString database = scratch.filePath(QStringLiteral("big.fdb"));
    if (!QFile::copy(big, database)) {
        std::fprintf(stderr, "Cannot copy %s\n", argv[1]);
        return 1;
    }
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    const double size = double(QFileInfo(database).size()) / (1024 * 1024);

    const int runs = argc > 2 ? qMax(1, std::atoi(argv[2])) : 3;

    Tdm module;
    module.conx.setDatabase(database);
    module.conx.Open();
    QuietReporter reporter;
    QString copy;
    double plain = 0;
    double safety = 0;
    for (int run = 0; run < runs; ++run) {
        const QString plainCopy = scratch.filePath(QStringLiteral("plain.fdb"));
        QFile::remove(plainCopy);
        const double plainRun = timed([&] { QFile::copy(database, plainCopy); });
        if (!copy.isEmpty())
            QFile::remove(copy);
        const double safetyRun =
            timed([&] { copy = SafetyCopy(module, SafetyCopyPlace(database), reporter).make(); });
        plain = run == 0 ? plainRun : qMin(plain, plainRun);
        safety = run == 0 ? safetyRun : qMin(safety, safetyRun);
    }
    module.conx.Close();

    std::printf("database:            %.0f MB\n", size);
    std::printf("plain file copy:     %8.0f ms\n", plain);
    std::printf("safety copy:         %8.0f ms  (on the disk; best of %d runs each)\n", safety, runs);
    std::printf("ratio:               %8.2f  (aim: at most 1.5)\n", safety / plain);
    std::printf("peak memory:         %8ld kB\n", peakKilobytes());
    return 0;
}
