#include "domain/utils/trade_cells.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <utility>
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

// Each kind of value a cell can hold reads back as the same JSON value, kind of number
// included, and writes the same text, whether the cells were made from a JSON value, taken
// from one, copied or moved.
TEST(TradeCells, EveryKindOfValueReadsAndWritesAsItsJson) {
  const std::string fifteen(15, 'x');
  const std::string sixteen(16, 'y');
  const std::string longText(300, 'z');
  const std::vector<Json> values = {
      Json(0.0),
      Json(-0.0),
      Json(0.1 + 0.2),  // prints with seventeen digits
      Json(-1234.5678901234567),
      Json(1e300),
      Json(5e-324),
      Json(std::numeric_limits<int64_t>::min()),
      Json(std::numeric_limits<uint64_t>::max()),
      Json(int64_t{-1}),
      Json(uint64_t{9007199254740993ULL}),
      Json(true),
      Json(false),
      Json(nullptr),
      Json(""),
      Json("Long"),
      Json(fifteen),
      Json(sixteen),
      Json(longText),
      Json("Прибыль € 日本語 😀"),
      Json("quote\" back\\ nl\n nul" + std::string(1, '\0')),
      Json::parse(R"({"b":[1,-2,3.5,{"z":null,"a":"deep"}],"a":{}})"),
      Json::array({"x", 1, Json::array()}),
  };
  for (const Json& v : values) {
    SCOPED_TRACE(v.dump());
    Json object = Json::object();
    object["before"] = 1;
    object["cell"] = v;
    object["after"] = v;  // the same value twice in one map
    Json moved = object;
    const TradeCells fromCopy(object);
    const TradeCells fromMove(std::move(moved));
    TradeCells copied = fromCopy;
    const TradeCells movedAgain = std::move(copied);
    for (const TradeCells* cells : {&fromCopy, &fromMove, &movedAgain}) {
      const Json& read = (*cells)["cell"];
      EXPECT_EQ(read.type(), v.type());
      EXPECT_EQ(read.is_number_unsigned(), v.is_number_unsigned());
      EXPECT_EQ(read.is_number_integer(), v.is_number_integer());
      EXPECT_EQ(read, v);
      if (v.is_number_float()) {
        EXPECT_EQ(std::signbit(read.get<double>()), std::signbit(v.get<double>()));
      }
      EXPECT_EQ(toCompactJson(*cells), toCompactJson(object));
      EXPECT_EQ(cells->toJson(), object);
      EXPECT_TRUE(*cells == object);
      EXPECT_EQ(*cells, fromCopy);
      EXPECT_EQ(CellsRef(*cells)["after"], v);
    }
  }
}

// The string a reader sees for a text cell.
const std::string* textOf(const TradeCells& cells, std::string_view key) {
  return &cells[key].get_ref<const std::string&>();
}

TEST(TradeCells, RepeatedTextsAndCopiesShareOneString) {
  const TradeCells a = Json{{"dir", "Long"}, {"ticker", "ES"}, {"px", "4500.25"}};
  const TradeCells b = Json{{"dir", "Long"}, {"ticker", "ES"}, {"px", "4500.25"}};
  EXPECT_EQ(textOf(a, "dir"), textOf(b, "dir"));
  EXPECT_EQ(textOf(a, "px"), textOf(b, "px"));
  const TradeCells copy = a;
  EXPECT_EQ(textOf(copy, "ticker"), textOf(a, "ticker"));
  EXPECT_EQ(copy, a);
}

// A write reaches only the cells written to: never a copy, nor other cells holding an
// equal text, whichever way the writer got at the value.
TEST(TradeCells, AWriteAfterACopyLeavesTheCopy) {
  const Json source = {{"dir", "Long"}, {"note", std::string(120, 'n')}, {"n", 3}};
  const TradeCells original = source;
  const TradeCells neighbour = source;
  using Write = void (*)(TradeCells&);
  const std::vector<std::pair<const char*, Write>> writes = {
      {"assign", [](TradeCells& c) { c["dir"] = "Short"; }},
      {"append in place", [](TradeCells& c) { c["dir"].get_ref<std::string&>() += "er"; }},
      {"long text in place", [](TradeCells& c) { c.at("note").get_ref<std::string&>()[0] = 'X'; }},
      {"through find", [](TradeCells& c) { *c.find("dir") = 5; }},
      {"through get", [](TradeCells& c) { *c.get("dir") = nullptr; }},
      {"through items", [](TradeCells& c) {
         for (auto [key, value] : c.items())
           if (key == "dir") value = "Flat";
       }},
      {"through begin", [](TradeCells& c) { c.begin()->get_ref<std::string&>().clear(); }},
      {"update", [](TradeCells& c) { c.update(TradeCells(Json{{"dir", "Both"}})); }},
      {"erase", [](TradeCells& c) { c.erase("dir"); }},
      {"clear", [](TradeCells& c) { c.clear(); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    TradeCells copy = original;
    write(copy);
    EXPECT_NE(copy, original);
    EXPECT_TRUE(original == source);
    EXPECT_TRUE(neighbour == source);
    // What was written is kept, and copies of it stand alone too.
    const TradeCells again = copy;
    EXPECT_EQ(again, copy);
    EXPECT_EQ(toCompactJson(again), toCompactJson(copy.toJson()));
  }
  TradeCells copy = original;
  copy["dir"] = "Short";
  EXPECT_EQ(copy["dir"], "Short");
  EXPECT_EQ(original["dir"], "Long");
}

// Maps of more cells than share texts (past 64), edited at every kind of place: each edit
// gives the cells that JSON gives for the same edit, and leaves the copy it was made from.
TEST(TradeCells, EditsAtEveryPlaceKeepTheOtherCells) {
  Json json = Json::object();
  for (int i = 0; i < 70; ++i) {
    const std::string key = "col-" + std::to_string(i);
    if (i % 7 == 3) json[key] = i * 1.5;
    else json[key] = i % 2 ? "Long" : "text " + std::to_string(i);
  }
  const TradeCells original = json;
  // A copy's numbers are its own; a map as read holds them in its block, which an added cell
  // outgrows.
  for (const bool asRead : {false, true})
  for (const int at : {0, 1, 30, 62, 63, 64, 65, 69}) {
    SCOPED_TRACE(testing::Message() << at << (asRead ? " as read" : " copied"));
    const std::string key = "col-" + std::to_string(at);
    TradeCells cells = asRead ? TradeCells(json) : original;
    if (asRead) cells["col-3"] = cells["col-3"].get<double>() + 0;  // written in its block
    Json expected = json;
    EXPECT_EQ(cells.erase(key), 1u);
    expected.erase(key);
    EXPECT_TRUE(cells == expected);
    cells["added"] = "Long";
    expected["added"] = "Long";
    cells.update(TradeCells(Json{{"col-66", "Short"}, {key, "back"}}));
    expected.update(Json{{"col-66", "Short"}, {key, "back"}});
    EXPECT_TRUE(cells == expected);
    EXPECT_EQ(toCompactJson(cells), toCompactJson(expected));
    EXPECT_EQ(TradeCells(cells), cells);
    EXPECT_TRUE(original == json);
  }
  TradeCells one = Json{{"only", "Long"}};
  one.erase(one.begin());
  EXPECT_TRUE(one.empty());
  EXPECT_EQ(toCompactJson(one), "{}");
  one["again"] = 1;
  EXPECT_EQ(toCompactJson(one), R"({"again":1})");
}

TEST(TradeCells, MapsWithTheSameKeysShareTheirKeys) {
  const TradeCells a = Json{{"dir", "Long"}, {"px", 1}};
  const TradeCells b = Json{{"dir", "Short"}, {"px", 2}};
  EXPECT_TRUE(a.sameShape(b));
  TradeCells copy = a;
  EXPECT_TRUE(copy.sameShape(a));
  copy["new"] = true;
  EXPECT_FALSE(copy.sameShape(a));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(toCompactJson(a), R"({"dir":"Long","px":1})");
  EXPECT_EQ(toCompactJson(copy), R"({"dir":"Long","px":1,"new":true})");
}

TEST(TradeCells, MapsBuiltCellByCellOrReadInTurnShareTheirKeys) {
  // Built one cell at a time, a map passes through every shorter list of its keys; and two
  // sheets read in turn alternate between two lists. Either way equal maps share one.
  const auto build = [](const std::vector<std::string>& keys, int value) {
    TradeCells cells;
    for (const auto& k : keys) cells[k] = value;
    return cells;
  };
  const std::vector<std::string> first = {"entry", "ticker", "dir", "pnl"};
  const std::vector<std::string> second = {"ticker", "entry", "size"};
  std::vector<TradeCells> made;
  for (int i = 0; i < 6; ++i) made.push_back(build(i % 2 ? second : first, i));
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(made[i].sameShape(made[i - 2])) << "map " << i;
  EXPECT_FALSE(made[0].sameShape(made[1]));
  // Taking a cell out of one map leaves its twins' keys alone.
  made[2].erase("dir");
  EXPECT_EQ(toCompactJson(made[2]), R"({"entry":2,"ticker":2,"pnl":2})");
  EXPECT_EQ(toCompactJson(made[4]), R"({"entry":4,"ticker":4,"dir":4,"pnl":4})");
  EXPECT_TRUE(made[0].sameShape(made[4]));
}

TEST(TradeCells, ThreadsShareTextsSafely) {
  // Threads read, copy and let go cells whose texts are shared with every other thread's.
  const TradeCells shared = Json{{"dir", "Long"}, {"ticker", "ES"}, {"note", std::string(200, 'q')}};
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) {
      }
      for (int i = 0; i < 4000; ++i) {
        std::vector<TradeCells> held(3, shared);
        TradeCells own = Json{{"dir", "Long"}, {"ticker", i % 2 ? "ES" : "NQ"}};
        if (i % 3 == t % 3) held[1]["dir"] = "Short " + std::to_string(i);
        if (std::as_const(held[0])["dir"] != "Long" || std::as_const(held[2])["note"].get<std::string>().size() != 200 ||
            std::as_const(own)["ticker"] != (i % 2 ? "ES" : "NQ"))
          ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(shared["dir"], "Long");
  EXPECT_EQ(shared["note"], std::string(200, 'q'));
}

// Heap bytes in use by this process.
size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The heap that `trades` cell maps made from `rowOf(i)` take in this form and in a plain
// form of the same layout whose values are JSON values of their own (key pointer and value).
std::pair<size_t, size_t> cellsAndPlainBytes(int trades, const std::function<Json(int)>& rowOf) {
  std::vector<Json> rows;
  for (int i = 0; i < trades; ++i) rows.push_back(rowOf(i));
  using PlainCells = std::vector<std::pair<const CellKey*, Json>>;
  size_t plainBytes = 0;
  {
    std::vector<PlainCells> plain;
    plain.reserve(rows.size());
    const size_t before = heapInUse();
    for (const Json& row : rows) {
      PlainCells& cells = plain.emplace_back();
      cells.reserve(row.size());
      for (const auto& [key, value] : row.items()) cells.emplace_back(internCellKey(key), value);
    }
    plainBytes = heapInUse() - before;
  }
  std::vector<TradeCells> compact;
  compact.reserve(rows.size());
  const size_t before = heapInUse();
  for (const Json& row : rows) compact.emplace_back(row);
  return {heapInUse() - before, plainBytes};
}

TEST(TradeCells, UniqueTextsCostNoMoreAndRepeatedOnesFarLess) {
  constexpr int kTrades = 20000;
  const auto unique = [](int i) {
    const std::string n = std::to_string(i);
    return Json{{"ticker", "T" + n},
                {"note", "note number " + n},
                {"entry", "2024-01-01T09:30:00." + n + "Z"},
                {"comment", std::string(40, 'c') + n},
                {"pnl", 0.25 * i},
                {"won", i % 2 == 0}};
  };
  const auto repeated = [](int i) {
    return Json{{"ticker", i % 4 ? "ES" : "NQ"},
                {"dir", i % 3 ? "Long" : "Short"},
                {"result", i % 2 ? "Win" : "Loss"},
                {"session", "New York"},
                {"pnl", std::to_string((i * 37) % 20 - 9) + ".25"},
                {"won", i % 2 ? "true" : "false"}};
  };
  const auto [uniqueCells, uniquePlain] = cellsAndPlainBytes(kTrades, unique);
  EXPECT_LE(uniqueCells, uniquePlain + 64 * 1024) << "a sheet of unique texts";
  const auto [repeatedCells, repeatedPlain] = cellsAndPlainBytes(kTrades, repeated);
  EXPECT_LT(repeatedCells * 2, repeatedPlain) << "a sheet of repeated texts";
}

// Texts that come back thousands of trades later (prices) stay shared while every trade also
// brings texts met once (its times, a note), and a text met once that a trade holds in
// several cells is one block there.
TEST(TradeCells, TextsThatComeBackStaySharedAmongTextsMetOnce) {
  constexpr int kTrades = 30000, kPrices = 3000;
  std::vector<TradeCells> read;
  read.reserve(kTrades);
  for (int i = 0; i < kTrades; ++i) {
    const std::string n = std::to_string(i);
    read.emplace_back(Json{{"entry", "2024-01-01T09:30:00." + n + "Z"},
                           {"exit", "2024-01-01T10:30:00." + n + "Z"},
                           {"note", "note " + n},
                           {"px", std::to_string((i * 37) % kPrices) + ".25"},
                           {"level", "note " + n},
                           {"tags", "note " + n}});
  }
  std::set<const Json*> prices;
  for (const auto& cells : read) {
    prices.insert(&cells["px"]);
    EXPECT_EQ(&cells["note"], &cells["level"]);
    EXPECT_EQ(&cells["note"], &cells["tags"]);
  }
  // Each price in a block, one more for its first meeting, and a few more where the note of
  // texts met once lost it among the times and notes (every price in several blocks before).
  EXPECT_LE(prices.size(), size_t{3 * kPrices});
}

// A number, which most cells that are no text hold, costs its slot and its 16 bytes: no
// allocation of its own.
TEST(TradeCells, NumbersCostTheirSlotAndTheirValue) {
  constexpr int kTrades = 20000;
  const auto row = [](int i) {
    return Json{{"entry", 4000.25 + i}, {"exit", 4001.5 + i}, {"qty", i % 9 + 1},
                {"pnl", -12.5 * i}, {"fees", 2.04 + i / 100.0}, {"r", i / 7.0}};
  };
  const auto [bytes, plain] = cellsAndPlainBytes(kTrades, row);
  // Six slots and six values a trade in one block, and the allocator's own word.
  EXPECT_LE(bytes, size_t{kTrades} * (6 * 8 + 6 * 16 + 16) + 64 * 1024) << "plain form: " << plain;
  TradeCells cells = row(3);
  EXPECT_EQ(cells.toJson(), row(3));
  cells["pnl"] = "text now";
  cells["more"] = 1.5;
  EXPECT_EQ(cells["entry"], 4003.25);
  EXPECT_EQ(cells["pnl"], "text now");
  EXPECT_EQ(cells.size(), 7u);
}

// A cell whose text repeats from trade to trade, or that holds null, true or false, costs
// the trade one pointer: its value lives in a block shared by every equal one.
TEST(TradeCells, RepeatedAndFixedValuesCostAPointerACell) {
  constexpr int kTrades = 20000;
  const auto row = [](int i) {
    return Json{{"ticker", i % 4 ? "ES" : "NQ"}, {"dir", i % 3 ? "Long" : "Short"},
                {"session", "New York"},         {"won", i % 2 == 0},
                {"plan", i % 5 == 0},            {"note", nullptr}};
  };
  const auto [bytes, plain] = cellsAndPlainBytes(kTrades, row);
  // Six pointers a trade and the allocator's own word, rounded as it rounds.
  EXPECT_LE(bytes, size_t{kTrades} * 64 + 64 * 1024) << "plain form: " << plain;
  std::vector<TradeCells> cells;
  for (int i = 0; i < 3; ++i) cells.emplace_back(row(i));
  EXPECT_EQ(cells[0].toJson(), row(0));
  const auto& read = cells;
  EXPECT_EQ(&read[0]["won"], &read[2]["won"]);
  EXPECT_EQ(&read[0]["note"], &read[1]["note"]);
  EXPECT_EQ(&read[0]["session"], &read[1]["session"]);
  // A write gives the cell a value of its own; the others keep theirs.
  cells[0]["won"] = false;
  EXPECT_EQ(read[2]["won"], true);
  EXPECT_EQ(read[1]["won"], false);
  EXPECT_NE(&read[0]["won"], &read[1]["won"]);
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
