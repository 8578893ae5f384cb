#pragma once

#include <QString>

// Makes a named style active: "Golden Graphite" is the program's own style sheet,
// carried as the resource GOLDENGRAPHITE; "Windows" is Qt's built-in style. An
// unknown name shows "Style '<name>' not found" and leaves the current look.
bool SetActiveStyle(const QString &name);

inline constexpr const char *kGoldenGraphiteStyle = "Golden Graphite";
inline constexpr const char *kWindowsStyle = "Windows";
