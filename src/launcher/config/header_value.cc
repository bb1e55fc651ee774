/*
 * Builds, compares and prints the values of the header tree. The other factories start from
 * null(), which sets the position, and then change the kind; containers begin empty and are filled
 * by the caller. Printing walks the tree recursively and appends to one shared string.
 */
#include "launcher/config/header_value.h"

#include <cstdio>

namespace vantle::internal {

namespace {

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: the bytes of é would be negative there and pass
        // for control characters. As it is, bytes from 0x80 up are copied unchanged and UTF-8 text
        // stays whole.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendJson(std::string& out, const HeaderValue& v) {
  switch (v.kind) {
    case HeaderValue::Kind::Null:
      out += "null";
      return;
    case HeaderValue::Kind::Str:
      appendJsonString(out, v.str);
      return;
    case HeaderValue::Kind::Arr:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        appendJson(out, v.items[i]);
      }
      out += ']';
      return;
    case HeaderValue::Kind::Obj:
      out += '{';
      // Entries are written in their stored order, repeated keys included.
      for (std::size_t i = 0; i < v.entries.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, v.entries[i].key);
        out += ':';
        appendJson(out, v.entries[i].value);
      }
      out += '}';
      return;
  }
}

}  // namespace

HeaderValue HeaderValue::null(std::int64_t at) {
  HeaderValue v;
  v.index = at;
  return v;
}

HeaderValue HeaderValue::string(std::string s, std::int64_t at) {
  HeaderValue v = null(at);
  v.kind = Kind::Str;
  v.str = std::move(s);
  return v;
}

HeaderValue HeaderValue::object(std::int64_t at) {
  HeaderValue v = null(at);
  v.kind = Kind::Obj;
  return v;
}

HeaderValue HeaderValue::array(std::int64_t at) {
  HeaderValue v = null(at);
  v.kind = Kind::Arr;
  return v;
}

bool operator==(const HeaderValue& a, const HeaderValue& b) {
  // The index is left out on purpose of the contract. Comparing entries leads back here for each
  // nested value.
  return a.kind == b.kind && a.str == b.str && a.items == b.items && a.entries == b.entries;
}

const char* HeaderValue::kindText() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Str:
      return "string";
    case Kind::Arr:
      return "sequence";
    case Kind::Obj:
      return "dictionary";
  }
  return "value";
}

std::string HeaderValue::toJson() const {
  std::string out;
  appendJson(out, *this);
  return out;
}

}  // namespace vantle::internal
