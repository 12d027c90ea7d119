#include "data/database/json_text_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vp::db {
namespace {

// Same kind at every node (an unsigned 1 and a signed 1 compare equal as Json), the same
// keys in the same order, the same bits of every double.
::testing::AssertionResult sameValue(const Json& a, const Json& b, const std::string& path = "$") {
  if (a.type() != b.type())
    return ::testing::AssertionFailure() << path << ": kind " << a.type_name() << " vs " << b.type_name()
                                         << " (" << a.dump() << " vs " << b.dump() << ")";
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << path << ": " << a.size() << " vs " << b.size() << " keys";
    auto x = a.begin();
    auto y = b.begin();
    for (; x != a.end(); ++x, ++y) {
      if (x.key() != y.key()) return ::testing::AssertionFailure() << path << ": key " << x.key() << " vs " << y.key();
      auto inner = sameValue(x.value(), y.value(), path + "." + x.key());
      if (!inner) return inner;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << path << ": " << a.size() << " vs " << b.size() << " items";
    for (size_t i = 0; i < a.size(); ++i) {
      auto inner = sameValue(a[i], b[i], path + "[" + std::to_string(i) + "]");
      if (!inner) return inner;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_number_float()) {
    const double u = a.get<double>(), v = b.get<double>();
    if (std::memcmp(&u, &v, sizeof u) != 0) return ::testing::AssertionFailure() << path << ": " << u << " vs " << v;
    return ::testing::AssertionSuccess();
  }
  if (a != b) return ::testing::AssertionFailure() << path << ": " << a.dump() << " vs " << b.dump();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult readsAlike(const std::string& text) {
  const std::optional<Json> general = parseJson(text);
  const std::optional<Json> fast = readJsonText(text);
  if (general.has_value() != fast.has_value())
    return ::testing::AssertionFailure() << "accepted by " << (fast ? "this reader only" : "the general parser only");
  if (!general) return ::testing::AssertionSuccess();
  return sameValue(*general, *fast);
}

TEST(JsonTextReader, ReadsEveryFixtureAsTheGeneralParserDoes) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/json/cell_texts.txt", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  int lines = 0, valid = 0;
  while (std::getline(in, line)) {
    ++lines;
    valid += parseJson(line).has_value() ? 1 : 0;
    EXPECT_TRUE(readsAlike(line)) << "line " << lines << ": " << line;
  }
  EXPECT_GE(lines, 40);
  EXPECT_GE(valid, 20);  // both valid and invalid texts are covered
}

TEST(JsonTextReader, KeepsNumberKindsRepeatedKeysAndOrder) {
  struct Case {
    const char* text;
    const char* dump;
    Json::value_t kind;  // of the value under "v"
  };
  const Case cases[] = {
      {R"({"v":7})", R"({"v":7})", Json::value_t::number_unsigned},
      {R"({"v":-7})", R"({"v":-7})", Json::value_t::number_integer},
      {R"({"v":-0})", R"({"v":0})", Json::value_t::number_integer},
      {R"({"v":7.0})", R"({"v":7.0})", Json::value_t::number_float},
      {R"({"v":1,"w":2,"v":3})", R"({"v":3,"w":2})", Json::value_t::number_unsigned},
      {R"({"z":1,"a":2,"v":"x"})", R"({"z":1,"a":2,"v":"x"})", Json::value_t::string},
  };
  for (const auto& c : cases) {
    auto v = readJsonText(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->dump(), c.dump) << c.text;
    EXPECT_EQ((*v)["v"].type(), c.kind) << c.text;
    EXPECT_TRUE(readsAlike(c.text)) << c.text;
  }
}

// Cell maps as the grid, the importers and the sync write them, with the odd cell that
// is not plain text.
std::string generatedTrade(std::mt19937_64& rng, int i) {
  static const char* const texts[] = {"ES", "Long", "Short", "2024-01-02T14:30:00.000Z", "ORB", "",
                                      "note with \"quotes\" and \\ slash", "line\nbreak\ttab", "Zürich €",
                                      "日本語", "😀 emoji", "[\"ORB\",\"PDH\"]", "1,234.50", "control \x01 byte"};
  Json cells = Json::object();
  const int columns = 5 + static_cast<int>(rng() % 30);
  for (int c = 0; c < columns; ++c) {
    // Ids in no particular order, as templates grow.
    const std::string key = "col_" + std::to_string(rng() % 1000) + (c % 7 == 0 ? "_01HZX" + std::to_string(i) : "");
    switch (rng() % 9) {
      case 0: cells[key] = static_cast<int64_t>(rng() % 2000000) - 1000000; break;
      case 1: cells[key] = static_cast<uint64_t>(rng()); break;
      case 2: cells[key] = std::ldexp(static_cast<double>(rng() % 100000) - 50000, static_cast<int>(rng() % 40) - 20); break;
      case 3: cells[key] = rng() % 2 == 0; break;
      case 4: cells[key] = nullptr; break;
      case 5: cells[key] = Json::array({"a", 1, 2.5, Json::object({{"k", "v"}})}); break;
      default: cells[key] = std::string(texts[rng() % std::size(texts)]) + std::to_string(rng() % 100); break;
    }
  }
  if (i % 5 == 0) cells["_auto"] = Json::object({{"col_1", true}});
  // Stored compact, but some writers indent; a few dumps escape everything non-ASCII.
  if (i % 13 == 0) return cells.dump(2);
  if (i % 17 == 0) return cells.dump(-1, ' ', true);
  return toCompactJson(cells);
}

TEST(JsonTextReader, ReadsTenThousandGeneratedTradesAsTheGeneralParserDoes) {
  std::mt19937_64 rng(20240102);
  int mismatches = 0;
  for (int i = 0; i < 10000 && mismatches < 5; ++i) {
    const std::string text = generatedTrade(rng, i);
    auto result = readsAlike(text);
    if (!result) {
      ++mismatches;
      ADD_FAILURE() << "trade " << i << ": " << result.message() << "\n" << text;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Each kind of byte that ends a plain run, at every place within and across the reader's
// eight-byte steps: a quote, an escape, a raw control byte, UTF-8 (well formed or not).
TEST(JsonTextReader, EveryByteThatEndsAPlainRunIsFoundWhereverItStands) {
  const std::vector<std::string> specials = {"\\\"", "\\\\", "\\n", "\\u00e9", "\x01", "\x1f", "\t",
                                             "\xc3\xa9", "\xe2\x82\xac", "\xff", "\x7f", " ", "\"x"};
  for (const std::string& special : specials) {
    for (size_t at = 0; at < 18; ++at) {
      const std::string text = std::string(at, 'a') + special + std::string(17 - at, 'b');
      for (const std::string& doc : {"\"" + text + "\"", "{\"k\":\"" + text + "\",\"" + text + "\":1}"})
        ASSERT_TRUE(readsAlike(doc)) << doc;
    }
  }
}

TEST(JsonTextReader, LargeAndDeepTextsReadAlike) {
  const std::string megabyte = "\"" + std::string(1 << 20, 'x') + "\"";
  EXPECT_TRUE(readsAlike(megabyte));
  EXPECT_TRUE(readsAlike("{\"notes\":" + megabyte + "}"));
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  EXPECT_TRUE(readsAlike(deep));  // beyond this reader's depth: the general parser's answer
}

// The members read into places are the members of the map readJsonText gives, whatever
// the places held before; a text it leaves to the caller is one it may not take.
::testing::AssertionResult membersReadAlike(const std::string& text, std::map<std::string, Json>& places) {
  std::map<std::string, int> seen;
  const bool read = readJsonMembers(text, [&](std::string_view key) -> Json* {
    ++seen[std::string(key)];
    return key.size() % 2 == 0 ? &places[std::string(key)] : nullptr;  // every other key length wanted
  });
  const std::optional<Json> whole = readJsonText(text);
  if (!read) return ::testing::AssertionSuccess();
  if (!whole || !whole->is_object()) return ::testing::AssertionFailure() << "read a text that is no object";
  if (seen.size() != whole->size()) return ::testing::AssertionFailure() << "keys seen: " << seen.size();
  for (const auto& [key, value] : whole->items()) {
    if (key.size() % 2 != 0) continue;
    auto same = sameValue(value, places.at(key), "$." + key);
    if (!same) return same;
  }
  return ::testing::AssertionSuccess();
}

TEST(JsonTextReader, ReadsMembersIntoPlacesAsTheWholeMapHasThem) {
  std::map<std::string, Json> places;
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/json/cell_texts.txt", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  while (std::getline(in, line)) EXPECT_TRUE(membersReadAlike(line, places)) << line;
  std::mt19937_64 rng(11);
  int read = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string text = generatedTrade(rng, i);
    EXPECT_TRUE(membersReadAlike(text, places)) << text;
    read += readJsonMembers(text, [](std::string_view) { return nullptr; }) ? 1 : 0;
  }
  // Most generated maps hold a control byte or an escaped pair somewhere, left to the caller.
  EXPECT_GT(read, 30);
  // A place that held a text, a number or a list takes the new value whole.
  for (const char* text : {R"({"vv":"a long text past the short-string size","ww":[1,2]})", R"({"vv":2,"ww":"x"})",
                           R"({"vv":"b","ww":null,"vv":"c"})"})
    EXPECT_TRUE(membersReadAlike(text, places)) << text;
  EXPECT_EQ(places.at("vv"), "c");
  EXPECT_FALSE(readJsonMembers("[1]", [](std::string_view) { return nullptr; }));
  EXPECT_FALSE(readJsonMembers(R"({"a":1} x)", [](std::string_view) { return nullptr; }));
}

// A cell map read straight into its compact form holds what readJsonText gives for the
// text, member for member; a text it declines is one the caller reads the general way.
::testing::AssertionResult cellsReadAlike(const std::string& text, bool& read) {
  const std::optional<TradeCells> cells = readTradeCellsText(text);
  const std::optional<Json> whole = readJsonText(text);
  read = cells.has_value();
  if (!cells) return ::testing::AssertionSuccess();
  if (!whole || !whole->is_object()) return ::testing::AssertionFailure() << "read a text that is no object";
  auto same = sameValue(*whole, cells->toJson());
  if (!same) return same;
  if (toCompactJson(*cells) != toCompactJson(*whole)) return ::testing::AssertionFailure() << "text differs";
  return ::testing::AssertionSuccess();
}

TEST(JsonTextReader, ReadsCellMapsStraightIntoTheirCompactForm) {
  bool read = false;
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/json/cell_texts.txt", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  while (std::getline(in, line)) EXPECT_TRUE(cellsReadAlike(line, read)) << line;
  std::mt19937_64 rng(7);
  int taken = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = generatedTrade(rng, i);
    EXPECT_TRUE(cellsReadAlike(text, read)) << text;
    taken += read ? 1 : 0;
  }
  EXPECT_GT(taken, 300);  // the common map is read here, not handed back
  struct Case {
    const char* text;
    const char* compact;  // nullptr: handed back
  };
  const Case cases[] = {
      {R"({"v":1,"w":2,"v":"x"})", R"({"v":"x","w":2})"},  // a repeated key: first place, last value
      {R"({"v":"x","w":2,"v":1})", R"({"v":1,"w":2})"},
      {R"({"v":"x","v":"a\nb","v":"y"})", R"({"v":"y"})"},
      {R"({"v":"a\nb","v":[1,"z"]})", R"({"v":[1,"z"]})"},
      {R"({"e":"","u":"Прибыль €","q":"say \"hi\"","n":-0.0,"d":0.30000000000000004})",
       R"({"e":"","u":"Прибыль €","q":"say \"hi\"","n":-0.0,"d":0.30000000000000004})"},
      {R"( { } )", "{}"},
      {R"({"a":{"b":{"a":1,"a":2}}})", R"({"a":{"b":{"a":2}}})"},
      {R"({"k":"\ud83d\ude00"})", nullptr},  // escaped surrogate pairs go the general way
      {"[1]", nullptr},
      {R"("text")", nullptr},
      {R"({"a":1} x)", nullptr},
      {R"({"a":1,})", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto cells = readTradeCellsText(c.text);
    ASSERT_EQ(cells.has_value(), c.compact != nullptr) << c.text;
    if (cells) {
      EXPECT_EQ(toCompactJson(*cells), c.compact) << c.text;
    }
  }
}

// Rows of a sheet repeat the same few texts: read one after another, each repeated text is
// one string, plain or escaped, and the rows still write back their stored text exactly.
TEST(JsonTextReader, CellMapsReadTogetherShareTheirRepeatedTexts) {
  const std::vector<std::string> texts = {
      R"({"dir":"Long","px":"4500.25","q":"say \"hi\"","n":3})",
      R"({"dir":"Long","px":"4500.25","q":"say \"hi\"","n":4})",
      R"({"n":5,"dir":"Long","q":"say \"hi\"","px":"4500.25"})",
  };
  std::vector<TradeCells> rows;
  for (const std::string& text : texts) {
    auto cells = readTradeCellsText(text);
    ASSERT_TRUE(cells) << text;
    EXPECT_EQ(toCompactJson(*cells), text);
    rows.push_back(std::move(*cells));
  }
  for (const char* key : {"dir", "px", "q"}) {
    const std::string* first = &std::as_const(rows[0])[key].get_ref<const std::string&>();
    for (const TradeCells& row : rows) EXPECT_EQ(&row[key].get_ref<const std::string&>(), first) << key;
  }
}

}  // namespace
}  // namespace vp::db
