// vantle-probe cli: the launcher's command line parsed into its record.
#include <string>

#include "launcher/config/vantle_cli_config.h"
#include "probe/probe.h"

namespace vantle::probe {

// The parsed record's text form and its noDaemonEnabled count, or the
// rendered failure text (exit code 1).
int runCli(const Args& args) {
  const auto parsed = internal::VantleCliConfig::Companion::parse(args);
  if (!parsed.isSuccess()) {
    const std::string& text = parsed.failure().error;
    out(text);
    if (text.empty() || text.back() != '\n') out("\n");
    return 1;
  }
  line(parsed.get().toString());
  line("noDaemonEnabled=" + std::to_string(parsed.get().noDaemonEnabled()));
  return 0;
}

}  // namespace vantle::probe
