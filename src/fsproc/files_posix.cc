// The system calls behind the file tests, directory creation, moves and
// removal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/error.h"
#include "fsproc/files.h"
#include "fsproc/package.h"

namespace fylo {

namespace {

using vantle::base::throwFileError;

std::optional<struct stat> statOf(const std::string& file, bool followLinks) {
  struct stat st {};
  const int rc = followLinks ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return st;
}

bool isDirectory(const std::string& file, bool followLinks) {
  const auto st = statOf(file, followLinks);
  return st && S_ISDIR(st->st_mode);
}

// Makes one directory; an existing directory (not a link to one) is fine.
// Returns false when a parent is missing.
bool makeOneDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return true;
  const int err = errno;
  if (err == EEXIST) {
    if (isDirectory(dir, false)) return true;
    throw vantle::base::FileAlreadyExistsException(dir);
  }
  if (err == ENOENT) return false;
  throwFileError(err, dir);
}

// "/" and the first `count` segments of `path`.
std::string prefix(const Path& path, std::int32_t count) {
  std::string text;
  for (std::int32_t i = 0; i < count; ++i) text += "/" + path.getSegment(i);
  return text.empty() ? "/" : text;
}

void checkWrite(const Path& path) { checker().value()->onWrite(path); }

}  // namespace

bool Exists::operator()(const Path& path) const {
  return statOf(path.toString(), true).has_value();
}

bool IsDir::operator()(const Path& path) const { return isDirectory(path.toString(), true); }

bool IsLink::operator()(const Path& path) const {
  const auto st = statOf(path.toString(), false);
  return st && S_ISLNK(st->st_mode);
}

std::int64_t Size::operator()(const Path& path) const {
  const std::string file = path.toString();
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throwFileError(errno, file);
  return static_cast<std::int64_t>(st.st_size);
}

void MakeDir::All::operator()(const Path& path, bool acceptDirLink) const {
  checkWrite(path);
  const std::string dir = path.toString();
  // Mostly the directory is there already: one look instead of a refused
  // creation and a look.
  if (const auto st = statOf(dir, false)) {
    if (S_ISDIR(st->st_mode)) return;
    if (acceptDirLink && S_ISLNK(st->st_mode) && isDirectory(dir, true)) return;
  }
  if (makeOneDir(dir)) return;
  // Some parent is missing: find the deepest one that exists (through
  // links), then make the rest from the top down.
  std::int32_t existing = path.segmentCount() - 1;
  while (existing > 0 && !statOf(prefix(path, existing), true)) --existing;
  for (std::int32_t i = existing + 1; i <= path.segmentCount(); ++i) {
    const std::string child = prefix(path, i);
    if (!makeOneDir(child)) throwFileError(ENOENT, child);
  }
}

bool Remove::operator()(const Path& path, bool mustExist) const {
  checkWrite(path);
  const std::string file = path.toString();
  const auto st = statOf(file, false);
  if (!st) {
    if (errno == ENOENT && !mustExist) return false;
    throwFileError(errno, file);
  }
  const int rc = S_ISDIR(st->st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str());
  if (rc == 0) return true;
  const int err = errno;
  if (err == ENOENT && !mustExist) return false;  // removed by someone else meanwhile
  if (err == EEXIST || err == ENOTEMPTY) throw vantle::base::DirectoryNotEmptyException(file);
  throwFileError(err, file);
}

}  // namespace fylo
