/*
 * These tests check how the combo's FillFromDS overloads turn rows of a three-row fruit table into
 * "id@text" items. The overloads covered take a description callback, a callback that also sets a
 * tag, a name field with extra fields, an already open dataset, or a whole SQL statement.
 * initTestCase creates the database once in a temporary folder. init gives each test a fresh
 * query, plus a form whose combo holds only "99@Old item" and reports OnChanged to fLog with the
 * count reset to zero. The tests compare the items, the SQL left on the query, whether it is still
 * open, the selection, the grid and the OnChanged count.
 */
#include "ComboFixture.h"

#include "core/db/FbError.h"
#include "core/db/Query.h"
#include "core/uUtils.h"
#include "testkit/TestDatabase.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

// Two of the three rows come from Kent, so the ORIGIN filter keeps two. The four short text
// columns let one test ask for more extra fields than reach an item.
const char *const fruitScript = R"(
create table TBL_FRUIT (
    ID integer not null primary key,
    NAME varchar(40),
    COLOUR varchar(20),
    ORIGIN varchar(20),
    GRADE varchar(5),
    SEASON varchar(10),
    PICKED date);
insert into TBL_FRUIT values (1, 'Apple', 'red', 'Kent', 'A', 'autumn', '2020-01-01');
insert into TBL_FRUIT values (2, 'Banana', 'yellow', 'Jamaica', 'B', 'all', '2020-01-02');
insert into TBL_FRUIT values (3, 'Cherry', 'dark red', 'Kent', 'A', 'summer', '2020-06-15');
commit;
)";

// Describes a row as "NAME (COLOUR)", for example "Apple (red)".
QString nameAndColour(db::Query &query)
{
    return query.FieldByName(QStringLiteral("NAME")).AsString() + QStringLiteral(" (") +
           query.FieldByName(QStringLiteral("COLOUR")).AsString() + QLatin1Char(')');
}

} // namespace

class TestComboFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fillByCallback_data();
    void fillByCallback();
    void failedFillKeepsTheItems();
    void fillWithTags();
    void fillWithMiscFields_data();
    void fillWithMiscFields();
    void fillFromOpenDataset();
    void fillByQuery_data();
    void fillByQuery();
    void dateKeysAreNumbers();

private:
    // Holds the database file for the whole run. fDb is created once, while the query, form and
    // log count are renewed for each test.
    QTemporaryDir fFolder;
    std::unique_ptr<TestDatabase> fDb;
    std::unique_ptr<db::Query> fQuery;
    std::unique_ptr<ComboForm> fForm;
    EventLog fLog;
};

void TestComboFill::initTestCase()
{
    QVERIFY(fFolder.isValid());
    fDb = std::make_unique<TestDatabase>(createDatabase(fFolder.filePath("fruit.fdb"), fruitScript));
}

void TestComboFill::init()
{
    fQuery = std::make_unique<db::Query>(fDb->connection());
    fForm = std::make_unique<ComboForm>(QStringList{"99@Old item"});
    fForm->combo->setOnChanged({&fLog, &EventLog::changed});
    fLog.changes = 0;
}

void TestComboFill::cleanup()
{
    // The form is destroyed before the query it may have been filled from.
    fForm.reset();
    fQuery.reset();
}

void TestComboFill::fillByCallback_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("appendix");
    QTest::addColumn<bool>("insertAll");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all rows") << "TBL_FRUIT"
                              << "ID"
                              << "order by ID" << false
                              << QStringList{"1@Apple (red)", "2@Banana (yellow)", "3@Cherry (dark red)"};
    QTest::newRow("with All first") << "TBL_FRUIT"
                                    << "ID"
                                    << "where ORIGIN = 'Kent' order by ID" << true
                                    << QStringList{"-1@- All -", "1@Apple (red)", "3@Cherry (dark red)"};
    QTest::newRow("empty table with All") << "TBL_FRUIT"
                                          << "ID"
                                          << "where ID < 0" << true << QStringList{"-1@- All -"};
    QTest::newRow("empty table") << "TBL_FRUIT"
                                 << "ID"
                                 << "where ID < 0" << false << QStringList{};
    // An alias in the table text and a qualified key field still give plain numeric keys.
    QTest::newRow("qualified key field") << "TBL_FRUIT f"
                                         << "f.ID"
                                         << "where f.ID = 2" << false << QStringList{"2@Banana (yellow)"};
}

void TestComboFill::fillByCallback()
{
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, appendix);
    QFETCH(bool, insertAll);
    QFETCH(QStringList, expected);

    TFLCustomCombobox *combo = fForm->combo;
    combo->FillFromDS(*fQuery, table, key, TCallbackDesc(nameAndColour), appendix, insertAll);

    QCOMPARE(combo->Items().toStringList(), expected);
    // This overload builds "select * from <table> <appendix>" and closes the query when it is
    // done.
    QCOMPARE(fQuery->SQL(), "select * from " + table + " " + appendix);
    QVERIFY(!fQuery->Active());
    QCOMPARE(combo->SelectedID(), -1);
    // One grid row per item plus the fixed row, and never fewer than two: an empty list still has
    // two rows.
    QCOMPARE(fForm->grid()->RowCount(), qMax(2, int(expected.size()) + 1));
    // The text box shows the first item's text part while SelectedID stays -1.
    if (!expected.isEmpty()) {
        DelimiterGuard delimiter(QStringLiteral("@"));
        QCOMPARE(fForm->edit()->text(), GetToken(1, expected.first())); // shown, not selected
    }
    // Quiet during the fill, attached again afterwards.
    QCOMPARE(fLog.changes, 0);
    combo->SelectLast();
    // SelectLast fires one change when there are at least two items and none otherwise. This shows
    // OnChanged is attached again after a fill that announced nothing.
    QCOMPARE(fLog.changes, expected.size() > 1 ? 1 : 0);
}

void TestComboFill::failedFillKeepsTheItems()
{
    TFLCustomCombobox *combo = fForm->combo;
    // An unknown table makes the query throw db::FbError out of FillFromDS. The old item stays.
    QVERIFY_THROWS_EXCEPTION(db::FbError, combo->FillFromDS(*fQuery, "NO_SUCH_TABLE", "ID",
                                                            TCallbackDesc(nameAndColour), "", true));
    QCOMPARE(combo->Items().toStringList(), QStringList{"99@Old item"});

    // This callback throws on the second row. The fill has already begun reading rows, yet the
    // items and the grid still hold only the old item.
    const TCallbackDesc failing = [](db::Query &aDS) -> QString {
        if (aDS.FieldByName("ID").AsInteger() == 2)
            throw std::runtime_error("no description");
        return "x";
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             combo->FillFromDS(*fQuery, "TBL_FRUIT", "ID", failing, "", true));
    QCOMPARE(combo->Items().toStringList(), QStringList{"99@Old item"});
    QCOMPARE(fForm->grid()->Cells(1, 1), QStringLiteral("Old item"));

    // The item list still answers, and OnChanged came back.
    combo->Items().Add(QStringLiteral("100@New item"));
    QCOMPARE(fForm->grid()->RowCount(), 3);
    combo->SelectLast();
    QCOMPARE(combo->SelectedID(), 100);
    QCOMPARE(fLog.changes, 1);
}

void TestComboFill::fillWithTags()
{
    TFLCustomCombobox *combo = fForm->combo;
    // The callback gives both the text and a tag, here the ID times 100, which SelectedTag returns
    // for the selected item.
    const TCallbackDescEx described = [](db::Query &aDS, QString &value, int &tag) {
        value = aDS.FieldByName("NAME").AsString();
        tag = aDS.FieldByName("ID").AsInteger() * 100;
        return false; // the answer does not matter
    };
    combo->FillFromDS(*fQuery, "TBL_FRUIT", "ID", described, "order by ID", true);

    QCOMPARE(combo->Items().toStringList(), (QStringList{"-1@- All -", "1@Apple", "2@Banana", "3@Cherry"}));
    // The "- All -" item, which the callback never sees, gets 0 as its object.
    QCOMPARE(combo->Items().Objects(0), 0);
    QCOMPARE(combo->SelectedTag(), 0); // nothing selected: ID -1, the "- All -" item's
    combo->setSelectedID(2);
    QCOMPARE(combo->SelectedTag(), 200);
    // Not quiet: the rebuild announced its first item, the selection the second.
    QCOMPARE(fLog.changes, 2);
}

void TestComboFill::fillWithMiscFields_data()
{
    QTest::addColumn<QStringList>("misc");
    QTest::addColumn<bool>("insertAll");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("expected");

    // The query selects every requested field, with NAME upper-cased under its own name, but an
    // item takes at most three extra fields. SEASON is fetched and then dropped.
    QTest::newRow("only three misc fields reach the item")
        << QStringList{"COLOUR", "ORIGIN", "GRADE", "SEASON"} << false
        << "select ID, upper(NAME) as NAME, COLOUR, ORIGIN, GRADE, SEASON from TBL_FRUIT order by ID"
        << QStringList{"1@APPLE@red@Kent@A", "2@BANANA@yellow@Jamaica@B", "3@CHERRY@dark red@Kent@A"};
    QTest::newRow("one misc field, with All")
        << QStringList{"ORIGIN"} << true
        << "select ID, upper(NAME) as NAME, ORIGIN from TBL_FRUIT order by ID"
        << QStringList{"-1@- All -", "1@APPLE@Kent", "2@BANANA@Jamaica", "3@CHERRY@Kent"};
    QTest::newRow("no misc fields") << QStringList{} << false
                                    << "select ID, upper(NAME) as NAME from TBL_FRUIT order by ID"
                                    << QStringList{"1@APPLE", "2@BANANA", "3@CHERRY"};
}

void TestComboFill::fillWithMiscFields()
{
    QFETCH(QStringList, misc);
    QFETCH(bool, insertAll);
    QFETCH(QString, statement);
    QFETCH(QStringList, expected);

    TFLCustomCombobox *combo = fForm->combo;
    combo->FillFromDS(*fQuery, "TBL_FRUIT", "ID", "NAME", misc, "order by ID", insertAll);
    QCOMPARE(fQuery->SQL(), statement);
    QVERIFY(!fQuery->Active());
    QCOMPARE(combo->Items().toStringList(), expected);
    QCOMPARE(combo->SelectedID(), -1);

    // Each extra field up to three gets its own grid column from column 2 on, ExtraColumnWidth
    // wide. Each is filled in the first record's row, which is row 2 when "- All -" takes row 1.
    const int extras = qMin(3, int(misc.size()));
    const BaseGrid *grid = fForm->grid();
    const int firstRecordRow = insertAll ? 2 : 1;
    for (int i = 0; i < extras; ++i) {
        QCOMPARE(grid->ColWidths(2 + i), TfmFLComboDropOut::ExtraColumnWidth);
        QVERIFY(!grid->Cells(2 + i, firstRecordRow).isEmpty());
    }
    // "cherry" finds the upper-cased "CHERRY", so the match ignores case.
    QCOMPARE(combo->IDFromText("cherry"), 3);
}

void TestComboFill::fillFromOpenDataset()
{
    // The dataset is open and already moved past its first record. The fill still lists all three
    // rows, in the dataset's descending order, behind an empty first item, and leaves the query
    // open.
    fQuery->setSQL("select ID, NAME from TBL_FRUIT order by ID desc");
    fQuery->Open();
    fQuery->Next();

    TFLCustomCombobox *combo = fForm->combo;
    combo->FillFromDS(*fQuery, "NAME", "ID");
    QCOMPARE(combo->Items().toStringList(), (QStringList{"", "3@Cherry", "2@Banana", "1@Apple"}));
    QVERIFY(fQuery->Active());
    QCOMPARE(combo->SelectedID(), -1);
    // The empty first item is a row of its own, numbered by its position.
    QCOMPARE(fForm->grid()->Cells(0, 1), QStringLiteral("0"));
    QVERIFY(!fForm->grid()->isHidden());
    // The empty item does not get in the way of selecting by ID: Banana is found and shown.
    combo->setSelectedID(2);
    QCOMPARE(fForm->edit()->text(), QStringLiteral("Banana"));
}

void TestComboFill::fillByQuery_data()
{
    QTest::addColumn<bool>("insertAll");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedID");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");

    // Every change of the items rebuilds the list: clearing the old item, the first add
    // and "- All -" put in front each announce a new first row.
    QTest::newRow("first item selected")
        << false << QStringList{"3@Cherry", "2@Banana", "1@Apple"} << 3 << "Cherry" << 2;
    QTest::newRow("All selected") << true << QStringList{"-1@- All -", "3@Cherry", "2@Banana", "1@Apple"}
                                  << -1 << "- All -" << 3;
}

void TestComboFill::fillByQuery()
{
    QFETCH(bool, insertAll);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedID);
    QFETCH(QString, shown);
    QFETCH(int, changes);

    TFLCustomCombobox *combo = fForm->combo;
    const QString sql = QStringLiteral("select ID, NAME from TBL_FRUIT order by NAME desc");
    // The statement is used as given. The first row of NAME descending is Cherry. Without "- All
    // -" that first item is selected; with it, ID -1 is.
    combo->FillFromDS(*fQuery, sql, "ID", "NAME", insertAll);
    QCOMPARE(combo->Items().toStringList(), expected);
    QCOMPARE(fQuery->SQL(), sql);
    QVERIFY(!fQuery->Active());
    QCOMPARE(combo->SelectedID(), selectedID);
    QCOMPARE(fForm->edit()->text(), shown);
    QCOMPARE(fLog.changes, changes);
}

void TestComboFill::dateKeysAreNumbers()
{
    TFLCustomCombobox *combo = fForm->combo;
    const TDateTime firstOf2020 = 43831; // days since 30 December 1899

    // Through the callback overload a date key is written with FormatAmount, from the day number
    // times 10000.
    combo->FillFromDS(*fQuery, "TBL_FRUIT", "PICKED", TCallbackDesc(nameAndColour), "where ID = 1", false);
    QCOMPARE(combo->Items().toStringList(),
             QStringList{FormatAmount(2, true, false, qint64(firstOf2020 * 10000)) + "@Apple (red)"});

    // Through the SQL overload the same date becomes the plain day number, which SelectedID then
    // returns.
    combo->FillFromDS(*fQuery, "select PICKED, NAME from TBL_FRUIT where ID = 1", "PICKED", "NAME", false);
    QCOMPARE(combo->Items().toStringList(), QStringList{"43831@Apple"});
    QCOMPARE(combo->SelectedID(), 43831);
}

QTEST_MAIN(TestComboFill)
#include "tst_combofill.moc"
