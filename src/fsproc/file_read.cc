/*
 * Reads a path as a stream, as raw bytes, as decoded text or line by line. The other forms all
 * build on the stream form, so the checker is told of each read before the file is opened.
 * Whole-content reads collect everything first, while lines are produced one at a time as the
 * consumer takes them.
 */
#include "fsproc/file_read.h"

#include "base/text.h"
#include "fsproc/internals.h"
#include "fsproc/line_reader.h"
#include "fsproc/package.h"

namespace fylo {

std::unique_ptr<strevo::InputStream> Read::InputStream::operator()(const Path& arg) const {
  checker().value()->onRead(arg);
  return arg.getInputStream();
}

std::string Read::Bytes::operator()(const Path& arg) const {
  const std::unique_ptr<strevo::InputStream> in = read.inputStream(arg);
  strevo::StringOutputStream out;
  try {
    Internals::transfer(*in, out);
  } catch (...) {
    // Closed here before the error travels on. The normal close stands outside the try, so if it
    // throws, it is not called again from this handler.
    in->close();
    throw;
  }
  in->close();
  return out.take();
}

std::string Read::operator()(const Path& arg) const {
  // Decoding the complete content keeps a multi-byte character from being split between two reads.
  return vantle::base::decodeUtf8Lossy(bytes(arg));
}

strevo::Generator<std::string> Read::Lines::Stream::operator()(const Path& arg) const {
  // The path is captured by copy because the lambda can outlive the argument. The file is opened
  // inside it, so each run starts again from the first line.
  return strevo::Generator<std::string>(
      [arg](const strevo::Generator<std::string>::Handler& handleItem) {
        // The stream's owner closes it on every way out of the run.
        const std::unique_ptr<strevo::InputStream> in = read.inputStream(arg);
        LineReader reader(*in);
        while (const auto line = reader.readLine()) {
          // A consumer that has seen enough stops the reading here, and End is passed on to the
          // caller.
          if (handleItem(*line) == strevo::Action::End) return strevo::Action::End;
        }
        return strevo::Action::Continue;
      });
}

std::vector<std::string> Read::Lines::operator()(const Path& arg) const {
  return stream(arg).toBuffer();
}

}  // namespace fylo
