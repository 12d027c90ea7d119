/*
 * Checks how import headers are matched to journal columns, registry types and order fields.
 * suggestMappings returns its suggestions in header order, each holding the header, a type, a
 * column id if there is one, and a score; matchScore is also checked alone for single pairs of
 * texts. The suggestions of one call depend on each other: a column or type given to an earlier
 * header is not given again, so the order and the company of the headers matter in these lists.
 * The orders-mode calls pass no columns and no registry.
 */
#include <gtest/gtest.h>

#include "services/import/mapping/mapping_suggestions.h"

namespace vp {
namespace {

// Each entry is a column id, its title and its type. There is no PNL_NET column here, though the
// registry has that type, so a "Net PnL" header can get a type without a column id.
const std::vector<MappingColumn> kColumns = {
    {"c1", "Entry Price", "ENTRY_PRICE"}, {"c2", "Ticker", "TICKER"}, {"c3", "Quantity", "QUANTITY"}};

// A few rows of the seeded registry, in seed order.
const std::vector<RegistryField> kRegistry = {
    {"ENTRY_DATETIME", "Entry Date, Time"}, {"TICKER", "Ticker"},        {"DIRECTION", "Direction"},
    {"RISK_RESULT", "Gross R"},             {"SESSION", "Session"},      {"ENTRY_PRICE", "Entry Price"},
    {"QUANTITY", "Quantity"},               {"COMMISSIONS", "Commissions"}, {"PNL_NET", "Net PnL"},
    {"NOTE", "Note"}};

// With an empty registry the types can come from the columns alone. A header equal to the title
// scores 1.0, while "Symbol" and "Qty" reach their columns as synonyms at 0.75.
TEST(SuggestMappings, TemplateColumnsBySynonymAndName) {
  auto s = suggestMappings({"Entry Price", "Symbol", "Qty"}, kColumns, {});
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (MappingSuggestion{"Entry Price", "ENTRY_PRICE", "c1", 1.0}));
  EXPECT_EQ(s[1], (MappingSuggestion{"Symbol", "TICKER", "c2", 0.75}));
  EXPECT_EQ(s[2], (MappingSuggestion{"Qty", "QUANTITY", "c3", 0.75}));
}

TEST(SuggestMappings, MatchScores) {
  EXPECT_EQ(matchScore("date", "Entry Date", std::nullopt), 0.8);
  // "entry" is part of both the title and the type, and the title's 0.8 is the result.
  EXPECT_EQ(matchScore("entry", "Entry Price", std::string_view("ENTRY_PRICE")), 0.8);
  EXPECT_EQ(matchScore("entry_price", "Open", std::string_view("ENTRY_PRICE")), 1.0);
  EXPECT_EQ(matchScore("pnlnetusd", "Result", std::string_view("PNL_NET")), 0.7);  // type before synonym
  EXPECT_EQ(matchScore("realized pnl", "Result", std::string_view("PNL_NET")), 0.75);
  EXPECT_EQ(matchScore("", "", std::nullopt), 1.0);
  // An empty string is contained in every string, so a plain containment test would give 0.8 here.
  EXPECT_EQ(matchScore("", "Ticker", std::string_view("TICKER")), 0.0);
}

TEST(SuggestMappings, OneColumnOneHeaderAndRegistryTypes) {
  // "Ticker" and "ticker" differ only in case and aim at the same column, so the second is left
  // with nothing, not even the registry's TICKER type. The last argument lists the types that must
  // not be suggested.
  auto s = suggestMappings({"Ticker", "ticker", "Net PnL", "Risk Result", "", "Gross R"}, kColumns, kRegistry,
                           {"RISK_RESULT"});
  EXPECT_EQ(s[0], (MappingSuggestion{"Ticker", "TICKER", "c2", 1.0}));
  EXPECT_EQ(s[1], (MappingSuggestion{"ticker", std::nullopt, std::nullopt, 0.0}));  // column taken
  EXPECT_EQ(s[2], (MappingSuggestion{"Net PnL", "PNL_NET", std::nullopt, 1.0}));    // no such column yet
  EXPECT_FALSE(s[3].semanticType);  // excluded type is never suggested
  EXPECT_FALSE(s[4].semanticType);  // empty header
  // "Gross R" is the registry's exact label for RISK_RESULT, so only the exclusion keeps it from a
  // full match.
  EXPECT_FALSE(s[5].semanticType);
}

TEST(SuggestMappings, OnlyTheStartOfALongHeaderIsScored) {
  const std::string padding(300, 'x');
  // Under a multi-byte letter, the cut falls on a character boundary.
  const std::string cyrillic = "\xD0\xB4";
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += cyrillic;
  // The wide text is 300 two-byte letters, 600 bytes, so a cut made at a fixed byte could leave
  // half a letter at the end.
  auto s = suggestMappings({"Symbol" + padding, padding + "Symbol", wide + "Ticker", wide}, kColumns, kRegistry);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].header, "Symbol" + padding);  // the header itself is kept whole
  EXPECT_EQ(s[0].semanticType.value_or(""), "TICKER");
  EXPECT_FALSE(s[1].semanticType);  // "Symbol" lies past the scored start
  EXPECT_FALSE(s[2].semanticType);
  EXPECT_FALSE(s[3].semanticType);
  // The same word scores nothing behind 300 characters of padding and is found in front of it.
  // Columns and registry can stay empty because orders mode matches against the order fields.
  EXPECT_EQ(suggestMappings({padding + "Qty"}, {}, {}, {}, ImportMode::orders)[0].score, 0.0);
  EXPECT_EQ(suggestMappings({"Qty" + padding}, {}, {}, {}, ImportMode::orders)[0].semanticType.value_or(""),
            "QUANTITY");
}

// "Qty" comes before "Quantity" and takes QUANTITY; likewise "Fill Time" leaves no FILL_TIME for
// "Time". The later headers are only checked for not repeating the type, so they may get another
// one or none.
TEST(SuggestMappings, OrdersMode) {
  auto s = suggestMappings({"Fill Time", "Time", "Execution Price (F)", "Qty", "Quantity", "", "B/S"}, {}, {}, {},
                           ImportMode::orders);
  EXPECT_EQ(s[0], (MappingSuggestion{"Fill Time", "FILL_TIME", std::nullopt, 1.0}));
  EXPECT_EQ(s[2], (MappingSuggestion{"Execution Price (F)", "ORDER_PRICE", std::nullopt, 0.85}));
  EXPECT_EQ(s[3], (MappingSuggestion{"Qty", "QUANTITY", std::nullopt, 1.0}));
  EXPECT_NE(s[4].semanticType, std::optional<std::string>("QUANTITY"));  // first header keeps it
  EXPECT_EQ(s[5], (MappingSuggestion{"", std::nullopt, std::nullopt, 0.0}));
  EXPECT_EQ(s[6].semanticType.value_or(""), "ORDER_SIDE");
  EXPECT_NE(s[1].semanticType, std::optional<std::string>("FILL_TIME"));
}

// Against the default template's columns (as a fresh journal has them) and the registry.
TEST(SuggestMappings, DateTimeAndFeeHeadersOfAFreshJournal) {
  // TOTAL_FEE is the only fee type with a column here. That is why a lone "Fees" or "Commission"
  // header goes to it, and why the separate kinds below come back without a column id.
  const std::vector<MappingColumn> defaults = {
      {"entry", "Entry Date, Time", "ENTRY_DATETIME"}, {"ticker", "Ticker", "TICKER"},
      {"dir", "Direction", "DIRECTION"},               {"eprice", "Entry Price", "ENTRY_PRICE"},
      {"exit", "Exit Date, Time", "EXIT_DATETIME"},    {"xprice", "Exit Price", "EXIT_PRICE"},
      {"fee", "Total Fee", "TOTAL_FEE"},               {"net", "Net PnL", "PNL_NET"}};
  const std::vector<RegistryField> registry = {
      {"ENTRY_DATETIME", "Entry Date, Time"}, {"EXIT_DATETIME", "Exit Date, Time"}, {"FEE", "Fee"},
      {"TOTAL_FEE", "Total Fee"},             {"COMMISSIONS", "Commissions"},       {"SWAP", "Swap"},
      {"EXIT_PRICE", "Exit Price"},           {"ENTRY_PRICE", "Entry Price"}};
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::pair<const char*, const char*>> expected;  // (type, column) per header; "" for none
  };
  const Case cases[] = {
      {{"Entry Time", "Exit Time"}, {{"ENTRY_DATETIME", "entry"}, {"EXIT_DATETIME", "exit"}}},
      {{"Open Time", "Close Time"}, {{"ENTRY_DATETIME", "entry"}, {"EXIT_DATETIME", "exit"}}},
      {{"Entry Date", "Exit Date"}, {{"ENTRY_DATETIME", "entry"}, {"EXIT_DATETIME", "exit"}}},
      {{"entry_time", "CLOSE-TIME"}, {{"ENTRY_DATETIME", "entry"}, {"EXIT_DATETIME", "exit"}}},
      // Prices keep their own headers: the date-time forms are matched whole only.
      {{"Open", "Close"}, {{"ENTRY_PRICE", "eprice"}, {"EXIT_PRICE", "xprice"}}},
      {{"Fees"}, {{"TOTAL_FEE", "fee"}}},
      {{"Commission"}, {{"TOTAL_FEE", "fee"}}},
      // Two fee columns keep their kinds, which the total fee sums; so do a fee and a total.
      {{"Fees", "Commission"}, {{"FEE", ""}, {"COMMISSIONS", ""}}},
      {{"Fees", "Total Fee"}, {{"FEE", ""}, {"TOTAL_FEE", "fee"}}},
      {{"Fees", "Swap"}, {{"FEE", ""}, {"SWAP", ""}}},
  };
  // Each case is a call of its own, because the type of a fee header depends on which other
  // headers stand beside it.
  for (const auto& k : cases) {
    const auto s = suggestMappings(k.headers, defaults, registry, {"RISK_RESULT"});
    // Must stop the test on a mismatch, since the loop below indexes the expected list by
    // suggestion.
    ASSERT_EQ(s.size(), k.expected.size());
    for (size_t i = 0; i < s.size(); ++i) {
      SCOPED_TRACE(k.headers[i]);
      EXPECT_EQ(s[i].semanticType.value_or(""), k.expected[i].first);
      EXPECT_EQ(s[i].columnId.value_or(""), k.expected[i].second);
    }
  }
  // A template with a fee column of its own keeps "Fees" on that kind.
  auto withFee = defaults;
  // Now FEE has a column, so the lone "Fees" header no longer moves to the total.
  withFee.push_back({"own", "Fee", "FEE"});
  const auto s = suggestMappings({"Fees"}, withFee, registry);
  EXPECT_EQ(s[0].columnId.value_or(""), "own");
}

TEST(OrderFieldSpecs, SeventeenFieldsLookedUpByKey) {
  EXPECT_EQ(orderFieldSpecs().size(), 17u);
  // The lookup result is dereferenced on the next line, so a missing field has to end the test
  // here.
  ASSERT_TRUE(orderFieldSpecBySemantic("ORDER_PRICE"));
  EXPECT_EQ(orderFieldSpecBySemantic("ORDER_PRICE")->label, "Price");
  EXPECT_EQ(orderFieldText(orderFieldSpecBySemantic("UNDERLYING_SYMBOL")->field), "OrderField.underlyingSymbol");
  EXPECT_FALSE(orderFieldSpecBySemantic("NOPE"));
}

}  // namespace
}  // namespace vp
