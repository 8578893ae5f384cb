/*
 * KernelCopy copies a file inside the kernel with copy_file_range and flushes the copy with
 * fdatasync, and SyncFile flushes a file that already exists. Both return false as soon as a call
 * fails.
 */
#include "BenchPairs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool KernelCopy(const QString &source, const QString &target)
{
    const int in = ::open(source.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status = {};
    // The target is opened, created with mode 0600 or truncated, only once fstat has given the
    // source size.
    const int out = ::fstat(in, &status) == 0 ? ::open(target.toLocal8Bit().constData(),
                                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                                              : -1;
    bool copied = out >= 0;
    // copy_file_range may copy less than asked, so the loop runs until nothing is left; a result
    // of 0 or -1 stops it.
    for (off_t left = status.st_size; copied && left > 0;) {
        const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
        copied = done > 0;
        left -= done;
    }
    copied = copied && ::fdatasync(out) == 0;
    // A failing close of the target also counts as a failed copy.
    if (out >= 0)
        copied = ::close(out) == 0 && copied;
    ::close(in);
    return copied;
}

bool SyncFile(const QString &path)
{
    const int file = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool synced = ::fdatasync(file) == 0;
    ::close(file);
    return synced;
}
