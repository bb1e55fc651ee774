/*
 * Supplies the do-nothing logger from a function-local static, so code that wants silence still
 * gets a usable reference, which it must not delete.
 */
#include "daemonapi/logger.h"

namespace vantle::api::daemon {

namespace {

class NoOpActions final : public Logger::Actions {
 public:
  void info(std::string_view) override {}
  void debug(std::string_view) override {}
  void warn(std::string_view) override {}
  void error(std::string_view) override {}
  void ticker(std::string_view) override {}
};

}  // namespace

Logger::Actions& Logger::Actions::noOp() {
  static NoOpActions instance;
  return instance;
}

}  // namespace vantle::api::daemon
