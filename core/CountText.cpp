/*
 * Formats the count in the system locale; only exactly one takes the singular.
 */
#include "core/CountText.h"

#include <QLocale>

QString CountText(qint64 count, const QString &one, const QString &many)
{
    return QLocale::system().toString(count) + u' ' + (count == 1 ? one : many);
}
