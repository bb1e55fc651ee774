#include "daemonclient/daemon_config.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "base/url_text.h"
#include "daemonapi/non_fatal.h"
#include "daemonclient/file_ops.h"
#include "fsproc/file_read.h"
#include "serial/json/renderer.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/record.h"
#include "serial/typed/scalar_readers.h"
#include "serial/typed/scalar_writers.h"

namespace vantle::client {

std::string listText(const std::vector<std::string>& items) {
  std::string out = "List(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + ")";
}

std::vector<std::string> DaemonConfig::checkMismatchAgainst(const DaemonConfig& other) const {
  std::vector<std::string> messages;
  const auto changed = [&](const char* what, const std::string& from, const std::string& to) {
    messages.push_back(std::string(what) + " changed (" + from + " -> " + to + ")");
  };
  if (vantleVersion != other.vantleVersion) {
    changed("Vantle version", vantleVersion, other.vantleVersion);
  }
  if (javaVersion != other.javaVersion) changed("Java version", javaVersion, other.javaVersion);
  if (jvmOpts != other.jvmOpts) changed("JVM options", listText(jvmOpts), listText(other.jvmOpts));
  if (vantleRepositories != other.vantleRepositories) {
    // Repository URLs can carry credentials: shown masked.
    changed("Vantle repositories", base::maskUrlUserInfo(listText(vantleRepositories)),
            base::maskUrlUserInfo(listText(other.vantleRepositories)));
  }
  return messages;
}

std::string DaemonConfig::toString() const {
  return "DaemonConfig(" + vantleVersion + "," + javaVersion + "," + listText(jvmOpts) + "," +
         base::maskUrlUserInfo(listText(vantleRepositories)) + ")";
}

const quarlo::ReadWriter<DaemonConfig>& DaemonConfig::rw() {
  static const auto rw = [] {
    const auto text = quarlo::join(quarlo::StringReader(), quarlo::StringWriter());
    const auto list = quarlo::join(quarlo::SeqLikeReader(quarlo::StringReader()),
                                   quarlo::SeqLikeWriter(quarlo::StringWriter()));
    return quarlo::record<DaemonConfig>(
        quarlo::field("vantleVersion", &DaemonConfig::vantleVersion, text),
        quarlo::field("javaVersion", &DaemonConfig::javaVersion, text),
        quarlo::field("jvmOpts", &DaemonConfig::jvmOpts, list),
        quarlo::field("vantleRepositories", &DaemonConfig::vantleRepositories, list));
  }();
  return rw;
}

namespace {

using Renderer = quarjson::BaseCharRenderer;

void writeField(Renderer& r, const char* key, const std::string& value) {
  r.writeKey(key);
  r.writeString(value);
  r.objectValueDone();
}

void writeField(Renderer& r, const char* key, const std::vector<std::string>& values) {
  r.writeKey(key);
  r.openContainer('[');
  for (const std::string& value : values) {
    r.writeString(value);
    r.arrayValueDone();
  }
  r.closeContainer(']');
  r.objectValueDone();
}

}  // namespace

std::string DaemonConfig::toJson() const {
  // Every launcher compares the stored fingerprint with this text, so it is
  // rendered without building the codec.
  std::string json;
  Renderer r(json, 2, false);
  r.openContainer('{');
  writeField(r, "vantleVersion", vantleVersion);
  writeField(r, "javaVersion", javaVersion);
  writeField(r, "jvmOpts", jvmOpts);
  writeField(r, "vantleRepositories", vantleRepositories);
  r.closeContainer('}');
  return json;
}

bool DaemonConfig::isStoredAs(std::string_view json) const {
  // A malformed text is written with replacements and reads back changed.
  const auto wellFormed = [](const std::string& text) {
    return !base::findMalformedUtf8(text).has_value();
  };
  const auto allWellFormed = [&](const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), wellFormed);
  };
  return wellFormed(vantleVersion) && wellFormed(javaVersion) && allWellFormed(jvmOpts) &&
         allWellFormed(vantleRepositories) && json == toJson();
}

std::optional<DaemonConfig> DaemonConfig::fromJson(std::string_view json) {
  using api::daemon::internal::NonFatal;
  auto result = NonFatal::Try([&] { return quarlo::read(json, rw().reader); });
  if (!result.ok()) return std::nullopt;
  return std::move(result).value();
}

std::optional<DaemonConfig> DaemonConfig::readFile(const fylo::Path& file) {
  using api::daemon::internal::NonFatal;
  auto text = NonFatal::Try([&] { return fylo::read(file); });
  if (!text.ok()) return std::nullopt;
  return fromJson(text.value());
}

void DaemonConfig::writeFile(const fylo::Path& file) const { writeOwnerOnlyFile(file, toJson()); }

}  // namespace vantle::client
