#pragma once
// A wall-clock time in the machine's zone to an instant, by epochMsFromFields's rules (in a gap
// the clock moves forward, in an overlap the earlier instant; fields are not range-checked).
#include <cstdint>

namespace vp {

int64_t localWallClockMs(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);

}  // namespace vp
