#include "BenchPairs.h"

#include <windows.h>

// What an administrator does by hand on Windows: the system's own copy, then flushed.
bool KernelCopy(const QString &source, const QString &target)
{
    if (!CopyFileW(reinterpret_cast<LPCWSTR>(source.utf16()), reinterpret_cast<LPCWSTR>(target.utf16()),
                   FALSE))
        return false;
    return SyncFile(target);
}

bool SyncFile(const QString &path)
{
    const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool synced = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return synced;
}
