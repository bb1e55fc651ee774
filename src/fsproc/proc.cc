// proc::spawn and proc::call, and the building of a child's description.
#include "fsproc/proc.h"

#include <mutex>

#include "fsproc/package.h"

namespace fylo {

namespace {

// The result is a label and can't be split back into arguments: {"a b", "c"} and {"a", "b", "c"}
// both give "a b c".
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

// A stream given as `Inherit` takes the current scoped target, one step
// only: a target that is itself `Inherit` inherits.
ProcessInput resolved(const ProcessInput& in) {
  return std::holds_alternative<Inherit>(in.value()) ? Inherit::in().value() : in;
}
// Output and error share one type, so the caller must say which scoped target applies.
ProcessOutput resolved(const ProcessOutput& out,
                       const vantle::base::ScopedSetting<ProcessOutput>& target) {
  return std::holds_alternative<Inherit>(out.value()) ? target.value() : out;
}

// The chunks that call's pipe pumps gather, in arrival order.
class ChunkQueue {
 public:
  void push(CommandResult::Chunk c) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.push_back(std::move(c));
  }
  // Empties the queue, so it is meant to be called once, after the child has been joined.
  std::vector<CommandResult::Chunk> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(chunks_);
  }

 private:
  std::mutex mutex_;
  std::vector<CommandResult::Chunk> chunks_;
};

// A `Pipe` itself becomes a pump that appends a fresh copy of every block.
ProcessOutput gathering(const ProcessOutput& out, const std::shared_ptr<ChunkQueue>& queue,
                        bool left) {
  // Files, inherited streams and the caller's own functions pass through unchanged and therefore
  // leave no chunks in the result.
  if (!std::holds_alternative<Pipe>(out.value())) return out;
  // The pump shares ownership of the queue, which stays valid even if the pump outlasts the call.
  return ProcessOutput::ReadBytes([queue, left](const std::uint8_t* buffer, std::int32_t count) {
    strevo::Bytes copy(buffer, static_cast<std::size_t>(count));
    queue->push(left ? CommandResult::left(std::move(copy))
                     : CommandResult::right(std::move(copy)));
  });
}

}  // namespace

std::vector<std::string> proc::commandChunks() const {
  std::vector<std::string> chunks;
  for (const Shellable& s : command_) chunks.insert(chunks.end(), s.value.begin(), s.value.end());
  return chunks;
}

const vantle::base::ScopedSetting<std::function<void(const Path&)>>& ProcessOps::spawnHook() {
  static const vantle::base::ScopedSetting<std::function<void(const Path&)>> setting{
      [](const Path&) {}};
  return setting;
}

ProcessDescription ProcessOps::buildProcess(const std::vector<std::string>& command,
                                            const SpawnOptions& o) {
  ProcessDescription d;
  // A scoped base replaces the parent's environment rather than adding to it. Without propagateEnv
  // neither is copied, even when a base is set.
  const auto& base = SubProcess::env().value();
  if (base) {
    if (o.propagateEnv) d.environment = *base;
  } else if (o.propagateEnv) {
    d.environment = parentEnvironment();
  }
  // Applied last, so a change wins over the base; removing a name that isn't there does nothing.
  if (o.env) {
    for (const auto& [name, value] : *o.env) {
      if (value) {
        d.environment[name] = *value;
      } else {
        d.environment.erase(name);
      }
    }
  }
  const Path directory = o.cwd ? *o.cwd : pwd();
  d.directory = directory.toString();
  // Runs before anything is started, so an exception from the hook leaves no child behind.
  spawnHook().value()(directory);
  d.command = command;
  d.in = o.stdin.redirectFrom();
  d.out = o.stdout.redirectTo();
  d.err = o.stderr.redirectTo();
  d.mergeErrIntoOut = o.mergeErrIntoOut;
  return d;
}

SubProcess proc::spawn(const SpawnOptions& options) const {
  const std::vector<std::string> command = commandChunks();
  SpawnOptions r = options;
  // Must come before buildProcess: a scoped target that is a function needs a pipe, but an
  // unresolved `Inherit` would be described as a plain inherited stream.
  r.stdin = resolved(options.stdin);
  r.stdout = resolved(options.stdout, Inherit::out());
  r.stderr = resolved(options.stderr, Inherit::err());
  detail::SpawnRequest request{ProcessOps::buildProcess(command, r),
                               joined(command),
                               r.stdin,
                               r.stdout,
                               r.stderr,
                               r.shutdownGracePeriod,
                               r.destroyOnExit,
                               r.log};
  return detail::startSubProcess(request);
}

CommandResult proc::call(const CallOptions& o) const {
  // Each `Pipe` output is turned into a pump before spawning, so the child's output is drained
  // while this thread waits in join.
  auto queue = std::make_shared<ChunkQueue>();
  SubProcess child = spawn(SpawnOptions{
      o.cwd, o.env, o.stdin, gathering(o.stdout, queue, true), gathering(o.stderr, queue, false),
      o.mergeErrIntoOut, o.propagateEnv, o.shutdownGracePeriod, o.destroyOnExit, o.log});
  // The order matters: exitCode throws while the child still runs, and the chunks are taken only
  // once the pumps have had their chance to deliver.
  child.join(o.timeout, o.shutdownGracePeriod);
  CommandResult result(commandChunks(), child.exitCode(), queue->take());
  // The result moves into the exception, so the caller can still read the output gathered before
  // the failure.
  if (o.check && result.exitCode() != 0) throw SubprocessException(std::move(result));
  return result;
}

}  // namespace fylo
