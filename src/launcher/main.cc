// The `vantle` executable: the launcher's entry point.
#include <string>
#include <vector>

#include "launcher/vantle_launcher_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return vantle::launcher::VantleLauncherMain::main(args);
}
