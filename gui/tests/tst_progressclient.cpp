/*
 * Tests CProgress against fake progress libraries copied into a fresh temporary program folder for
 * each test function. init points the program folder at that folder and the environment variable
 * at its calls.log, which calls() reads back as one recorded call per line. Each test drives Show,
 * SetProgress, SetStatus, Close or the destructor, then checks the parent's enabled state and the
 * recorded lines. Two tests are data-driven: one over style sets, one over closing by Close or by
 * destruction.
 */
#include "core/uUtils.h"
#include "gui/uProgress1.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <memory>

class TestProgressClient : public QObject
{
    Q_OBJECT

private:
    // Made anew in init and dropped in cleanup, so every test function starts without Prog.dll and
    // without a log.
    std::unique_ptr<QTemporaryDir> fFolder;

    // The program folder gets its own copy, so each test loads the library afresh.
    void installLibrary(const char *builtLibrary)
    {
        QVERIFY(
            QFile::copy(QString::fromLocal8Bit(builtLibrary), fFolder->filePath(QStringLiteral("Prog.dll"))));
    }

    // A log that was never written, because no library was loaded, gives an empty list. The empty
    // pieces split off the line ends are removed, so "show Grid 0\nhide\n" gives the two lines
    // "show Grid 0" and "hide".
    QByteArrayList calls() const
    {
        QFile log(fFolder->filePath(QStringLiteral("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QByteArrayList lines = log.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

private slots:
    void init()
    {
        fFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(fFolder->isValid());
        // Show looks for Prog.dll only in this folder.
        SetProgramFolder(fFolder->path() + QLatin1Char('/'));
        qputenv("TARVIK_FAKEPROG_LOG", QFile::encodeName(fFolder->filePath(QStringLiteral("calls.log"))));
    }
    void cleanup() { fFolder.reset(); }

    // Calls between Close and the next Show are not recorded, and the second Show loads the
    // library again. The trailing number of a "show" line is the style byte.
    void callsInOrder()
    {
        installLibrary(FAKEPROG_PATH);
        QWidget parent;
        CProgress progress;
        progress.Show(&parent, QStringLiteral("Loading rows"), 0);
        QVERIFY(!parent.isEnabled());
        progress.SetProgress(3, 10);
        progress.SetStatus(QStringLiteral("Row 3"));
        progress.Close();
        QVERIFY(parent.isEnabled());
        // After Close the library is gone: these do nothing.
        progress.SetProgress(4, 10);
        progress.SetStatus(QStringLiteral("Row 4"));
        // A new Show loads the library again.
        progress.Show(&parent, QStringLiteral("Again"), 0);
        progress.Close();
        QCOMPARE(calls(), QByteArrayList({"show Loading rows 0", "set 3 10", "status Row 3", "hide",
                                          "show Again 0", "hide"}));
    }

    // The second Show disables and remembers the second window. The library is still loaded, so no
    // second "show" reaches it, and Close re-enables only the window remembered last.
    void showWhileLoadedDoesNotShowAgain()
    {
        installLibrary(FAKEPROG_PATH);
        QWidget first;
        QWidget second;
        CProgress progress;
        progress.Show(&first, QStringLiteral("One"), 0);
        progress.Show(&second, QStringLiteral("Two"), 0);
        QVERIFY(!second.isEnabled());
        progress.Close();
        QVERIFY(second.isEnabled());
        QCOMPARE(calls(), QByteArrayList({"show One 0", "hide"}));
    }

    // Bit n stands for style value n: messages (0) gives 1, multi-process (1) gives 2, status only
    // (2) gives 4, and all three give 1 + 2 + 4 = 7.
    void styleByte_data()
    {
        QTest::addColumn<int>("styles");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("none") << int(ProgStyles({})) << QByteArray("show Caption 0");
        QTest::newRow("messages") << int(ProgStyles({TProgStyle::psMessages}))
                                  << QByteArray("show Caption 1");
        QTest::newRow("multi-process")
            << int(ProgStyles({TProgStyle::psMultiProcess})) << QByteArray("show Caption 2");
        QTest::newRow("status only") << int(ProgStyles({TProgStyle::psStatusOnly}))
                                     << QByteArray("show Caption 4");
        QTest::newRow("all") << int(ProgStyles({TProgStyle::psMessages, TProgStyle::psMultiProcess,
                                                TProgStyle::psStatusOnly}))
                             << QByteArray("show Caption 7");
    }
    void styleByte()
    {
        QFETCH(int, styles);
        QFETCH(QByteArray, line);
        installLibrary(FAKEPROG_PATH);
        QWidget parent;
        CProgress progress;
        progress.Show(&parent, QStringLiteral("Caption"), TProgStyles(styles));
        // value(0) gives an empty line when nothing was recorded, so the comparison fails instead
        // of reading past the list.
        QCOMPARE(calls().value(0), line);
    }

    // The library gets toLocal8Bit bytes. The expectation is built the same way, so it holds
    // whatever the system code page is.
    void textsInTheSystemCodePage()
    {
        installLibrary(FAKEPROG_PATH);
        const QString caption = QStringLiteral("Département Ü");
        const QString status = QStringLiteral("Zubehör 5 €");
        QWidget parent;
        CProgress progress;
        progress.Show(&parent, caption, 0);
        progress.SetStatus(status);
        progress.Close();
        QCOMPARE(calls(), QByteArrayList({"show " + caption.toLocal8Bit() + " 0",
                                          "status " + status.toLocal8Bit(), "hide"}));
    }

    void destructorCloses()
    {
        installLibrary(FAKEPROG_PATH);
        QWidget parent;
        {
            CProgress progress;
            progress.Show(&parent, QStringLiteral("Grid"), 0);
        }
        QVERIFY(parent.isEnabled());
        QCOMPARE(calls(), QByteArrayList({"show Grid 0", "hide"}));
    }

    void missingLibrary_data()
    {
        QTest::addColumn<bool>("destroyInstead");
        QTest::newRow("Close") << false;
        QTest::newRow("destructor") << true;
    }
    // No library is installed, so Show loads nothing. It still disables the parent, and either way
    // of closing must enable it again. The log is never written.
    void missingLibrary()
    {
        QFETCH(bool, destroyInstead);
        QWidget parent;
        auto progress = std::make_unique<CProgress>();
        progress->Show(&parent, QStringLiteral("Grid"), 0);
        QVERIFY(!parent.isEnabled());
        progress->SetProgress(1, 2);
        progress->SetStatus(QStringLiteral("Row 1"));
        if (destroyInstead)
            progress.reset();
        else
            progress->Close();
        QVERIFY(parent.isEnabled());
        QVERIFY(calls().isEmpty());
    }

    // Show and SetProgress find no entry point and do nothing, while status and hide still reach
    // the library.
    void missingEntryPoints()
    {
        installLibrary(FAKEPROG_PARTIAL_PATH); // without "progress_show" and "progress_set"
        QWidget parent;
        CProgress progress;
        progress.Show(&parent, QStringLiteral("Grid"), 0);
        progress.SetProgress(1, 2);
        progress.SetStatus(QStringLiteral("Row 1"));
        progress.Close();
        QVERIFY(parent.isEnabled());
        QCOMPARE(calls(), QByteArrayList({"status Row 1", "hide"}));
    }

    // The remembered window is held in a QPointer, which goes null when the widget is deleted, so
    // Close skips enabling it.
    void rememberedWindowFreedFirst()
    {
        installLibrary(FAKEPROG_PATH);
        auto parent = std::make_unique<QWidget>();
        CProgress progress;
        progress.Show(parent.get(), QStringLiteral("Grid"), 0);
        parent.reset();
        progress.Close(); // must not touch the freed window
        QCOMPARE(calls(), QByteArrayList({"show Grid 0", "hide"}));
    }
};

QTEST_MAIN(TestProgressClient)
#include "tst_progressclient.moc"
