// The file-access hook that file operations and walks call before they read
// or write a path.
#pragma once

namespace fylo {

class Path;

/// Told about each path that is about to be read or written; may throw to
/// refuse the access.
class Checker {
 public:
  class Nop;
  virtual ~Checker() = default;
  virtual void onRead(const Path& path) = 0;
  virtual void onWrite(const Path& path) = 0;
};

/// The checker that allows everything.
class Checker::Nop final : public Checker {
 public:
  void onRead(const Path&) override {}
  void onWrite(const Path&) override {}
};

}  // namespace fylo
