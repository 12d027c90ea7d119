#pragma once
// The text a computed number cell is stored as: doubleText's (shortest round-trip digits
// laid out as a script engine prints them, a whole value below 1e21 with ".0").
#include <string>

namespace vp {

std::string computedNumberText(double x);

}  // namespace vp
