#pragma once

#include <QString>

namespace db {

// A connection's database name split into the server that opens the file and the file as
// that server sees it: "host:/data/shop.fdb" and "host/3051:d:\data\shop.fdb" go through a
// server; a plain path ("/data/shop.fdb", "d:\data\shop.fdb": a drive, not a host) is
// opened by the embedded engine of this process.
struct DatabaseName
{
    QString server; // "host" or "host/port"; empty for the embedded engine
    QString file;

    static DatabaseName parse(const QString &name);

    bool throughServer() const { return !server.isEmpty(); }
    // The service manager of the same server, or the embedded engine's own.
    QString serviceManager() const;
};

} // namespace db
