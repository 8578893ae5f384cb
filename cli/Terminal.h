#pragma once

#include <cstdio>

// The terminal that the command line talks to, where there is one.
namespace Terminal {

bool isTerminal(std::FILE *stream);
// Its width in columns; 80 when it cannot be told.
int width(std::FILE *stream);

} // namespace Terminal
