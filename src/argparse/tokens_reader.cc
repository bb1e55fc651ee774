/*
 * Converts the words of one option to a boolean, an integer or a text, and supplies the shared
 * instance of each reader. `read` passes the last word to `readWord`, so earlier occurrences are
 * ignored and the list must not be empty. A bad word comes back as a Left: the boolean reader
 * builds it directly, while the integer reader turns the exception of `parseInt` into one.
 */
#include "argparse/tokens_reader.h"

#include <limits>

#include "argparse/unicode_class.h"
#include "base/text.h"

namespace clivo {

namespace {

std::string forInputString(const std::string& word) { return "For input string: \"" + word + "\""; }

// Case-blind match of a word against an ASCII lower-case text, character by
// character as the platform compares: a letter matches in either case, and
// the long s (U+017F), whose upper case is S, matches s.
bool equalsIgnoreCase(const std::string& word, const char* lower) {
  std::size_t pos = 0;
  const char* l = lower;
  while (pos < word.size()) {
    // The word is longer than the text, as in `truex`.
    if (*l == '\0') return false;
    char32_t cp = vantle::base::nextCodePoint(word, pos);
    if (cp == 0x017F) cp = 's';
    if (unicode::toLowerCase(cp) != static_cast<char32_t>(*l)) return false;
    ++l;
  }
  // Text left over means the word was only a prefix, such as `tru` or the empty word.
  return *l == '\0';
}

}  // namespace

const std::shared_ptr<const BooleanRead>& BooleanRead::instance() {
  static const std::shared_ptr<const BooleanRead> kInstance = std::make_shared<BooleanRead>();
  return kInstance;
}

Either<std::string, bool> BooleanRead::read(const Words& words) const {
  return readWord(words.back());
}

Either<std::string, bool> BooleanRead::readWord(const std::string& word) const {
  if (equalsIgnoreCase(word, "true")) return Either<std::string, bool>::right(true);
  if (equalsIgnoreCase(word, "false")) return Either<std::string, bool>::right(false);
  // The exception is never thrown; it only supplies the message text.
  return Either<std::string, bool>::left(
      vantle::base::IllegalArgumentException(forInputString(word)).toString());
}

std::int32_t IntRead::parseInt(const std::string& word) {
  const auto refuse = [&] { return vantle::base::NumberFormatException(forInputString(word)); };
  std::size_t pos = 0;
  bool negative = false;
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    pos = 1;
  }
  // Refuses the empty word and a lone sign, which would otherwise pass the loop and read as 0.
  if (pos >= word.size()) throw refuse();
  // Accumulate negatively so that the minimum value fits.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  // Holds the magnitude without its sign, at most 2147483648 after `-` and 2147483647 otherwise.
  std::int64_t value = 0;
  while (pos < word.size()) {
    const char32_t cp = vantle::base::nextCodePoint(word, pos);
    // Characters above U+FFFF are refused without asking for their digit value.
    const int digit = cp > 0xFFFF ? -1 : unicode::digitValue(cp);
    if (digit < 0) throw refuse();
    value = value * 10 + digit;
    // Checking after every digit keeps the 64-bit value from overflowing on long words.
    // `2147483648` is refused at its last digit, but passes with a leading `-`.
    if (value > limit) throw refuse();
  }
  // The sign is applied in 64 bits, before narrowing, because 2147483648 itself does not fit the
  // result type.
  return static_cast<std::int32_t>(negative ? -value : value);
}

const std::shared_ptr<const IntRead>& IntRead::instance() {
  static const std::shared_ptr<const IntRead> kInstance = std::make_shared<IntRead>();
  return kInstance;
}

Either<std::string, std::int32_t> IntRead::read(const Words& words) const {
  return readWord(words.back());
}

Either<std::string, std::int32_t> IntRead::readWord(const std::string& word) const {
  return tryEither([&] { return parseInt(word); });
}

const std::shared_ptr<const StringRead>& StringRead::instance() {
  static const std::shared_ptr<const StringRead> kInstance = std::make_shared<StringRead>();
  return kInstance;
}

Either<std::string, std::string> StringRead::read(const Words& words) const {
  return readWord(words.back());
}

Either<std::string, std::string> StringRead::readWord(const std::string& word) const {
  // The empty word is a valid text, so `--name=` reads as an empty value.
  return Either<std::string, std::string>::right(word);
}

const std::shared_ptr<const FlagRead>& FlagRead::instance() {
  static const std::shared_ptr<const FlagRead> kInstance = std::make_shared<FlagRead>();
  return kInstance;
}

}  // namespace clivo
