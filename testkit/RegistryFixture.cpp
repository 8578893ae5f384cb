/*
 * Writes the database name as DefaultDatabase under the Database section, and under
 * Database\List\<name> only whichever of the local and server paths is non-empty.
 */
#include "testkit/RegistryFixture.h"

void RegistryFixture::setDatabase(registry::Root root, const QString &name, const QString &localPath,
                                  const QString &serverPath)
{
    setString(root, QStringLiteral("Database"), QStringLiteral("DefaultDatabase"), name);
    const QString list = QStringLiteral("Database\\List\\") + name;
    if (!localPath.isEmpty())
        setString(root, list, QStringLiteral("LocalPath"), localPath);
    if (!serverPath.isEmpty())
        setString(root, list, QStringLiteral("ServerPath"), serverPath);
}
