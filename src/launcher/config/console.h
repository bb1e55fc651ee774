// Whether the launcher runs in an interactive terminal, decided once.
#pragma once

namespace vantle::constants {

/// True when standard input and standard output both refer to a terminal;
/// computed on first use and fixed for the life of the process. Never fails.
bool hasConsole();

}  // namespace vantle::constants
