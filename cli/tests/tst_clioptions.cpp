// The command line's rules: what parses, and the one line for what does not.
#include "cli/CliOptions.h"

#include <QTemporaryDir>
#include <QtTest>

// Data-driven checks of ParseCliOptions and ReadStoresFile. Each _data slot lists rows, and its
// twin runs every row: commands expects each row to parse, and refused expects
// std::invalid_argument.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void refused_data();
    void refused();
    void storesFile_data();
    void storesFile();

private:
    QStringList withMapping(QStringList arguments) const;

    // Holds the mapping and stores files; QTemporaryDir removes the folder when the test object is
    // destroyed.
    QTemporaryDir fFolder;
    // Path of a real mapping file, so rows that pass --mapping get past the parser's existence
    // check.
    QString fMapping;
};

void TestCliOptions::initTestCase()
{
    // Runs once before all rows and writes an [APPLIED] section with one merge, so "<map>" names
    // an existing file.
    fMapping = fFolder.filePath(QStringLiteral("map.ini"));
    QFile file(fMapping);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[APPLIED]\nGrocery=0023\n");
}

QStringList TestCliOptions::withMapping(QStringList arguments) const
{
    // Every "<map>" argument becomes the real mapping path. The program name goes first, as in the
    // QCoreApplication::arguments() list that main passes to the parser.
    arguments.replaceInStrings(QStringLiteral("<map>"), fMapping);
    arguments.prepend(QStringLiteral("tarvik-merge"));
    return arguments;
}

void TestCliOptions::commands_data()
{
    // Columns: the arguments after the program name, the expected Command as an int, the expected
    // database text (empty when none is given) and the expected jobs count.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("jobs");

    using C = CliOptions::Command;
    // Without -j or --jobs, jobs stays 1, even for commands that take no jobs.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << int(C::Help) << QString() << 1;
    QTest::newRow("preview") << QStringList{"preview", "--database", "/data/shop.fdb", "--mapping", "<map>"}
                             << int(C::Preview) << QStringLiteral("/data/shop.fdb") << 1;
    // With no --database, an empty database is expected; the row name calls this case the
    // registry's database.
    QTest::newRow("preview json, registry's database")
        << QStringList{"preview", "--mapping", "<map>", "--json"} << int(C::Preview) << QString() << 1;
    // A host/port:path value passes through unchanged, and the upper-case .HTML report extension
    // is accepted.
    QTest::newRow("apply on a server")
        << QStringList{"apply",    "--database", "shop1/3051:/data/shop.fdb", "--mapping", "<map>",
                       "--report", "r.HTML",     "--no-safety-copy"}
        << int(C::Apply) << QStringLiteral("shop1/3051:/data/shop.fdb") << 1;
    // --stores turns apply into ApplyChain and leaves database empty; -j 4 gives jobs 4.
    QTest::newRow("chain") << QStringList{"apply", "--stores", "s.txt", "--mapping", "<map>", "-j", "4"}
                           << int(C::ApplyChain) << QString() << 4;
    // The long form --jobs=2 with an attached value is accepted too, together with --reports.
    QTest::newRow("chain, long jobs")
        << QStringList{"apply", "--stores", "s.txt", "--mapping", "<map>", "--jobs=2", "--reports", "/tmp"}
        << int(C::ApplyChain) << QString() << 2;
    QTest::newRow("apply as json, quiet")
        << QStringList{"apply", "--database", "x.fdb", "--mapping", "<map>", "--json", "-q"} << int(C::Apply)
        << QStringLiteral("x.fdb") << 1;
    // suggest parses without --mapping and with --out, which apply refuses.
    QTest::newRow("suggest without a mapping")
        << QStringList{"suggest", "--stores", "s.txt", "--out", "m.ini"} << int(C::Suggest) << QString() << 1;
    QTest::newRow("suggest with a mapping")
        << QStringList{"suggest", "--database", "x.fdb", "--mapping", "<map>", "--json"} << int(C::Suggest)
        << QStringLiteral("x.fdb") << 1;
    // undo parses with neither --mapping nor --database.
    QTest::newRow("undo, registry's database")
        << QStringList{"undo", "--yes"} << int(C::Undo) << QString() << 1;
    QTest::newRow("undo with a JSON report")
        << QStringList{"undo", "--database", "x.fdb", "--report", "u.json", "--state", "s.ini", "-q"}
        << int(C::Undo) << QStringLiteral("x.fdb") << 1;
    // undo with --stores becomes UndoChain and takes -j 3 as its jobs.
    QTest::newRow("undo of a chain") << QStringList{"undo", "--stores",  "s.txt", "-j",
                                                    "3",    "--reports", "/tmp"}
                                     << int(C::UndoChain) << QString() << 3;
}

void TestCliOptions::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, command);
    QFETCH(QString, database);
    QFETCH(int, jobs);
    // Any exception thrown here fails the row, since accepted rows must parse.
    const CliOptions options = ParseCliOptions(withMapping(arguments));
    QCOMPARE(int(options.command), command);
    QCOMPARE(options.database, database);
    QCOMPARE(options.jobs, jobs);
}

void TestCliOptions::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row gives a fragment of the expected message, matched with contains rather than
    // equality.
    QTest::addColumn<QString>("message");

    // Options alone leave the parser without a command.
    QTest::newRow("no command") << QStringList{"--mapping", "<map>"} << QStringLiteral("no command");
    QTest::newRow("unknown command") << QStringList{"merge", "--mapping", "<map>"}
                                     << QStringLiteral("unknown command \"merge\"");
    // A second positional word is refused by its own text instead of being read as a command.
    QTest::newRow("two commands") << QStringList{"apply", "preview", "--mapping", "<map>"}
                                  << QStringLiteral("unexpected argument \"preview\"");
    // apply without --mapping is refused, and the message names the option with its FILE argument.
    QTest::newRow("no mapping") << QStringList{"apply", "--database", "x.fdb"}
                                << QStringLiteral("--mapping FILE");
    // /tmp exists but is a folder, so the mapping file is checked during parsing.
    QTest::newRow("mapping is a folder")
        << QStringList{"apply", "--mapping", "/tmp"} << QStringLiteral("does not exist or is no file");
    // A value of one space is refused as naming no database.
    QTest::newRow("empty database") << QStringList{"apply", "--database", " ", "--mapping", "<map>"}
                                    << QStringLiteral("--database names no database");
    // Repeating --database is an error; a later value does not override an earlier one.
    QTest::newRow("database twice") << QStringList{"apply", "--database", "a",    "--database",
                                                   "b",     "--mapping",  "<map>"}
                                    << QStringLiteral("--database given more than once");
    // --database and --stores exclude each other.
    QTest::newRow("database and stores")
        << QStringList{"apply", "--database", "a", "--stores", "s", "--mapping", "<map>"}
        << QStringLiteral("cannot be given together");
    // preview has no chain form, so --stores is refused for it.
    QTest::newRow("preview of a chain") << QStringList{"preview", "--stores", "s", "--mapping", "<map>"}
                                        << QStringLiteral("--stores belongs to apply");
    QTest::newRow("suggest with a safety copy option")
        << QStringList{"suggest", "--database", "x.fdb", "--no-safety-copy"}
        << QStringLiteral("--no-safety-copy belongs to apply, not to suggest");
    QTest::newRow("out for apply") << QStringList{"apply", "--mapping", "<map>", "--out", "m.ini"}
                                   << QStringLiteral("--out belongs to suggest");
    // Zero is refused with the same message as a word.
    QTest::newRow("jobs zero") << QStringList{"apply", "--stores", "s", "--mapping", "<map>", "-j", "0"}
                               << QStringLiteral("-j takes a number");
    QTest::newRow("jobs not a number")
        << QStringList{"apply", "--stores", "s", "--mapping", "<map>", "-j", "two"}
        << QStringLiteral("-j takes a number");
    // A chain cannot take the single-store --report file.
    QTest::newRow("one report for a chain")
        << QStringList{"apply", "--stores", "s", "--mapping", "<map>", "--report", "r.json"}
        << QStringLiteral("--report names one store's report");
    // Report files must end in .html or .json; r.txt is refused during parsing.
    QTest::newRow("report as text") << QStringList{"apply", "--mapping", "<map>", "--report", "r.txt"}
                                    << QStringLiteral("--report must end in .html or .json");
    // undo refuses --mapping.
    QTest::newRow("undo with a mapping") << QStringList{"undo", "--database", "x.fdb", "--mapping", "<map>"}
                                         << QStringLiteral("--mapping belongs to apply");
    QTest::newRow("one undo report for a chain") << QStringList{"undo", "--stores", "s", "--report", "r.json"}
                                                 << QStringLiteral("--report names one store's report");
    // Without --stores, -j is refused for undo as well.
    QTest::newRow("undo's jobs without stores")
        << QStringList{"undo", "-j", "2"} << QStringLiteral("-j belongs to a chain");
    // An option the parser does not know is refused.
    QTest::newRow("unknown option") << QStringList{"apply", "--mapping", "<map>", "--force"}
                                    << QStringLiteral("Unknown option");
}

void TestCliOptions::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Only std::invalid_argument counts as a refusal; any other exception escapes and fails the
    // row.
    try {
        ParseCliOptions(withMapping(arguments));
        // Reached only when the parser accepted arguments it should have refused.
        QFAIL("accepted");
    } catch (const std::invalid_argument &error) {
        // On failure, the full message is printed so it can be compared with the expected
        // fragment.
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }
}

void TestCliOptions::storesFile_data()
{
    // Each row gives the bytes of the stores file and the list ReadStoresFile should return; an
    // empty list means it must throw.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("stores");

    // Lines starting with #, blank lines and trailing # comments are dropped. Leading spaces and a
    // CRLF line end are trimmed, and the order of the stores is kept.
    QTest::newRow("comments and blanks")
        << QByteArray("# chain A\n\nshop1:/data/a.fdb   # north\n  shop2/3051:/data/b.fdb\r\n/local/c.fdb\n")
        << QStringList{"shop1:/data/a.fdb", "shop2/3051:/data/b.fdb", "/local/c.fdb"};
    // A file that names no store at all is refused rather than read as an empty chain.
    QTest::newRow("only comments") << QByteArray("# nothing yet\n\n") << QStringList();
    // shop1:/data/a.fdb appears twice, the second time with a trailing comment, so the whole file
    // is refused.
    QTest::newRow("a store twice")
        << QByteArray("shop1:/data/a.fdb\nshop2:/data/a.fdb\n shop1:/data/a.fdb # again\n") << QStringList();
}

void TestCliOptions::storesFile()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, stores);
    // Every row rewrites the same stores.txt; Truncate removes any longer content left by the
    // previous row.
    const QString fileName = fFolder.filePath(QStringLiteral("stores.txt"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // An empty expected list marks a row that must throw std::runtime_error.
    if (stores.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ReadStoresFile(fileName));
        return;
    }
    QCOMPARE(ReadStoresFile(fileName), stores);
}

// Creates a QCoreApplication rather than a GUI application and runs every private slot.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_clioptions.moc"
