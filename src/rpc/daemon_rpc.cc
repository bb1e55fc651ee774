#include "rpc/daemon_rpc.h"

#include "daemonapi/launcher_subprocess_rw.h"
#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::launcher::DaemonRpc {

namespace {

using quarlo::field;
using quarlo::withDefault;

constexpr const char* kClientToServer = "vantle.launcher.DaemonRpc.ClientToServer.";
constexpr const char* kServerToClient = "vantle.launcher.DaemonRpc.ServerToClient.";

template <class M>
quarlo::Member<M> request(const char* family, const char* name, quarlo::ReadWriter<M> codec) {
  return quarlo::member<M>(std::string(family) + name, name, std::move(codec));
}

}  // namespace

const quarlo::ReadWriter<Initialize>& Initialize::rw() {
  static const quarlo::ReadWriter<Initialize> codec = quarlo::record<Initialize>(
      field("interactive", &Initialize::interactive), field("clientPid", &Initialize::clientPid),
      field("clientVantleVersion", &Initialize::clientVantleVersion),
      field("clientJavaVersion", &Initialize::clientJavaVersion),
      field("clientJvmOpts", &Initialize::clientJvmOpts), field("args", &Initialize::args),
      field("env", &Initialize::env),
      field("userSpecifiedProperties", &Initialize::userSpecifiedProperties),
      field("vantleRepositories", &Initialize::vantleRepositories));
  return codec;
}

const quarlo::ReadWriter<RunCommandResult>& RunCommandResult::rw() {
  static const quarlo::ReadWriter<RunCommandResult> codec = quarlo::record<RunCommandResult>(
      field("exitCode", &RunCommandResult::exitCode),
      field("metadata", &RunCommandResult::metadata, withDefault(std::string())));
  return codec;
}

const quarlo::ReadWriter<ClientToServer::Message>& ClientToServer::rw() {
  static const quarlo::ReadWriter<Message> codec = quarlo::family<Message>(
      request<RunCommand>(kClientToServer, "RunCommand", quarlo::record<RunCommand>()));
  return codec;
}

const quarlo::ReadWriter<SubprocessResult>& SubprocessResult::rw() {
  static const quarlo::ReadWriter<SubprocessResult> codec =
      quarlo::record<SubprocessResult>(field("exitCode", &SubprocessResult::exitCode));
  return codec;
}

const quarlo::ReadWriter<StdinResult>& StdinResult::rw() {
  static const quarlo::ReadWriter<StdinResult> codec = quarlo::record<StdinResult>(
      field("bytes", &StdinResult::bytes), field("eof", &StdinResult::eof, withDefault(false)));
  return codec;
}

const quarlo::ReadWriter<TerminalDimsResult>& TerminalDimsResult::rw() {
  static const quarlo::ReadWriter<TerminalDimsResult> codec = quarlo::record<TerminalDimsResult>(
      field("width", &TerminalDimsResult::width), field("height", &TerminalDimsResult::height));
  return codec;
}

const quarlo::ReadWriter<ServerToClient::Message>& ServerToClient::rw() {
  static const quarlo::ReadWriter<Message> codec = quarlo::family<Message>(
      request<RunSubprocess>(
          kServerToClient, "RunSubprocess",
          quarlo::record<RunSubprocess>(
              field("config", &RunSubprocess::config, api::daemon::launcherSubprocessConfigRw()))),
      request<PollStdin>(kServerToClient, "PollStdin", quarlo::record<PollStdin>()),
      request<GetTerminalDims>(kServerToClient, "GetTerminalDims",
                               quarlo::record<GetTerminalDims>()));
  return codec;
}

}  // namespace vantle::launcher::DaemonRpc
