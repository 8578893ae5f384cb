#pragma once

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

// Whether the test runs under Wine rather than on Windows itself, for the few places where
// Wine's emulation of a system service differs from Windows.
inline bool RunningUnderWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
