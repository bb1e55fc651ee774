/*
 * Builds the codec for console messages in a function-local static, so the first call constructs
 * it and later calls return that same object.
 */
#include "rpc/rpc_console.h"

#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::rpc {

const quarlo::ReadWriter<RpcConsole::Message>& RpcConsole::messageRw() {
  static const quarlo::ReadWriter<Message> rw = quarlo::family<Message>(
      quarlo::member<Print>("Print", "Print", quarlo::record<Print>(quarlo::field("s", &Print::s))),
      quarlo::singletonMember<Flush>("Flush", "Flush"));
  return rw;
}

}  // namespace vantle::rpc
