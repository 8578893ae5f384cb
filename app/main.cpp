#include "StyleManager.h"
#include "core/ShutdownSignals.h"
#include "core/UnexpectedExit.h"
#include "core/db/dm_main.h"
#include "core/db/uLog.h"
#include "core/uFL32Reg.h"
#include "fm_main.h"
#include "gui/TarvikApplication.h"

#include <memory>

int main(int argc, char *argv[])
{
    // Module set-up comes before the application object, as the product's tools do it.
    LocateProgramFolder();
    CLog log;

    TarvikApplication app(argc, argv);
    // The application title, which untitled message dialogs show. Not a display name: Qt
    // would append that to every window's title.
    QApplication::setApplicationName(QStringLiteral("Tarvik Hierarchy Tool"));
    SetActiveStyle(QLatin1String(kGoldenGraphiteStyle));
    ShutdownSignals::install();
    const UnexpectedExitGuard exitGuard;

    int result = 0;
    {
        Tdm dataModule;
        dm = &dataModule;
        // Windows stay alive while a statement waits for rows another connection holds.
        dataModule.conx.setLockWaitHandler([] { QCoreApplication::processEvents(); });
        TfmMain fmMain;
        // Connecting gave the database client its own SIGINT and SIGTERM handlers and exit
        // handlers: ours come first again.
        ShutdownSignals::install();
        UnexpectedExitGuard::arm();
        fmMain.show();
        // A signal during start-up has already ended the loops that were running then.
        if (!ShutdownRequested())
            result = app.exec();
        dm = nullptr;
    }
    SetActiveStyle(QLatin1String(kWindowsStyle));
    return result;
}
