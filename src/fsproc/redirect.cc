// The redirect members: their platform redirects, their pump tasks and the
// scoped targets of Inherit.
#include "fsproc/redirect.h"

#include <string_view>

#include "base/overloaded.h"
#include "base/text.h"
#include "fsproc/internals.h"

namespace fylo {

namespace {

// Splits a byte stream into lines at "\n", "\r" and "\r\n". Splitting the
// bytes before decoding gives the same lines as decoding first, because a
// line end is never part of a malformed UTF-8 sequence.
class LineSplitter {
 public:
  explicit LineSplitter(const ProcessOutput::LineFunction& f) : f_(f) {}

  void feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (skipLineFeed_) {
        skipLineFeed_ = false;
        if (c == '\n') continue;
      }
      if (c == '\n' || c == '\r') {
        skipLineFeed_ = c == '\r';
        emit();
      } else {
        line_ += c;
        pending_ = true;
      }
    }
  }
  void finish() {
    if (pending_) emit();
  }

 private:
  void emit() {
    const std::string text = vantle::base::decodeUtf8Lossy(line_);
    line_.clear();
    pending_ = false;
    f_(text);
  }

  const ProcessOutput::LineFunction& f_;
  std::string line_;
  bool pending_ = false;
  bool skipLineFeed_ = false;
};

PumpTask sourceInputTask(Source r, SinkProvider stdin) {
  return [r = std::move(r), stdin = std::move(stdin)] {
    strevo::OutputStream& sink = stdin();
    try {
      r.writeBytesTo(sink);
    } catch (...) {
      // A child that ends, or closes its input, before reading everything.
    }
    try {
      sink.close();
    } catch (...) {
    }
  };
}

PumpTask readBytesTask(std::shared_ptr<const ProcessOutput::BytesFunction> f, SourceProvider out) {
  return [f = std::move(f), out = std::move(out)] {
    Internals::transfer0(
        out(),
        [&f](const std::uint8_t* buffer, std::size_t count) {
          (*f)(buffer, static_cast<std::int32_t>(count));
        },
        /*closeSource=*/true);
  };
}

PumpTask readlinesTask(std::shared_ptr<const ProcessOutput::LineFunction> f, SourceProvider out) {
  return [f = std::move(f), out = std::move(out)] {
    strevo::InputStream& in = out();
    LineSplitter lines(*f);
    std::uint8_t buffer[8192];
    for (;;) {
      std::size_t n = 0;
      try {
        n = in.read(buffer, sizeof buffer);
      } catch (...) {
        return;  // a failing read ends the task silently
      }
      if (n == 0) break;
      lines.feed(std::string_view(reinterpret_cast<const char*>(buffer), n));
    }
    lines.finish();
  };
}

// The platform redirect of a member of either side: the parent's stream for
// the inherited ones, `fileKind` for a file, and a pipe for `Pipe` and the
// members whose pump task feeds or drains the stream (each side's variant
// picks the overloads of its own members).
template <typename Value>
PlatformRedirect platformRedirect(const Value& value, PlatformRedirect::Kind fileKind) {
  using Kind = PlatformRedirect::Kind;
  return std::visit(vantle::base::Overloaded{
                        [](const Inherit&) {
                          return PlatformRedirect{Kind::Inherit, {}};
                        },
                        [](const InheritRaw&) {
                          return PlatformRedirect{Kind::Inherit, {}};
                        },
                        [fileKind](const PathRedirect& r) {
                          return PlatformRedirect{fileKind, r.p.toString()};
                        },
                        [](const Pipe&) {
                          return PlatformRedirect{Kind::Pipe, {}};
                        },
                        [](const ProcessInput::SourceInput&) {
                          return PlatformRedirect{Kind::Pipe, {}};
                        },
                        [](const ProcessOutput::ReadBytes&) {
                          return PlatformRedirect{Kind::Pipe, {}};
                        },
                        [](const ProcessOutput::Readlines&) {
                          return PlatformRedirect{Kind::Pipe, {}};
                        },
                    },
                    value);
}

}  // namespace

const vantle::base::ScopedSetting<ProcessInput>& Inherit::in() {
  static const vantle::base::ScopedSetting<ProcessInput> setting{ProcessInput(Inherit{})};
  return setting;
}

const vantle::base::ScopedSetting<ProcessOutput>& Inherit::out() {
  static const vantle::base::ScopedSetting<ProcessOutput> setting{ProcessOutput(Inherit{})};
  return setting;
}

const vantle::base::ScopedSetting<ProcessOutput>& Inherit::err() {
  static const vantle::base::ScopedSetting<ProcessOutput> setting{ProcessOutput(Inherit{})};
  return setting;
}

std::optional<PumpTask> ProcessInput::processInput(SinkProvider stdin) const {
  if (const auto* s = std::get_if<SourceInput>(&value_))
    return sourceInputTask(s->r, std::move(stdin));
  return std::nullopt;
}

PlatformRedirect ProcessInput::redirectFrom() const {
  return platformRedirect(value_, PlatformRedirect::Kind::ReadFile);
}

std::optional<PumpTask> ProcessOutput::processOutput(SourceProvider out) const {
  if (const auto* r = std::get_if<ReadBytes>(&value_)) return readBytesTask(r->f, std::move(out));
  if (const auto* r = std::get_if<Readlines>(&value_)) return readlinesTask(r->f, std::move(out));
  return std::nullopt;
}

PlatformRedirect ProcessOutput::redirectTo() const {
  return platformRedirect(value_, PlatformRedirect::Kind::WriteFile);
}

}  // namespace fylo
