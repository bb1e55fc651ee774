// The shortest decimal text of a floating-point number in the system's one
// layout: the fewest significant digits (at least two) that read back as the
// same value at its own width, plain for magnitudes from 10^-3 up to 10^7
// (2.5, 100.0, 0.001), otherwise scientific (1.0E7, 1.0E-4, 4.9E-324).
#pragma once

#include <string>

namespace quarlo::core {

/// The text of a 64-bit float: "NaN", "Infinity", "-Infinity", "0.0",
/// "-0.0", or its shortest decimal text. Never fails.
std::string doubleToText(double value);

/// The same for a 32-bit float, with the digits chosen at 32-bit width.
std::string floatToText(float value);

}  // namespace quarlo::core
