// A chain of three stores through tarvik-merge: the chain with -j 2 against the same three
// stores merged one after the other, each store a copy of a big database served by the
// Firebird server on loopback (bench/make-big-db.sh). Every store merges its 20 store
// departments into level-3 departments of the wholesaler hierarchy.
//
// Usage: bench_chain BIG.fdb [extra tarvik-merge apply options]
// The copies go to $TARVIK_FB_SERVER_DIR (default /work/fbserver), which the server can open.
#include "BenchSupport.h"
#include "core/db/Connection.h"
#include "core/db/Query.h"
#include "merge/MergeStateFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int storeDepartments = 20;
constexpr int stores = 3;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "bench_chain: %s\n", qPrintable(message));
    std::exit(1);
}

// Store department d (1-20) goes into the first level-3 department of hierarchy group d-1
// (make-big-db.sh's key layout).
QList<AppliedMerge> bigDatabaseMapping(const QString &database)
{
    db::Connection connection;
    connection.setDatabase(database);
    connection.setPassword(QStringLiteral("plumcrest"));
    connection.Open();
    db::Query query(connection);
    prepare(query,
            QStringLiteral("select DEPT_ID, DESCRIPTION from TBL_DEPARTMENTS where DEPT_ID between 1 and :N "
                           "order by DEPT_ID"),
            {storeDepartments});
    query.Open();
    QList<AppliedMerge> mapping;
    for (; !query.Eof(); query.Next()) {
        const int group = query.Fields(0).AsInteger() - 1;
        const int department = 101 + group;
        const int sub = department * 100 + 1;
        mapping.append(
            {query.Fields(1).AsString().trimmed(),
             QStringLiteral("%1-%2-%3").arg(department, 4, 10, QChar(u'0')).arg(sub).arg(sub * 100 + 1)});
    }
    return mapping;
}

QStringList copiesForServer(const QString &big, const QString &folder, const QString &round)
{
    QStringList paths;
    for (int i = 1; i <= stores; ++i) {
        const QString file = QDir(folder).filePath(QStringLiteral("bench-chain-%1-%2.fdb").arg(round).arg(i));
        QFile::remove(file);
        if (!QFile::copy(big, file))
            fail(QStringLiteral("cannot copy %1 to %2").arg(big, file));
        QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::WriteGroup);
        paths.append(QStringLiteral("localhost:") + file);
    }
    return paths;
}

// The stores and the safety copies the server made of them.
void removeCopies(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo file(path.mid(int(qstrlen("localhost:"))));
        QFile::remove(file.filePath());
        QDir backups(file.dir().filePath(QStringLiteral("backups")));
        for (const QString &copy : backups.entryList({file.completeBaseName() + QStringLiteral("-*")}))
            backups.remove(copy);
    }
}

int runTarvikMerge(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TARVIK_MERGE_PATH), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        fail(QStringLiteral("tarvik-merge did not end normally"));
    return process.exitCode();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2)
        fail(QStringLiteral("usage: bench_chain BIG.fdb [extra tarvik-merge apply options]"));
    const QString big = arguments.at(1);
    const QStringList extra = arguments.mid(2);
    const QString serverFolder =
        qEnvironmentVariable("TARVIK_FB_SERVER_DIR", QStringLiteral("/work/fbserver"));
    QTemporaryDir work;

    const QString mappingCopy = work.filePath(QStringLiteral("mapping-source.fdb"));
    QFile::copy(big, mappingCopy);
    const QString mapping = work.filePath(QStringLiteral("mapping.ini"));
    MergeStateFile(mapping).recordApplied(bigDatabaseMapping(mappingCopy));
    QFile::remove(mappingCopy);
    const QStringList common{QStringLiteral("--mapping"), mapping, QStringLiteral("--state"),
                             work.filePath(QStringLiteral("state.ini"))};

    // One after the other, as an engineer without a chain would run them.
    const QStringList sequentialStores = copiesForServer(big, serverFolder, QStringLiteral("seq"));
    QList<int> sequentialCodes;
    const double sequential = timed([&] {
        for (const QString &store : sequentialStores)
            sequentialCodes.append(runTarvikMerge(
                QStringList{QStringLiteral("apply"), QStringLiteral("--database"), store} + common + extra));
    });
    removeCopies(sequentialStores);

    const QStringList chainStores = copiesForServer(big, serverFolder, QStringLiteral("chain"));
    const QString storesFile = work.filePath(QStringLiteral("stores.txt"));
    QFile file(storesFile);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1").arg(storesFile));
    file.write(chainStores.join(u'\n').toUtf8() + '\n');
    file.close();
    int chainCode = -1;
    const double chain = timed([&] {
        chainCode =
            runTarvikMerge(QStringList{QStringLiteral("apply"), QStringLiteral("--stores"), storesFile,
                                       QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--reports"),
                                       work.filePath(QStringLiteral("reports"))} +
                           common + extra);
    });
    removeCopies(chainStores);

    std::printf("three stores of %s, %d departments each\n", qPrintable(big), storeDepartments);
    std::printf("one after the other: %9.0f ms  (exit codes %d %d %d)\n", sequential,
                sequentialCodes.value(0), sequentialCodes.value(1), sequentialCodes.value(2));
    std::printf("chain, -j 2:         %9.0f ms  (exit code %d)\n", chain, chainCode);
    std::printf("ratio chain / one after the other: %.2f (aim: at most 0.60)\n", chain / sequential);
    // Not the stores' peaks: a child's rusage counts the pages of this program it was forked
    // with.
    std::printf("peak memory: this program %ld kB\n", peakKilobytes());
    return 0;
}
