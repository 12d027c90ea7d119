// Rows that copies share: a change through one holder never reaches another, and rows
// borrowed from a snapshot are never written.
#include "state/providers/json_map_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace vp::state_tests {
namespace {

using vp::state::JsonMapList;

std::string jsonListIds(const JsonMapList& list) {
  std::string out;
  for (const Json& r : list) out += r.value("id", std::string("?"));
  return out;
}

TEST(JsonMapList, ChangesThroughOneCopyStayInIt) {
  struct Case {
    const char* name;
    std::function<void(JsonMapList&)> change;
    const char* after;
  };
  const Case cases[] = {
      {"push_back", [](JsonMapList& l) { l.push_back({{"id", "d"}}); }, "abcd"},
      {"element", [](JsonMapList& l) { l[1]["id"] = "x"; }, "axc"},
      {"front through begin()", [](JsonMapList& l) { (*l.begin())["id"] = "y"; }, "ybc"},
      {"erase", [](JsonMapList& l) { l.erase(l.cbegin() + 1); }, "ac"},
      {"erase a range", [](JsonMapList& l) { l.erase(l.cbegin(), l.cbegin() + 2); }, "c"},
      {"insert", [](JsonMapList& l) { l.insert(l.cbegin() + 1, {{"id", "i"}}); }, "aibc"},
      {"clear", [](JsonMapList& l) { l.clear(); }, ""},
  };
  for (const auto& k : cases) {
    const JsonMapList original = {Json{{"id", "a"}}, Json{{"id", "b"}}, Json{{"id", "c"}}};
    JsonMapList copy = original;
    EXPECT_TRUE(copy.sharesRowsWith(original)) << k.name;
    k.change(copy);
    EXPECT_EQ(jsonListIds(copy), k.after) << k.name;
    EXPECT_EQ(jsonListIds(original), "abc") << k.name;
  }
}

TEST(JsonMapList, BorrowedRowsAreCopiedBeforeAChange) {
  auto rows = std::make_shared<const JsonMapList::Rows>(JsonMapList::Rows{Json{{"id", "a"}}});
  JsonMapList borrowed = JsonMapList::sharing(rows);
  EXPECT_EQ(&std::as_const(borrowed).front(), &rows->front());  // no copy to read
  borrowed.push_back({{"id", "b"}});            // alone with them, but they are not its own
  EXPECT_EQ(jsonListIds(borrowed), "ab");
  EXPECT_EQ(rows->size(), 1u);

  JsonMapList own = {Json{{"id", "a"}}};
  own.push_back({{"id", "b"}});
  own.front()["id"] = "z";  // unshared rows of its own change where they are
  EXPECT_EQ(jsonListIds(own), "zb");
  EXPECT_EQ(Json(own), Json::parse(R"([{"id":"z"},{"id":"b"}])"));
  EXPECT_EQ(own, (JsonMapList{Json{{"id", "z"}}, Json{{"id", "b"}}}));
  EXPECT_TRUE(JsonMapList().sharesRowsWith(JsonMapList()));
}

}  // namespace
}  // namespace vp::state_tests
