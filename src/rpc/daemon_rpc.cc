/*
 * Defines how the messages between launcher and daemon look as JSON. The handshake is written
 * directly into a string by initializeLine, and Initialize::rw() describes the same fields in the
 * same order, so the two have to be changed together. The other messages and results have only a
 * codec. Each rw() builds its codec on the first call, keeps it in a local static, whose
 * initialisation C++ makes thread-safe, and returns a reference to it that callers can keep.
 */
#include "rpc/daemon_rpc.h"

#include "daemonapi/launcher_subprocess_rw.h"
#include "serial/json/renderer.h"
#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::launcher::DaemonRpc {

namespace {

using quarlo::field;
using quarlo::withDefault;

// Both prefixes end in a dot because the short name is appended directly.
constexpr const char* kClientToServer = "vantle.launcher.DaemonRpc.ClientToServer.";
constexpr const char* kServerToClient = "vantle.launcher.DaemonRpc.ServerToClient.";

// Registers a message under two names, for example
// "vantle.launcher.DaemonRpc.ClientToServer.RunCommand" and "RunCommand". `family` has to be the
// prefix of the side that sends the message.
template <class M>
quarlo::Member<M> request(const char* family, const char* name, quarlo::ReadWriter<M> codec) {
  return quarlo::member<M>(std::string(family) + name, name, std::move(codec));
}

using Renderer = quarjson::BaseCharRenderer;

// No comma is written here: the renderer is told after each item, the last one included, that a
// value is complete. An empty list gives [].
void writeStrings(Renderer& r, const std::vector<std::string>& items) {
  r.openContainer('[');
  for (const std::string& item : items) {
    r.writeString(item);
    r.arrayValueDone();
  }
  r.closeContainer(']');
}

// A std::map is walked in key order, so the same entries always give the same text, regardless of
// how they were inserted.
void writeStringMap(Renderer& r, const std::map<std::string, std::string>& entries) {
  r.openContainer('{');
  for (const auto& [key, value] : entries) {
    r.writeKey(key);
    r.writeString(value);
    r.objectValueDone();
  }
  r.closeContainer('}');
}

// Counts two quotes and a comma for each item: "run" takes 3 + 3 = 6 bytes. Escapes are not
// counted, so this is an estimate for reserving and not a limit.
std::size_t textSize(const std::vector<std::string>& items) {
  std::size_t n = 0;
  for (const std::string& item : items) n += item.size() + 3;
  return n;
}

// Counts four quotes, a colon and a comma for each entry: "A":"b", takes 1 + 1 + 6 = 8 bytes.
std::size_t textSize(const std::map<std::string, std::string>& entries) {
  std::size_t n = 0;
  for (const auto& [key, value] : entries) n += key.size() + value.size() + 6;
  return n;
}

}  // namespace

std::string initializeLine(const InitializeRef& init) {
  std::string line;
  // Room for the whole line when nothing needs an escape, and for a short
  // line after it, so that the text is not copied while it grows.
  line.reserve(256 + init.clientVantleVersion.size() + init.clientJavaVersion.size() +
               textSize(init.clientJvmOpts) + textSize(init.args) + textSize(init.env) +
               textSize(init.userSpecifiedProperties) + textSize(init.vantleRepositories));
  // The renderer appends to `line`, so the string has to stay in place until the last container is
  // closed. No newline is added at the end.
  Renderer r(line, -1, false);
  // From here on each value follows the same pattern: key, value, then the notice that the value
  // is complete. The keys are spelled out by hand and have to match the names in Initialize::rw().
  r.openContainer('{');
  r.writeKey("interactive");
  if (init.interactive) {
    r.writeTrue();
  } else {
    r.writeFalse();
  }
  r.objectValueDone();
  r.writeKey("clientPid");
  r.visitInt64(init.clientPid, -1);
  r.objectValueDone();
  r.writeKey("clientVantleVersion");
  r.writeString(init.clientVantleVersion);
  r.objectValueDone();
  r.writeKey("clientJavaVersion");
  r.writeString(init.clientJavaVersion);
  r.objectValueDone();
  r.writeKey("clientJvmOpts");
  writeStrings(r, init.clientJvmOpts);
  r.objectValueDone();
  r.writeKey("args");
  writeStrings(r, init.args);
  r.objectValueDone();
  r.writeKey("env");
  writeStringMap(r, init.env);
  r.objectValueDone();
  r.writeKey("userSpecifiedProperties");
  writeStringMap(r, init.userSpecifiedProperties);
  r.objectValueDone();
  r.writeKey("vantleRepositories");
  writeStrings(r, init.vantleRepositories);
  r.objectValueDone();
  r.closeContainer('}');
  return line;
}

// The fields are passed by position. Several neighbours have the same type, such as clientJvmOpts
// and args, so a swapped pair would compile and send the values under the wrong keys.
std::string initializeLine(const Initialize& init) {
  return initializeLine(InitializeRef{init.interactive, init.clientPid, init.clientVantleVersion,
                                      init.clientJavaVersion, init.clientJvmOpts, init.args,
                                      init.env, init.userSpecifiedProperties,
                                      init.vantleRepositories});
}

// No field has a default here, so empty lists and maps are written out too, as [] and {}.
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

// A result without metadata is read as one with an empty text, while a missing exitCode is an
// error.
const quarlo::ReadWriter<RunCommandResult>& RunCommandResult::rw() {
  static const quarlo::ReadWriter<RunCommandResult> codec = quarlo::record<RunCommandResult>(
      field("exitCode", &RunCommandResult::exitCode),
      field("metadata", &RunCommandResult::metadata, withDefault(std::string())));
  return codec;
}

// RunCommand has no fields, so its tag is all that is written: {"$type":"RunCommand"}.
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

// `eof` is left out when it is false and read as false when it is missing; `bytes` is always
// required.
const quarlo::ReadWriter<StdinResult>& StdinResult::rw() {
  static const quarlo::ReadWriter<StdinResult> codec = quarlo::record<StdinResult>(
      field("bytes", &StdinResult::bytes), field("eof", &StdinResult::eof, withDefault(false)));
  return codec;
}

// Neither size has a default, so an unknown one is written as null instead of being dropped.
const quarlo::ReadWriter<TerminalDimsResult>& TerminalDimsResult::rw() {
  static const quarlo::ReadWriter<TerminalDimsResult> codec = quarlo::record<TerminalDimsResult>(
      field("width", &TerminalDimsResult::width), field("height", &TerminalDimsResult::height));
  return codec;
}

// The config of RunSubprocess gets its codec passed in explicitly, from the daemon API, so its
// keys are decided there. The other two requests carry nothing but their tag.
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
