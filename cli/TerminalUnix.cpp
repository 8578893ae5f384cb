/*
 * Tells, on POSIX systems, whether a stdio stream is a terminal and how many columns it shows,
 * falling back to 80.
 */
#include "cli/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace Terminal {

bool isTerminal(std::FILE *stream)
{
    return ::isatty(::fileno(stream));
}

int width(std::FILE *stream)
{
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}

} // namespace Terminal
