/*
 * Tries each place in order and returns the first entry point that loads; when none does, it
 * gathers every place's reason into one message.
 */
#include "core/db/FbClientLibrary.h"

namespace db::fb {

MasterEntry findClientLibrary(const QStringList &places, QString &problem)
{
    QStringList found;
    for (const QString &place : places) {
        QString why;
        if (const MasterEntry entry = loadClientLibrary(place, why))
            return entry;
        found.append(place + QStringLiteral(": ") + why);
    }
    // problem is written only on failure, and an empty list says there was no place to look.
    problem = QStringLiteral("No Firebird client was found: ") +
              (found.isEmpty() ? QStringLiteral("there is no place to look for it")
                               : found.join(QStringLiteral("; "))) +
              QStringLiteral(".");
    return nullptr;
}

} // namespace db::fb
