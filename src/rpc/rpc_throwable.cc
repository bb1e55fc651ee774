/*
 * Turns a caught failure into records that can be sent, and defines the codec for them.
 * `fromThrowable` takes the chain that `Failure::fromException` finds and builds a single record
 * itself only when that chain is empty, so its result holds at least one element.
 */
#include "rpc/rpc_throwable.h"

#include <typeinfo>

#include "base/error.h"
#include "daemonapi/json_formatters.h"
#include "daemonapi/result.h"
#include "serial/typed/codec.h"

namespace vantle::rpc {

RpcThrowable RpcThrowable::fromThrowable(const std::exception_ptr& error) {
  std::vector<api::daemon::ExceptionInfo> chain =
      api::daemon::Failure::fromException(error).exception;
  if (!chain.empty()) return RpcThrowable{std::move(chain)};
  // Only an error that yields no record at all comes here: its own record,
  // without causes.
  api::daemon::ExceptionInfo info;
  // An `exception_ptr` shows its type only when rethrown, and it must not be null here.
  try {
    std::rethrow_exception(error);
  } catch (const base::Error& e) {
    info = {e.typeName(), e.message(), e.stack()};
  } catch (const std::exception& e) {
    // `typeid` on the reference gives the dynamic type, under the compiler's own spelling of its
    // name.
    info = {typeid(e).name(), std::string(e.what()), {}};
  } catch (...) {
    // A thrown value of some other type offers no text to read, so the message stays absent.
    info = {"unknown error", std::nullopt, {}};
  }
  return RpcThrowable{{std::move(info)}};
}

const quarlo::ReadWriter<RpcThrowable>& RpcThrowable::rw() {
  static const quarlo::ReadWriter<RpcThrowable> codec = quarlo::record<RpcThrowable>(
      quarlo::field("exceptions", &RpcThrowable::exceptions,
                    quarlo::ReadWriter<std::vector<api::daemon::ExceptionInfo>>{
                        quarlo::SeqLikeReader(
                            api::JsonFormatters::Default::resultFailureExceptionInfoRw().reader),
                        quarlo::SeqLikeWriter(
                            api::JsonFormatters::Default::resultFailureExceptionInfoRw().writer)}));
  return codec;
}

}  // namespace vantle::rpc
