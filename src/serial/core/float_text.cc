// The texts of the one shortest-decimal algorithm (shortest_decimal.h), whose
// layout is the system's: the same digits and form wherever a number is
// written.
#include "serial/core/float_text.h"

#include "serial/core/shortest_decimal.h"

namespace quarlo::core {

std::string doubleToText(double value) { return shortestDouble(value); }
std::string floatToText(float value) { return shortestFloat(value); }

}  // namespace quarlo::core
