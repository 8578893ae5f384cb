// The run that shares statements between its departments (taken when the page cache is small
// for them) must end exactly as merging department by department in board order does: the
// same rows in every table, the same departments failed for the same reasons, the same
// counts in every department's result. Each store database is generated from a seed, copied,
// and merged on both paths; a database whose header asks for a cache of 50 pages sends the
// run down the shared path.
//
// Undo of the run, on either path, gives back exactly the store as it was before it.
//
// CI runs the first seeds; more by hand: TARVIK_DIFFERENTIAL_SEEDS=1-2000 (or a count).
#include "RandomStore.h"

#include "core/db/dm_main.h"
#include "merge/HierarchyLoader.h"
#include "merge/MergeEngine.h"
#include "merge/MergeStateFile.h"
#include "merge/RunUndo.h"
#include "testkit/RecordingReporter.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint32 seedsInCi = 60;

// What a run did, in a form two runs can be compared by: per department its result and
// counts, and per table its rows, sorted.
struct RunOutcome
{
    QStringList departments;
    QMap<QString, QStringList> tables;
    bool shared = false; // the run re-pointed tables for all its departments at once
};

QString describe(const DepartmentResult &result)
{
    QStringList parts{QString::number(result.DID),
                      result.merged ? QStringLiteral("merged") : QStringLiteral("failed")};
    if (result.failure.failed())
        parts << QString::number(int(result.failure.kind)) << result.failure.table
              << result.failure.constraint << result.failure.reason;
    for (const TableRows &rows : result.repointed)
        parts << rows.table + u'=' + QString::number(rows.rows);
    parts << QStringLiteral("products=%1").arg(result.products)
          << QStringLiteral("promotions dropped=%1").arg(result.promoDuplicates);
    for (const TableRows &rows : result.deleted)
        parts << QStringLiteral("deleted ") + rows.table + u'=' + QString::number(rows.rows);
    parts << result.copiedAttributes.join(u',');
    return parts.join(QStringLiteral(" | "));
}

// Every row of every table of the store, and whether each trigger is active.
QMap<QString, QStringList> contents(const QString &path)
{
    TestDatabase db(path);
    QMap<QString, QStringList> tables;
    const QList<QVariantList> names =
        db.rows(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 "
                               "and RDB$VIEW_BLR is null and RDB$RELATION_NAME starting with 'TBL_'"));
    for (const QVariantList &name : names) {
        QStringList rows;
        for (const QVariantList &row : db.rows(QStringLiteral("select * from ") + name.at(0).toString())) {
            QStringList fields;
            for (const QVariant &field : row)
                fields.append(field.isNull() ? QStringLiteral("null") : field.toString());
            rows.append(fields.join(u'|'));
        }
        rows.sort();
        tables.insert(name.at(0).toString(), rows);
    }
    for (const QVariantList &row : db.rows(QStringLiteral(
             "select trim(RDB$TRIGGER_NAME), coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS "
             "where RDB$SYSTEM_FLAG = 0 order by 1")))
        tables[QStringLiteral("triggers")].append(row.at(0).toString() + u'=' + row.at(1).toString());
    return tables;
}

// The tool on the database at path, as a program holds it while it runs, with its state file
// in stateFolder.
struct ToolSession
{
    ToolSession(const QString &path, const QString &stateFolder)
        : stateFile(stateFolder + QStringLiteral("/TarvikHierarchy.ini"))
    {
        tool.conx.setDatabase(path);
        tool.conx.Open();
        dm = &tool;
    }
    ~ToolSession() { dm = nullptr; }
    Q_DISABLE_COPY_MOVE(ToolSession)

    Tdm tool;
    RecordingReporter reporter;
    const MergeStateFile stateFile;
};

// Applies the merges to the database at path, as "Apply Changes" does.
RunOutcome apply(const QString &path, const QList<PendingMerge> &merges, const QString &stateFolder)
{
    RunOutcome outcome;
    {
        ToolSession session(path, stateFolder);
        QStringList fOList;
        QStringList fHList;
        HierarchyTree tree;
        HierarchyLoader(session.tool, session.reporter).loadAll(fOList, fHList, tree);
        for (const DepartmentResult &result :
             MergeEngine(session.tool, tree, session.stateFile, session.reporter).applyChanges(merges))
            outcome.departments.append(describe(result));
        outcome.shared =
            !session.reporter.progressTexts.filter(QRegularExpression(QStringLiteral("^\\d+ departments\n")))
                 .isEmpty();
    }
    outcome.tables = contents(path);
    return outcome;
}

// Undoes the last run of the database at path, every department of it; what failed to go back.
QStringList undoLastRun(const QString &path, const QString &stateFolder)
{
    QStringList failed;
    ToolSession session(path, stateFolder);
    if (const std::optional<UndoableRun> run = LastUndoableRun(session.tool.conx)) {
        for (const DepartmentResult &result :
             RunUndo(session.tool, session.stateFile, session.reporter).undo(run->runId)) {
            if (!result.merged)
                failed.append(result.DEPARTMENT + QStringLiteral(": ") + result.failure.reason);
        }
    }
    return failed;
}

// The first table whose rows differ, for a readable failure; empty when none does.
QString firstDifference(const QMap<QString, QStringList> &expected, const QMap<QString, QStringList> &actual)
{
    if (expected.keys() != actual.keys())
        return QStringLiteral("the tables differ");
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QStringList &other = actual.value(it.key());
        if (other != it.value())
            return QStringLiteral("%1 differs: expected\n  %2\ngot\n  %3")
                .arg(it.key(), it.value().join(QStringLiteral("\n  ")), other.join(QStringLiteral("\n  ")));
    }
    return QString();
}

QList<quint32> seeds()
{
    const QString range = qEnvironmentVariable("TARVIK_DIFFERENTIAL_SEEDS");
    quint32 first = 1;
    quint32 last = seedsInCi;
    if (range.contains(u'-')) {
        first = range.section(u'-', 0, 0).toUInt();
        last = range.section(u'-', 1, 1).toUInt();
    } else if (!range.isEmpty()) {
        last = range.toUInt();
    }
    QList<quint32> list;
    for (quint32 seed = first; seed <= last; ++seed)
        list.append(seed);
    return list;
}

} // namespace

class TestMergeDifferential : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedPathEqualsDepartmentByDepartment_data();
    void sharedPathEqualsDepartmentByDepartment();
    void knownCases_data();
    void knownCases();

private:
    // Builds the store from statements, merges it on both paths and compares them.
    void compareBothPaths(const QStringList &statements, const QList<PendingMerge> &merges,
                          RunOutcome &departmentByDepartment);

    std::unique_ptr<TestLog> fLog;
    QTemporaryDir fFolder;
    QString fEmptyStore; // the back-office schema without rows
};

void TestMergeDifferential::initTestCase()
{
    fLog = std::make_unique<TestLog>();
    QFile schema(qEnvironmentVariable("TARVIK_SOURCE_DIR") + QStringLiteral("/demo/schema.sql"));
    QVERIFY(schema.open(QIODevice::ReadOnly));
    fEmptyStore =
        createDatabase(fFolder.filePath(QStringLiteral("empty.fdb")), QString::fromUtf8(schema.readAll()));
    // No disk flush for every commit: nothing here outlives the test.
    runGfix(fEmptyStore, {QStringLiteral("-write"), QStringLiteral("async")});
}

void TestMergeDifferential::compareBothPaths(const QStringList &statements, const QList<PendingMerge> &merges,
                                             RunOutcome &departmentByDepartment)
{
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("store.fdb"));
    QVERIFY(QFile::copy(fEmptyStore, store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    {
        TestDatabase db(store);
        for (const QString &statement : statements)
            db.exec(statement);
    }
    const QString shared = folder.filePath(QStringLiteral("shared.fdb"));
    QVERIFY(QFile::copy(store, shared));
    runGfix(shared, {QStringLiteral("-buffers"), QStringLiteral("50")});

    const QMap<QString, QStringList> before = contents(store);
    const RunOutcome plain = apply(store, merges, folder.path());
    const RunOutcome combined = apply(shared, merges, folder.path());
    QVERIFY(!plain.shared);
    QVERIFY2(combined.shared, "the small page cache did not send the run down the shared path");
    QCOMPARE(combined.departments, plain.departments);
    if (const QString difference = firstDifference(plain.tables, combined.tables); !difference.isEmpty())
        QFAIL(qPrintable(QStringLiteral("department by department against shared: ") + difference));
    departmentByDepartment = plain;

    for (const QString &path : {store, shared}) {
        const QStringList failed = undoLastRun(path, folder.path());
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
        if (const QString difference = firstDifference(before, contents(path)); !difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("after the undo of %1: ").arg(QFileInfo(path).fileName()) +
                             difference));
    }
}

void TestMergeDifferential::sharedPathEqualsDepartmentByDepartment_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : seeds())
        QTest::addRow("seed %u", seed) << seed;
}

void TestMergeDifferential::sharedPathEqualsDepartmentByDepartment()
{
    QFETCH(quint32, seed);
    const RandomStore store = MakeRandomStore(seed);
    RunOutcome outcome;
    compareBothPaths(store.statements, store.merges, outcome);
}

void TestMergeDifferential::knownCases_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QList<bool>>("merged");

    const QString defaults = QStringLiteral("insert into TBL_DEPT_DEFAULTS (DEPT_ID) values (%1)");
    const QStringList blocker{
        QStringLiteral(
            "create table TBL_LOYALTY_GROUPS (LOYALTY_ID integer not null primary key, DEPT_ID integer "
            "references TBL_DEPARTMENTS (DEPT_ID))"),
        QStringLiteral("insert into TBL_LOYALTY_GROUPS values (1, 1)")};
    // Store 1 cannot be deleted; both have defaults, the target none: only the second merges.
    QTest::newRow("defaults of a department that fails later")
        << (blocker + QStringList{defaults.arg(1), defaults.arg(2)}) << QList<bool>{false, true};
    QTest::newRow("unique index, and a department that fails later")
        << (blocker +
            QStringList{
                QStringLiteral("create unique index UX_BUDGET_YEAR on TBL_BUDGET (DEPT_ID, BUDGET_YEAR)"),
                QStringLiteral(
                    "insert into TBL_BUDGET (BUDGET_ID, BUDGET_YEAR, DEPT_ID) values (1, 2026, 1)"),
                QStringLiteral(
                    "insert into TBL_BUDGET (BUDGET_ID, BUDGET_YEAR, DEPT_ID) values (2, 2026, 2)")})
        << QList<bool>{false, true};
    // The third clashes with the second's defaults, which stay only because the first fails.
    QTest::newRow("clash with a department merged after one that failed")
        << (blocker + QStringList{defaults.arg(1), defaults.arg(2), defaults.arg(3)})
        << QList<bool>{false, true, false};
}

void TestMergeDifferential::knownCases()
{
    QFETCH(QStringList, statements);
    QFETCH(QList<bool>, merged);
    QList<PendingMerge> merges;
    for (int k = 1; k <= merged.size(); ++k)
        merges.append({k, QStringLiteral("Store %1").arg(k), 0, 101, QString()});
    RunOutcome outcome;
    compareBothPaths(RandomStoreBase(int(merged.size())) + statements, merges, outcome);
    if (QTest::currentTestFailed())
        return;
    QList<bool> flags;
    for (const QString &department : outcome.departments)
        flags.append(department.section(QStringLiteral(" | "), 1, 1) == QLatin1String("merged"));
    QCOMPARE(flags, merged);
}

QTEST_GUILESS_MAIN(TestMergeDifferential)
#include "tst_mergedifferential.moc"
