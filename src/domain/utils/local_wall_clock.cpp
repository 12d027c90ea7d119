/*
 * Packs the parts of a local time into DateTimeFields and has epochMsFromFields resolve them in
 * localZone(), checking nothing itself.
 */
#include "domain/utils/local_wall_clock.h"

#include "domain/utils/time_utils.h"

namespace vp {

int64_t localWallClockMs(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  DateTimeFields f;
  f.year = year;
  f.month = month;
  f.day = day;
  f.hour = hour;
  f.minute = minute;
  f.second = second;
  f.millisecond = millisecond;
  return epochMsFromFields(f, localZone());
}

}  // namespace vp
