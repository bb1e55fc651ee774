// vantle-probe msgpack: standard input's JSON built into a MessagePack value
// tree and encoded, printed as lower-case hex bytes separated by blanks.
#include <string>

#include "base/text.h"
#include "fsproc/stream.h"
#include "probe/probe.h"
#include "serial/json/string_parser.h"
#include "serial/msgpack/msg_companion.h"

namespace vantle::probe {

int runMsgpack(const Args& args) {
  if (!args.empty()) throw UsageError{"expected no arguments (JSON on standard input)"};
  const std::string text = base::decodeUtf8Lossy(readStdin());
  const quarmsg::Msg value =
      quarjson::StringParser::parse(text, quarmsg::MsgCompanion::instance()).take<quarmsg::Msg>();
  strevo::StringOutputStream out;
  value.writeBytesTo(out);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : out.str()) {
    if (!hex.empty()) hex += ' ';
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  line(hex);
  return 0;
}

}  // namespace vantle::probe
