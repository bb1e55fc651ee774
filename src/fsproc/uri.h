// A parsed URI reference, enough to tell whether it names a local file: the
// scheme, the raw (still percent-encoded) components and whether it is opaque.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fylo {

class Uri {
 public:
  /// Parses a URI reference by the generic URI syntax. Throws
  /// `IllegalArgumentException` whose message is the reason, " at index ",
  /// the UTF-16 index and ": " and the text ("Malformed escape pair at index
  /// 8: file:///%zz", "Illegal character in path at index ...").
  static Uri parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }
  const std::optional<std::string>& scheme() const noexcept { return scheme_; }
  /// Whether the URI has a scheme.
  bool isAbsolute() const noexcept { return scheme_.has_value(); }
  /// Whether it is absolute and its scheme-specific part does not begin
  /// with "/" (such as "mailto:a@b").
  bool isOpaque() const noexcept { return opaque_; }
  const std::optional<std::string>& rawAuthority() const noexcept { return authority_; }
  /// The path component; nothing for an opaque URI.
  const std::optional<std::string>& rawPath() const noexcept { return path_; }
  const std::optional<std::string>& rawQuery() const noexcept { return query_; }
  const std::optional<std::string>& rawFragment() const noexcept { return fragment_; }

 private:
  Uri() = default;
  friend class UriParser;

  std::string text_;
  std::optional<std::string> scheme_;
  bool opaque_ = false;
  std::optional<std::string> authority_;
  std::optional<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace fylo
