#pragma once

#include <cstdio>

// The columns of the terminal the stream writes to; 80 when it is none or says nothing.
int TerminalWidth(std::FILE *stream);
