// Creates the files, directories and links of an unpacked archive below one
// root directory. Every step below the root is opened without following
// symbolic links, so an entry can never be written through a link, whatever
// the links of the archive point at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantle::resolver {

class TreeWriter {
 public:
  /// Writes below `root`, an existing directory. Failures throw the
  /// file-system error of their errno, naming the entry's path.
  explicit TreeWriter(std::string root);
  ~TreeWriter();
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  using Steps = std::vector<std::string>;
  /// Hands a sink for (offset, data, size) blocks to the producer.
  using Producer =
      std::function<void(const std::function<void(std::int64_t, const void*, std::size_t)>& sink)>;

  struct Times {
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
    bool set = false;
  };

  /// Makes a directory (and missing parents); its mode is applied by `finish`.
  void makeDir(const Steps& path, std::uint32_t mode);
  /// A regular file's length (holes of a sparse file included), mode and time.
  struct FileSpec {
    std::int64_t size = 0;
    std::uint32_t mode = 0644;
    Times mtime;
  };

  /// Writes a regular file from the producer's blocks, replacing a file or
  /// link of that name, then gives it its length, mode and modification time.
  void writeFile(const Steps& path, const FileSpec& spec, const Producer& produce);
  /// Makes a symbolic link, replacing a file or link of that name.
  void symlink(const Steps& path, const std::string& target);
  /// Makes a hard link to the already written file `target`.
  void hardlink(const Steps& path, const Steps& target);
  /// Gives the directories their modes, deepest first (so that a read-only
  /// directory did not stop its own entries from being written).
  void finish();

 private:
  struct DirMode {
    Steps path;
    std::uint32_t mode;
  };
  /// The open parent directory of `path`, parents made as needed.
  int openParent(const Steps& path);
  int openDir(const Steps& path, std::size_t count, bool create);
  [[noreturn]] void fail(int err, const Steps& path) const;

  std::string root_;
  int rootFd_;
  std::vector<DirMode> dirModes_;
};

}  // namespace vantle::resolver
