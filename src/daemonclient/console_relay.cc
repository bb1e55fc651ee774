#include "daemonclient/console_relay.h"

#include <cerrno>

#include "base/error.h"
#include "base/overloaded.h"
#include "base/text.h"
#include "fsproc/fd.h"

namespace vantle::client {

void ConsoleRelay::handle(const rpc::RpcConsole::Message& message) {
  std::visit(base::Overloaded{[&](const rpc::RpcConsole::Print& print) {
                                if (!print.s) {
                                  write("null");
                                } else if (base::hasLoneSurrogate(*print.s)) {
                                  write(base::toOutputUtf8(*print.s));
                                } else {
                                  write(*print.s);  // the common case: no copy on the relay path
                                }
                              },
                              [&](const rpc::RpcConsole::Flush&) {
                                if (stopped_) return;
                                try {
                                  target_.flush();
                                } catch (const base::IOException& e) {
                                  stop(e);
                                }
                              }},
             message);
}

void ConsoleRelay::write(std::string_view text) {
  if (stopped_ || text.empty()) return;
  try {
    target_.write(text);
  } catch (const base::IOException& e) {
    stop(e);
  }
}

void ConsoleRelay::stop(const base::IOException& e) {
  stopped_ = true;
  // A reader that went away (EPIPE) asked for no more output; anything else
  // is output lost.
  if (fylo::ioErrno(e) != EPIPE) {
    failure_ = "Could not write the build's " + name_ + ": " + base::errorText(e);
  }
}

}  // namespace vantle::client
