// The logging interface shared with the daemon: five levels, each taking one
// line of text.
#pragma once

#include <string_view>

namespace vantle::api::daemon {

struct Logger {
  /// The operations of a logger, one per level.
  class Actions {
   public:
    virtual ~Actions() = default;
    virtual void info(std::string_view s) = 0;
    virtual void debug(std::string_view s) = 0;
    virtual void warn(std::string_view s) = 0;
    virtual void error(std::string_view s) = 0;
    /// A line of the ticker log, which tells about the tasks that are running.
    virtual void ticker(std::string_view s) = 0;

    /// The logger whose operations do nothing; shared, stateless.
    static Actions& noOp();
  };
};

}  // namespace vantle::api::daemon
