/*
 * Builds the keys and codecs of the provisioning memos and does their file access. The cached
 * template in memo.h drives it: it takes the text from readMemoText, decodes it, compares the key,
 * and on a miss hands the new text to writeFileAtomically. Reading swallows ordinary failures
 * because a value can be computed again, while writing reports them.
 */
#include "launcher/memo.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "base/text.h"
#include "daemonapi/json_formatters.h"
#include "fsproc/file_read.h"
#include "fsproc/file_write.h"
#include "fsproc/files.h"
#include "fsproc/package.h"
#include "fsproc/path_chunk.h"
#include "fsproc/process_handle.h"
#include "fsproc/rel_path.h"

namespace vantle::launcher {

namespace {

std::string joined(const std::vector<std::string>& pieces, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += sep;
    out += pieces[i];
  }
  return out;
}

// A name no other launcher picks for its own temporary file: the process id
// and a random number.
std::string temporaryName(const std::string& name) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(std::random_device{}()));
  return "." + name + "." + std::to_string(fylo::currentPid()) + "." + suffix + ".tmp";
}

}  // namespace

fylo::Path cacheDir(const std::string& outputDir) {
  return fylo::Path(outputDir, fylo::pwd()) / "vantle-daemon" / "cache";
}

// With "|" as separator, "a||b||" is first cut into a, "", b, "", "" and then loses the last two.
std::vector<std::string> splitDroppingTrailing(const std::string& text, char sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  // Without this return the loop below would drop the single empty piece too.
  if (text.empty()) return pieces;
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::vector<std::string> sortedByText(std::vector<std::string> texts) {
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return base::compareUtf16(a, b) < 0;
  });
  return texts;
}

// An unset and an empty variable give the same key, since no pieces and one empty piece join to
// the same text. Sorting keeps a mere reordering of the repositories from causing a miss.
std::string classPathMemoKey(const std::string& version,
                             const std::optional<std::string>& coursierRepositories,
                             const std::vector<std::string>& repositories) {
  std::vector<std::string> fromEnv;
  if (coursierRepositories) fromEnv = splitDroppingTrailing(*coursierRepositories, '|');
  std::reverse(fromEnv.begin(), fromEnv.end());
  return version + " " + joined(fromEnv, "|") + "|" + joined(sortedByText(repositories), "|");
}

std::string javaHomeMemoKey(const std::string& jvmId, const std::string& indexVersion,
                            const std::vector<std::string>& repositories) {
  return jvmId + ":" + indexVersion + ":" + joined(sortedByText(repositories), ":");
}

void writeFileAtomically(const fylo::Path& file, const std::string& content) {
  // The 1 climbs from the file to its directory, so the temporary file is a sibling: cache/memo
  // gives cache/.memo.812.0000002a.tmp for process 812 and random number 42. Staying in one
  // directory keeps the rename within one file system, which an atomic rename needs.
  const fylo::Path temp = file / fylo::RelPath({temporaryName(file.last())}, 1);
  try {
    fylo::write(temp, content, /*createParents=*/true);
    fylo::move(temp, file, /*overwrite=*/true, /*atomic=*/true);
  } catch (...) {
    try {
      fylo::remove(temp);
    } catch (...) {
      // The write's own failure is the one to report.
    }
    // The inner handler has ended, so the current exception is again the one from write or move,
    // even if the removal failed.
    throw;
  }
}

const quarlo::ReadWriter<fylo::Path>& pathRw() { return api::JsonFormatters::pathReadWrite(); }

const quarlo::ReadWriter<std::vector<fylo::Path>>& classPathRw() {
  // Built on the first call and then kept, so callers may hold on to the reference.
  static const quarlo::ReadWriter<std::vector<fylo::Path>> rw =
      quarlo::join(quarlo::SeqLikeReader(pathRw().reader), quarlo::SeqLikeWriter(pathRw().writer));
  return rw;
}

namespace detail {

std::optional<std::string> readMemoText(const fylo::Path& file) {
  // A missing memo fails the read like any other unreadable one.
  try {
    return fylo::read(file);
  } catch (...) {
    // An empty result reads as a miss and makes cached compute the value anew; a fatal error must
    // not be turned into that.
    if (base::isFatal(std::current_exception())) throw;
    return std::nullopt;
  }
}

}  // namespace detail

}  // namespace vantle::launcher
