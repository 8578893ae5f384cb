// Every window on the screens engineers have: 1280 x 1024, 1366 x 768, and 1920 x 1080 at
// 125 % and 150 % (1536 x 864 and 1280 x 720 logical pixels). The offscreen platform is given
// those screens side by side; each window is fitted on each screen in turn.
#include "app/StyleManager.h"
#include "app/fm_main.h"
#include "app/fm_restoreSafetyCopy.h"
#include "app/fm_undoLastRun.h"
#include "assign/fm_categoriseProducts.h"
#include "check/fm_Departments.h"
#include "controls/FL32StringGrid.h"
#include "controls/SearchForm.h"
#include "core/db/dm_main.h"
#include "gui/FormDesign.h"
#include "gui/ScreenFit.h"
#include "gui/TextFit.h"
#include "gui/fm_progress.h"
#include "mergewindow/fm_mergeDepartments.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One physical screen: its name, its resolution in physical pixels and its scale, which becomes
// the device pixel ratio.
struct ScreenDesign
{
    const char *name;
    int width;
    int height;
    double scale;
};

// The physical screens; the offscreen platform takes them in logical pixels.
constexpr ScreenDesign screenDesigns[] = {
    {"1280x1024", 1280, 1024, 1.0},
    {"1366x768", 1366, 768, 1.0},
    {"1920x1080 at 125 %", 1920, 1080, 1.25},
    {"1920x1080 at 150 %", 1920, 1080, 1.5},
};

// Builds the JSON the offscreen platform reads. Each screen gets its logical size, sits at y 0 and
// follows the previous one on x, at 96 DPI with its scale as dpr. The x positions come out as 0,
// 1280, 2646 (1280 + 1366) and 4182 (2646 + 1536).
QByteArray screensConfiguration()
{
    QByteArray screens;
    int x = 0;
    for (const ScreenDesign &design : screenDesigns) {
        // int() truncates, but every listed size divides exactly: 1920 / 1.25 = 1536, 1080 / 1.25
        // = 864, 1920 / 1.5 = 1280, 1080 / 1.5 = 720.
        const int width = int(design.width / design.scale);
        const int height = int(design.height / design.scale);
        if (!screens.isEmpty())
            screens += ',';
        screens += QStringLiteral(R"({"name":"%1","x":%2,"y":0,"width":%3,"height":%4,"logicalDpi":96,)"
                                  R"("logicalBaseDpi":96,"dpr":%5})")
                       .arg(QLatin1String(design.name))
                       .arg(x)
                       .arg(width)
                       .arg(height)
                       .arg(design.scale)
                       .toUtf8();
        x += width;
    }
    // windowFrameMargins gives windows a frame, so frameGeometry in the fit checks is larger than
    // the client area.
    return R"({"windowFrameMargins":true,"screens":[)" + screens + "]}";
}

QScreen *screenNamed(const QString &name)
{
    // Returns the first screen whose name matches; with no match the test stops at
    // QVERIFY(target).
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen;
    return nullptr;
}

// Buttons outside the window's client area, such as "Apply Changes" below the screen.
QStringList buttonsOutside(const QWidget *window)
{
    QStringList outside;
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        // isVisibleTo is false when the button or any widget between it and the window is hidden,
        // so such buttons are not judged.
        if (!button->isVisibleTo(window))
            continue;
        const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
        // contains needs the whole rectangle, so a button that sticks out even one pixel is listed
        // by object name.
        if (!window->rect().contains(place))
            outside << button->objectName();
    }
    return outside;
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fittedClientRect_data();
    void fittedClientRect();
    void clippedTextsAreFound();
    void windowsFitAndReadOnEveryScreen_data();
    void windowsFitAndReadOnEveryScreen();

private:
    // A window of each kind, built on the demo database as the program builds it.
    QWidget *openWindow(const QString &kind);

    std::unique_ptr<TestLog> fLog;
    std::unique_ptr<TestDatabase> fDatabase;
    std::unique_ptr<Tdm> fTool;
    std::unique_ptr<RegistryFixture> fRegistry;
    std::unique_ptr<MessageDialogRecorder> fMessages;
    QTemporaryDir fFolder;
    std::vector<std::unique_ptr<QWidget>> fWindows;
};

void TestWindowFit::initTestCase()
{
    fLog = std::make_unique<TestLog>();
    // Every data row looks screens up by name, so a configuration that main failed to apply stops
    // the run here.
    QCOMPARE(QGuiApplication::screens().size(), int(std::size(screenDesigns)));
    // The program's own look: its style sheet pads buttons and headers.
    QVERIFY(SetActiveStyle(QLatin1String(kGoldenGraphiteStyle)));
}

void TestWindowFit::cleanupTestCase()
{
    fLog.reset();
}

void TestWindowFit::init()
{
    fDatabase = std::make_unique<TestDatabase>();
    fRegistry = std::make_unique<RegistryFixture>();
    // Registers the per-test database under the DEMO name for the windows that look it up in the
    // registry.
    fRegistry->setDatabase(registry::Root::LocalMachine, QStringLiteral("DEMO"), fDatabase->path(),
                           fDatabase->path());
    fTool = std::make_unique<Tdm>();
    fTool->conx.setDatabase(fDatabase->path());
    fTool->conx.Open();
    // Points the global dm at this test's data module; cleanup clears it before the module is
    // destroyed.
    dm = fTool.get();
    fMessages = std::make_unique<MessageDialogRecorder>();
}

void TestWindowFit::cleanup()
{
    // Progress and windows go first; the recorder, dm, data module, registry and database are then
    // released in the reverse order of init.
    CloseProgress();
    fWindows.clear();
    fMessages.reset();
    dm = nullptr;
    fTool.reset();
    fRegistry.reset();
    fDatabase.reset();
}

void TestWindowFit::fittedClientRect_data()
{
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("client");

    // The designed client size and the least size that every row but the last two uses.
    const QSize work(700, 741);
    const QSize least(500, 400);
    // A taskbar of 40 physical pixels at the bottom, a title bar of 32 and borders of 4.
    QTest::newRow("1280x1024: as designed, centred")
        << work << least << QRect(0, 0, 1280, 984) << QRect(290, 103 + 32, 700, 741);
    // 777 exceeds 728, so the height shrinks to 728 − 36 = 692 with the frame at the top. Left is
    // (1366 − 708) / 2 + 4 = 333.
    QTest::newRow("1366x768: as tall as the taskbar leaves")
        << work << least << QRect(0, 0, 1366, 728) << QRect(333, 32, 700, 692);
    // (832 − 777) / 2 = 27, giving a client top of 59; left is (1536 − 708) / 2 + 4 = 418.
    QTest::newRow("1920x1080 at 125 %: as designed")
        << work << least << QRect(0, 0, 1536, 832) << QRect(418, 27 + 32, 700, 741);
    QTest::newRow("1920x1080 at 150 %: scaled down")
        << work << least << QRect(0, 0, 1280, 693) << QRect(290, 32, 700, 657);
    // The client top is the available top 30 plus the 32 title bar; the height is 738 − 36 = 702.
    QTest::newRow("taskbar at the top")
        << work << least << QRect(0, 30, 1366, 738) << QRect(333, 62, 700, 702);
    // The 471 x 212 frame is centred within the second screen's own rectangle: 1280 + 447 + 4 =
    // 1731 and 258 + 32 = 290.
    QTest::newRow("second screen") << QSize(463, 176) << QSize(463, 176) << QRect(1280, 0, 1366, 728)
                                   << QRect(1731, 290, 463, 176);
    // Even the minimum 600 + 36 exceeds 560, so the height stays at the minimum. The title bar is
    // placed at the top and the bottom runs off the screen.
    QTest::newRow("too small even at the minimum: title bar kept on the screen")
        << work << QSize(500, 600) << QRect(0, 0, 1024, 560) << QRect(162, 32, 700, 600);
}

void TestWindowFit::fittedClientRect()
{
    QFETCH(QSize, designed);
    QFETCH(QSize, minimum);
    QFETCH(QRect, available);
    QFETCH(QRect, client);
    const QMargins frame(4, 32, 4, 4);
    const QRect fitted = FittedClientRect(designed, minimum, frame, available);
    QCOMPARE(fitted, client);
    // Containment is checked only when the minimum height plus the frame fits, which excludes the
    // last row.
    if (minimum.height() + frame.top() + frame.bottom() <= available.height())
        QVERIFY(available.contains(fitted.marginsAdded(frame)));
}

// The walk itself: a caption, a label and a column header each too narrow for their text.
void TestWindowFit::clippedTextsAreFound()
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Confirm Changes"), &window);
    button->setObjectName(QStringLiteral("cmConfirm"));
    button->setGeometry(10, 10, 110, 25);
    // Sizes the button to its caption first, so the opening check finds nothing clipped.
    WidenToText(button);
    auto *label = new QLabel(QStringLiteral("Department:"), &window);
    label->setObjectName(QStringLiteral("LMDSimpleLabel1"));
    label->setGeometry(10, 40, 200, 16);
    auto *grid = new TFL32StringGrid(&window);
    grid->setObjectName(QStringLiteral("sg"));
    grid->setGeometry(10, 60, 300, 100);
    grid->Columns().Clear();
    grid->AddColumn(QStringLiteral("PVAT"), QStringLiteral("Purch VAT"), ctText, taCenter, taCenter, 200,
                    true, false);
    grid->AddColumn(QStringLiteral("HID"), QStringLiteral("HID"), ctNumber, taLeftJustify, taLeftJustify, 0,
                    false, false);
    QCOMPARE(ClippedTexts(&window), QStringList());

    // One pixel below each text's needed width makes exactly these three texts clip. Each clipped
    // text is reported as "objectName: text".
    button->resize(ButtonWidthForText(button) - 1, 25);
    label->resize(QFontMetrics(label->font()).horizontalAdvance(label->text()) - 1, 16);
    grid->Columns().Items(0).setWidth(SectionWidthForText(grid->horizontalHeader(), 0) - 1);
    QCOMPARE(ClippedTexts(&window),
             (QStringList{QStringLiteral("cmConfirm: Confirm Changes"),
                          QStringLiteral("LMDSimpleLabel1: Department:"), QStringLiteral("sg: Purch VAT")}));
    // Each control's own widening call is what the final empty result checks.
    WidenToText(button);
    grid->FitColumnsToText(false);
    label->adjustSize();
    QCOMPARE(ClippedTexts(&window), QStringList());
}

void TestWindowFit::windowsFitAndReadOnEveryScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("kind");
    // Four screens times eight kinds gives 32 rows, each named "kind, screen".
    for (const ScreenDesign &design : screenDesigns)
        for (const char *kind :
             {"checklist", "merge", "assign", "check", "find", "progress", "undo", "restore"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kind), QLatin1String(design.name))))
                << QString::fromLatin1(design.name) << QString::fromLatin1(kind);
}

QWidget *TestWindowFit::openWindow(const QString &kind)
{
    // fWindows owns each built window until cleanup. "check" and "find" both build
    // TfmCheckDepartments; "find" then opens that window's search form in the test.
    if (kind == QLatin1String("checklist"))
        fWindows.push_back(std::make_unique<TfmMain>());
    else if (kind == QLatin1String("merge"))
        fWindows.push_back(
            std::make_unique<TfmMergeDepartments>(nullptr, fFolder.filePath(QStringLiteral("Tarvik.ini"))));
    else if (kind == QLatin1String("assign"))
        fWindows.push_back(std::make_unique<TfmCategoriseProducts>());
    else if (kind == QLatin1String("check") || kind == QLatin1String("find"))
        fWindows.push_back(std::make_unique<TfmCheckDepartments>());
    else if (kind == QLatin1String("undo"))
        fWindows.push_back(std::make_unique<TfmUndoLastRun>(UndoableRun{
            7,
            QDateTime::currentDateTime(),
            QStringLiteral("TarvikHierarchy"),
            QStringLiteral("shop-backoffice-pc"),
            {{10, QStringLiteral("Household"), 102, QStringLiteral("0001 DRINKS / 0102 SOFT DRINKS & WATER")},
             {1, QStringLiteral("Confectionery"), 1001,
              QStringLiteral("0002 FOOD / 0010 SWEETS / 1001 CHOCOLATE BARS")}}}));
    else if (kind == QLatin1String("restore"))
        fWindows.push_back(std::make_unique<TfmRestoreSafetyCopy>(
            QList<RestorableCopy>{{{QStringLiteral("/data/backups/fl32-20261213-101500-000.fdb"),
                                    QDateTime::currentDateTime(), 48'000'000},
                                   1234},
                                  {{QStringLiteral("/data/backups/fl32-20261212-101500.fdb"),
                                    QDateTime::currentDateTime().addDays(-1), 47'000'000},
                                   std::nullopt}}));
    // "progress" adds nothing to fWindows. It shows the progress window, gives it a run and a
    // step, and returns the first TfmProgress among the top-level widgets, or null.
    if (kind == QLatin1String("progress")) {
        ShowProgress(QStringLiteral("Updating Products 3"));
        SetProgressRun(3, 20, QStringLiteral("Department 3 of 20: GROCERY \u2192 0023 GROCERY"));
        StepProgress();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TfmProgress *>(widget))
                return widget;
        return nullptr;
    }
    return fWindows.back().get();
}

void TestWindowFit::windowsFitAndReadOnEveryScreen()
{
    QFETCH(QString, screen);
    QFETCH(QString, kind);
    QScreen *target = screenNamed(screen);
    QVERIFY(target);
    QWidget *window = openWindow(kind);
    QVERIFY(window);
    // Moves the window onto the target screen before it is centred; the QCOMPARE after exposure
    // confirms it landed there.
    window->move(target->availableGeometry().topLeft());
    CenterOnScreen(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->screen(), target);

    // For "find", the search form with its options opened is measured instead of the check window.
    if (kind == QLatin1String("find")) {
        auto *grid = window->findChild<TFL32StringGrid *>(QStringLiteral("sg"));
        grid->InvokeSearch();
        window = grid->SearchForm();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The options too, so that their captions are measured.
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cmOptions")), Qt::LeftButton);
    }

    const QRect area = target->availableGeometry();
    // The whole frame, title bar included, must lie inside the available area; the failure message
    // prints both rectangles.
    QVERIFY2(area.contains(window->frameGeometry()),
             qPrintable(QStringLiteral("%1 outside %2")
                            .arg(QDebug::toString(window->frameGeometry()), QDebug::toString(area))));
    QCOMPARE(buttonsOutside(window), QStringList());
    const QStringList clipped = ClippedTexts(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    // A dialog whose minimum size equals its maximum size cannot be resized and fails here.
    if (qobject_cast<QDialog *>(window))
        QVERIFY2(window->minimumSize() != window->maximumSize(), "a work window can be resized");
}

int main(int argc, char *argv[])
{
    // The screens file is written before QApplication exists, because the platform is chosen from
    // QT_QPA_PLATFORM at construction. folder keeps the file until main returns, and a failed
    // write ends the run with 1.
    QTemporaryDir folder;
    const QString configuration = folder.filePath(QStringLiteral("screens.json"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(screensConfiguration()) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration.toUtf8());
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
