// The launcher's message set with the daemon: the handshake `Initialize`,
// the launcher's request family `ClientToServer` with `RunCommand` and its
// `RunCommandResult`, and the daemon's request family `ServerToClient` with
// the three results. Records are written with their fields in declaration
// order, a field equal to its default left out; requests are tagged by their
// short name, and read by the short or the full dotted name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "daemonapi/launcher_subprocess.h"
#include "rpc/vantle_rpc_channel.h"
#include "serial/typed/types.h"

namespace vantle::launcher::DaemonRpc {  // NOLINT(readability-identifier-naming)

/// The handshake: the first line of a conversation, a bare JSON object of
/// these nine keys in this order, all always written.
struct Initialize {
  bool interactive = false;
  std::int64_t clientPid = 0;
  std::string clientVantleVersion{};
  /// The selected Java home's absolute path; empty for the `java` on the path.
  std::string clientJavaVersion{};
  std::vector<std::string> clientJvmOpts{};
  std::vector<std::string> args{};
  std::map<std::string, std::string> env{};
  std::map<std::string, std::string> userSpecifiedProperties{};
  std::vector<std::string> vantleRepositories{};

  friend bool operator==(const Initialize&, const Initialize&) = default;
  static const quarlo::ReadWriter<Initialize>& rw();
};

/// The handshake's values where they already live, so that its line can be
/// written without copying them into an `Initialize` first.
struct InitializeRef {
  bool interactive;
  std::int64_t clientPid;
  std::string_view clientVantleVersion;
  std::string_view clientJavaVersion;
  const std::vector<std::string>& clientJvmOpts;
  const std::vector<std::string>& args;
  const std::map<std::string, std::string>& env;
  const std::map<std::string, std::string>& userSpecifiedProperties;
  const std::vector<std::string>& vantleRepositories;
};

/// The handshake's line: the text that `Initialize::rw()` writes for the
/// same values, rendered straight from them.
std::string initializeLine(const InitializeRef& initialize);
std::string initializeLine(const Initialize& initialize);

/// The daemon's answer to `RunCommand`: {"exitCode":N} and "metadata" when
/// it is not empty.
struct RunCommandResult {
  std::int32_t exitCode = 0;
  std::string metadata{};

  friend bool operator==(const RunCommandResult&, const RunCommandResult&) = default;
  static const quarlo::ReadWriter<RunCommandResult>& rw();
};

/// The launcher's requests.
namespace ClientToServer {  // NOLINT(readability-identifier-naming)

/// Run the command that the handshake describes: {"$type":"RunCommand"}.
struct RunCommand : rpc::VantleRpcMessage<RunCommandResult> {
  const quarlo::ReadWriter<RunCommandResult>& responseRw() const { return RunCommandResult::rw(); }
  friend bool operator==(const RunCommand&, const RunCommand&) = default;
};

using Message = std::variant<RunCommand>;
/// The family codec (tag "RunCommand" or
/// "vantle.launcher.DaemonRpc.ClientToServer.RunCommand").
const quarlo::ReadWriter<Message>& rw();

}  // namespace ClientToServer

/// The answer to `RunSubprocess`: {"exitCode":N}.
struct SubprocessResult {
  std::int32_t exitCode = 0;
  friend bool operator==(const SubprocessResult&, const SubprocessResult&) = default;
  static const quarlo::ReadWriter<SubprocessResult>& rw();
};

/// The answer to `PollStdin`: the bytes taken (written as signed values),
/// and whether standard input has ended for good ("eof" written only when
/// true). Empty bytes without `eof` only mean that nothing is waiting now.
struct StdinResult {
  std::vector<std::uint8_t> bytes{};
  bool eof = false;
  friend bool operator==(const StdinResult&, const StdinResult&) = default;
  static const quarlo::ReadWriter<StdinResult>& rw();
};

/// The answer to `GetTerminalDims`: columns and lines, each absent (null)
/// when unknown; both keys always written and required.
struct TerminalDimsResult {
  std::optional<std::int32_t> width{};
  std::optional<std::int32_t> height{};
  friend bool operator==(const TerminalDimsResult&, const TerminalDimsResult&) = default;
  static const quarlo::ReadWriter<TerminalDimsResult>& rw();
};

/// The daemon's requests.
namespace ServerToClient {  // NOLINT(readability-identifier-naming)

/// Run a command in the launcher's terminal.
struct RunSubprocess : rpc::VantleRpcMessage<SubprocessResult> {
  api::daemon::LauncherSubprocess::Config config{};
  const quarlo::ReadWriter<SubprocessResult>& responseRw() const { return SubprocessResult::rw(); }
  friend bool operator==(const RunSubprocess&, const RunSubprocess&) = default;
};

/// Hand over the bytes waiting on standard input, without waiting.
struct PollStdin : rpc::VantleRpcMessage<StdinResult> {
  const quarlo::ReadWriter<StdinResult>& responseRw() const { return StdinResult::rw(); }
  friend bool operator==(const PollStdin&, const PollStdin&) = default;
};

/// Tell the terminal's size.
struct GetTerminalDims : rpc::VantleRpcMessage<TerminalDimsResult> {
  const quarlo::ReadWriter<TerminalDimsResult>& responseRw() const {
    return TerminalDimsResult::rw();
  }
  friend bool operator==(const GetTerminalDims&, const GetTerminalDims&) = default;
};

using Message = std::variant<RunSubprocess, PollStdin, GetTerminalDims>;
/// The family codec: objects only (a member without fields is the object
/// with the one key "$type"), tagged by the short name or by the full name
/// "vantle.launcher.DaemonRpc.ServerToClient.<member>".
const quarlo::ReadWriter<Message>& rw();

}  // namespace ServerToClient

}  // namespace vantle::launcher::DaemonRpc
