#include <unistd.h>

#include "launcher/config/console.h"

namespace vantle::constants {

bool hasConsole() {
  // Standard input is asked first, as the platform's console check does.
  static const bool value = ::isatty(0) == 1 && ::isatty(1) == 1;
  return value;
}

}  // namespace vantle::constants
