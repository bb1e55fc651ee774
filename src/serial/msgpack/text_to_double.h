// The platform's conversion of a number text to the nearest 64-bit float, as
// the MessagePack visitors apply it to numbers that arrive as text.
#pragma once

#include <string_view>

namespace quarmsg {

/// The correctly rounded value of a decimal number text: an optional sign,
/// digits with an optional point (at least one digit), an optional exponent
/// and an optional f, F, d or D suffix, or the words NaN and Infinity after
/// the sign; blanks and control characters around it are ignored. Values
/// beyond the range become infinities, values below it zeros. Anything else
/// throws NumberFormatException, "For input string: " and the text quoted
/// ("empty String" when only blanks remain).
double textToDouble(std::string_view text);

}  // namespace quarmsg
