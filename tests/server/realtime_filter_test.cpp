#include "realtime_filter.h"

#include <gtest/gtest.h>

namespace {

using vp::cloud::realtime::filterCanMatch;
using vp::cloud::realtime::filterDecides;
using vp::cloud::realtime::filterSql;
using vp::cloud::realtime::parseChangeFilter;
using Json = nlohmann::json;

TEST(RealtimeFilter, ParsesTheSupportedFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    const char* column;
    const char* op;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"user_id=eq.abc", true, "user_id", "eq", {"abc"}},
      {"n=gte.3", true, "n", "gte", {"3"}},
      {"body=eq.a.b=c", true, "body", "eq", {"a.b=c"}},
      {"body=eq.", true, "body", "eq", {""}},
      {R"(s=in.(a,"b,c",d))", true, "s", "in", {"a", "b,c", "d"}},
      {R"(s=in.("q\"uote"))", true, "s", "in", {"q\"uote"}},
      {"s=like.a%", false, "", "", {}},
      {"s=in.a,b", false, "", "", {}},
      {"s=in.()", false, "", "", {}},
      {R"(s=in.("open)", false, "", "", {}},
      {"=eq.1", false, "", "", {}},
      {"noequals", false, "", "", {}},
      {"s=eq", false, "", "", {}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parseChangeFilter(c.text, error);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text << ": " << error;
    if (!parsed) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(parsed->column, c.column) << c.text;
    EXPECT_EQ(parsed->op, c.op) << c.text;
    EXPECT_EQ(parsed->values, c.values) << c.text;
  }
  std::string error;
  std::string longList = "s=in.(";
  for (int i = 0; i < 101; ++i) longList += (i ? ",x" : "x");
  EXPECT_FALSE(parseChangeFilter(longList + ")", error));
  EXPECT_FALSE(parseChangeFilter(std::string("s=eq.a\0b", 8), error));
}

TEST(RealtimeFilter, RulesOutARowOnlyWhenThatIsCertain) {
  const std::string id = "7b0c5f3e-1d2a-4c3b-9e8f-0a1b2c3d4e5f";
  const std::string other = "00000000-1d2a-4c3b-9e8f-0a1b2c3d4e5f";
  const Json row = {{"user_id", id}, {"n", 5}, {"body", "Text"}, {"gone", nullptr}};
  struct Case {
    std::string filter;
    bool canMatch;
    std::optional<bool> decides;  // whether it passes, when certain without the database
  };
  const Case cases[] = {
      {"user_id=eq." + id, true, true},
      {"user_id=eq.7B0C5F3E-1D2A-4C3B-9E8F-0A1B2C3D4E5F", true, true},
      {"user_id=eq." + other, false, false},
      {"user_id=neq." + id, false, false},
      {"user_id=in.(" + other + "," + id + ")", true, true},
      {"user_id=in.(" + other + ")", false, false},
      {"n=gt.4", true, true},
      {"n=gt.5", false, false},
      {"n=lte.5", true, true},
      {"n=lt.2", false, false},
      {"n=eq.5.0", true, std::nullopt},  // a decimal: the database decides
      {"body=eq.text", true, std::nullopt},  // a text compares by its column's collation and type
      {"gone=eq.x", false, false},
      {"gone=neq.x", false, false},
      {"absent=eq.x", true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = parseChangeFilter(c.filter, error);
    ASSERT_TRUE(parsed) << c.filter;
    EXPECT_EQ(filterCanMatch(*parsed, row), c.canMatch) << c.filter;
    EXPECT_EQ(filterDecides(*parsed, row), c.decides) << c.filter;
  }
}

TEST(RealtimeFilter, BindsEveryValue) {
  std::string error;
  const auto in = parseChangeFilter(R"(s=in.(a,"b\"c"))", error);
  vp::cloud::rest::SqlParams params;
  EXPECT_EQ(filterSql(*in, "t", params), R"( AND t."s" = ANY($1))");
  EXPECT_EQ(params.values().at(0), std::optional<std::string>(R"({"a","b\"c"})"));
  const auto lt = parseChangeFilter("s\"x=lt.'; drop table t; --", error);
  EXPECT_EQ(filterSql(*lt, "t", params), R"( AND t."s""x" < $2)");
  EXPECT_EQ(params.values().at(1), std::optional<std::string>("'; drop table t; --"));
}

}  // namespace
