#pragma once

#include <QString>

// The files a run reads and writes, checked before it connects to any database: a file
// that cannot serve is refused with its name and why, so that nothing is changed on its
// account. Each raises std::runtime_error with one line for the user (a mapping's
// malformed lines follow it, one per line, as file:line: why).

// A mapping is a merge state file: text, with a section [APPLIED] whose lines are
// "description = code path" (comments start with ";").
void CheckMappingFile(const QString &fileName);

// The state file is written during the run: it must be a file (or not exist yet) in a
// folder that exists, and be writable.
void CheckStateFile(const QString &fileName);
