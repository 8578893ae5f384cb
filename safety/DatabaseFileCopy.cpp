#include "safety/DatabaseFileCopy.h"

#include "core/Reporter.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <stdexcept>

namespace {

constexpr qint64 blockSize = 4 * 1024 * 1024;

// The header page of a Firebird 3 database (on-disk structure 12), as the engine lays it out.
constexpr int pageTypeOffset = 0;
constexpr char headerPageType = 1;
constexpr int odsVersionOffset = 18;
constexpr quint16 firebirdOdsFlag = 0x8000;
constexpr quint16 firebird3Ods = 12;
constexpr int flagsOffset = 42;
constexpr quint16 backupStateMask = 0x0C00;
constexpr quint16 backupLocked = 0x0400;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

void dropBackupLock(QByteArray &block, const QString &source)
{
    if (block.size() < flagsOffset + 2 || block.at(pageTypeOffset) != headerPageType ||
        qFromLittleEndian<quint16>(block.constData() + odsVersionOffset) != (firebirdOdsFlag | firebird3Ods))
        fail(QStringLiteral("%1 is not a Firebird 3 database file.").arg(source));
    const quint16 flags = qFromLittleEndian<quint16>(block.constData() + flagsOffset);
    // A copy taken without the lock could be torn: better none than that.
    if ((flags & backupStateMask) != backupLocked)
        fail(QStringLiteral("%1 was not locked for the copy.").arg(source));
    qToLittleEndian<quint16>(flags & ~backupStateMask, block.data() + flagsOffset);
}

} // namespace

void CopyDatabaseFile(const QString &source, const QString &target, bool clearBackupLock, Reporter &reporter)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    // Written under a name of its own and then renamed, which never replaces a file.
    const QString part = target + QStringLiteral(".part");
    QSaveFile out(part);
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    // Store data: nobody may read the copy who may not read the database.
    out.setPermissions(in.permissions());
    reporter.setProgressMax(int((in.size() + blockSize - 1) / blockSize));
    bool first = true;
    while (!in.atEnd()) {
        QByteArray block = in.read(blockSize);
        if (block.isEmpty())
            fail(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
        if (std::exchange(first, false) && clearBackupLock)
            dropBackupLock(block, source);
        if (out.write(block) != block.size())
            fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        reporter.stepProgress();
    }
    // Writes the rest out to the disk.
    if (!out.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    QFile written(part);
    if (!written.rename(target)) {
        const QString reason = written.errorString();
        written.remove();
        fail(QStringLiteral("Cannot write %1: %2").arg(target, reason));
    }
}
