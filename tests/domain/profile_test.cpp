// The profile row read from and written to its cloud JSON.
#include <gtest/gtest.h>

#include "domain/models/profile.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

using ojson = nlohmann::ordered_json;

TEST(ProfileJson, ReadsEveryColumnAndDefaultsTheRest) {
  // A fixed clock makes the default of a missing creation time something the test can compare
  // with.
  setClockForTesting([] { return int64_t(1'700'000'000'000); });
  // The unknown key "extra" is ignored, and the offset +00:00 reads as the same instant as Z.
  const Profile full = Profile::fromJson(ojson::parse(R"({"id":"u1","display_name":"Ann","username":"ann",
      "avatar_url":"https://x/a.png","timezone":"Europe/Berlin","role":"mentor",
      "created_at":"2024-01-15T10:00:00Z","updated_at":"2024-01-16T10:00:00.500+00:00","extra":1})"));
  EXPECT_EQ(full.displayName, "Ann");
  EXPECT_EQ(full.username, "ann");
  EXPECT_EQ(full.avatarUrl, "https://x/a.png");
  EXPECT_EQ(full.timezone, "Europe/Berlin");
  EXPECT_EQ(full.role, "mentor");
  EXPECT_EQ(full.createdAtMs, *parseIso8601Ms("2024-01-15T10:00:00Z"));
  EXPECT_EQ(full.updatedAtMs, *parseIso8601Ms("2024-01-16T10:00:00.500Z"));

  // Null and missing are treated alike. Columns with a default fall back to it, the others stay
  // empty.
  const Profile bare = Profile::fromJson(ojson::parse(R"({"id":"u1","display_name":null,"timezone":null,"role":null})"));
  EXPECT_EQ(bare.displayName, std::nullopt);
  EXPECT_EQ(bare.timezone, "America/Chicago");
  EXPECT_EQ(bare.role, "trader");
  EXPECT_EQ(bare.createdAtMs, 1'700'000'000'000) << "no creation time reads as now";
  EXPECT_EQ(bare.updatedAtMs, std::nullopt);
  // Clears the fixed time so that it does not reach tests run later in this process.
  setClockForTesting({});
}

// The id is required and must be text. The other columns may be missing, but a value of the wrong
// type or a date that cannot be read refuses the whole row instead of falling back to the default.
TEST(ProfileJson, RefusesRowsOfTheWrongShape) {
  for (const char* row : {R"({})", R"({"id":null})", R"({"id":1})", R"({"id":"u1","display_name":5})",
                          R"({"id":"u1","role":true})", R"({"id":"u1","created_at":"never"})",
                          R"({"id":"u1","updated_at":12})", R"([])"}) {
    EXPECT_THROW(Profile::fromJson(ojson::parse(row)), std::runtime_error) << row;
  }
}

TEST(ProfileJson, WritesEightKeysInOrderInUtc) {
  Profile p;
  p.id = "u1";
  p.displayName = "Ann";
  // Noon at +02:00 is 10:00 in UTC, which is what the written text must show, with milliseconds
  // and Z.
  p.createdAtMs = *parseIso8601Ms("2024-01-15T12:00:00+02:00");
  const ojson json = p.toJson();
  EXPECT_EQ(json.dump(), R"({"id":"u1","display_name":"Ann","username":null,"avatar_url":null,)"
                         R"("timezone":"America/Chicago","role":"trader","created_at":"2024-01-15T10:00:00.000Z",)"
                         R"("updated_at":null})");
  // The nulls and written defaults read back to an equal profile.
  EXPECT_EQ(Profile::fromJson(json), p);
}

}  // namespace
}  // namespace vp
