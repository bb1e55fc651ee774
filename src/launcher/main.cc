// The `vantle` executable: the launcher's entry point.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/vantle_launcher_main.h"

// Defined by the leak checker of sanitizer builds only.
extern "C" void __lsan_do_leak_check() __attribute__((weak));  // NOLINT: the runtime's name

int main(int argc, char** argv) {
  int status = 0;
  {
    const std::vector<std::string> args(argv + 1, argv + argc);
    status = vantle::launcher::VantleLauncherMain::main(args);
  }
  // The run is over (its exit hooks included): the process ends without the
  // destructors of static objects, which would only give back memory, as the
  // end of the process does at once. Buffered C streams are flushed, and a
  // sanitizer build still checks for leaks.
  std::fflush(nullptr);
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  std::_Exit(status);
}
