#include "StyleManager.h"

#include "gui/AdvDialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>

// The style sheet lives in this static library; its resources need registering.
static void InitStyleResources()
{
    Q_INIT_RESOURCE(styles);
}

namespace {

QString ResourceNameOf(const QString &styleName)
{
    QString resource = styleName.toUpper();
    resource.remove(QLatin1Char(' '));
    return QStringLiteral(":/styles/") + resource;
}

bool ApplyStyleSheet(const QString &styleName)
{
    InitStyleResources();
    const QString resource = ResourceNameOf(styleName);
    // A blank name leads to the styles folder itself, which opens as an empty file.
    QFile sheet(resource);
    if (!QFileInfo(resource).isFile() || !sheet.open(QIODevice::ReadOnly))
        return false;
    qApp->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}

bool ApplyPlatformStyle(const QString &styleName)
{
    if (!QStyleFactory::keys().contains(styleName, Qt::CaseInsensitive))
        return false;
    qApp->setStyleSheet(QString());
    qApp->setStyle(QStyleFactory::create(styleName));
    return true;
}

} // namespace

bool SetActiveStyle(const QString &name)
{
    if (ApplyStyleSheet(name) || ApplyPlatformStyle(name))
        return true;
    ShowErrorBox(QStringLiteral("Style '%1' not found").arg(name));
    return false;
}
