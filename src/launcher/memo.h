// Memo files of provisioning: a slow result (the daemon's class path, a JDK's
// home) kept as the compact JSON array [key, value] in the `cache` directory
// of the regular output directory's `vantle-daemon`. A memo is used while
// its key matches and its value is still valid; anything unusable counts as
// no memo. Memos are written to a temporary file beside them and renamed into
// place, so a concurrent launcher reads the old memo or the new one, never a
// half-written one.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "fsproc/path.h"
#include "serial/typed/api.h"
#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/scalar_readers.h"
#include "serial/typed/scalar_writers.h"

namespace vantle::launcher {

inline const std::string kClassPathMemo = "vantle-daemon-classpath";
inline const std::string kJavaHomeMemo = "java-home";

/// `outputDir` resolved against the working directory, then
/// "vantle-daemon", then "cache".
fylo::Path cacheDir(const std::string& outputDir);

/// The class-path memo's key: `version`, a blank, the "|"-pieces of
/// `coursierRepositories` (the COURSIER_REPOSITORIES variable) in reverse
/// order joined by "|", a "|", and `repositories` sorted and joined by "|".
std::string classPathMemoKey(const std::string& version,
                             const std::optional<std::string>& coursierRepositories,
                             const std::vector<std::string>& repositories);
/// The Java-home memo's key: the JVM id, ":", the index version, ":", and
/// `repositories` sorted and joined by ":".
std::string javaHomeMemoKey(const std::string& jvmId, const std::string& indexVersion,
                            const std::vector<std::string>& repositories);
/// `texts` ordered by UTF-16 code units, ascending.
std::vector<std::string> sortedByText(std::vector<std::string> texts);
/// `text` cut at every `sep`, empty pieces at the end dropped (a text of
/// separators only gives none; the empty text gives one empty piece).
std::vector<std::string> splitDroppingTrailing(const std::string& text, char sep);

/// Writes `content` as the whole of `file` through a temporary file in the
/// same directory that is renamed over it; the directories are made first.
/// The temporary file is removed when the write fails. Throws the file
/// errors.
void writeFileAtomically(const fylo::Path& file, const std::string& content);

/// The codec of the class path: an array of absolute path texts.
const quarlo::ReadWriter<std::vector<fylo::Path>>& classPathRw();
/// The codec of one path: its absolute text.
const quarlo::ReadWriter<fylo::Path>& pathRw();

/// The value of the memo `file` when its key equals `key` and `valid` holds
/// for its value; else `compute()`, written to the memo as [key, value]
/// (compact JSON, no newline) and returned. Reading or checking a memo
/// never fails (fatal errors aside); failures of `compute` and of the write
/// reach the caller, and a failed computation leaves the memo as it was.
template <class T>
T cached(const fylo::Path& file, const std::string& key, const std::function<bool(const T&)>& valid,
         const std::function<T()>& compute, const quarlo::ReadWriter<T>& rw);

namespace detail {

/// The memo's text, or nothing when it cannot be read.
std::optional<std::string> readMemoText(const fylo::Path& file);

}  // namespace detail

template <class T>
T cached(const fylo::Path& file, const std::string& key, const std::function<bool(const T&)>& valid,
         const std::function<T()>& compute, const quarlo::ReadWriter<T>& rw) {
  if (const std::optional<std::string> text = detail::readMemoText(file)) {
    try {
      auto stored = quarlo::read(*text, quarlo::Tuple2Reader(quarlo::StringReader(), rw.reader));
      if (stored.first == key && valid(stored.second)) return std::move(stored.second);
    } catch (...) {
      if (base::isFatal(std::current_exception())) throw;
    }
  }
  T value = compute();
  writeFileAtomically(file, quarlo::write(std::pair<std::string, T>(key, value),
                                          quarlo::Tuple2Writer(quarlo::StringWriter(), rw.writer)));
  return value;
}

}  // namespace vantle::launcher
