#include <gtest/gtest.h>

#include "data/database/tables/setup_images.h"
#include "data/database/tables/trade_images.h"
#include "services/sync_helpers.h"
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

// A screenshot's file travels as its name under the images folder: the sender's own path
// never leaves the machine, and a path of another machine (an older app's row) is never kept.
TEST(SyncImageRows, TheFileTravelsAsItsNameUnderTheImagesFolder) {
  db::TradeImage row{.id = "i1", .tradeId = "t1", .userId = "u1", .storagePath = "users/u1/trades/t1/i1.png",
                     .localPath = "/home/ann/.local/share/Vorn Plix/images/t1/i1.png", .fileName = "i1.png",
                     .fileSize = std::nullopt, .createdAt = 0};
  EXPECT_EQ(serializeTradeImage(row)["local_path"], "t1/i1.png");
  row.localPath = std::nullopt;
  EXPECT_TRUE(serializeTradeImage(row)["local_path"].is_null());

  struct Case {
    Json cloud;
    std::optional<std::string> local;
  };
  const Case cases[] = {
      {"t1/i1.png", "t1/i1.png"},
      {"/home/ann/.local/share/Vorn Plix/images/t1/i1.png", "t1/i1.png"},
      {"C:\\Users\\ann\\Pictures\\shot.png", "t1/i1.png"},
      {"../../.bashrc", "t1/i1.png"},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    const Json cloud = {{"id", "i1"},          {"trade_id", "t1"},  {"user_id", "u1"},
                        {"storage_path", "users/u1/trades/t1/i1.png"}, {"local_path", c.cloud},
                        {"file_name", "i1.png"}, {"created_at", "2025-01-15T10:00:00.000Z"}};
    const auto read = deserializeTradeImage(cloud);
    ASSERT_TRUE(read.localPath) << c.cloud.dump();
    EXPECT_EQ(*read.localPath, c.local) << c.cloud.dump();
  }
  Json hostile = {{"id", "i1"}, {"trade_id", "t1"}, {"user_id", "u1"}, {"storage_path", "k"},
                  {"local_path", "/x/a.png"}, {"file_name", "../../a.png"}, {"created_at", "2025-01-15T10:00:00.000Z"}};
  EXPECT_EQ(*deserializeTradeImage(hostile).localPath, std::nullopt) << "no file of its folder: none to read or write";
}

// A setup's image travels the same way, under the setup's folder.
TEST(SyncImageRows, ASetupImagesFileTravelsAsItsNameUnderTheSetupsFolder) {
  db::SetupImage row{.id = "i1", .setupId = "s1", .userId = "u1", .storagePath = "users/u1/setups/s1/i1.png",
                     .localPath = "/home/ann/.local/share/Vorn Plix/images/setups/s1/i1.png", .fileName = "i1.png",
                     .fileSize = std::nullopt, .createdAt = 0};
  EXPECT_EQ(serializeSetupImage(row)["local_path"], "setups/s1/i1.png");
  row.localPath = std::nullopt;
  EXPECT_TRUE(serializeSetupImage(row)["local_path"].is_null());

  struct Case {
    Json cloud;
    std::string fileName;
    std::optional<std::string> local;
  };
  const Case cases[] = {
      {"setups/s1/i1.png", "i1.png", "setups/s1/i1.png"},
      {"/home/ann/.local/share/Vorn Plix/images/setups/s1/i1.png", "i1.png", "setups/s1/i1.png"},
      {"C:\\Users\\ann\\Pictures\\shot.png", "i1.png", "setups/s1/i1.png"},
      {"/home/ann/images/s1/i1.png", "i1.png", "setups/s1/i1.png"},
      {"../../.bashrc", "i1.png", "setups/s1/i1.png"},
      {"/x/a.png", "../../a.png", std::nullopt},
      {nullptr, "i1.png", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json cloud = {{"id", "i1"},          {"setup_id", "s1"},  {"user_id", "u1"},
                        {"storage_path", "users/u1/setups/s1/i1.png"}, {"local_path", c.cloud},
                        {"file_name", c.fileName}, {"created_at", "2025-01-15T10:00:00.000Z"}};
    const auto read = deserializeSetupImage(cloud);
    ASSERT_TRUE(read.localPath) << c.cloud.dump();
    EXPECT_EQ(*read.localPath, c.local) << c.cloud.dump();
  }
}

}  // namespace
}  // namespace vp
