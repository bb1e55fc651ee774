// Small text helpers of the parser-combinator run time: the quoting of input
// excerpts in failure messages and the line-start table of a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace grammo::internal {

/// The text between double quotes, each UTF-16 unit escaped: \b \t \n \f \r,
/// \" and \\, any other unit below 32 (and, with `unicode`, any unit from 127
/// up) as \u and four lower-case hex digits; every other unit unchanged.
/// Never fails.
inline std::string literalize(std::string_view text, bool unicode = false) {
  return vantle::base::literalize(text, unicode);
}

/// The byte offsets at which the lines of `text` start: 0, then the offset
/// after each line break, then the text's length when it ends with a break.
/// A lone CR, a lone LF, CR LF and LF CR each end one line.
std::vector<std::int32_t> lineNumberLookup(std::string_view text);

}  // namespace grammo::internal
