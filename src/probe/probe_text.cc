// vantle-probe text: the text helpers of the base layer.
#include "base/text.h"
#include "probe/probe.h"

namespace vantle::probe {

int runText(const Args& args) {
  if (args.size() == 1 && args[0] == "decode") {
    out(base::decodeUtf8Lossy(readStdin()));
    return 0;
  }
  if (args.size() == 2 && args[0] == "utf16len") {
    line(std::to_string(base::utf16Length(args[1])));
    return 0;
  }
  throw UsageError{"expected: decode | utf16len TEXT"};
}

}  // namespace vantle::probe
