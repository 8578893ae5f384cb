// What the terminal shows: plain lines off a terminal, a redrawn bar on one, errors apart,
// and questions answered where nobody can be asked.
#include "cli/TerminalReporter.h"

#include <QtTest>

#include <cstdio>

namespace {

// A stream to hand the reporter, read back as text.
struct Capture
{
    Capture() : file(std::tmpfile()) {}
    ~Capture() { std::fclose(file); }
    QString text() const
    {
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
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
    void plainLinesCountDepartments();
    void barShowsRowsAndClearsForErrors();
    void questions_data();
    void questions();
};

void TestTerminalReporter::plainLinesCountDepartments()
{
    Capture out;
    Capture err;
    TerminalReporter reporter({out.file, err.file, false, true, false, false, nullptr});
    reporter.showProgress(QStringLiteral("Forcing Departments"));
    reporter.setProgressMax(100);
    for (int i = 0; i < 100; ++i)
        reporter.stepProgress();
    reporter.countDepartments(2);
    reporter.showProgress(QStringLiteral("Grocery\nItem Sales"));
    reporter.showProgress(QStringLiteral("Grocery\nItem Sales")); // no new line for the same text
    reporter.closeProgress();
    reporter.showError(QStringLiteral("key violation"));
    reporter.showProgress(QStringLiteral("Household\nPumps"));
    reporter.closeProgress();
    QCOMPARE(out.text(),
             QStringLiteral("Forcing Departments\n[1/2] Grocery: Item Sales\n[2/2] Household: Pumps\n"));
    QCOMPARE(err.text(), QStringLiteral("key violation\n"));
}

void TestTerminalReporter::barShowsRowsAndClearsForErrors()
{
    Capture out;
    Capture err;
    TerminalReporter reporter({out.file, err.file, true, true, false, false, nullptr});
    reporter.countDepartments(3);
    reporter.showProgress(QStringLiteral("Soft Drinks\nPumps"));
    reporter.setProgressMax(4);
    for (int i = 0; i < 4; ++i)
        reporter.stepProgress();
    reporter.showInfo(QStringLiteral("done"));
    const QString text = out.text();
    QVERIFY2(text.startsWith(QStringLiteral("\r\033[K[1/3] Soft Drinks: Pumps")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("[####################] 4/4 rows")), qPrintable(text));
    QVERIFY(!text.contains(u'\n') || text.endsWith(QStringLiteral("\r\033[Kdone\n")));
    QVERIFY(err.text().isEmpty());
}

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
    Capture out;
    Capture err;
    Capture answers;
    std::fwrite(typed.constData(), 1, size_t(typed.size()), answers.file);
    std::rewind(answers.file);
    TerminalReporter reporter({out.file, err.file, false, true, canAsk, assumeYes, answers.file});
    QCOMPARE(reporter.confirm(QStringLiteral("Go on without a safety copy?")), answer);
    QVERIFY(err.text().startsWith(QStringLiteral("Go on without a safety copy?")));
    QVERIFY(out.text().isEmpty());
}

QTEST_GUILESS_MAIN(TestTerminalReporter)
#include "tst_terminalreporter.moc"
