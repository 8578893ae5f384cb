#pragma once

#include "core/RegistryBackend.h"

// The stand-in registry where there is no Windows registry: one file per root in the format
// of a registry export, HKEY_LOCAL_MACHINE.reg and HKEY_CURRENT_USER.reg, in the folder named
// by TARVIK_REGISTRY_DIR, or else in /etc/tarvik/ and in the user's configuration folder.
//
// Files are parsed once and kept while their size and modification time stay the same, since
// the log reads its debug level for every line.
namespace registry {

QString regFileName(Root root);

// A string as a .reg file writes it: in double quotes, with "\" and '"' escaped.
QString quoteRegString(const QString &text);

// For writers that may change a file twice within the file system's time resolution.
void forgetCachedRegFiles();

} // namespace registry
