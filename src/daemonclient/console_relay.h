// The relay of the daemon's console output onto one of the launcher's
// streams: each `Print` is written as it arrives, unchanged and unbuffered.
// A write failure is never silent: a closed pipe (`vantle ... | head`) stops
// the relay quietly while the run goes on, and any other failure (a full
// disk under `vantle build > log`) stops it and is kept, so that the run
// reports it once at its end and does not end with success.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "fsproc/stream.h"
#include "rpc/rpc_console.h"

namespace vantle::client {

class ConsoleRelay {
 public:
  /// Relays to `target`, which the caller keeps alive; `name` names it in
  /// the failure report ("standard output").
  ConsoleRelay(strevo::OutputStream& target, std::string name)
      : target_(target), name_(std::move(name)) {}

  /// `Print` writes its text ("null" when it has none) without a line end;
  /// `Flush` flushes. Never throws an I/O failure.
  void handle(const rpc::RpcConsole::Message& message);

  /// The report of a failed write other than a closed pipe, once one has
  /// happened: "Could not write the build's standard output: <error>".
  const std::optional<std::string>& failure() const noexcept { return failure_; }
  /// Whether relaying has stopped (closed pipe or failure).
  bool stopped() const noexcept { return stopped_; }

 private:
  void write(std::string_view text);
  void stop(const base::IOException& e);

  strevo::OutputStream& target_;
  std::string name_;
  bool stopped_ = false;
  std::optional<std::string> failure_;
};

}  // namespace vantle::client
