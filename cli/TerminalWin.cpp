/*
 * Windows versions of the terminal checks: whether a stdio stream is a console, and how wide its
 * visible window is, falling back to 80.
 */
#include "cli/Terminal.h"

#include <io.h>
#include <windows.h>

namespace Terminal {

bool isTerminal(std::FILE *stream)
{
    return ::_isatty(::_fileno(stream));
}

int width(std::FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (GetConsoleScreenBufferInfo(console, &info)) {
        // The window bounds are inclusive, so Left 0 and Right 119 give 120 columns.
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 20)
            return columns;
    }
    return 80;
}

} // namespace Terminal
