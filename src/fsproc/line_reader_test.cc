/*
 * Runs the line reader over short byte strings and over lines longer than a block, checking the
 * lines returned and the errors raised. The input stream caps the size of each read, which moves
 * the block borders through line ends and multi-byte sequences. Results must be the same for every
 * cap, since the reader carries its state from one block to the next.
 */
#include "fsproc/line_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/error.h"

namespace fylo {
namespace {

// Delivers its bytes in reads of at most `step` bytes, to move block borders.
class SteppedInput final : public strevo::InputStream {
 public:
  SteppedInput(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
  std::size_t available() override { return 0; }
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    // `pos_` never passes the end, so the subtraction cannot wrap; once all bytes are delivered
    // the result is 0, which the reader takes as the end.
    const std::size_t n = std::min({size, step_, bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, reinterpret_cast<char*>(buffer));
    pos_ += n;
    return n;
  }
  void close() override {}

 private:
  std::string bytes_;
  std::size_t step_;
  std::size_t pos_ = 0;
};

std::vector<std::string> lines(const std::string& bytes, std::size_t step) {
  SteppedInput in(bytes, step);
  LineReader reader(in);
  std::vector<std::string> out;
  while (auto line = reader.readLine()) out.push_back(*line);
  EXPECT_EQ(reader.readLine(), std::nullopt) << "stays at the end";
  return out;
}

TEST(LineReader, SplitsAtEveryKindOfLineEnd) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* description;
    std::string bytes;
    Lines expected;
  };
  // Only an LF directly after a CR is merged with it. In "a\n\rb" the LF comes first, so the CR
  // ends a second, empty line.
  const Case cases[] = {
      {"CRLF, CR and LF", "a\r\nb\rc\n", {"a", "b", "c"}},
      {"an empty line, no empty line after the last end", "a\n\n", {"a", ""}},
      {"empty input", "", {}},
      {"text after the last end", "x\ny", {"x", "y"}},
      {"CR CR is two ends", "a\r\rb", {"a", "", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"only a CR", "\r", {""}},
      {"multi-byte text",
       "\xC3\xA9t\xC3\xA9\r\n\xF0\x9F\x98\x80",
       {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80"}},
  };
  for (const Case& c : cases) {
    // Reads of 1 split each CRLF and each multi-byte sequence, while reads of 8192 deliver the
    // whole input at once.
    for (std::size_t step : {1, 2, 3, 8192}) {
      EXPECT_EQ(lines(c.bytes, step), c.expected) << c.description << ", reads of " << step;
    }
  }
}

TEST(LineReader, LongLinesCrossBlocks) {
  const std::string longLine(20000, 'x');
  EXPECT_EQ(lines(longLine + "\r\n" + longLine, 8192),
            (std::vector<std::string>{longLine, longLine}));
  // A CRLF split exactly at a block border is still one line end.
  const std::string first(8191, 'a');
  // The letters and the CR fill the first 8192 bytes, so the LF opens the next block and must be
  // skipped there instead of ending an empty line.
  EXPECT_EQ(lines(first + "\r\nb", 8192), (std::vector<std::string>{first, "b"}));
}

TEST(LineReader, MalformedInputFails) {
  struct Case {
    const char* description;
    std::string bytes;
    const char* message;
  };
  // Truncated sequences are held back until the stream ends and reported by their size, 2 for E2
  // 82. The other cases are refused when their block is validated.
  const Case cases[] = {
      {"invalid byte", "ok\n\xFF\n", "Input length = 1"},
      {"truncated at the end", "ok\n\xE2\x82", "Input length = 2"},
      {"encoded surrogate", "\xED\xA0\x80", "Input length = 3"},
      {"truncated encoded surrogate", "\xED\xA0", "Input length = 2"},
      {"bad continuation",
       "\xE2\x82"
       "A",
       "Input length = 2"},
  };
  for (const Case& c : cases) {
    for (std::size_t step : {1, 8192}) {
      SteppedInput in(c.bytes, step);
      LineReader reader(in);
      try {
        // Lines returned before the failure depend on the step: for the invalid byte, single-byte
        // reads yield "ok" first, while one large read fails before any line.
        while (reader.readLine()) {
        }
        ADD_FAILURE() << c.description << ": no failure";
      } catch (const vantle::base::MalformedInputException& e) {
        EXPECT_EQ(e.messageOrEmpty(), c.message) << c.description << ", reads of " << step;
      }
    }
  }
}

}  // namespace
}  // namespace fylo
