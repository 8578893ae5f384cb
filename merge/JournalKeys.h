#pragma once

#include <QByteArray>
#include <QList>

// A run's journal keeps the keys of the rows it re-pointed in a table packed into a blob,
// since a row per key would cost the run as much again as the re-pointing: sorted, each as
// its distance from the one before, in 7-bit groups.
QByteArray PackKeys(QList<qint64> keys);
QList<qint64> UnpackKeys(const QByteArray &packed);
