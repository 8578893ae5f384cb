/*
 * Gives the column count of a stream's terminal, or 80 when ioctl fails or reports 20 or fewer.
 */
#include "cli/TerminalWidth.h"

#include <sys/ioctl.h>

int TerminalWidth(std::FILE *stream)
{
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
        return size.ws_col;
    return 80;
}
