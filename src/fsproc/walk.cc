// The depth-first walk. Each entry of the target is walked iteratively with
// an explicit stack of open listings, so deep trees cannot exhaust the call
// stack; loops through links are caught by comparing file identities with
// the directories open on the way down.
#include "fsproc/walk.h"

#include <vector>

#include "base/error.h"
#include "fsproc/file_attributes.h"
#include "fsproc/package.h"

namespace fylo {

namespace {

using strevo::Action;

struct WalkConfig {
  Path target;
  std::string targetText;
  WalkAttrsSkip skip;
  bool preOrder;
  WalkOptions options;
};

std::string join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

class WalkRun {
 public:
  WalkRun(const WalkConfig& config, const strevo::Generator<WalkItem>::Handler& handler)
      : c_(config), handler_(handler) {}

  Action run() {
    const bool follow = c_.options.followLinks;
    if (c_.options.includeTarget && c_.preOrder && !deliverTarget()) return currentAction_;
    const auto targetAttrs = tryReadAttributes(c_.targetText, true);
    const bool targetIsDir = targetAttrs.ok() && targetAttrs.value().isDirectory;
    if (targetIsDir || !c_.options.includeTarget) {
      auto listing = DirectoryListing::open(c_.targetText);
      if (!listing.ok()) vantle::base::throwFileError(listing.failure(), c_.targetText);
      if (follow && targetIsDir) {
        // The target is open on every branch, so a link back to it is a loop.
        branchRoot_ = Key{targetAttrs.value().device, targetAttrs.value().inode};
      }
      while (currentAction_ == Action::Continue) {
        auto next = listing.value().next();
        if (!next.ok()) vantle::base::throwFileError(next.failure(), c_.targetText);
        if (!next.value()) break;
        walkEntry(join(c_.targetText, *next.value()),
                  static_cast<std::int64_t>(c_.options.maxDepth) - 1);
      }
    }
    // A consumer that answered End gets nothing more.
    if (c_.options.includeTarget && !c_.preOrder && currentAction_ == Action::Continue) {
      deliverTarget();
    }
    return currentAction_;
  }

 private:
  struct Key {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const Key&) const = default;
  };
  struct Frame {
    DirectoryListing listing;
    std::string dir;
    Key key;
  };

  bool deliverTarget() {
    return deliver(c_.target, StatInfo::make(readAttributes(c_.targetText, true)));
  }

  // Records the consumer's answer; false once it asked to end.
  bool deliver(const Path& p, const StatInfo& s) {
    if (handler_(WalkItem(p, s)) == Action::End) {
      currentAction_ = Action::End;
      return false;
    }
    return true;
  }

  bool skipped(const Path& p, const StatInfo& s) const { return c_.skip && c_.skip(p, s); }

  static Path toPath(const std::string& text) { return Path(PlatformPath::parse(text)); }

  // Walks one entry of the target; returns when the entry is done or the
  // consumer ended the walk.
  void walkEntry(const std::string& entry, std::int64_t depthLimit) {
    if (depthLimit < 0) throw vantle::base::IllegalArgumentException("'maxDepth' is negative");
    std::vector<Frame> stack;
    if (!visit(entry, 0, depthLimit, stack)) return;
    while (!stack.empty()) {
      auto next = stack.back().listing.next();
      if (!next.ok() || !next.value()) {
        // A listing error ends this directory only; the error is dropped.
        const std::string dir = std::move(stack.back().dir);
        stack.pop_back();
        if (!leave(dir)) return;
        continue;
      }
      const std::string path = join(stack.back().dir, *next.value());
      if (!visit(path, stack.size(), depthLimit, stack)) return;
    }
  }

  // Visits one entry at `depth`, entering it when it is a directory to list.
  bool visit(const std::string& path, std::size_t depth, std::int64_t depthLimit,
             std::vector<Frame>& stack) {
    const bool follow = c_.options.followLinks;
    auto attrs = tryReadAttributes(path, follow);
    if (!attrs.ok() && follow) attrs = tryReadAttributes(path, false);  // a dangling link
    if (!attrs.ok()) return true;  // vanished or unreadable: skipped
    const BasicFileAttributes& a = attrs.value();
    if (!a.isDirectory || static_cast<std::int64_t>(depth) >= depthLimit) {
      const Path p = toPath(path);
      const StatInfo s = StatInfo::make(a);
      return skipped(p, s) || deliver(p, s);
    }
    const Key key{a.device, a.inode};
    if (follow && onBranch(key, stack)) return true;  // a loop: skipped
    auto listing = DirectoryListing::open(path);
    if (!listing.ok()) return true;  // cannot be opened: skipped
    const Path p = toPath(path);
    const StatInfo s = StatInfo::make(a);
    if (skipped(p, s)) return true;
    if (c_.preOrder) {
      if (p != c_.target && !deliver(p, s)) return false;
    } else {
      attrsStack_.push_back(s);
    }
    stack.push_back(Frame{std::move(listing).value(), path, key});
    return true;
  }

  bool leave(const std::string& dir) {
    if (c_.preOrder) return true;
    const Path p = toPath(dir);
    if (p == c_.target) return true;
    const StatInfo s = attrsStack_.back();
    attrsStack_.pop_back();
    return deliver(p, s);
  }

  bool onBranch(const Key& key, const std::vector<Frame>& stack) const {
    if (branchRoot_ && *branchRoot_ == key) return true;
    for (const Frame& f : stack) {
      if (f.key == key) return true;
    }
    return false;
  }

  const WalkConfig& c_;
  const strevo::Generator<WalkItem>::Handler& handler_;
  Action currentAction_ = Action::Continue;
  std::vector<StatInfo> attrsStack_;
  std::optional<Key> branchRoot_;
};

}  // namespace

strevo::Generator<WalkItem> WalkFunctions::Stream::Attrs::operator()(const Path& path,
                                                                     WalkAttrsSkip skip,
                                                                     bool preOrder,
                                                                     WalkOptions options) const {
  checker().value()->onRead(path);
  const std::string text = path.wrapped().text();
  if (!tryReadAttributes(text, options.followLinks).ok()) {
    throw vantle::base::NoSuchFileException(path.toString());
  }
  auto config = std::make_shared<const WalkConfig>(
      WalkConfig{path, text, std::move(skip), preOrder, options});
  return strevo::Generator<WalkItem>([config](const strevo::Generator<WalkItem>::Handler& handler) {
    return WalkRun(*config, handler).run();
  });
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its arguments by value
strevo::Generator<Path> WalkFunctions::Stream::operator()(const Path& path, WalkSkip skip,
                                                          bool preOrder,
                                                          WalkOptions options) const {
  WalkAttrsSkip attrsSkip;
  if (skip) attrsSkip = [skip](const Path& p, const StatInfo&) { return skip(p); };
  return attrs(path, std::move(attrsSkip), preOrder, options).map([](const WalkItem& item) {
    return item.first;
  });
}

}  // namespace fylo
