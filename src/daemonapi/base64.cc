#include "daemonapi/base64.h"

#include <array>
#include <cstdint>

#include "base/error.h"

namespace vantle::api {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kFill = -2;
constexpr int kInvalid = -1;

// The value of each byte: 0..63 for the alphabet, kFill for "=", else kInvalid.
constexpr std::array<int, 256> decodeTable() {
  std::array<int, 256> table{};
  for (int& v : table) v = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table['='] = kFill;
  return table;
}

std::string hex(unsigned value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16 |
                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(bits >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += rest == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64Decode(std::string_view text) {
  static constexpr std::array<int, 256> kTable = decodeTable();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int shift = 18;  // where the next 6 bits go; 18 at the start of a unit
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos++]);
    const int v = kTable[c];
    if (v == kFill) {
      // "=" ends the data: allowed after 2 characters of a unit (as "==")
      // and after 3 (as "=").
      if ((shift == 6 && (pos == text.size() || text[pos++] != '=')) || shift == 18) {
        throw base::IllegalArgumentException("Input byte array has wrong 4-byte ending unit");
      }
      break;
    }
    if (v == kInvalid) throw base::IllegalArgumentException("Illegal base64 character " + hex(c));
    bits |= static_cast<std::uint32_t>(v) << shift;
    shift -= 6;
    if (shift < 0) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      shift = 18;
    }
  }
  if (shift == 6) {
    out += static_cast<char>(bits >> 16);
  } else if (shift == 0) {
    out += static_cast<char>(bits >> 16);
    out += static_cast<char>(bits >> 8);
  } else if (shift == 12) {
    throw base::IllegalArgumentException("Last unit does not have enough valid bits");
  }
  if (pos < text.size()) {
    throw base::IllegalArgumentException("Input byte array has incorrect ending byte at " +
                                         std::to_string(pos));
  }
  return out;
}

}  // namespace vantle::api
