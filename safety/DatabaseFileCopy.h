#pragma once

#include <QString>

class Reporter;

// Copies a database file into target block by block, with progress. The target appears only
// once it is complete and on the disk, and never in place of an existing file; a failed copy
// leaves nothing behind but, when killed, "<target>.part". With
// clearBackupLock the source is being copied under the physical backup lock ("alter
// database begin backup"), which its header page records: the copy's header drops the
// lock, so that the copy opens as a database of its own without the lock's delta file.
// Raises std::runtime_error naming the file that failed.
void CopyDatabaseFile(const QString &source, const QString &target, bool clearBackupLock, Reporter &reporter);
