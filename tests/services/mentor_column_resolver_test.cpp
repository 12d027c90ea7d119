// Which of a mentee's columns the mentor sees, and in which order.
#include "services/mentor_column_resolver.h"

#include <gtest/gtest.h>

namespace vp {
namespace {

// A missing or non-text id is written as "?", which keeps such a column visible in the compared
// order. Checking the type first avoids the exception that get would throw for a number.
std::vector<std::string> resolvedIds(const std::vector<Json>& columns) {
  std::vector<std::string> ids;
  for (const auto& c : columns) ids.push_back(c.contains("id") && c["id"].is_string() ? c["id"].get<std::string>() : "?");
  return ids;
}

// The nullptr defaults and arguments become JSON null, so the key is present with a null value.
// That differs from a missing key, which the tests build by hand.
Json resolverColumn(const std::string& id, Json visible = true, Json type = nullptr) {
  return Json{{"id", id}, {"is_visible", visible}, {"semantic_type", type}};
}

// Columns are filtered first and ordered afterwards, so an order cannot bring back a hidden
// column. In the last case the order is a, zz, d, d, b: a is hidden by the mentor, b by the
// mentee, zz is unknown and the second d is a repeat. Only d remains, followed by c, swap and e as
// given.
TEST(MentorColumnResolver, KeepsVisibleApplicableUnhiddenColumnsInTheOverridesOrder) {
  const std::vector<Json> columns = {
      resolverColumn("a"),
      resolverColumn("b", false),                    // hidden by the mentee
      resolverColumn("c", nullptr),                  // null shows
      Json{{"id", "d"}, {"semantic_type", "TICKER"}},  // missing shows
      resolverColumn("swap", true, "SWAP"),          // only for oanda
      resolverColumn("e"),
  };
  struct Case {
    const char* name;
    std::optional<std::string> broker;
    std::set<std::string> hidden;
    std::optional<std::vector<std::string>> order;
    std::vector<std::string> want;
  } cases[] = {
      {"as given, no broker keeps every type", std::nullopt, {}, std::nullopt, {"a", "c", "d", "swap", "e"}},
      {"a broker drops what does not apply", std::string("ib_flex"), {}, std::nullopt, {"a", "c", "d", "e"}},
      {"its own broker keeps it", std::string("oanda"), {}, std::nullopt, {"a", "c", "d", "swap", "e"}},
      {"hidden by the mentor", std::nullopt, {"a", "e"}, std::nullopt, {"c", "d", "swap"}},
      {"an empty order is no order", std::nullopt, {}, std::vector<std::string>{}, {"a", "c", "d", "swap", "e"}},
      {"the order first, the rest after in their order", std::nullopt, {}, std::vector<std::string>{"e", "c"},
       {"e", "c", "a", "d", "swap"}},
      {"an order naming a hidden, an unknown and a repeated id", std::nullopt, {"a"},
       std::vector<std::string>{"a", "zz", "d", "d", "b"}, {"d", "c", "swap", "e"}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(resolvedIds(resolveMentorVisibleColumns(columns, k.broker, k.hidden, k.order)), k.want) << k.name;
}

// The column without an id and the one with the number 3 share the empty id once an order applies,
// so three columns become two.
TEST(MentorColumnResolver, ColumnsWithoutATextIdAppearOnceUnderTheEmptyId) {
  const std::vector<Json> columns = {Json{{"is_visible", true}}, resolverColumn("a"), Json{{"id", 3}}};
  EXPECT_EQ(resolvedIds(resolveMentorVisibleColumns(columns, std::nullopt, {}, std::vector<std::string>{"a"})),
            (std::vector<std::string>{"a", "?"}));
  // Without an order they are handed back as given.
  EXPECT_EQ(resolveMentorVisibleColumns(columns, std::nullopt).size(), 3u);
}

}  // namespace
}  // namespace vp
