#include "DatabaseName.h"

namespace db {

DatabaseName DatabaseName::parse(const QString &name)
{
    const qsizetype colon = name.indexOf(u':');
    // One letter before the colon is a Windows drive.
    if (colon <= 1)
        return {QString(), name};
    return {name.left(colon), name.mid(colon + 1)};
}

QString DatabaseName::serviceManager() const
{
    return throughServer() ? server + QStringLiteral(":service_mgr") : QStringLiteral("service_mgr");
}

} // namespace db
