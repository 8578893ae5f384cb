#include "StyleManager.h"
#include "db/dm_main.h"
#include "db/uLog.h"
#include "fm_main.h"
#include "uFL32Reg.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    // Module set-up comes before the application object, as the product's tools do it.
    LocateProgramFolder();
    CLog log;

    QApplication app(argc, argv);
    // The application title, which untitled message dialogs show. Not a display name: Qt
    // would append that to every window's title.
    QApplication::setApplicationName(QStringLiteral("Tarvik Hierarchy Tool"));
    SetActiveStyle(QLatin1String(kGoldenGraphiteStyle));

    int result = 0;
    {
        Tdm dataModule;
        dm = &dataModule;
        TfmMain fmMain;
        fmMain.show();
        result = app.exec();
        dm = nullptr;
    }
    SetActiveStyle(QLatin1String(kWindowsStyle));
    return result;
}
