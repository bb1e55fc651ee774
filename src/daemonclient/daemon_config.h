// The launch fingerprint: the launch settings whose change makes a running
// daemon unfit for a new run. Stored as `daemonLaunchFingerprint.json` in the
// daemon directory each time a daemon is started, and compared with the
// wanted one when a daemon is registered there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fsproc/path.h"
#include "serial/typed/types.h"

namespace vantle::client {

/// The fingerprint (reached as `ServerLauncher::DaemonConfig` too).
struct DaemonConfig {
  std::string vantleVersion;
  std::string javaVersion;  // the Java home's text; "" for the `java` on the path
  std::vector<std::string> jvmOpts;
  std::vector<std::string> vantleRepositories;

  friend bool operator==(const DaemonConfig&, const DaemonConfig&) = default;

  /// One message per field in which this (the old value) differs from
  /// `other` (the new one), in field order; empty when equal.
  std::vector<std::string> checkMismatchAgainst(const DaemonConfig& other) const;

  /// "DaemonConfig(0.1.0,,List(-Xmx1g),List())".
  std::string toString() const;

  /// The JSON object of the four keys, all always written, in field order;
  /// reading takes them in any order, ignores other keys and fails with
  /// "missing keys in dictionary: ..." when one is missing. Built once.
  static const quarlo::ReadWriter<DaemonConfig>& rw();

  /// The JSON text indented by 2, without a final line end: what `rw()`
  /// writes, rendered directly.
  std::string toJson() const;
  /// Whether `json` is the text `toJson` gives of this fingerprint, all of
  /// whose texts are well-formed UTF-8: then it reads back as this very one.
  bool isStoredAs(std::string_view json) const;
  /// The fingerprint of a JSON text, or nothing when it is no valid one.
  static std::optional<DaemonConfig> fromJson(std::string_view json);
  /// The fingerprint stored in `file`, or nothing when it cannot be read or
  /// is no valid fingerprint.
  static std::optional<DaemonConfig> readFile(const fylo::Path& file);
  /// Replaces `file` whole with `toJson()`, readable by the owner only.
  void writeFile(const fylo::Path& file) const;
};

/// "List(a, b)": the text form of a list of texts in messages.
std::string listText(const std::vector<std::string>& items);

}  // namespace vantle::client
