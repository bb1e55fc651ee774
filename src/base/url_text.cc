#include "base/url_text.h"

namespace vantle::base {

std::string maskUrlUserInfo(std::string_view url) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const auto sep = url.find("://", pos);
    if (sep == std::string_view::npos) break;
    const auto authStart = sep + 3;
    auto authEnd = url.find_first_of("/?# ()", authStart);
    if (authEnd == std::string_view::npos) authEnd = url.size();
    const auto at = url.rfind('@', authEnd == 0 ? 0 : authEnd - 1);
    out += url.substr(pos, authStart - pos);
    if (at != std::string_view::npos && at >= authStart && at < authEnd) {
      out += "***";
      pos = at;
    } else {
      pos = authStart;
    }
  }
  out += url.substr(pos);
  return out;
}

}  // namespace vantle::base
