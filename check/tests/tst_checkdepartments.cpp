/*
 * Tests the department check against a real database file built from the back-office schema. It
 * covers the select text, the paths LoadDepartmentPaths returns and their order, and the dialog's
 * layout, rows, load-error handling, modal results, read-only cells, header sorting and F3 search.
 * initTestCase creates the database once with four VAT codes and points the global dm at a data
 * module on it. init empties the three department tables before each test, so each case inserts
 * its own departments. Data-driven tests share one table of setup statements and expected rows,
 * checked either against the paths directly or against the grid.
 */
#include "check/DepartmentPaths.h"
#include "check/fm_Departments.h"
#include "controls/FL32StringGrid.h"
#include "core/db/dm_main.h"
#include "gui/TextFit.h"
#include "testkit/MessageRecorder.h"
#include "testkit/TestDatabase.h"
#include "testkit/WidgetLookup.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using Rows = QList<QStringList>;

namespace {

// The grid's column names in column order, used to read each row back cell by cell.
const QStringList gridColumns{"LEVEL",  "HID",    "L1CODE", "L1DESC", "L2CODE",  "L2DESC",
                              "L3CODE", "L3DESC", "SVAT",   "PVAT",   "OPENDEPT"};

// The row the window writes for a path; its Level cell only marks the row as filled.
QStringList cellsOf(const DepartmentPath &path)
{
    // Mirrors writeRow, with an empty O/D cell, so the loader's output compares against the same
    // expected rows as the window's grid.
    return {QStringLiteral("1"), path.hid,    path.l1Code,   path.l1Desc,   path.l2Code, path.l2Desc,
            path.l3Code,         path.l3Desc, path.salesVat, path.purchVat, QString()};
}

Rows gridRows(const TFL32StringGrid &grid)
{
    Rows rows;
    // Starts after the fixed header rows, so only data rows are returned, an unfilled spare one
    // included.
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row) {
        QStringList cells;
        for (const QString &column : gridColumns)
            cells << grid.GetCell(column, row, true);
        rows << cells;
    }
    return rows;
}

QString readSchema()
{
    // The schema path comes from the TARVIK_SOURCE_DIR environment variable; qFatal aborts the
    // whole run if the file cannot be opened.
    QFile file(qEnvironmentVariable("TARVIK_SOURCE_DIR") + QStringLiteral("/demo/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read demo/schema.sql");
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestCheckDepartments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void selectText();
    void loadsPaths_data();
    void loadsPaths();
    void windowShowsOnePathPerRow_data();
    void windowShowsOnePathPerRow();
    void windowDesign();
    void loadErrorIsReportedAndWindowStillOpens();
    void modalResult_data();
    void modalResult();
    void cellsAreReadOnlyAndCopy();
    void headerClickSorts();
    void f3OpensFindWindow();

private:
    void setUpDepartments();

    QTemporaryDir fFolder;
    std::unique_ptr<TestDatabase> fDb;
    std::unique_ptr<Tdm> fDm;
};

void TestCheckDepartments::initTestCase()
{
    // The back-office schema without its sample data: every test brings its own departments.
    const QString path = createDatabase(fFolder.filePath(QStringLiteral("check.fdb")), readSchema());
    fDb = std::make_unique<TestDatabase>(path);
    // Four VAT codes, ids 1 to 4, which the department rows in the cases refer to through VAT_ID,
    // PURCH_VAT, SALES_VID and PURCH_VID.
    for (const char *sql : {"insert into TBL_VAT_CODES (VAT_ID, DESCRIPTION) values (1, 'Standard 20%')",
                            "insert into TBL_VAT_CODES (VAT_ID, DESCRIPTION) values (2, 'Zero rated')",
                            "insert into TBL_VAT_CODES (VAT_ID, DESCRIPTION) values (3, 'Reduced 5%')",
                            "insert into TBL_VAT_CODES (VAT_ID, DESCRIPTION) values (4, 'Exempt')"})
        fDb->exec(QLatin1String(sql));
    fDm = std::make_unique<Tdm>();
    fDm->conx.setDatabase(path);
    fDm->conx.Open();
    // The dialog and the loader read through the global dm, so it must point at this module before
    // any test runs.
    dm = fDm.get();
}

void TestCheckDepartments::init()
{
    // Lower levels are deleted first, so no row goes while a row one level down still refers to
    // it; the VAT codes stay for every test.
    for (const char *table : {"TBL_L3DEPARTMENTS", "TBL_SUB_DEPARTMENTS", "TBL_DEPARTMENTS"})
        fDb->exec(QStringLiteral("delete from %1").arg(QLatin1String(table)));
}

void TestCheckDepartments::cleanupTestCase()
{
    // Clears the global before the module is destroyed, so dm never points at a freed object.
    dm = nullptr;
    fDm.reset();
    fDb.reset();
}

void TestCheckDepartments::selectText()
{
    const QString select = DepartmentPathSelect();
    // Turns each line break, with the indent after it, into one space, so the select can be
    // compared as a single line.
    const QString oneLine =
        QString(select).replace(QRegularExpression(QStringLiteral("\r\n +|\r\n")), QStringLiteral(" "));
    QCOMPARE(
        oneLine,
        QStringLiteral(
            "select l1.DEPT_ID as L1DID, l1.L1CODE as L1CODE, l1.DESCRIPTION as L1DESC, l1.VAT_ID as L1SVID, "
            "l1.PURCH_VAT as L1PVID, l1v1.DESCRIPTION as L1SVDSC, l1v2.DESCRIPTION as L1PVDSC, l2.SUB_DEPT "
            "as "
            "L2DID, l2.L2CODE as L2CODE, l2.DESCRIPTION as L2DESC, l2.SALES_VID as L2SVID, l2.PURCH_VID as "
            "L2PVID, l2v1.DESCRIPTION as L2SVDSC, l2v2.DESCRIPTION as L2PVDSC, l3.L3DID as L3DID, l3.L3CODE "
            "as "
            "L3CODE, l3.DESCRIPTION as L3DESC, l3.SALES_VID as L3SVID, l3.PURCH_VID as L3PVID, "
            "l3v1.DESCRIPTION "
            "as L3SVDSC, l3v2.DESCRIPTION as L3PVDSC from TBL_DEPARTMENTS l1 left join TBL_SUB_DEPARTMENTS "
            "l2 "
            "on l2.DEPT_ID = l1.DEPT_ID left join TBL_L3DEPARTMENTS l3 on l3.L2DID = l2.SUB_DEPT left join "
            "TBL_VAT_CODES l1v1 on l1v1.VAT_ID = l1.VAT_ID left join TBL_VAT_CODES l1v2 on l1v2.VAT_ID = "
            "l1.PURCH_VAT left join TBL_VAT_CODES l2v1 on l2v1.VAT_ID = l2.SALES_VID left join TBL_VAT_CODES "
            "l2v2 on l2v2.VAT_ID = l2.PURCH_VID left join TBL_VAT_CODES l3v1 on l3v1.VAT_ID = l3.SALES_VID "
            "left join TBL_VAT_CODES l3v2 on l3v2.VAT_ID = l3.PURCH_VID where l1.DEPT_ID > 0"));

    // One line for "select", one per level's columns, then "from", the joins and "where".
    const QStringList lines = select.split(QStringLiteral("\r\n"));
    // Example: 1 select line, 3 column lines, 1 from line, 8 joins and 1 where line make 14.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines.first(), QStringLiteral("select"));
    for (int level = 1; level <= 3; ++level) {
        QVERIFY(lines.at(level).startsWith(QStringLiteral("  l%1.").arg(level)));
        // Only the level-3 column line lacks a trailing comma, since it ends the column list.
        QCOMPARE(lines.at(level).endsWith(QLatin1Char(',')), level < 3);
    }
    QCOMPARE(lines.at(4), QStringLiteral(" from TBL_DEPARTMENTS l1"));
    // Indexes 5 to 12 hold the eight left joins.
    for (int i = 5; i < 13; ++i)
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("  left join ")), qPrintable(lines.at(i)));
    QCOMPARE(lines.last(), QStringLiteral(" where l1.DEPT_ID > 0"));
}

void TestCheckDepartments::loadsPaths_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<Rows>("expected");

    // Keys 0 and -1 fail the where clause, so no path is loaded at all.
    QTest::newRow("no department above 0")
        << QStringList{"insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (0, 0, "
                       "'Unassigned')",
                       "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (-1, 99, 'Hidden')"}
        << Rows{};

    // No sub-department: level 1 is deepest, so hid is 5 and the VAT texts come from VAT_ID 1 and
    // PURCH_VAT 2.
    QTest::newRow("department without sub-departments")
        << QStringList{"insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION, VAT_ID, PURCH_VAT) "
                       "values (5, 10, 'Tobacco', 1, 2)"}
        << Rows{{"1", "5", "10", "Tobacco", "", "", "", "", "Standard 20%", "Zero rated", ""}};

    // Inserted out of code order; VAT codes at every level, the deepest level's shown.
    QTest::newRow("three sub-departments, one with two level-3 departments")
        << QStringList{"insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION, VAT_ID, PURCH_VAT) "
                       "values (1, 1, 'Grocery', 1, 1)",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, SALES_VID, "
                       "PURCH_VID) "
                       "values (11, 1, 3, 'Tins', 3, 3)",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION, SALES_VID, "
                       "PURCH_VID) "
                       "values (12, 1, 1, 'Bakery', 1, 2)",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                       "values (13, 1, 2, 'Dairy')",
                       "insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, SALES_VID, "
                       "PURCH_VID) "
                       "values (121, 12, 2, 'Rolls', 4, 4)",
                       "insert into TBL_L3DEPARTMENTS (L3DID, L2DID, L3CODE, DESCRIPTION, SALES_VID, "
                       "PURCH_VID) "
                       "values (122, 12, 1, 'Bread', 2, 1)"}
        << Rows{{"1", "122", "1", "Grocery", "1", "Bakery", "1", "Bread", "Zero rated", "Standard 20%", ""},
                {"1", "121", "1", "Grocery", "1", "Bakery", "2", "Rolls", "Exempt", "Exempt", ""},
                {"1", "13", "1", "Grocery", "2", "Dairy", "", "", "", "", ""},
                {"1", "11", "1", "Grocery", "3", "Tins", "", "", "Reduced 5%", "Reduced 5%", ""}};

    // A NULL description reads as empty text, and the next department still follows in its own
    // row.
    QTest::newRow("NULL description, then another department")
        << QStringList{"insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE) values (7, 2)",
                       "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (8, 3, 'Fuel')"}
        << Rows{{"1", "7", "2", "", "", "", "", "", "", "", ""},
                {"1", "8", "3", "Fuel", "", "", "", "", "", "", ""}};

    // Sorted by code, not key; two departments sharing a code keep their paths together.
    QTest::newRow("order by codes")
        << QStringList{"insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (20, 9, 'News')",
                       "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (31, 5, 'Right')",
                       "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (30, 5, 'Left')",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                       "values (311, 31, 1, 'Right one')",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                       "values (301, 30, 2, 'Left two')",
                       "insert into TBL_SUB_DEPARTMENTS (SUB_DEPT, DEPT_ID, L2CODE, DESCRIPTION) "
                       "values (302, 30, 0, 'Left zero')"}
        << Rows{{"1", "302", "5", "Left", "0", "Left zero", "", "", "", "", ""},
                {"1", "301", "5", "Left", "2", "Left two", "", "", "", "", ""},
                {"1", "311", "5", "Right", "1", "Right one", "", "", "", "", ""},
                {"1", "20", "9", "News", "", "", "", "", "", "", ""}};
}

void TestCheckDepartments::loadsPaths()
{
    QFETCH(QStringList, setup);
    QFETCH(Rows, expected);
    for (const QString &sql : setup)
        fDb->exec(sql);

    Rows loaded;
    for (const DepartmentPath &path : LoadDepartmentPaths(dm->q1))
        loaded << cellsOf(path);
    QCOMPARE(loaded, expected);
    // The loader must leave the shared query closed.
    QVERIFY(!dm->q1.Active());
}

void TestCheckDepartments::windowShowsOnePathPerRow_data()
{
    // Reuses the loader's cases, so the grid must show exactly the rows LoadDepartmentPaths
    // returns, in the same order.
    loadsPaths_data();
}

void TestCheckDepartments::windowShowsOnePathPerRow()
{
    QFETCH(QStringList, setup);
    QFETCH(Rows, expected);
    for (const QString &sql : setup)
        fDb->exec(sql);

    // messages() must stay empty: a successful load shows no dialog.
    MessageDialogRecorder messages;
    // Constructing the window loads and writes the rows; it is never shown.
    TfmCheckDepartments window;
    // Without any path the grid keeps its one empty data row.
    QCOMPARE(gridRows(*child<TFL32StringGrid>(window, "sg")),
             expected.isEmpty() ? Rows{QStringList(gridColumns.size(), QString())} : expected);
    QVERIFY(messages.messages().isEmpty());
    QVERIFY(!dm->q1.Active());
}

void TestCheckDepartments::windowDesign()
{
    TfmCheckDepartments window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Check Department Details"));
    QCOMPARE(window.size(), QSize(767, 528));
    QCOMPARE(child<QLabel>(window, "Panel5")->text(), QStringLiteral("Check Department Details"));
    QCOMPARE(child<QPushButton>(window, "cmConfirm")->text(), QStringLiteral("Confirm Changes"));
    QCOMPARE(child<QPushButton>(window, "cmClose")->text(), QStringLiteral("Close"));
    // Where the stand-in for Segoe UI is wider, a button grows about its designed centre.
    const auto placedAsDesigned = [](const QPushButton *button, const QRect &design) {
        // The centre and height match the design; the width is the designed one or, if larger,
        // what the text needs.
        return button->geometry().center() == design.center() && button->height() == design.height() &&
               button->width() == qMax(design.width(), ButtonWidthForText(button));
    };
    QVERIFY(placedAsDesigned(child<QPushButton>(window, "cmConfirm"), QRect(222, 6, 110, 25)));
    QVERIFY(placedAsDesigned(child<QPushButton>(window, "cmClose"), QRect(434, 6, 110, 25)));

    const TFL32StringGrid &grid = *child<TFL32StringGrid>(window, "sg");
    // Eleven columns, one per kColumns entry.
    QCOMPARE(grid.ColCount(), 11);
    QCOMPARE(grid.FixedRows(), 1);
    QCOMPARE(grid.ColumnHeaders(),
             QStringList({"Level", "HID", "L1 Code", "L1 Description", "L2 Code", "L2 Description", "L3 Code",
                          "L3 Description", "Sales VAT", "Purch VAT", "O/D"}));
    // Designed widths in column order; 0 marks the hidden LEVEL and HID.
    const QList<int> widths{0, 0, 48, 140, 48, 140, 48, 140, 64, 64, 48};
    for (int i = 0; i < grid.ColCount(); ++i) {
        const TAdvColumn &column = grid.Columns().Items(i);
        QCOMPARE(column.DBColumn(), gridColumns.at(i));
        // Hidden columns stay hidden; shown ones are at least as wide as designed and fit their header.
        QCOMPARE(column.Width() == 0, widths.at(i) == 0);
        QVERIFY(column.Width() >= widths.at(i));
        if (widths.at(i) > 0)
            QVERIFY(column.Width() >= SectionWidthForText(grid.horizontalHeader(), i));
        // Only the first two columns, LEVEL and HID, are unselectable and numeric.
        QCOMPARE(column.CanSelect(), i >= 2);
        QCOMPARE(column.ColumnType(), i < 2 ? ctNumber : ctText);
        QCOMPARE(column.Alignment(), taLeftJustify);
        QCOMPARE(column.CanEdit(), false);
    }
    // FormCreate moves the current cell to column 2, the first one shown.
    QCOMPARE(grid.Col(), 2);
    QVERIFY(!grid.Options().testFlag(BaseGrid::goEditing));
}

void TestCheckDepartments::loadErrorIsReportedAndWindowStillOpens()
{
    // A database without the VAT codes table: the select fails on the server.
    const QString path = createDatabase(fFolder.filePath(QStringLiteral("broken.fdb")),
                                        QStringLiteral("create table TBL_DEPARTMENTS (DEPT_ID integer);"));
    Tdm broken;
    broken.conx.setDatabase(path);
    broken.conx.Open();
    // Points the global at the broken database for this test only.
    dm = &broken;

    MessageDialogRecorder messages;
    {
        TfmCheckDepartments window;
        // The load error is reported once, and the constructor still completes.
        QCOMPARE(messages.errors().size(), 1);
        // The reported text must name TBL_SUB_DEPARTMENTS, a table the broken schema does not
        // have.
        QVERIFY2(messages.errors().first().contains(QLatin1String("TBL_SUB_DEPARTMENTS")),
                 qPrintable(messages.errors().first()));
        // The header row plus the one spare data row.
        QCOMPARE(child<TFL32StringGrid>(window, "sg")->RowCount(), 2);
        QVERIFY(!broken.q1.Active());
    }
    // Points the global back at the main module for the tests that follow.
    dm = fDm.get();
}

void TestCheckDepartments::modalResult_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("result");
    // Each ending with the exec() result it must give, mrOk 1 or mrCancel 2; an empty name means
    // closing the window as the title bar does.
    QTest::newRow("Confirm Changes") << "cmConfirm" << 1;
    QTest::newRow("Close") << "cmClose" << 2;
    QTest::newRow("title bar") << "" << 2;
}

void TestCheckDepartments::modalResult()
{
    QFETCH(QString, ending);
    QFETCH(int, result);
    // An empty grid ends the same way as a full one.
    TfmCheckDepartments window;
    bool openAfterEscape = false;
    // A zero-time timer runs once exec() has started its event loop, so the keys reach a running
    // modal dialog.
    QTimer::singleShot(0, &window, [&window, &openAfterEscape, ending] {
        QTest::keyClick(child<TFL32StringGrid>(window, "sg"), Qt::Key_Escape); // ends nothing
        // Escape on the grid must leave the dialog open.
        openAfterEscape = window.isVisible();
        if (ending.isEmpty())
            window.close();
        else
            window.findChild<QPushButton *>(ending)->click();
    });
    QCOMPARE(window.exec(), result);
    QVERIFY(openAfterEscape);
}

void TestCheckDepartments::cellsAreReadOnlyAndCopy()
{
    fDb->exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (5, 10, 'Tobacco')"));
    TfmCheckDepartments window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TFL32StringGrid &grid = *child<TFL32StringGrid>(window, "sg");
    grid.setFocus();
    // Column 3 of row 1 is the L1DESC cell of the only department.
    grid.GotoCell(3, 1);
    // Tries typing, Return and F2 on the cell; none of them may open an editor or change the text.
    QTest::keyClicks(&grid, QStringLiteral("Cigarettes"));
    QTest::keyClick(&grid, Qt::Key_Return);
    QTest::keyClick(&grid, Qt::Key_F2);
    QVERIFY(!grid.indexWidget(grid.model()->index(0, 3)));
    QCOMPARE(grid.GetCell(QStringLiteral("L1DESC"), 1), QStringLiteral("Tobacco"));

    // Clearing first makes sure the text checked below comes from the copy.
    QGuiApplication::clipboard()->clear();
    grid.GotoCell(3, 1);
    QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Tobacco"));

    // Ends the modal run through Confirm so that exec() returns.
    QTimer::singleShot(0, &window, [&window] { child<QPushButton>(window, "cmConfirm")->click(); });
    QCOMPARE(window.exec(), 1);
}

void TestCheckDepartments::headerClickSorts()
{
    fDb->exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (5, 10, 'Tobacco')"));
    fDb->exec(QStringLiteral(
        "insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (6, 20, 'Bakery')"));
    fDb->exec(
        QStringLiteral("insert into TBL_DEPARTMENTS (DEPT_ID, L1CODE, DESCRIPTION) values (7, 30, 'Dairy')"));
    TfmCheckDepartments window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TFL32StringGrid &grid = *child<TFL32StringGrid>(window, "sg");
    QHeaderView *header = grid.horizontalHeader();
    const auto column = [&grid] {
        QStringList texts;
        for (int r = 1; r < grid.RowCount(); ++r)
            texts << grid.GetCell(QStringLiteral("L1DESC"), r);
        return texts;
    };
    // The starting order follows L1CODE 10, 20, 30.
    QCOMPARE(column(), QStringList({"Tobacco", "Bakery", "Dairy"}));
    // The middle of the L1 Description header section, in viewport coordinates.
    const QPoint description(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                             header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, description);
    // The first click sorts ascending by description.
    QCOMPARE(column(), QStringList({"Bakery", "Dairy", "Tobacco"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, description);
    // A second click on the same header reverses the order.
    QCOMPARE(column(), QStringList({"Tobacco", "Dairy", "Bakery"}));
}

void TestCheckDepartments::f3OpensFindWindow()
{
    TfmCheckDepartments window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No search form exists until F3 is pressed.
    QVERIFY(!child<TFL32StringGrid>(window, "sg")->SearchForm());
    QTest::keyClick(child<TFL32StringGrid>(window, "sg"), Qt::Key_F3);
    QVERIFY(child<TFL32StringGrid>(window, "sg")->SearchForm());
    QVERIFY(child<TFL32StringGrid>(window, "sg")->SearchForm()->isVisible());
}

QTEST_MAIN(TestCheckDepartments)
#include "tst_checkdepartments.moc"
