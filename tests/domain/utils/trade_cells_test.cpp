#include "domain/utils/trade_cells.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace vp {
namespace {

// Cell maps that stress the text form: odd and non-ASCII keys, escapes, nesting, every kind
// of number, invalid UTF-8 (replaced, never thrown).
Json oddCells() {
  Json j = Json::object();
  j["01HZXW3K9Q8V7T6S5R4P3N2M1A"] = "-1000.25";
  j[""] = "empty key";
  j["quote\"back\\slash\n\ttab"] = "ctl\x01\x1f";
  j["Прибыль €"] = "日本語 😀";
  j["nested"] = Json::parse(R"({"b":[1,-2,3.5,{"z":null,"a":true}],"a":{}})");
  j["uint"] = std::numeric_limits<uint64_t>::max();
  j["int"] = std::numeric_limits<int64_t>::min();
  j["float"] = 0.1;
  j["big"] = 1e300;
  j["tiny"] = -5e-324;
  j["whole"] = 3.0;
  j["bool"] = false;
  j["null"] = nullptr;
  j["bad\xff"] = "bad\xfe utf";
  j["arr"] = Json::array();
  return j;
}

TEST(TradeCells, CompactTextIsTheJsonTypesText) {
  const std::vector<Json> cases = {
      Json::object(),
      oddCells(),
      Json::parse(R"({"a":1,"b":2,"a":3})"),  // a repeated key keeps its first place, last value
      Json::parse(R"({"k":"\u00e9\ud83d\ude00"})"),
  };
  for (const Json& c : cases) {
    const TradeCells cells(c);
    EXPECT_EQ(toCompactJson(cells), toCompactJson(c)) << toCompactJson(c);
    EXPECT_EQ(cells.toJson(), c);
    EXPECT_TRUE(cells == c);
    EXPECT_EQ(cells.dump(2, ' ', true, Json::error_handler_t::ignore), c.dump(2, ' ', true, Json::error_handler_t::ignore));
  }
}

TEST(TradeCells, KeepsOrderAndReadsLikeJson) {
  const Json source = oddCells();
  TradeCells cells = source;
  ASSERT_EQ(cells.size(), source.size());
  auto it = cells.begin();
  for (auto& [key, value] : source.items()) {
    EXPECT_EQ(it.key(), key);
    EXPECT_EQ(*it, value);
    ++it;
  }
  EXPECT_EQ(it, cells.end());
  EXPECT_EQ(cells["int"], source["int"]);
  EXPECT_TRUE(cells.contains("Прибыль €"));
  EXPECT_FALSE(cells.contains("absent"));
  EXPECT_EQ(cells.find("absent"), cells.end());
  EXPECT_EQ(cells.get("absent"), nullptr);
  EXPECT_TRUE(std::as_const(cells)["absent"].is_null());
  EXPECT_EQ(cells.value("01HZXW3K9Q8V7T6S5R4P3N2M1A", ""), "-1000.25");
  EXPECT_EQ(cells.value("absent", 7), 7);
  EXPECT_THROW((void)cells.at("absent"), Json::out_of_range);
  EXPECT_FALSE(cells.contains("absent"));  // no lookup adds a cell
  EXPECT_EQ(cells.size(), source.size());
}

TEST(TradeCells, EditsInPlaceAsJsonWould) {
  Json json = oddCells();
  TradeCells cells = json;
  // Each edit applied to both forms: they must stay equal, order included.
  cells["float"] = "edited";
  json["float"] = "edited";
  cells["new"] = 1;
  json["new"] = 1;
  EXPECT_EQ(cells.erase("nested"), 1u);
  json.erase("nested");
  EXPECT_EQ(cells.erase("nested"), 0u);
  auto next = cells.erase(cells.find("uint"));
  json.erase("uint");
  EXPECT_EQ(next.key(), "int");
  TradeCells more = Json::parse(R"({"bool":true,"added":"x"})");
  cells.update(more);
  json.update(Json::parse(R"({"bool":true,"added":"x"})"));
  EXPECT_TRUE(cells == json);
  EXPECT_EQ(toCompactJson(cells), toCompactJson(json));
}

TEST(TradeCells, NonObjectJsonIsNoCells) {
  for (const Json& j : {Json(), Json(3), Json("x"), Json::array({1, 2})}) {
    EXPECT_TRUE(TradeCells(j).empty()) << j.dump();
    EXPECT_EQ(toCompactJson(TradeCells(j)), "{}");
    const CellsRef view(j);
    EXPECT_FALSE(view.is_object());
    EXPECT_EQ(view.find("x"), view.end());
  }
}

TEST(TradeCells, EqualityNeedsSameOrder) {
  const TradeCells ab = Json::parse(R"({"a":1,"b":2})");
  const TradeCells ba = Json::parse(R"({"b":2,"a":1})");
  EXPECT_NE(ab, ba);
  EXPECT_EQ(ab, TradeCells(Json::parse(R"({"a":1,"b":2})")));
  EXPECT_FALSE(ab == Json::parse(R"({"a":1,"b":3})"));
  EXPECT_FALSE(ab == Json::parse(R"({"a":1})"));
}

TEST(CellsRef, ViewsBothFormsAlike) {
  const Json json = oddCells();
  const TradeCells cells = json;
  for (const CellsRef view : {CellsRef(json), CellsRef(cells)}) {
    EXPECT_TRUE(view.is_object());
    EXPECT_EQ(view.size(), json.size());
    std::vector<std::string> keys;
    for (const auto& [key, value] : view.items()) {
      keys.push_back(key);
      EXPECT_EQ(value, json[key]);
    }
    EXPECT_EQ(keys.size(), json.size());
    EXPECT_EQ(keys.front(), "01HZXW3K9Q8V7T6S5R4P3N2M1A");
    auto it = view.find("bool");
    ASSERT_NE(it, view.end());
    EXPECT_EQ(it.key(), "bool");
    EXPECT_EQ(*it, false);
    EXPECT_EQ(view.get("absent"), nullptr);
    EXPECT_TRUE(jsonMember(view, "absent").is_null());
    EXPECT_EQ(jsonMember(view, "float"), 0.1);
    EXPECT_EQ(view.toJson(), json);
  }
  const TradeCells none;
  const CellsRef empty(none);
  EXPECT_TRUE(empty.is_object());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.find("x"), empty.end());
}

TEST(CellKeyPool, OneCopyPerKeyAcrossThreads) {
  // Threads that meet the same keys at once must all be handed the same copy of each.
  constexpr int kThreads = 8;
  constexpr int kKeys = 500;
  std::vector<std::vector<const CellKey*>> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) {
      }
      for (int k = 0; k < kKeys; ++k) seen[t].push_back(internCellKey("pool-key-" + std::to_string((k * 7 + t) % kKeys)));
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const CellKey* key = seen[t][k];
      EXPECT_EQ(key->text, "pool-key-" + std::to_string((k * 7 + t) % kKeys));
      EXPECT_EQ(key, internCellKey(key->text));
    }
  }
  EXPECT_EQ(internCellKey("a\"b")->quoted, "\"a\\\"b\"");
}

TEST(CellKeyPool, LookingUpAnUnknownKeyAddsNothing) {
  // Column ids asked for from outside (a tool's arguments, a file's headers) are looked
  // up, never kept: only a cell map that holds a key puts it in the pool.
  const TradeCells cells = Json{{"known-col", 1}};
  EXPECT_EQ(findCellKey("never-held-col"), nullptr);
  EXPECT_FALSE(cells.contains("never-held-col"));
  EXPECT_EQ(cells.get("never-held-col"), nullptr);
  EXPECT_TRUE(CellsRef(cells).find("never-held-col") == CellsRef(cells).end());
  EXPECT_EQ(findCellKey("never-held-col"), nullptr);
  EXPECT_EQ(findCellKey("known-col"), internCellKey("known-col"));
  EXPECT_EQ(cells.value("known-col", 0), 1);
}

}  // namespace
}  // namespace vp
