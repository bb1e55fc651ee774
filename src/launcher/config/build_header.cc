#include "launcher/config/build_header.h"

#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "daemonapi/vantle_exception.h"
#include "fsproc/file_read.h"
#include "fsproc/path.h"

namespace vantle::constants {

namespace {

constexpr std::string_view kHeaderPrefix = "//|";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lastElement(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's text, strictly decoded; read failures become a runtime error
// that carries the input/output error as its cause.
std::string readText(const std::string& path) {
  try {
    return base::decodeUtf8Strict(fylo::read.bytes(fylo::Path(path)));
  } catch (const base::IOException& e) {
    throw base::RuntimeException(e.toString(), std::current_exception());
  }
}

// Lines split at "\n", "\r\n" or "\r"; a final line end adds no empty line.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace

std::string formatError(const std::string& fileName, long line, long column,
                        const std::string& lineText, const std::string& message) {
  std::string out = "[error] " + fileName + ":" + std::to_string(line) + ":" +
                    std::to_string(column) + "\n" + lineText + "\n";
  if (column > 1) out.append(static_cast<std::size_t>(column - 1), ' ');
  return out + "^\n" + message + "\n";
}

void throwBuildHeaderError(const std::string& fileName, std::size_t linePos,
                           const std::string& lineText, const std::string& message) {
  throw api::daemon::VantleException(
      formatError(fileName, static_cast<long>(linePos) + 1, 1, lineText, message));
}

std::string readBuildHeader(const std::string& path, const std::string& fileName) {
  const std::string last = lastElement(path);
  if (endsWith(last, ".yaml")) return readText(path);

  const std::vector<std::string> lines = splitLines(readText(path));
  const std::size_t startPos = !lines.empty() && startsWith(lines[0], "#!") ? 1 : 0;
  bool stillInHeader = true;
  std::string header;
  bool first = true;
  for (std::size_t pos = startPos; pos < lines.size(); ++pos) {
    const std::string& line = lines[pos];
    if (!startsWith(line, kHeaderPrefix)) {
      stillInHeader = false;
      continue;
    }
    if (!startsWith(last, "build.")) {
      throwBuildHeaderError(
          fileName, pos, line,
          "YAML header can only be defined in the `build.vantle` file, not `" + fileName + "`");
    }
    if (!stillInHeader) {
      throwBuildHeaderError(fileName, pos, line,
                            "YAML header comments can only occur at the start of the file");
    }
    if (line.size() != kHeaderPrefix.size() && !startsWith(line, "//| ")) {
      throwBuildHeaderError(fileName, pos, line,
                            "YAML header comments must start with `//| ` with a newline "
                            "separating the `|` and the data on the right");
    }
    if (!first) header += '\n';
    first = false;
    if (line.size() > kHeaderPrefix.size()) header += line.substr(kHeaderPrefix.size() + 1);
  }
  return header;
}

}  // namespace vantle::constants
