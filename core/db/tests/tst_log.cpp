/*
 * Tests the log: weekly file names, how a message becomes lines, the layout of SQL records, the
 * debug level read from the registry, and LogQuery. init gives each test a fresh temporary folder
 * holding bin, for the program path, and a fresh registry fixture; cleanup drops both. Most tests
 * create a CLog writer for the program path, call LogDebug with a level, and read back every .log
 * file in bin/logs. The DebugLevel value under Debug in the local machine registry decides which
 * levels are written, and a DebugLevelScope holds the level for the length of a run.
 */
#include "core/db/Connection.h"
#include "core/db/Query.h"
#include "core/db/uLog.h"
#include "testkit/RegistryFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using registry::Root;

namespace {

// Continuation lines start with 18 blanks, the width of a stamp such as "21-01-04 09:05:03 " (8 +
// 1 + 8 + 1). This lines them up under the first line's text.
const QString indent(18, u' ');
const QString debug = QStringLiteral("Debug");
const QString debugLevelKey = QStringLiteral("DebugLevel");

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileNameFollowsIsoWeek_data();
    void fileNameFollowsIsoWeek();
    void lineTreatment_data();
    void lineTreatment();
    void sqlRecordLayout_data();
    void sqlRecordLayout();
    void writerCreatesFileAndAppendsLines();
    void debugLevels_data();
    void debugLevels();
    void wrongTypedDebugLevel();
    void levelReadOncePerRun();
    void withoutWriter();
    void secondWriterRefused();
    void logsFolderNotWritable();
    void logQuery_data();
    void logQuery();

private:
    QString programPath() const { return fDir->filePath(QStringLiteral("bin/TarvikHierarchy.exe")); }
    QString logsFolder() const { return fDir->filePath(QStringLiteral("bin/logs")); }
    // Every log file's text, so a test running over a week's end still sees all its lines.
    QByteArray logText() const;

    // Held by unique_ptr so that init can build a new folder and registry fixture for each test
    // function, and cleanup can drop them before the next one.
    std::unique_ptr<QTemporaryDir> fDir;
    std::unique_ptr<RegistryFixture> fRegistry;
};

void TestLog::init()
{
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
    QVERIFY(QDir(fDir->path()).mkpath(QStringLiteral("bin")));
    fRegistry = std::make_unique<RegistryFixture>();
}

void TestLog::cleanup()
{
    fRegistry.reset();
    fDir.reset();
}

QByteArray TestLog::logText() const
{
    QByteArray text;
    const QDir folder(logsFolder());
    // Names carry the year and a two-digit week, so name order is time order: 2022_52 sorts before
    // 2023_01.
    for (const QString &name : folder.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

void TestLog::fileNameFollowsIsoWeek_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");

    // Names use the ISO week-numbering year and a two-digit week. 2023-01-01 is a Sunday and still
    // in week 52 of 2022. 2019-12-31, a Tuesday, already falls in week 01 of 2020.
    QTest::newRow("ordinary week") << QDate(2019, 6, 26) << "TarvikHierarchy_2019_26.log";
    QTest::newRow("week 01 padded") << QDate(2021, 1, 4) << "TarvikHierarchy_2021_01.log";
    QTest::newRow("Sunday before") << QDate(2023, 1, 1) << "TarvikHierarchy_2022_52.log";
    QTest::newRow("Monday after") << QDate(2023, 1, 2) << "TarvikHierarchy_2023_01.log";
    QTest::newRow("December in next year's week 01") << QDate(2019, 12, 31) << "TarvikHierarchy_2020_01.log";
    QTest::newRow("December 30 in next year") << QDate(2024, 12, 30) << "TarvikHierarchy_2025_01.log";
    QTest::newRow("January in last year's week 53") << QDate(2021, 1, 1) << "TarvikHierarchy_2020_53.log";
    QTest::newRow("week 53 in its own year") << QDate(2015, 12, 31) << "TarvikHierarchy_2015_53.log";
    QTest::newRow("January in last year's week 52") << QDate(2022, 1, 2) << "TarvikHierarchy_2021_52.log";
}

void TestLog::fileNameFollowsIsoWeek()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    // The file sits in a logs folder beside the program, with native separators. Its name is the
    // program's base name without .exe, then "_year_week.log".
    QCOMPARE(LogFileNameFor(programPath(), date),
             QDir::toNativeSeparators(logsFolder()) + QDir::separator() + name);
}

void TestLog::lineTreatment_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    // The message is trimmed of leading and trailing blanks and control characters, stamped, and
    // ended with CRLF.
    QTest::newRow("plain") << "Started"
                           << "21-01-04 09:05:03 Started\r\n";
    QTest::newRow("blanks trimmed") << "   Started  "
                                    << "21-01-04 09:05:03 Started\r\n";
    QTest::newRow("control characters trimmed") << "\t\r\nStarted\r\n\r\n"
                                                << "21-01-04 09:05:03 Started\r\n";
    // An inner CRLF starts a continuation line indented by 18 blanks; blanks inside the message
    // are kept on both sides.
    QTest::newRow("two lines") << "first\r\nsecond"
                               << "21-01-04 09:05:03 first\r\n" + indent + "second\r\n";
    QTest::newRow("inner blanks kept") << "a  \r\n  b"
                                       << "21-01-04 09:05:03 a  \r\n" + indent + "  b\r\n";
    // A lone LF is not a line break for the log. It stays in the text with no indent after it.
    QTest::newRow("lone line feed not indented") << "a\nb"
                                                 << "21-01-04 09:05:03 a\nb\r\n";
    // An empty message still writes a line holding just the stamp.
    QTest::newRow("empty") << ""
                           << "21-01-04 09:05:03 \r\n";
}

void TestLog::lineTreatment()
{
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(FormatLogLine(QDateTime(QDate(2021, 1, 4), QTime(9, 5, 3)), message), line);
}

void TestLog::sqlRecordLayout_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QStringList>("paramNames");
    QTest::addColumn<QStringList>("paramValues");
    QTest::addColumn<QString>("written");

    const QString stamp = QStringLiteral("21-01-04 09:05:03 ");
    const QString open = QString(20, u'>');
    const QString close = QString(20, u'<');
    // The layout is 20 '>' on the stamp line, then each SQL line, then a blank line, then one
    // "###name: value" per parameter in order, then 20 '<'. FormatLogLine indents every line after
    // the first. The blank line appears even with no parameters.
    QTest::newRow("no parameters") << QStringList{"update TBL_DEPARTMENTS", "set DEPT_DESC = 'X'"}
                                   << QStringList() << QStringList()
                                   << stamp + open + "\r\n" + indent + "update TBL_DEPARTMENTS\r\n" + indent +
                                          "set DEPT_DESC = 'X'\r\n" + indent + "\r\n" + indent + close +
                                          "\r\n";
    // A null parameter comes in as empty text and writes "###CDE: " with nothing after it.
    QTest::newRow("parameters in order, null empty")
        << QStringList{"update T set A = :DID where B = :CDE"} << QStringList{"DID", "CDE"}
        << QStringList{"17", ""}
        << stamp + open + "\r\n" + indent + "update T set A = :DID where B = :CDE\r\n" + indent + "\r\n" +
               indent + "###DID: 17\r\n" + indent + "###CDE: \r\n" + indent + close + "\r\n";
}

void TestLog::sqlRecordLayout()
{
    QFETCH(QStringList, sql);
    QFETCH(QStringList, paramNames);
    QFETCH(QStringList, paramValues);
    QFETCH(QString, written);
    QList<QPair<QString, QString>> params;
    // Names and values pair up by position, so each row's two lists must be the same length.
    for (qsizetype i = 0; i < paramNames.size(); ++i)
        params.append({paramNames.at(i), paramValues.at(i)});
    const QString record = BuildSqlRecord(sql, params);
    QCOMPARE(FormatLogLine(QDateTime(QDate(2021, 1, 4), QTime(9, 5, 3)), record), written);
}

void TestLog::writerCreatesFileAndAppendsLines()
{
    // Constructing the writer creates today's file, empty, before anything is logged.
    CLog log(programPath());
    const QString fileName = LogFileNameFor(programPath(), QDate::currentDate());
    QVERIFY(QFileInfo(fileName).isFile());
    QCOMPARE(QFileInfo(fileName).size(), 0);

    QVERIFY(LogDebug(QStringLiteral("Installation data: /data/FL32.FLD"), 0));
    QVERIFY(LogDebug(QStringLiteral(u"Müller\r\nsecond line"), 0));
    // The CRLF in the second message must become a continuation line indented by 18 blanks, and
    // the non-ASCII name must survive.
    const QRegularExpression layout(
        QStringLiteral("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Installation data: /data/FL32.FLD\r\n"
                       "\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Müller\r\n {18}second line\r\n$"));
    // In the system's encoding: the ANSI code page on Windows, UTF-8 elsewhere.
    const QByteArray text = logText();
    QVERIFY2(layout.match(QStringDecoder(QStringDecoder::System)(text)).hasMatch(), text.constData());
    // The raw bytes must hold the name exactly as the system encoder produces it, not just text
    // that happens to decode to it.
    QVERIFY(text.contains(QByteArray(QStringEncoder(QStringEncoder::System)(QStringLiteral(u"Müller")))));
}

void TestLog::debugLevels_data()
{
    QTest::addColumn<int>("debugLevel"); // -1: no value
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("written");

    // In every row here level 0 is written, even with no value. Setting 2 drops level 1, while
    // settings 3 and 5 keep it.
    QTest::newRow("no value, level 0") << -1 << 0 << true;
    QTest::newRow("no value, level 1") << -1 << 1 << false;
    QTest::newRow("debug 0, level 0") << 0 << 0 << true;
    QTest::newRow("debug 0, level 1") << 0 << 1 << false;
    QTest::newRow("debug 1, level 1") << 1 << 1 << true;
    QTest::newRow("debug 2, level 1") << 2 << 1 << false;
    QTest::newRow("debug 2, level 0") << 2 << 0 << true;
    QTest::newRow("debug 3, level 1") << 3 << 1 << true;
    QTest::newRow("debug 3, level 2") << 3 << 2 << true;
    QTest::newRow("debug 5, level 1") << 5 << 1 << true;
    QTest::newRow("debug 1, level 3") << 1 << 3 << false;
}

void TestLog::debugLevels()
{
    QFETCH(int, debugLevel);
    QFETCH(int, level);
    QFETCH(bool, written);
    // -1 leaves the value absent, so the default that applies with no value is used.
    if (debugLevel >= 0)
        fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, quint32(debugLevel));
    CLog log(programPath());
    QVERIFY(LogDebug(QStringLiteral("traced"), level));
    // LogDebug returns true whether or not the line was written, so only the file shows the
    // difference.
    QCOMPARE(logText().contains("traced"), written);
}

void TestLog::wrongTypedDebugLevel()
{
    // DebugLevel is stored as a string instead of a DWORD. Level-1 calls then return false and
    // write nothing, inside a run too, while level 0 still goes through.
    fRegistry->setString(Root::LocalMachine, debug, debugLevelKey, QStringLiteral("1"));
    CLog log(programPath());
    QVERIFY(!LogDebug(QStringLiteral("traced"), 1));
    {
        const DebugLevelScope run;
        QVERIFY(!LogDebug(QStringLiteral("traced in a run"), 1));
    }
    QVERIFY(LogDebug(QStringLiteral("error report"), 0));
    QCOMPARE(logText().contains("traced"), false);
    QVERIFY(logText().contains("error report"));
}

// A run reads the setting when it starts; a change counts from the next run.
void TestLog::levelReadOncePerRun()
{
    fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 1);
    CLog log(programPath());
    {
        const DebugLevelScope run;
        // The value changes to 0 after the run has read 1, so level 1 keeps being written until
        // the run ends.
        fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 0);
        QVERIFY(LogDebug(QStringLiteral("first run"), 1));
        {
            const DebugLevelScope step; // within the run: the run's level holds
            QVERIFY(LogDebug(QStringLiteral("step of the first run"), 1));
        }
        QVERIFY(LogDebug(QStringLiteral("end of the first run"), 1));
    }
    {
        const DebugLevelScope next;
        // The value is set back to 1 only after this run has read 0, so "second run" is not
        // written.
        fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 1);
        QVERIFY(LogDebug(QStringLiteral("second run"), 1));
    }
    // Outside any DebugLevelScope the current value, 1, applies to the call.
    QVERIFY(LogDebug(QStringLiteral("between runs"), 1));
    const QByteArray text = logText();
    QVERIFY(text.contains("first run"));
    QVERIFY(text.contains("step of the first run"));
    QVERIFY(text.contains("end of the first run"));
    QVERIFY(!text.contains("second run"));
    QVERIFY(text.contains("between runs"));
}

void TestLog::withoutWriter()
{
    fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 1);
    // No writer exists. LogDebug still returns true at both levels and leaves no file behind.
    QCOMPARE(CLog::instance(), nullptr);
    QVERIFY(LogDebug(QStringLiteral("nowhere"), 1));
    QVERIFY(LogDebug(QStringLiteral("nowhere"), 0));
}

void TestLog::secondWriterRefused()
{
    CLog log(programPath());
    // A second writer throws SilentAbort from its constructor; the first stays the instance and
    // keeps writing to its own file.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, CLog(fDir->filePath(QStringLiteral("other/Tool"))));
    QCOMPARE(CLog::instance(), &log);
    QVERIFY(LogDebug(QStringLiteral("still here"), 0));
    QVERIFY(logText().contains("still here"));
}

void TestLog::logsFolderNotWritable()
{
    // A file where the folder should be: no folder can be created there, even with full rights.
    QFile blocker(logsFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 1);

    CLog log(programPath());
    QCOMPARE(CLog::instance(), &log);
    QVERIFY(LogDebug(QStringLiteral("lost"), 0));
    QVERIFY(LogDebug(QStringLiteral("lost"), 1));
    // The writer exists and both calls return true, but nothing reaches the blocking file, which
    // stays empty.
    QCOMPARE(QFileInfo(logsFolder()).size(), 0);
}

void TestLog::logQuery_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("logged");

    // Each row gives a statement and whether LogQuery at level 1 writes it. The update, the insert
    // from a select and the lower-case select are written; the delete row expects an empty log.
    QTest::newRow("update") << "update TBL_PRODUCTS set L3DEPT_ID = :DID\r\nwhere PROD_ID = :PID" << true;
    QTest::newRow("delete") << "delete from TBL_PRODUCTS where PROD_ID = :PID" << false;
    QTest::newRow("insert from a select")
        << "insert into TBL_DEPT_BUDGET (DEPT_ID) select :DID from RDB$DATABASE" << true;
    QTest::newRow("lower case select") << "select * from TBL_SETUP where SETUP_ID = :PID" << true;
}

void TestLog::logQuery()
{
    QFETCH(QString, sql);
    QFETCH(bool, logged);
    fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 1);
    CLog log(programPath());
    db::Connection connection;
    db::Query query(connection);
    query.setSQL(sql);
    // The first parameter gets 17 and the rest null, so the expected text has "17" on the first
    // "###" line and empty values after it.
    for (int i = 0; i < query.ParamCount(); ++i)
        query.Params(i).setValue(i == 0 ? QVariant(17) : QVariant());

    LogQuery(query, 1);
    const QString text = QString::fromUtf8(logText());
    if (!logged) {
        QCOMPARE(text, QString());
        return;
    }
    // The expected record is built from SQLLines, so the update row's CRLF gives two indented SQL
    // lines.
    QString expected = QString(20, u'>') + QStringLiteral("\r\n");
    for (const QString &line : query.SQLLines())
        expected += indent + line + QStringLiteral("\r\n");
    expected += indent + QStringLiteral("\r\n");
    for (int i = 0; i < query.ParamCount(); ++i)
        expected += indent + QStringLiteral("###") + query.Params(i).Name() + QStringLiteral(": ") +
                    (i == 0 ? QStringLiteral("17") : QString()) + QStringLiteral("\r\n");
    expected += indent + QString(20, u'<') + QStringLiteral("\r\n");
    // endsWith is used because the record's first line carries the stamp before the 20 '>', and
    // the stamp is not rebuilt here.
    QVERIFY2(text.endsWith(expected), qPrintable(text));
    // Whichever parameter comes first carries 17: DID in the update and the insert, PID in the
    // select.
    QVERIFY(text.contains(QStringLiteral("###DID: 17")) || text.contains(QStringLiteral("###PID: 17")));

    // Level 1 statements vanish when the trace is off.
    fRegistry->setDword(Root::LocalMachine, debug, debugLevelKey, 2);
    LogQuery(query, 1);
    // Setting 2 takes effect for this next call outside any run, so the call writes nothing and
    // the text is unchanged.
    QCOMPARE(QString::fromUtf8(logText()), text);
}

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
