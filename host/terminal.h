// The width of the terminal a stream writes to.
#pragma once

#include <cstdio>

namespace vcfhost {

// The columns of the terminal `stream` is, or 0 when it is no terminal or
// the system does not say.
int TerminalColumns(std::FILE *stream);

}  // namespace vcfhost
