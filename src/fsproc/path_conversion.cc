// The default path serializer and the conversions of text, file objects,
// platform paths and "file" URIs into platform paths.
#include "base/error.h"
#include "fsproc/path.h"

namespace fylo {

namespace {

// Expects a hexadecimal digit: whatever is neither a decimal digit nor "a" to "f" is computed as
// an upper-case letter.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

[[noreturn]] void refuse(const std::string& message) {
  throw vantle::base::IllegalArgumentException(message);
}

// The path a "file" URI names: its raw path with every escape decoded to its
// byte (a parsed URI holds only well-formed escapes).
PlatformPath fileUriPath(const Uri& uri) {
  if (uri.isOpaque()) refuse("URI is not hierarchical");
  if (uri.rawAuthority()) refuse("URI has an authority component");
  if (uri.rawFragment()) refuse("URI has a fragment component");
  if (uri.rawQuery()) refuse("URI has a query component");
  const std::string& raw = uri.rawPath().value();
  if (raw.empty()) refuse("URI path component is empty");
  std::string decoded;
  // Decoding never lengthens the text, so one reservation is enough.
  decoded.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // "%41" gives 4 * 16 + 1 = 65, "A". Multi-byte characters are rebuilt byte by byte. An escaped
    // slash becomes a real separator, because parsing follows decoding: "/a%2Fb" names "/a/b".
    if (raw[i] == '%' && i + 2 < raw.size()) {
      const char byte = static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
      if (byte == '\0') refuse("Nul character not allowed");
      decoded += byte;
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  return PlatformPath::parse(decoded);
}

// Works on `wrapped()` throughout. Calling `toString()` on the path here would come back through
// the serializer in use and recurse without end.
class DefaultSerializer final : public Path::Serializer {
 public:
  std::string serializeString(const Path& p) const override { return p.wrapped().text(); }
  std::filesystem::path serializeFile(const Path& p) const override {
    return std::filesystem::path(p.wrapped().text());
  }
  PlatformPath serializePath(const Path& p) const override { return p.wrapped(); }
  PlatformPath deserialize(std::string_view text) const override {
    return PlatformPath::parse(text);
  }
  PlatformPath deserialize(const std::filesystem::path& file) const override {
    return PlatformPath::fromFile(file);
  }
  PlatformPath deserialize(const PlatformPath& path) const override { return path; }
  PlatformPath deserialize(const Uri& uri) const override {
    // The scheme is compared case-sensitively: "FILE:" is refused too.
    if (uri.scheme() != "file") {
      // A URI without a scheme also compares unequal to "file" and is reported as "null".
      refuse("fylo.Path can only be created from a \"file\" URI scheme, but found \"" +
             uri.scheme().value_or("null") + "\"");
    }
    return fileUriPath(uri);
  }
};

}  // namespace

// Built on first use, so paths made while other static objects are being initialised find it
// ready.
const std::shared_ptr<const Path::Serializer>& defaultPathSerializer() {
  static const std::shared_ptr<const Path::Serializer> serializer =
      std::make_shared<DefaultSerializer>();
  return serializer;
}

const vantle::base::ScopedSetting<std::shared_ptr<const Path::Serializer>>& pathSerializer() {
  // The initialiser calls `defaultPathSerializer()`, so that static is complete before this one
  // and is destroyed after it.
  static const vantle::base::ScopedSetting<std::shared_ptr<const Path::Serializer>> setting(
      defaultPathSerializer());
  return setting;
}

// Like its siblings below, reads the setting on every call, so a path built inside a `withValue`
// scope is converted by that scope's serializer.
PlatformPath PathConvertible<std::string_view>::apply(std::string_view text) {
  return pathSerializer().value()->deserialize(text);
}

PlatformPath PathConvertible<std::filesystem::path>::apply(const std::filesystem::path& file) {
  return pathSerializer().value()->deserialize(file);
}

PlatformPath PathConvertible<PlatformPath>::apply(const PlatformPath& path) {
  return pathSerializer().value()->deserialize(path);
}

PlatformPath PathConvertible<Uri>::apply(const Uri& uri) {
  return pathSerializer().value()->deserialize(uri);
}

}  // namespace fylo
