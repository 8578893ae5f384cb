// What the error stream shows: a line per department off a terminal, a redrawn bar on one,
// nothing but errors when quiet, and questions answered where nobody can be asked.
#include "cli/TerminalReporter.h"

#include <QtTest>

#include <cstdio>

namespace {

// A stream to hand the reporter, read back as text.
struct Capture
{
    // std::tmpfile gives an anonymous read/write stream that is removed when closed, so each test
    // reads back only what its own reporter wrote.
    Capture() : file(std::tmpfile()) {}
    ~Capture() { std::fclose(file); }
    // Flushes and rewinds before reading, because the reporter's writes may still sit in the stdio
    // buffer and the position is at the end.
    QString text() const
    {
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0, so output of any length is collected.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
    std::FILE *file;
};

} // namespace

class TestTerminalReporter : public QObject
{
    Q_OBJECT

private slots:
    void offTerminalOneLinePerDepartment_data();
    void offTerminalOneLinePerDepartment();
    void barShowsRowsAndClearsForErrors();
    void questions_data();
    void questions();
};

// Both rows run the same calls: with DepartmentLines every run position gives a line, and with
// None only the error survives.
void TestTerminalReporter::offTerminalOneLinePerDepartment_data()
{
    QTest::addColumn<TerminalReporter::Progress>("progress");
    QTest::addColumn<QString>("expected");

    QTest::newRow("department lines") << TerminalReporter::Progress::DepartmentLines
                                      << QStringLiteral("Department 1 of 2: Grocery \u2192 0023 GROCERY\nkey "
                                                        "violation\nDepartment 2 of 2: Household \u2192 0031 "
                                                        "HOUSEHOLD\n");
    QTest::newRow("quiet") << TerminalReporter::Progress::None << QStringLiteral("key violation\n");
}

void TestTerminalReporter::offTerminalOneLinePerDepartment()
{
    QFETCH(TerminalReporter::Progress, progress);
    QFETCH(QString, expected);
    Capture err;
    // The fields are, in order: error stream, progress style, whether a question may be asked,
    // whether to assume yes, and the answer stream.
    TerminalReporter reporter({err.file, progress, false, false, nullptr});
    // Loading and table texts make no lines: a run of 30 tables per department would bury
    // what happened.
    reporter.showProgress(QStringLiteral("Forcing Departments"));
    reporter.setProgressMax(100);
    for (int i = 0; i < 100; ++i)
        reporter.stepProgress();
    reporter.closeProgress();
    reporter.showRunPosition(1, 2, QStringLiteral("Department 1 of 2: Grocery \u2192 0023 GROCERY"));
    reporter.showProgress(QStringLiteral("Grocery\nItem Sales"));
    reporter.showProgress(QStringLiteral("Grocery\nPumps"));
    reporter.closeProgress();
    reporter.showError(QStringLiteral("key violation"));
    reporter.showRunPosition(2, 2, QStringLiteral("Department 2 of 2: Household \u2192 0031 HOUSEHOLD"));
    reporter.showProgress(QStringLiteral("Household\nPumps"));
    reporter.closeProgress();
    // A run position of 0 of 0 with empty text closes the run, and the expected strings show it
    // adds no line.
    reporter.showRunPosition(0, 0, QString());
    QCOMPARE(err.text(), expected);
}

// On a terminal the bar redraws in place, led by "\r\033[K" (carriage return, then erase to end of
// line). So after four steps of four it shows twenty '#' and "4/4 rows", and the final info line
// is the only newline.
void TestTerminalReporter::barShowsRowsAndClearsForErrors()
{
    Capture err;
    TerminalReporter reporter({err.file, TerminalReporter::Progress::Bar, false, false, nullptr});
    reporter.showRunPosition(1, 3, QStringLiteral("Department 1 of 3: Soft Drinks \u2192 0021 SOFT DRINKS"));
    reporter.showProgress(QStringLiteral("Soft Drinks\nPumps"));
    reporter.setProgressMax(4);
    for (int i = 0; i < 4; ++i)
        reporter.stepProgress();
    reporter.showInfo(QStringLiteral("done"));
    const QString text = err.text();
    QVERIFY2(text.startsWith(QStringLiteral("\r\033[K[1/3] Soft Drinks: Pumps")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[####################] 4/4 rows")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("\r\033[Kdone\n")));
    QCOMPARE(text.count(u'\n'), 1);
}

// "nobody to ask" expects false although "y" is typed, because input is not consulted when asking
// is off. "--yes" answers true with nothing typed, while a bare Enter and end of input both count
// as no.
void TestTerminalReporter::questions_data()
{
    QTest::addColumn<bool>("assumeYes");
    QTest::addColumn<bool>("canAsk");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("answer");

    QTest::newRow("nobody to ask") << false << false << QByteArray("y\n") << false;
    QTest::newRow("--yes") << true << false << QByteArray() << true;
    QTest::newRow("asked, yes") << false << true << QByteArray("yes\n") << true;
    QTest::newRow("asked, enter") << false << true << QByteArray("\n") << false;
    QTest::newRow("asked, end of input") << false << true << QByteArray() << false;
}

void TestTerminalReporter::questions()
{
    QFETCH(bool, assumeYes);
    QFETCH(bool, canAsk);
    QFETCH(QByteArray, typed);
    QFETCH(bool, answer);
    Capture err;
    Capture answers;
    // The typed answer is written first and the stream rewound, so the reporter reads it from the
    // start.
    std::fwrite(typed.constData(), 1, size_t(typed.size()), answers.file);
    std::rewind(answers.file);
    TerminalReporter reporter(
        {err.file, TerminalReporter::Progress::DepartmentLines, canAsk, assumeYes, answers.file});
    QCOMPARE(reporter.confirm(QStringLiteral("Go on without a safety copy?")), answer);
    // The question goes to the error stream in every row, including those where nobody is asked.
    QVERIFY(err.text().startsWith(QStringLiteral("Go on without a safety copy?")));
}

QTEST_GUILESS_MAIN(TestTerminalReporter)
#include "tst_terminalreporter.moc"
