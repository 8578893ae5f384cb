#pragma once

#include <QString>

// File steps that never leave a path without a whole file, for putting a database back.
// Both raise std::runtime_error naming the files.

// Gives the file a second name in its folder, without copying, where the file system allows
// it (a hard link); false when it does not, and the caller copies instead. Never replaces an
// existing file.
bool LinkFile(const QString &file, const QString &secondName);

// Puts replacement in place of file in one step: the path holds the old file or the new one
// at every moment, and the new one is on the disk when this returns. (Not "ReplaceFile",
// which windows.h turns into ReplaceFileW.)
void MoveIntoPlace(const QString &replacement, const QString &file);
