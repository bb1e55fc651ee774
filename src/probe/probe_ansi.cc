// vantle-probe ansi: parsing and rendering of styled text from outside.
//   ansi parse TEXT   the plain text, then one line per UTF-16 unit: its
//                     index, its state in decimal and the attributes of the
//                     state's non-plain fields
//   ansi render TEXT  the text parsed, then rendered back
#include <string>

#include "ansi/category.h"
#include "ansi/str.h"
#include "probe/probe.h"

namespace vantle::probe {

namespace {

// The names of the attributes a state is made of, category by category.
std::string stateNames(std::int64_t state) {
  std::string names;
  for (const tintra::Category* c : tintra::Attr::categories()) {
    const std::int64_t masked = state & c->mask();
    if (masked == 0) continue;
    tintra::AttrPtr attr;
    try {
      attr = c->lookupAttr(masked);
    } catch (const std::exception&) {
      // A colour value beyond the true colours: shown by its number below.
    }
    names += " ";
    names += attr ? attr->name() : c->name() + "=" + std::to_string(masked >> c->offset());
  }
  return names;
}

}  // namespace

int runAnsi(const Args& args) {
  if (args.size() == 2 && args[0] == "parse") {
    const tintra::Str s = tintra::Str::apply(args[1], tintra::ErrorMode::Sanitize);
    line(s.getChars());
    const std::vector<std::int64_t> states = s.getColors();
    for (std::size_t i = 0; i < states.size(); ++i) {
      line(std::to_string(i) + " " + std::to_string(states[i]) + stateNames(states[i]));
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "render") {
    line(tintra::Str::implicitApply(args[1]).render());
    return 0;
  }
  throw UsageError{"expected: parse TEXT | render TEXT"};
}

}  // namespace vantle::probe
