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
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik Hierarchy Tool"));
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
