/*
 * Attaches to the service manager named by the connection's database and runs backup and restore
 * jobs through it. The constructor builds an attach block from the connection's user name and
 * password and keeps the service handle, which the destructor detaches. Backup and restore each
 * start one job on that handle and then call waitUntilDone, which polls the service until it
 * reports no more output, so both calls block until the server has finished the job.
 */
#include "ServiceManager.h"

#include "Connection.h"
#include "DatabaseName.h"
#include "FbApi.h"

#include <array>

namespace db {

using fb::Status;

ServiceManager::ServiceManager(const Connection &connection)
{
    fb::guarded([&] {
        Status status;
        const fb::Xpb spb = fb::newXpb(Firebird::IXpbBuilder::SPB_ATTACH);
        spb->insertString(&status, isc_spb_user_name, connection.userName().toUtf8().constData());
        spb->insertString(&status, isc_spb_password, connection.password().toUtf8().constData());
        // Marks the file names given to this service as UTF-8, the encoding every string here is
        // converted to.
        spb->insertTag(&status, isc_spb_utf8_filename);
        const fb::Ref<Firebird::IProvider> provider(fb::master()->getDispatcher());
        // DatabaseName derives the service manager's name from the connection's database string,
        // so no separate server name is needed.
        const QString name = DatabaseName::parse(connection.database()).serviceManager();
        fService = provider->attachServiceManager(&status, name.toUtf8().constData(),
                                                  spb->getBufferLength(&status), spb->getBuffer(&status));
    });
}

ServiceManager::~ServiceManager()
{
    fb::closeQuietly(fService, [](Firebird::IService *s, Status *status) { s->detach(status); });
}

void ServiceManager::backup(const QString &databaseFile, const QString &backupFile)
{
    fb::guarded([&] {
        Status status;
        const fb::Xpb spb = fb::newXpb(Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(&status, isc_action_svc_backup);
        spb->insertString(&status, isc_spb_dbname, databaseFile.toUtf8().constData());
        spb->insertString(&status, isc_spb_bkp_file, backupFile.toUtf8().constData());
        // Collecting garbage would only slow the copy down; the database gets to it anyway.
        spb->insertInt(&status, isc_spb_options, isc_spb_bkp_no_garbage_collect);
        // Start returns once the job is launched; the job itself runs on the server, and
        // waitUntilDone blocks until it ends.
        fService->start(&status, spb->getBufferLength(&status), spb->getBuffer(&status));
        waitUntilDone();
    });
}

void ServiceManager::restore(const QString &backupFile, const QString &databaseFile)
{
    fb::guarded([&] {
        Status status;
        const fb::Xpb spb = fb::newXpb(Firebird::IXpbBuilder::SPB_START);
        spb->insertTag(&status, isc_action_svc_restore);
        spb->insertString(&status, isc_spb_bkp_file, backupFile.toUtf8().constData());
        spb->insertString(&status, isc_spb_dbname, databaseFile.toUtf8().constData());
        // Create rather than replace is what keeps restore from writing over an existing database
        // file.
        spb->insertInt(&status, isc_spb_options, isc_spb_res_create);
        fService->start(&status, spb->getBufferLength(&status), spb->getBuffer(&status));
        waitUntilDone();
    });
}

// Without the verbose option the service writes no lines: asking for one returns an empty
// line when the job has ended, and raises the job's error when it failed.
void ServiceManager::waitUntilDone()
{
    Status status;
    const unsigned char items[] = {isc_info_svc_line};
    std::array<unsigned char, 1024> buffer{};
    for (;;) {
        // Each pass asks for one output line; the reply reuses the same buffer every time.
        fService->query(&status, 0, nullptr, sizeof(items), items, unsigned(buffer.size()), buffer.data());
        const unsigned char *p = buffer.data();
        bool lineRead = false;
        // Walks the reply's items until the end marker or the end of the buffer.
        while (p < buffer.data() + buffer.size() && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item != isc_info_svc_line)
                continue; // truncation and not-ready markers carry no length
            // The two length bytes 0x05 0x00 give 5, so p skips both of them and the five bytes of
            // line text.
            const unsigned length = p[0] | unsigned(p[1]) << 8; // little-endian, as every block
            p += 2 + length;
            lineRead = length > 0;
        }
        // An empty line means the job has ended; any text means it is still running, so the
        // service is asked again.
        if (!lineRead)
            return;
    }
}

} // namespace db
