#pragma once

#include "testkit/RegistryFixture.h"
#include "testkit/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A store installation in a temporary folder: data/<db> and FL32.FLD beside data/.
struct Installation
{
    QTemporaryDir dir;
    RegistryFixture registry;
    std::unique_ptr<TestDatabase> database;

    QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }

    void createDatabase()
    {
        QDir().mkpath(dataFolder());
        const QString path = dataFolder() + QStringLiteral("/fl32.fdb");
        QFile::copy(demoTemplatePath(), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        database = std::make_unique<TestDatabase>(path);
        registry.setDatabase(registry::Root::LocalMachine, QStringLiteral("shop"), path, path);
    }

    void writeInstallVersion(const QByteArray &version)
    {
        QFile file(dir.filePath(QStringLiteral("FL32.FLD")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Current]\r\nInstVer=" + version + "\r\n");
    }

    // The embedded engine lets one process hold a file through several attachments, but the
    // checklist must see committed data: close our own connection first.
    void release() { database.reset(); }
};
