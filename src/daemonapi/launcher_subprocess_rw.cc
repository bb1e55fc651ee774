/*
 * Builds the one converter between Config and JSON. A reader and a writer are paired for each
 * value type, then each pair is bound to a key and a struct member.
 */
#include "daemonapi/launcher_subprocess_rw.h"

#include "serial/typed/container_readers.h"
#include "serial/typed/container_writers.h"
#include "serial/typed/record.h"
#include "serial/typed/scalar_readers.h"
#include "serial/typed/scalar_writers.h"

namespace vantle::api::daemon {

const quarlo::ReadWriter<LauncherSubprocess::Config>& launcherSubprocessConfigRw() {
  using Config = LauncherSubprocess::Config;
  // The lambda runs once, on the first call, and initialisation of a local static is thread-safe.
  // The returned reference stays valid until static destruction.
  static const auto rw = [] {
    const auto text = quarlo::join(quarlo::StringReader(), quarlo::StringWriter());
    const auto cmd = quarlo::join(quarlo::SeqLikeReader(quarlo::StringReader()),
                                  quarlo::SeqLikeWriter(quarlo::StringWriter()));
    const auto env =
        quarlo::join(quarlo::MapReader2(quarlo::StringReader(), quarlo::StringReader()),
                     quarlo::MapWriter2(quarlo::StringWriter(), quarlo::StringWriter()));
    const auto int64 = quarlo::join(quarlo::LongReader(), quarlo::LongWriter());
    const auto boolean = quarlo::join(quarlo::BooleanReader(), quarlo::BooleanWriter());
    // A fourth argument makes a key optional. These defaults must match the initialisers in
    // Config: a timeout of -1 is left out when written and has to read back as -1.
    return quarlo::record<Config>(
        quarlo::field("cmd", &Config::cmd, cmd), quarlo::field("env", &Config::env, env),
        quarlo::field("cwd", &Config::cwd, text),
        quarlo::field("timeoutMillis", &Config::timeoutMillis, int64, std::int64_t{-1}),
        quarlo::field("mergeErrIntoOut", &Config::mergeErrIntoOut, boolean, false),
        quarlo::field("propagateEnv", &Config::propagateEnv, boolean, true));
  }();
  return rw;
}

}  // namespace vantle::api::daemon
