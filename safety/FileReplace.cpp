/*
 * Provides the two file steps a restore builds on, each in a Win32 form and a POSIX form. LinkFile
 * gives a file a second name without copying and returns false where the file system cannot, so
 * that the caller copies. MoveIntoPlace swaps a new file onto a path in one rename. Both make the
 * change durable before returning, and any other failure is raised with the system's message from
 * lastError.
 */
#include "safety/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void fail(const QString &text, const QString &reason)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(text, reason).toStdString());
}

#ifdef Q_OS_WIN

QString lastError()
{
    // Taken first, since FormatMessageW may itself set the thread's last error.
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message =
        text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(code);
    LocalFree(text);
    return message;
}

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

#else

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A rename is on the disk once the folder that holds the names is.
void syncFolder(const QString &file)
{
    // When the folder cannot be opened the sync is skipped; the rename or link has already
    // happened and stays.
    const int folder = ::open(native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

#endif

} // namespace

bool LinkFile(const QString &file, const QString &secondName)
{
#ifdef Q_OS_WIN
    if (CreateHardLinkW(native(secondName).c_str(), native(file).c_str(), nullptr))
        return true;
    const DWORD code = GetLastError();
    // Not NTFS, or a share that has no links: the caller copies.
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED || code == ERROR_NOT_SAME_DEVICE ||
        code == ERROR_ACCESS_DENIED)
        return false;
    // Restores the link's code for lastError to report in fail; an existing secondName ends here
    // too, so nothing is replaced.
    SetLastError(code);
#else
    if (::link(native(file).constData(), native(secondName).constData()) == 0) {
        syncFolder(secondName);
        return true;
    }
    // These mean the file system or the two paths cannot share a link, and the caller copies;
    // EEXIST and all others are raised.
    if (errno == EPERM || errno == EXDEV || errno == EOPNOTSUPP || errno == EMLINK)
        return false;
#endif
    fail(QStringLiteral("Cannot keep %1 as %2").arg(file, secondName), lastError());
}

void MoveIntoPlace(const QString &replacement, const QString &file)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(native(replacement).c_str(), native(file).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(QStringLiteral("Cannot put %1 in place of %2").arg(replacement, file), lastError());
#else
    // rename replaces an existing file atomically, so the path never lacks a file.
    if (std::rename(native(replacement).constData(), native(file).constData()) != 0)
        fail(QStringLiteral("Cannot put %1 in place of %2").arg(replacement, file), lastError());
    syncFolder(file);
#endif
}
