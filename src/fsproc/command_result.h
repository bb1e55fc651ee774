// The outcome of a finished call (`CommandResult`) and the error that a call
// made with `check` raises for a non-zero exit code (`SubprocessException`).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "fsproc/bytes.h"

namespace fylo {

/// The command that ran, its exit code and the blocks read from its piped
/// output, in arrival order.
class CommandResult {
 public:
  /// One block: index 0 (left) read from standard output, index 1 (right)
  /// from standard error.
  using Chunk = std::variant<strevo::Bytes, strevo::Bytes>;
  static Chunk left(strevo::Bytes b) { return Chunk(std::in_place_index<0>, std::move(b)); }
  static Chunk right(strevo::Bytes b) { return Chunk(std::in_place_index<1>, std::move(b)); }

  CommandResult(std::vector<std::string> command, std::int32_t exitCode, std::vector<Chunk> chunks);

  const std::vector<std::string>& command() const noexcept { return command_; }
  std::int32_t exitCode() const noexcept { return exitCode_; }
  const std::vector<Chunk>& chunks() const noexcept { return chunks_; }
  /// The standard-output blocks, in order.
  const strevo::ByteData::Chunks& out() const noexcept { return out_; }
  /// The standard-error blocks, in order.
  const strevo::ByteData::Chunks& err() const noexcept { return err_; }

  /// "Result of " + the program + ("…" when there are more arguments) + ": "
  /// + the exit code + "\n" + every block decoded on its own (malformed
  /// UTF-8 becomes U+FFFD). An empty command shows as an empty program.
  std::string toString() const;

  /// Equal command, exit code and chunks; `out` and `err` play no part.
  friend bool operator==(const CommandResult& a, const CommandResult& b) noexcept {
    return a.exitCode_ == b.exitCode_ && a.command_ == b.command_ && a.chunks_ == b.chunks_;
  }

 private:
  std::vector<std::string> command_;
  std::int32_t exitCode_;
  std::vector<Chunk> chunks_;
  strevo::ByteData::Chunks out_;
  strevo::ByteData::Chunks err_;
};

/// Raised by a call made with `check` when the exit code is not 0; its
/// message is the result's text form.
class SubprocessException : public vantle::base::Exception {
 public:
  explicit SubprocessException(CommandResult result);
  const CommandResult& result() const noexcept { return result_; }
  friend bool operator==(const SubprocessException& a, const SubprocessException& b) noexcept {
    return a.result_ == b.result_;
  }

 private:
  CommandResult result_;
};

}  // namespace fylo
