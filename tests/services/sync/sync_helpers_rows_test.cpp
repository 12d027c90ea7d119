#include <gtest/gtest.h>

#include "support/sync_row_cases.h"

namespace vp {
namespace {

class SyncRows : public ::testing::Test {
  test::SyncRowZone _zone;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "\n  " + l;
  return out;
}

// Key order, nulls and the date-time texts through the exact wire text; then the row read
// back, both from what was sent and from the expected text.
TEST_F(SyncRows, EveryTableSendsItsKeysInOrderAndReadsBackTheSameRow) {
  for (const auto& c : test::syncRowCases()) {
    SCOPED_TRACE(c.name);
    const Json sent = c.serialize();
    const Json wire = Json::parse(c.wire);
    EXPECT_EQ(sent.dump(), wire.dump());
    const auto diffs = c.readBack(sent);
    EXPECT_TRUE(diffs.empty()) << joined(diffs);
    EXPECT_TRUE(c.readBack(wire).empty());
  }
}

// The server sends instants in its own spelling and may reorder an object's keys; the row
// must come back all the same.
TEST_F(SyncRows, ReadsTheServersSpellingOfTheSameRow) {
  for (const auto& c : test::syncRowCases()) {
    SCOPED_TRACE(c.name);
    Json cloud = Json::object();
    const Json wire = Json::parse(c.wire);
    for (auto& [key, value] : wire.items()) {
      if (value.is_string() && value.get<std::string>().ends_with(".000Z")) {
        std::string s = value.get<std::string>();
        cloud[key] = s.replace(s.size() - 5, 5, "+00:00").replace(10, 1, " ");
      } else if (value.is_object()) {
        Json flipped = Json::object();
        std::vector<std::string> keys;
        for (auto& [k, v] : value.items()) keys.insert(keys.begin(), k);
        for (const auto& k : keys) flipped[k] = value[k];
        cloud[key] = flipped;
      } else {
        cloud[key] = value;
      }
    }
    const auto diffs = c.readBack(cloud);
    EXPECT_TRUE(diffs.empty()) << joined(diffs);
  }
}

}  // namespace
}  // namespace vp
