#include "daemonclient/socket.h"

#include <charconv>

namespace vantle::client {

namespace {

// The fields are views into `line`, valid only as long as its text; runs of blanks give no empty
// fields.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    if (pos > start) out.push_back(line.substr(start, pos - start));
  }
  return out;
}

std::optional<std::uint64_t> hexValue(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must parse: "1F90" gives 8080, but "1F9x", empty text or overflow gives
  // nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel prints addresses as the bytes of each 32-bit word in host order
// (little-endian here): 127.0.0.1 is "0100007F".
bool acceptsLoopback(std::string_view address, bool v6) {
  if (!v6) return address == "0100007F" || address == "00000000";
  return address == "00000000000000000000000000000000" ||  // ::
         address == "0000000000000000FFFF00000100007F";    // ::ffff:127.0.0.1
}

}  // namespace

std::vector<std::uint32_t> loopbackListenerUids(std::string_view table, bool v6,
                                                std::int32_t port) {
  std::vector<std::uint32_t> uids;
  std::size_t pos = 0;
  while (pos < table.size()) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    const std::vector<std::string_view> f = fields(table.substr(pos, end - pos));
    // After a last row without a newline this passes the table's size, which ends the loop.
    pos = end + 1;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    if (f.size() < 8 || f[3] != "0A") continue;  // 0A: LISTEN
    const std::size_t colon = f[1].find(':');
    if (colon == std::string_view::npos) continue;
    const std::optional<std::uint64_t> localPort = hexValue(f[1].substr(colon + 1));
    if (!localPort || *localPort != static_cast<std::uint64_t>(port)) continue;
    if (!acceptsLoopback(f[1].substr(0, colon), v6)) continue;
    std::uint32_t uid = 0;
    // Unlike the port, the uid is printed in decimal.
    const auto [p, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
    if (ec != std::errc() || p != f[7].data() + f[7].size()) continue;
    uids.push_back(uid);
  }
  return uids;
}

std::string Socket::toString() const {
  return "Socket[addr=/127.0.0.1,port=" + std::to_string(port_) +
         ",localport=" + std::to_string(localPort_) + "]";
}

}  // namespace vantle::client
