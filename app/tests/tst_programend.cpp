// How the program ends: an exception escaping an event handler does not end it; SIGINT and
// SIGTERM end it at once when it rests; losing its X display ends it within seconds, and
// every one of these releases the database, so that other programs can open it.
#include "gui/TarvikApplication.h"
#include "testkit/MessageRecorder.h"
#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"
#include "testkit/TestLog.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <stdexcept>

namespace {

// Throws out of its event handler, as a faulty handler in any window would.
class Throwing : public QObject
{
public:
    int delivered = 0;
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++delivered;
        if (delivered == 1)
            throw std::runtime_error("handler failed on purpose");
        return true;
    }
};

// Whether the process holds the file open.
bool holdsOpen(qint64 pid, const QString &file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == canonical)
            return true;
    }
    return false;
}

} // namespace

class TestProgramEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void escapingExceptionIsShownAndTheProgramGoesOn();
    void signalAtRestEndsTheProgramAndReleasesTheDatabase_data();
    void signalAtRestEndsTheProgramAndReleasesTheDatabase();
    void lostDisplayEndsTheProgramAndReleasesTheDatabase_data();
    void lostDisplayEndsTheProgramAndReleasesTheDatabase();

private:
    // Starts the program on its own copy of the demo database; true once it has connected.
    bool startProgram(QProcess &program, const QProcessEnvironment &env);

    std::unique_ptr<RegistryFixture> fRegistry;
    QString fDatabase;
};

void TestProgramEnd::init()
{
    // The old one first: its end restores the environment the new one sets.
    fRegistry.reset();
    fRegistry = std::make_unique<RegistryFixture>();
    fDatabase = copyOfDemoDatabase();
    fRegistry->setDatabase(registry::Root::LocalMachine, QStringLiteral("DEMO"), fDatabase, fDatabase);
}

bool TestProgramEnd::startProgram(QProcess &program, const QProcessEnvironment &env)
{
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PROGRAM_PATH), {});
    if (!program.waitForStarted())
        return false;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        if (holdsOpen(program.processId(), fDatabase))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void TestProgramEnd::escapingExceptionIsShownAndTheProgramGoesOn()
{
    const TestLog log;
    const MessageDialogRecorder messages;
    Throwing target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(target.delivered, 2);
    QCOMPARE(messages.errors(), QStringList{QStringLiteral("handler failed on purpose")});
    QVERIFY(log.text().contains(QLatin1String("handler failed on purpose")));
}

void TestProgramEnd::signalAtRestEndsTheProgramAndReleasesTheDatabase_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProgramEnd::signalAtRestEndsTheProgramAndReleasesTheDatabase()
{
    QFETCH(int, signal);
    QProcess program;
    QVERIFY(startProgram(program, QProcessEnvironment::systemEnvironment()));
    // Connected, so the database client has had its chance to take the signals over.
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    TestDatabase db(fDatabase);
    QVERIFY(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS")) > 0);
}

void TestProgramEnd::lostDisplayEndsTheProgramAndReleasesTheDatabase_data()
{
    QTest::addColumn<bool>("signalFirst");
    QTest::addColumn<bool>("waitForConnection");
    QTest::newRow("display lost") << false << true;
    QTest::newRow("display lost during start-up") << false << false;
    QTest::newRow("SIGTERM, then display lost") << true << true;
}

void TestProgramEnd::lostDisplayEndsTheProgramAndReleasesTheDatabase()
{
    QFETCH(bool, signalFirst);
    QFETCH(bool, waitForConnection);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    // A display number of this process's own.
    const QString display = QStringLiteral(":%1").arg(200 + QCoreApplication::applicationPid() % 300);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24")});
    QVERIFY(xvfb.waitForStarted());
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    QDeadlineTimer up(10000);
    while (!QFile::exists(socket) && !up.hasExpired())
        QThread::msleep(50);
    QVERIFY(QFile::exists(socket));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    if (waitForConnection) {
        QVERIFY(startProgram(program, env));
    } else {
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());
        QThread::msleep(300);
    }
    if (signalFirst)
        ::kill(pid_t(program.processId()), SIGTERM);
    xvfb.kill();
    xvfb.waitForFinished();

    QVERIFY2(program.waitForFinished(10000), "still running 10 s after its display went away");
    // Released: another process opens the database through the embedded engine.
    TestDatabase db(fDatabase);
    QVERIFY(db.count(QStringLiteral("select count(*) from TBL_DEPARTMENTS")) > 0);
}

int main(int argc, char *argv[])
{
    TarvikApplication app(argc, argv);
    TestProgramEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programend.moc"
