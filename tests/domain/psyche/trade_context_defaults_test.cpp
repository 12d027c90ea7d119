/*
 * Holds fixed the default trade context options, their stored JSON, and the way a cell's text
 * becomes tags and a tag becomes a bucket. The JSON test rebuilds the expected text from its own
 * lists, so a renamed, moved or recoloured option shows up as a difference. The other tests cover
 * lookup and splitting apart from each other.
 */
#include "domain/psyche/trade_context_defaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vp {
namespace {

// The stored text of both maps: an upgrade step writes exactly these into existing
// TRADE_CONTEXT columns, and new columns get the same.
TEST(TradeContextDefaults, StoredJsonKeepsTheOptionOrderAndValues) {
  // The order of these lists is the expected order in storage: 13 technical options, then 5
  // psychological ones.
  const std::string technical[] = {"Gapped through stop", "Slippage",       "News spike",        "Wide spread",
                                   "Low liquidity",       "Platform issue", "Held overnight",    "Held over weekend",
                                   "Scaled in",           "Scaled out",     "Far target",        "Breakeven stop",
                                   "Session-only exit"};
  const std::string psychological[] = {"Revenge entry", "FOMO / chased", "Oversized after win",
                                       "Hesitated / cut early", "Broke my rules"};
  std::string colors, categories;
  for (const auto& o : technical) {
    // An empty string marks the first entry, which gets the opening brace; later ones get a comma.
    // The second loop needs no such test because the text has been started by then.
    colors += (colors.empty() ? "{\"" : ",\"") + o + "\":\"#76A5AF\"";
    categories += (categories.empty() ? "{\"" : ",\"") + o + "\":\"technical\"";
  }
  for (const auto& o : psychological) {
    colors += ",\"" + o + "\":\"#F6B26B\"";
    categories += ",\"" + o + "\":\"psychological\"";
  }
  colors += "}";
  categories += "}";
  EXPECT_EQ(toCompactJson(tradeContextDefaultsJson(kTradeContextDefaultColors)), colors);
  EXPECT_EQ(toCompactJson(tradeContextDefaultsJson(kTradeContextDefaultCategories)), categories);
  for (size_t i = 0; i < kTradeContextDefaultColors.size(); ++i)
    EXPECT_EQ(kTradeContextDefaultColors[i].first, kTradeContextDefaultCategories[i].first) << i;
}

TEST(TradeContextTaxonomy, BucketsIgnoreCaseAndOuterBlanksOnly) {
  struct Case {
    const char* tag;
    std::optional<std::string> bucket;
  };
  // Blanks inside a tag count: "FOMO/chased" lacks those around the slash and finds no bucket.
  const Case cases[] = {
      {" fomo / CHASED ", "psychological"}, {"Scaled in", "technical"},  {"SLIPPAGE", "technical"},
      {"FOMO/chased", std::nullopt},        {"My own tag", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tradeContextBucket(c.tag), c.bucket) << c.tag;
  // The enum is finer than the two stored buckets: "Scaled out" and "news spike" are both stored
  // as technical, yet one is system and the other mechanical.
  EXPECT_EQ(defaultTradeContextCategory("Scaled out"), TradeContextCategory::system);
  EXPECT_EQ(defaultTradeContextCategory("news spike"), TradeContextCategory::mechanical);
  EXPECT_EQ(tradeContextCategoryText(TradeContextCategory::psychological), "TradeContextCategory.psychological");
}

TEST(TradeContextTaxonomy, SplitsJsonAndCommaFormsAlike) {
  using Tags = std::vector<std::string>;
  struct Case {
    std::optional<std::string> cell;
    Tags tags;
  };
  // Empty elements vanish but repeated tags stay. A cell of just two quote characters holds no
  // tag, and a list in single quotes, which is not valid JSON, still loses its brackets and
  // quotes.
  const Case cases[] = {
      {R"(["Slippage","Revenge entry"])", {"Slippage", "Revenge entry"}},
      {"Slippage, Revenge entry", {"Slippage", "Revenge entry"}},
      {R"(["Slippage", "", "Revenge entry"])", {"Slippage", "Revenge entry"}},
      {"[]", {}},
      {"\"\"", {}},
      {"  ", {}},
      {std::nullopt, {}},
      {"Slippage", {"Slippage"}},
      {"Slippage, Slippage", {"Slippage", "Slippage"}},
      {"['slippage']", {"slippage"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitTradeContextTags(c.cell), c.tags) << c.cell.value_or("<null>");
}

}  // namespace
}  // namespace vp
