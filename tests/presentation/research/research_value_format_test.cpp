// Research answers as text, their time-of-day buckets and the bucket labels. The machine's
// zone is pinned in each test: buckets follow it, labels follow the display zone.
#include "presentation/screens/research/utils/research_value_format.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// Runs tables of cases through three functions: one turns a stored answer into text, one groups
// times into slots of the day, and one labels a slot. Each case pins the machine's zone for its
// own loop pass, so the results do not depend on where the tests run. Where the display zone
// matters it goes in separately through the formatter, which lets a case set the two apart.
const date::time_zone* zone(const char* name) { return findZone(name).zone; }

// Pins the machine's zone for one test.
class MachineZone {
 public:
  // The pin is global, and the destructor clears it instead of restoring an earlier one, so two of
  // these must not be nested.
  explicit MachineZone(const char* name) { setLocalZoneForTesting(zone(name)); }
  ~MachineZone() { setLocalZoneForTesting(nullptr); }
};

DateTimeFormatter display(const char* zoneName, ResolvedTimeFormat clock = ResolvedTimeFormat::twentyFourHour) {
  return DateTimeFormatter(ResolvedDateFormat::mmddyyyy, clock, zone(zoneName));
}

struct ValueCase {
  const char* machine;
  const char* shown;
  std::string dataType;
  Json value;
  std::string expected;
};

// Decimals are cut, not rounded: 1234.5678 becomes 1,234.56. Values that do not parse come back
// unchanged. In the last three cases Bogota is five hours behind UTC, so 14:30 without a zone
// shows as 19:30, while an explicit Z or +01:00 overrides the machine's zone.
TEST(ResearchValueFormat, FormatsByDataType) {
  const ValueCase cases[] = {
      {"Europe/Berlin", "Europe/Berlin", "time", nullptr, ""},
      {"Europe/Berlin", "Europe/Berlin", "text", "", ""},
      {"Europe/Berlin", "Europe/Berlin", "time", "2024-03-05T14:30:00", "Mar 5 14:30"},
      {"Europe/Berlin", "Europe/Berlin", "time", "2024-03-05 14:30:15", "Mar 5 14:30:15"},
      {"Europe/Berlin", "Europe/Berlin", "time", "no date", "no date"},
      {"Europe/Berlin", "Europe/Berlin", "number", "abc", "abc"},
      {"Europe/Berlin", "Europe/Berlin", "number", 1234.5678, "1,234.56"},
      {"Europe/Berlin", "Europe/Berlin", "number", "0.5", "0.5"},
      {"Europe/Berlin", "Europe/Berlin", "text", "12.50", "12.50"},
      {"Europe/Berlin", "Europe/Berlin", "boolean", true, "true"},
      // Without a zone the text is the machine's wall clock; shown in the display zone.
      {"America/Bogota", "UTC", "time", "2024-03-05T14:30:00", "Mar 5 19:30"},
      {"America/Bogota", "UTC", "time", "2024-03-05T14:30:00Z", "Mar 5 14:30"},
      {"America/Bogota", "UTC", "time", "2024-03-05T14:30:00+01:00", "Mar 5 13:30"},
  };
  for (const auto& c : cases) {
    MachineZone machine(c.machine);
    EXPECT_EQ(formatResearchValue(c.dataType, display(c.shown), c.value), c.expected)
        << c.dataType << " " << c.value.dump() << " on " << c.machine;
  }
}

struct BucketCase {
  const char* machine;
  seconds bucket;
  AnswerCounts counts;
  TimeBucketCounts expected;
};

// Keys are the slot's start in minutes after midnight: 09:15 and 09:45 share 540 by the hour, but
// split into 540 and 570 by the half hour. Text that is no time is dropped, a bucket under one
// minute gives nothing, and 30 min 59 s counts as 30 minutes.
TEST(ResearchValueFormat, BucketsByTheMachineClock) {
  const AnswerCounts morning = {{"2024-03-05T09:15:00", 2}, {"2024-03-06T09:45:00", 1}, {"x", 5}};
  const BucketCase cases[] = {
      {"Europe/Berlin", seconds(0), morning, {}},
      {"Europe/Berlin", seconds(59), morning, {}},
      {"Europe/Berlin", minutes(60), morning, {{540, 3}}},
      {"Europe/Berlin", minutes(30), morning, {{540, 2}, {570, 1}}},
      {"Europe/Berlin", seconds(30 * 60 + 59), morning, {{540, 2}, {570, 1}}},
      // Times with a zone are moved to the machine's clock first; first-met order is kept.
      {"America/Bogota", minutes(60), {{"2024-03-05T23:10:00Z", 1}, {"2024-03-05T14:15:00Z", 4}, {"2024-03-05T09:59:00", 1}},
       {{1080, 1}, {540, 5}}},
  };
  for (const auto& c : cases) {
    // In the Bogota case 23:10Z is 18:10 there, slot 1080, and 14:15Z is 09:15, which joins the
    // local 09:59 in slot 540 for 4 + 1 = 5.
    MachineZone machine(c.machine);
    EXPECT_EQ(bucketizeTimeValueCounts(c.counts, c.bucket), c.expected) << c.machine << " " << c.bucket.count();
  }
}

struct RangeCase {
  const char* machine;
  const char* shown;
  ResolvedTimeFormat clock;
  int start;
  seconds bucket;
  std::string expected;
};

// The start is a minute of the machine's day. An end at 1440 wraps to 00:00, and 23:00 in Bogota
// becomes 04:00 in UTC, past midnight, with no date shown.
TEST(ResearchValueFormat, RangeLabelsInTheDisplayZone) {
  constexpr auto h24 = ResolvedTimeFormat::twentyFourHour;
  constexpr auto h12 = ResolvedTimeFormat::twelveHour;
  const RangeCase cases[] = {
      {"Europe/Berlin", "Europe/Berlin", h24, 1380, minutes(60), "23:00\u201300:00"},
      {"Europe/Berlin", "Europe/Berlin", h24, 570, minutes(30), "09:30\u201310:00"},
      {"Europe/Berlin", "Europe/Berlin", h12, 570, minutes(30), "9:30 AM\u201310:00 AM"},
      {"Europe/Berlin", "Europe/Berlin", h24, 540, minutes(60), "09:00\u201310:00"},
      {"America/Bogota", "UTC", h24, 540, minutes(60), "14:00\u201315:00"},
      {"America/Bogota", "UTC", h24, 1380, minutes(60), "04:00\u201305:00"},
  };
  for (const auto& c : cases) {
    MachineZone machine(c.machine);
    EXPECT_EQ(formatTimeRange(c.start, c.bucket, display(c.shown, c.clock)), c.expected) << c.machine << " " << c.start;
  }
}

}  // namespace
}  // namespace vp
