/*
 * Data-driven tests of db::ParseParams, which turns SQL with named parameters into text with one ?
 * per use. Each row gives the input and three expected results: the rewritten text, the distinct
 * names in order of first use, and for each ? the index of its name in that list. parse_data
 * builds the table and parse compares all three fields of one parsed result. Most rows mark a
 * colon that must not start a parameter: inside literals, quoted identifiers or comments, doubled,
 * or followed by no name.
 */
#include "core/db/SqlParams.h"

#include <QTest>

class TestSqlParams : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestSqlParams::parse_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    // For each ? in text, in order, the position of its name in names, so this list is as long as
    // the count of ? placeholders.
    QTest::addColumn<QList<int>>("markers");

    QTest::newRow("none") << "select 1 from rdb$database"
                          << "select 1 from rdb$database" << QStringList() << QList<int>();
    QTest::newRow("order of first use")
        << "update T set A = :P0 where B = :P1 and C = :P2"
        << "update T set A = ? where B = ? and C = ?" << QStringList{"P0", "P1", "P2"} << QList<int>{0, 1, 2};
    // Names compare without case: :did reuses index 0 and the stored spelling stays DID from its
    // first use, giving markers 0, 0, 1.
    QTest::newRow("repeated name, any case") << "select * from T where A = :DID or B = :did or C = :PID"
                                             << "select * from T where A = ? or B = ? or C = ?"
                                             << QStringList{"DID", "PID"} << QList<int>{0, 0, 1};
    QTest::newRow("no blank around") << "values(:A,:B)"
                                     << "values(?,?)" << QStringList{"A", "B"} << QList<int>{0, 1};
    // A name runs over letters, digits, _ and $ and stops at +, so P_1$x is one name and +1 stays
    // in the text.
    QTest::newRow("name chars") << "where X=:P_1$x+1"
                                << "where X=?+1" << QStringList{"P_1$x"} << QList<int>{0};
    QTest::newRow("string literal") << "where A = ':NOPE' and B = :YES"
                                    << "where A = ':NOPE' and B = ?" << QStringList{"YES"} << QList<int>{0};
    // A doubled quote inside a literal does not close it, so :NOPE is still literal text.
    QTest::newRow("doubled quote in literal")
        << "where A = 'it''s :NOPE' and B = :YES"
        << "where A = 'it''s :NOPE' and B = ?" << QStringList{"YES"} << QList<int>{0};
    // In a q'{...}' literal the lone quote in it's does not end it; only the closing }' does.
    QTest::newRow("q literal") << "where A = q'{it's :NOPE}' and B = :YES"
                               << "where A = q'{it's :NOPE}' and B = ?" << QStringList{"YES"}
                               << QList<int>{0};
    QTest::newRow("quoted identifier")
        << "select \"A:NOPE\" from T where B = :YES"
        << "select \"A:NOPE\" from T where B = ?" << QStringList{"YES"} << QList<int>{0};
    QTest::newRow("line comment") << "select A -- :NOPE\nfrom T where B = :YES"
                                  << "select A -- :NOPE\nfrom T where B = ?" << QStringList{"YES"}
                                  << QList<int>{0};
    QTest::newRow("block comment") << "select /* :NOPE\n:ALSO */ A from T where B = :YES"
                                   << "select /* :NOPE\n:ALSO */ A from T where B = ?" << QStringList{"YES"}
                                   << QList<int>{0};
    // A doubled colon is written out as a single colon and starts no parameter, so local variables
    // such as :x reach the server unchanged and names stays empty.
    QTest::newRow("double colon stands for one") << "execute block as declare x int; begin x = 1; "
                                                    "select ::x from rdb$database into ::x; end"
                                                 << "execute block as declare x int; begin x = 1; "
                                                    "select :x from rdb$database into :x; end"
                                                 << QStringList() << QList<int>();
    // A colon followed by a digit or a blank names nothing and is copied as it is.
    QTest::newRow("colon without name")
        << "select a[1:2], ': ' from T where B = :YES"
        << "select a[1:2], ': ' from T where B = ?" << QStringList{"YES"} << QList<int>{0};
    // An open literal runs to the end of the text; the parameter before it is still found.
    QTest::newRow("unterminated literal")
        << "where A = :YES and B = 'open :NOPE"
        << "where A = ? and B = 'open :NOPE" << QStringList{"YES"} << QList<int>{0};
    // CR LF breaks pass through unchanged, and the repeated V1 gives two markers that point to the
    // same name.
    QTest::newRow("multi-line") << "select :V1\r\nfrom T\r\nwhere A = :V1"
                                << "select ?\r\nfrom T\r\nwhere A = ?" << QStringList{"V1"}
                                << QList<int>{0, 0};
}

void TestSqlParams::parse()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, markers);

    const db::ParsedSql parsed = db::ParseParams(sql);
    QCOMPARE(parsed.text, text);
    QCOMPARE(parsed.names, names);
    QCOMPARE(parsed.markers, markers);
}

QTEST_APPLESS_MAIN(TestSqlParams)
#include "tst_sqlparams.moc"
