/*
 * Checks the JSON helpers: compact writing that keeps key order, parsing that reports failure
 * without throwing, and readers that turn a loosely typed cell into text, number, flag or list.
 */
#include "domain/utils/json.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

TEST(JsonText, CompactKeepsOrderAndNonAscii) {
  Json j = Json::object();
  j["kind"] = "merge";
  j["b"] = 1;
  j["a"] = "Прибыль €";
  EXPECT_EQ(toCompactJson(j), R"({"kind":"merge","b":1,"a":"Прибыль €"})");
  // The lone byte FF is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(toCompactJson(Json("\xff")), "\"\xEF\xBF\xBD\"");  // invalid UTF-8 never throws
}

TEST(JsonText, ParseIsTolerant) {
  EXPECT_FALSE(parseJson("{broken"));
  // Text that isn't an object yields an empty object, so a caller can look up keys straight away.
  EXPECT_TRUE(parseJsonObject("[1,2]").empty());
  EXPECT_TRUE(parseJsonObject("").is_object());
  EXPECT_EQ(parseJsonObject(R"({"x":1})")["x"], 1);
}

TEST(JsonCells, ReadersByType) {
  Json cells = parseJsonObject(R"({"t":"abc","n":1.5,"i":3,"b":true,"s":"2.5","l":["A","B",1],
                                   "js":"[\"X\",\"Y\"]","nul":null,"o":{"k":1}})");
  EXPECT_EQ(jsonText(cells["t"]), "abc");
  EXPECT_EQ(jsonText(cells["n"]), "1.5");
  EXPECT_EQ(jsonText(cells["i"]), "3");
  EXPECT_EQ(jsonText(cells["b"]), "true");
  EXPECT_FALSE(jsonText(cells["nul"]));
  EXPECT_FALSE(jsonText(cells["l"]));
  EXPECT_EQ(jsonNumber(cells["s"]), 2.5);
  EXPECT_FALSE(jsonNumber(cells["t"]));
  EXPECT_EQ(jsonBool(cells["b"]), true);
  EXPECT_EQ(jsonBool(Json(0)), false);
  EXPECT_FALSE(jsonBool(Json("yes")));
  // A list turns its number into text, a string holding a JSON array is unpacked, and plain text
  // becomes a list of one.
  EXPECT_EQ(jsonTextList(cells["l"]), (std::vector<std::string>{"A", "B", "1"}));
  EXPECT_EQ(jsonTextList(cells["js"]), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(jsonTextList(cells["t"]), (std::vector<std::string>{"abc"}));
  EXPECT_TRUE(jsonMember(cells, "missing").is_null());
  EXPECT_TRUE(jsonMember(Json(3), "x").is_null());
  EXPECT_EQ(jsonMember(cells["o"], "k"), 1);
}

}  // namespace
}  // namespace vp
