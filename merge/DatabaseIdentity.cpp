/*
 * Reads the name and creation time that the engine reports for the connected database from
 * MON$DATABASE, and hashes the two into a short key.
 */
#include "merge/DatabaseIdentity.h"

#include "core/db/dm_main.h"

#include <QCryptographicHash>

DatabaseIdentity DatabaseIdentity::of(Tdm &dm)
{
    db::Query &q1 = dm.q1;
    q1.Close();
    // The creation time as the server writes it, to the ten-thousandth of a second.
    q1.setSQL(
        QStringLiteral("select MON$DATABASE_NAME, cast(MON$CREATION_DATE as varchar(30)) from MON$DATABASE"));
    q1.Open();
    DatabaseIdentity identity;
    // With no row, both fields stay empty and isValid is false.
    if (!q1.Eof()) {
        identity.fileName = q1.Fields(0).AsString().trimmed();
        identity.created = q1.Fields(1).AsString().trimmed();
    }
    q1.Close();
    return identity;
}

QString DatabaseIdentity::key() const
{
    const QByteArray hash =
        QCryptographicHash::hash((fileName + u'\n' + created).toUtf8(), QCryptographicHash::Sha1);
    // The first 16 hex digits are 8 bytes of SHA-1. The newline keeps "ab" + "c" apart from "a" +
    // "bc".
    return QString::fromLatin1(hash.toHex().left(16));
}
