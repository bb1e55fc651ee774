/*
 * Builds the codec for log messages and passes a decoded message on to a logger. The five levels
 * share one record form, so `level` makes each family member from its name alone.
 */
#include "rpc/rpc_logger.h"

#include "serial/typed/codec.h"
#include "serial/typed/tagged.h"

namespace vantle::rpc {

namespace {

template <class L>
quarlo::Member<L> level(const char* name) {
  return quarlo::member<L>(name, name, quarlo::record<L>(quarlo::field("s", &L::s)));
}

}  // namespace

const quarlo::ReadWriter<RpcLogger::Message>& RpcLogger::messageRw() {
  static const quarlo::ReadWriter<Message> rw =
      quarlo::family<Message>(level<Info>("Info"), level<Debug>("Debug"), level<Warn>("Warn"),
                              level<Error>("Error"), level<Ticker>("Ticker"));
  return rw;
}

void RpcLogger::logTo(api::daemon::Logger::Actions& log, const Message& message) {
  std::visit(
      [&log, &message](const auto& line) {
        // The view borrows the text from `message`, so it is valid only while the message lives.
        const std::string_view s = line.s ? std::string_view(*line.s) : std::string_view("null");
        // The numbers follow the order of the alternatives in `Message`, so a change there must be
        // made here too: `Warn` is third, hence case 2.
        switch (message.index()) {
          case 0:
            log.info(s);
            break;
          case 1:
            log.debug(s);
            break;
          case 2:
            log.warn(s);
            break;
          case 3:
            log.error(s);
            break;
          default:
            log.ticker(s);
            break;
        }
      },
      message);
}

}  // namespace vantle::rpc
