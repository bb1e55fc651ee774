// URLs in texts meant for people: the user info of a URL ("user:password@")
// can hold a secret, so every log line and error text that shows a
// repository shows it masked.
#pragma once

#include <string>
#include <string_view>

namespace vantle::base {

/// `text` with the user info of every "scheme://user:pass@host" in it
/// replaced by "***" ("https://***@host/path"); everything else unchanged.
std::string maskUrlUserInfo(std::string_view text);

}  // namespace vantle::base
