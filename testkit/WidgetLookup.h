#pragma once

#include <QObject>
#include <QString>
#include <QTest>

// The widget (or action, or any object) below parent with that object name, as tests
// reach a window's parts: by name, never through its fields. A missing one fails the
// test with the name it looked for.
template <class T> T *child(const QObject &parent, const char *name)
{
    T *found = parent.findChild<T *>(QLatin1String(name));
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("%1 has no %2 named \"%3\"")
                                    .arg(parent.objectName(), QLatin1String(T::staticMetaObject.className()),
                                         QLatin1String(name))),
                     __FILE__, __LINE__);
    return found;
}
