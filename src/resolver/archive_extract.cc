#include "resolver/archive_extract.h"

#include <zlib.h>

#include <algorithm>
#include <set>
#include <unordered_map>

#include "resolver/archive_lib.h"
#include "resolver/archive_reader.h"
#include "resolver/jvm_errors.h"
#include "resolver/tree_writer.h"

namespace vantle::resolver {
namespace {

using Entry = ArchivePlan::Entry;
using Steps = std::vector<std::string>;

// Links resolved inside the archive give up after this many hops, as the
// kernel does.
constexpr int kMaxLinkHops = 40;

std::string join(const Steps& steps, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < steps.size(); ++i) out += (i ? "/" : "") + steps[i];
  return out;
}
std::string join(const Steps& steps) { return join(steps, steps.size()); }

Steps split(std::string_view text) {
  Steps out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    out.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// The steps of a path stored in the archive: empty and "." steps dropped; an
// absolute path or a ".." step is refused.
Steps entrySteps(const std::string& archive, const std::string& raw, const char* what) {
  if (!raw.empty() && raw.front() == '/') {
    throw UnsafeArchiveEntry(archive, std::string(what) + " '" + raw + "' is an absolute path");
  }
  Steps out;
  for (std::string& step : split(raw)) {
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      throw UnsafeArchiveEntry(archive, std::string(what) + " '" + raw + "' has a '..' step");
    }
    out.push_back(std::move(step));
  }
  return out;
}

// The entry read from a header, its data not yet consumed.
Entry entryOf(const std::string& archive, archive_entry* e) {
  const ArchiveLib& lib = archiveLib();
  Entry out;
  out.raw = entryPath(e);
  out.path = entrySteps(archive, out.raw, "entry");
  out.mode = static_cast<std::uint32_t>(lib.entryPerm(e));
  out.size = lib.entrySizeIsSet(e) ? lib.entrySize(e) : 0;
  if (lib.entryMtimeIsSet(e)) {
    out.hasMtime = true;
    out.mtimeSec = lib.entryMtime(e);
    out.mtimeNsec = lib.entryMtimeNsec(e);
  }
  if (const char* hard = lib.entryHardlink(e)) {
    out.type = Entry::Type::Hardlink;
    out.target = hard;
    return out;
  }
  switch (lib.entryFiletype(e)) {
    case AE_IFREG:
      out.type = Entry::Type::File;
      break;
    case AE_IFDIR:
      out.type = Entry::Type::Dir;
      break;
    case AE_IFLNK: {
      out.type = Entry::Type::Symlink;
      const char* target = lib.entrySymlink(e);
      out.target = target != nullptr ? target : "";
      break;
    }
    default:
      throw UnsafeArchiveEntry(archive, "entry '" + out.raw + "' is not a file, directory or link");
  }
  return out;
}

bool sameEntry(const Entry& a, const Entry& b) {
  return a.raw == b.raw && a.type == b.type && a.target == b.target;
}

// The whole gzip stream is read once, so that its checksum and length
// trailer are checked; the tar reader itself skips them.
void checkGzip(const std::string& archive) {
  gzFile gz = gzopen(archive.c_str(), "rb");
  if (gz == nullptr) throw CorruptArchive(archive, "cannot open");
  gzbuffer(gz, 128 * 1024);
  std::string buf(std::size_t{64} * 1024, '\0');
  while (true) {
    int n = gzread(gz, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0 || (n == 0 && !gzeof(gz))) {
      int code = 0;
      std::string reason = gzerror(gz, &code);
      gzclose(gz);
      throw CorruptArchive(archive, reason.empty() ? "gzip read failure" : reason);
    }
    if (n == 0 || gzdirect(gz)) break;  // the end, or no gzip stream at all
  }
  gzclose(gz);
}

bool isGzip(const std::string& archive) {
  gzFile gz = gzopen(archive.c_str(), "rb");
  if (gz == nullptr) return false;
  char c;
  // A small stream is decoded whole by the first read, so a failure already
  // shows here; only a plain (direct) read means no gzip.
  int n = gzread(gz, &c, 1);
  bool gzip = n < 0 || !gzdirect(gz);
  gzclose(gz);
  return gzip;
}

// Follows a symbolic link through the archive's own links, step by step,
// and refuses it when it climbs above the extraction directory or names an
// absolute path.
void checkSymlink(const std::string& archive, const Entry& link,
                  const std::unordered_map<std::string, const Entry*>& byPath) {
  auto refuse = [&](const char* why) {
    throw UnsafeArchiveEntry(archive,
                             "symbolic link '" + link.raw + "' -> '" + link.target + "' " + why);
  };
  const char* outside = "points outside the extraction directory";
  if (link.target.empty() || link.target.front() == '/') refuse(outside);
  Steps at(link.path.begin(), link.path.end() - 1);
  Steps pending = split(link.target);
  std::reverse(pending.begin(), pending.end());  // a stack: next step at the back
  int hops = 0;
  while (!pending.empty()) {
    std::string step = std::move(pending.back());
    pending.pop_back();
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (at.empty()) refuse(outside);
      at.pop_back();
      continue;
    }
    at.push_back(std::move(step));
    auto found = byPath.find(join(at));
    if (found == byPath.end() || found->second->type != Entry::Type::Symlink) continue;
    if (++hops > kMaxLinkHops) refuse("forms a loop");
    const std::string& next = found->second->target;
    if (next.empty() || next.front() == '/') refuse(outside);
    at.pop_back();
    Steps more = split(next);
    pending.insert(pending.end(), more.rbegin(), more.rend());
  }
}

void checkPlan(const std::string& archive, const ArchivePlan& plan) {
  // The last entry of a name is the one that stays.
  std::unordered_map<std::string, const Entry*> byPath;
  for (const Entry& e : plan.entries) byPath[join(e.path)] = &e;
  for (const Entry& e : plan.entries) {
    for (std::size_t n = 1; n < e.path.size(); ++n) {
      auto found = byPath.find(join(e.path, n));
      if (found != byPath.end() && found->second->type == Entry::Type::Symlink) {
        throw UnsafeArchiveEntry(archive, "entry '" + e.raw + "' lies under the symbolic link '" +
                                              found->second->raw + "'");
      }
    }
    if (e.type == Entry::Type::Symlink) checkSymlink(archive, e, byPath);
  }
}

}  // namespace

std::vector<std::pair<std::string, bool>> ArchivePlan::topLevel() const {
  std::vector<std::pair<std::string, bool>> out;
  for (const Entry& e : entries) {
    bool dir = e.path.size() > 1 || e.type == Entry::Type::Dir;
    auto it =
        std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == e.path[0]; });
    if (it == out.end()) {
      out.emplace_back(e.path[0], dir);
    } else {
      it->second = it->second || dir;
    }
  }
  return out;
}

ArchivePlan checkArchive(const std::string& archive, bool checkGzipStream) {
  if (checkGzipStream && isGzip(archive)) checkGzip(archive);
  ArchivePlan plan;
  std::set<std::string> files;  // regular files so far, for hard links
  ArchiveReader reader(archive);
  while (archive_entry* header = reader.next()) {
    Entry e = entryOf(archive, header);
    // Reading the data checks a zip entry's checksum and the codec's own.
    reader.readData([](std::int64_t, const void*, std::size_t) {});
    if (e.path.empty()) {
      if (e.type == Entry::Type::Dir) continue;
      throw UnsafeArchiveEntry(archive, "entry '" + e.raw + "' names the extraction directory");
    }
    if (e.type == Entry::Type::Hardlink) {
      auto refuse = [&](const std::string& why) {
        throw UnsafeArchiveEntry(archive, "hard link '" + e.raw + "' -> '" + e.target + "' " + why);
      };
      Steps target;
      try {
        target = entrySteps(archive, e.target, "hard link target");
      } catch (const UnsafeArchiveEntry&) {
        refuse("points outside the extraction directory");
      }
      if (target.empty() || !files.count(join(target))) refuse("names no earlier file");
      e.target = join(target);
    }
    if (e.type == Entry::Type::File || e.type == Entry::Type::Hardlink) {
      files.insert(join(e.path));
    } else {
      files.erase(join(e.path));
    }
    plan.entries.push_back(std::move(e));
  }
  checkPlan(archive, plan);
  return plan;
}

void extractArchive(const std::string& archive, const ArchivePlan& plan, const std::string& dir) {
  TreeWriter writer(dir);
  ArchiveReader reader(archive);
  std::size_t next = 0;
  while (archive_entry* header = reader.next()) {
    Entry e = entryOf(archive, header);
    if (e.path.empty()) continue;
    if (e.type == Entry::Type::Hardlink)
      e.target = join(entrySteps(archive, e.target, "hard link"));
    // The archive is read a second time: it must be the one that was checked.
    if (next >= plan.entries.size() || !sameEntry(plan.entries[next], e)) {
      throw CorruptArchive(archive, "changed while it was extracted");
    }
    ++next;
    switch (e.type) {
      case Entry::Type::Dir:
        writer.makeDir(e.path, e.mode);
        break;
      case Entry::Type::Symlink:
        writer.symlink(e.path, e.target);
        break;
      case Entry::Type::Hardlink:
        writer.hardlink(e.path, split(e.target));
        break;
      case Entry::Type::File: {
        TreeWriter::FileSpec spec{e.size, e.mode, {e.mtimeSec, e.mtimeNsec, e.hasMtime}};
        writer.writeFile(e.path, spec, [&](const auto& sink) { reader.readData(sink); });
        break;
      }
    }
  }
  if (next != plan.entries.size()) throw CorruptArchive(archive, "changed while it was extracted");
  writer.finish();
}

}  // namespace vantle::resolver
