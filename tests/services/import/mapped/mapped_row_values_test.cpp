/*
 * Checks the values worked out from one mapped row: profit and fees, the required fields that no
 * mapping covers, the fingerprints and the line shown for a candidate. The functions find a cell
 * by going from a semantic type to a column id and from there to the row's text, so the tests
 * build that link either as an index or as a list of mappings. Amounts are compared as text, which
 * makes the number of decimal places part of what is checked. The display test changes the
 * process's local time zone and has to set it back.
 */
#include "services/import/mapped/mapped_row_values.h"

#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"
#include "services/import/fingerprint/fingerprint_service.h"

namespace vp {
namespace {

// Column ids equal their semantic types, so a case reads as type -> cell.
SemanticColumnIndex indexOf(std::initializer_list<const char*> types) {
  SemanticColumnIndex index;
  for (const char* t : types) index[t] = t;
  return index;
}

// An index with a column for every type that the cases read or expect, so a result that is missing
// was held back by the rules and not by the lack of a column.
const SemanticColumnIndex kFull = indexOf({"ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "DIRECTION", "TICKER", "COMMISSIONS",
                                           "FEE", "PNL_GROSS", "PNL_NET", "TOTAL_FEE", "MULTIPLIER", "ASSET_CLASS"});

struct PnlCase {
  const char* name;
  OrderAssetClass assetClass;
  MappedRowCells cells;
  MappedRowCells expected;  // only these keys are checked; "" means absent
};

void expectCase(const PnlCase& c) {
  // fillComputedPnl writes into the cells it is given, so it works on a copy and the case keeps
  // its input.
  MappedRowCells cells = c.cells;
  fillComputedPnl(c.assetClass, kFull, cells);
  for (const auto& [key, want] : c.expected) {
    auto it = cells.find(key);
    // A key that is absent and a cell that is there but empty count as the same here.
    EXPECT_EQ(it == cells.end() ? std::string() : it->second, want) << c.name << " / " << key;
  }
}

TEST(FillComputedPnl, Cases) {
  // The base trade loses money: a short from 100 to 110 with 2 units gives (100 - 110) * 2 = -20.
  // Most cases change one or two cells of it.
  const MappedRowCells shortTrade = {
      {"ENTRY_PRICE", "100"}, {"EXIT_PRICE", "110"}, {"QUANTITY", "2"}, {"DIRECTION", "Short"}};
  auto with = [&](MappedRowCells extra) {
    MappedRowCells m = shortTrade;
    // Assignment replaces a cell of the base trade, which is how the direction cases turn the
    // short into a long.
    for (auto& [k, v] : extra) m[k] = v;
    return m;
  };
  // Stocks use a factor of 1, so the gross stays -20. Options multiply by 100 to -2000, and the
  // future ESM4 gets 50 from its root, giving -1000, while an unknown root falls back to 1. In
  // mixed mode a MULTIPLIER cell of 50 decides. A 0 there is passed over, and the ASSET_CLASS cell
  // " Option ", trimmed and in any case, gives 100.
  static const OrderAssetClass kStocks = OrderAssetClass::stocksForexCrypto;
  // Fees count as costs whatever their sign: -1.5 and 0.5 make a total of 2, so the net is -20 - 2
  // = -22. Without a fee neither net nor total is written. Cells already filled are kept: a given
  // gross of 7 with a fee of 1 gives a net of 6 even without prices, and a given net stops the
  // whole computation, so gross and total stay absent too.
  const PnlCase cases[] = {
      {"fees give net and total", kStocks, with({{"COMMISSIONS", "-1.5"}, {"FEE", "0.5"}}),
       {{"PNL_GROSS", "-20"}, {"PNL_NET", "-22"}, {"TOTAL_FEE", "2"}}},
      {"no fee writes only gross", kStocks, shortTrade, {{"PNL_GROSS", "-20"}, {"PNL_NET", ""}, {"TOTAL_FEE", ""}}},
      {"decimal comma fee", kStocks, with({{"COMMISSIONS", "1,5"}}), {{"PNL_NET", "-21.5"}, {"TOTAL_FEE", "1.5"}}},
      // Money cells with a currency sign or a thousands separator are read as money.
      {"currency sign fee", kStocks, with({{"COMMISSIONS", "$1.25"}}), {{"TOTAL_FEE", "1.25"}}},
      {"thousands separator fee", kStocks, with({{"FEE", "1,000.50"}}), {{"TOTAL_FEE", "1000.5"}}},
      {"bracketed fee", kStocks, with({{"FEE", "(2.00)"}}), {{"TOTAL_FEE", "2"}, {"PNL_NET", "-22"}}},
      {"net present stops", kStocks, with({{"PNL_NET", "5"}, {"FEE", "1"}}), {{"PNL_GROSS", ""}, {"TOTAL_FEE", ""}}},
      {"gross given is kept", kStocks, {{"PNL_GROSS", "7"}, {"FEE", "1"}}, {{"PNL_GROSS", "7"}, {"PNL_NET", "6"}}},
      {"total fee given is kept", kStocks, with({{"FEE", "1"}, {"TOTAL_FEE", "3"}}), {{"TOTAL_FEE", "3"}}},
      {"missing quantity computes nothing", kStocks, {{"ENTRY_PRICE", "1"}, {"EXIT_PRICE", "2"}, {"FEE", "1"}},
       {{"PNL_GROSS", ""}, {"PNL_NET", ""}}},
      {"long by default", kStocks, {{"ENTRY_PRICE", "1"}, {"EXIT_PRICE", "2"}, {"QUANTITY", "3"}}, {{"PNL_GROSS", "3"}}},
      // A broker's file that writes the side of the opening order rather than the direction.
      {"Sell in any case and blanks is a short", kStocks, with({{"DIRECTION", " SELL "}}), {{"PNL_GROSS", "-20"}}},
      {"S is a short", kStocks, with({{"DIRECTION", "s"}}), {{"PNL_GROSS", "-20"}}},
      {"Buy is a long", kStocks, with({{"DIRECTION", "Buy"}}), {{"PNL_GROSS", "20"}}},
      {"options x100", OrderAssetClass::options, shortTrade, {{"PNL_GROSS", "-2000"}}},
      {"futures root multiplier", OrderAssetClass::futures, with({{"TICKER", "ESM4"}}), {{"PNL_GROSS", "-1000"}}},
      {"futures unknown root", OrderAssetClass::futures, with({{"TICKER", "QQQQ"}}), {{"PNL_GROSS", "-20"}}},
      {"mixed multiplier cell", OrderAssetClass::mixed, with({{"MULTIPLIER", "50"}}), {{"PNL_GROSS", "-1000"}}},
      {"mixed option kind", OrderAssetClass::mixed, with({{"MULTIPLIER", "0"}, {"ASSET_CLASS", " Option "}}),
       {{"PNL_GROSS", "-2000"}}},
      {"mixed neither", OrderAssetClass::mixed, shortTrade, {{"PNL_GROSS", "-20"}}},
      // Amounts as the statistics read them: to the places their inputs hold, without the
      // binary noise (410.2 - 405.1 is 5.099999999999966; 0.1 + 0.2 is 0.30000000000000004).
      {"short to the cent", kStocks,
       {{"ENTRY_PRICE", "410.20"}, {"EXIT_PRICE", "405.10"}, {"QUANTITY", "5"}, {"DIRECTION", "Short"},
        {"COMMISSIONS", "0.1"}, {"FEE", "0.2"}},
       {{"PNL_GROSS", "25.5"}, {"PNL_NET", "25.2"}, {"TOTAL_FEE", "0.3"}}},
      {"forex keeps its places", kStocks,
       {{"ENTRY_PRICE", "1.23456"}, {"EXIT_PRICE", "1.23466"}, {"QUANTITY", "1000"}, {"FEE", "0.0123"}},
       {{"PNL_GROSS", "0.1"}, {"PNL_NET", "0.0877"}, {"TOTAL_FEE", "0.0123"}}},
      {"fractional quantity", kStocks,
       {{"ENTRY_PRICE", "0.3"}, {"EXIT_PRICE", "0.6"}, {"QUANTITY", "0.125"}}, {{"PNL_GROSS", "0.0375"}}},
  };
  // Rounding must not cut small amounts to cents: 0.0001 * 1000 is 0.1 gross, less a fee of 0.0123
  // leaves 0.0877, and 0.3 * 0.125 stays 0.0375.
  for (const auto& c : cases) expectCase(c);
}

TEST(FillComputedPnl, NoColumnsNoWrites) {
  MappedRowCells cells = {{"a", "100"}};
  // With an empty index there is no column to write to, so the single cell must remain the only
  // one. An entry added under some default key would raise the size.
  fillComputedPnl(OrderAssetClass::stocksForexCrypto, {}, cells);
  EXPECT_EQ(cells.size(), 1u);
}

TEST(FindUnmappedRequiredFields, TradesAndOrders) {
  ColumnMapping ticker;
  ticker.sourceIndex = 0;
  ticker.targetSemanticType = "TICKER";
  ColumnMapping byColumn;  // covered through the template column's type
  byColumn.sourceIndex = 1;
  byColumn.targetColumnId = "c9";
  db::TemplateColumn dir;
  dir.id = "c9";
  dir.semanticType = "DIRECTION";
  // TICKER is covered by the mapping's own type and DIRECTION through column c9, so the two times
  // remain. The result is compared as a list, so its order counts.
  EXPECT_EQ(findUnmappedRequiredFields({ticker, byColumn}, {dir}, ImportMode::trades),
            (std::vector<std::string>{"ENTRY_DATETIME", "EXIT_DATETIME"}));
  ColumnMapping avg;
  avg.targetSemanticType = "AVG_PRICE";
  // Orders have their own list: ORDER_SIDE is asked for and DIRECTION is not. The column list is
  // empty, so the types on the mappings are enough by themselves.
  EXPECT_EQ(findUnmappedRequiredFields({ticker, avg}, {}, ImportMode::orders),
            (std::vector<std::string>{"ORDER_SIDE", "QUANTITY", "FILL_TIME", "EXTERNAL_ID"}));
}

TEST(RowFingerprints, NeedTickerDirectionAndEntryTime) {
  std::vector<ColumnMapping> mappings;
  int i = 0;
  // NOTE is the one type in this list that plays no part in a fingerprint. The other four do.
  for (const char* type : {"TICKER", "DIRECTION", "ENTRY_DATETIME", "QUANTITY", "NOTE"}) {
    ColumnMapping m;
    m.sourceIndex = i++;
    m.targetColumnId = std::string("c_") + type;
    m.targetSemanticType = type;
    mappings.push_back(m);
  }
  const MappedRowCells row = {{"c_TICKER", "AAPL"},
                              {"c_DIRECTION", "Long"},
                              {"c_ENTRY_DATETIME", "2024-03-07T14:05:00.000Z"},
                              {"c_QUANTITY", "10"},
                              {"c_NOTE", "first"}};
  const auto fp = rowFingerprints(mappings, row);
  ASSERT_TRUE(fp.strict && fp.loose);
  // The cells are text and are parsed first: 2024-03-07T14:05:00Z is 1709820300000 in
  // milliseconds, and "10" becomes 10.0. Fields without a mapping go in as nullopt, so the
  // expected call has to leave them unset as well.
  EXPECT_EQ(*fp.strict, FingerprintService::computeStrict("AAPL", "Long", 1709820300000, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, 10.0));
  auto other = row;
  other["c_NOTE"] = "second";  // unmapped to a fingerprint field
  EXPECT_EQ(rowFingerprints(mappings, other).strict, fp.strict);
  // The quantity is optional for a fingerprint, but it is part of the strict one when present.
  other["c_QUANTITY"] = "11";
  EXPECT_NE(rowFingerprints(mappings, other).strict, fp.strict);
  // Each pass removes one cell from a fresh copy, so every one of the three is shown to be
  // required by itself.
  for (const char* missing : {"c_TICKER", "c_DIRECTION", "c_ENTRY_DATETIME"}) {
    auto cut = row;
    cut.erase(missing);
    EXPECT_FALSE(rowFingerprints(mappings, cut).strict) << missing;
  }
  auto unreadable = row;
  // A time that cannot be parsed counts as missing, and the loose fingerprint is withheld too.
  unreadable["c_ENTRY_DATETIME"] = "yesterday";
  EXPECT_FALSE(rowFingerprints(mappings, unreadable).loose);
}

TEST(CandidateDisplayLine, LocalTimeAndParts) {
  std::vector<ColumnMapping> mappings;
  for (const char* type : {"ENTRY_DATETIME", "TICKER", "DIRECTION", "QUANTITY", "ENTRY_PRICE", "EXIT_PRICE",
                           "PNL_GROSS", "PNL_NET"}) {
    ColumnMapping m;
    m.targetColumnId = std::string("c_") + type;
    m.targetSemanticType = type;
    mappings.push_back(m);
  }
  // The stored time is UTC, so 14:05 must be shown as 15:05. Without a fixed zone the result would
  // depend on the machine that runs the test.
  setLocalZoneForTesting(findZone("Europe/Paris").zone);  // UTC+1 in March
  MappedRowCells cells = {{"c_ENTRY_DATETIME", "2024-03-07T14:05:00.000Z"},
                          {"c_TICKER", "AAPL"},
                          {"c_DIRECTION", "Long"},
                          {"c_QUANTITY", "10.0"},
                          {"c_ENTRY_PRICE", "187.5"},
                          {"c_EXIT_PRICE", "189.0"},
                          {"c_PNL_GROSS", "20.0"},
                          {"c_PNL_NET", "15.0"}};
  // Quantity and prices appear as written, so "10.0" keeps its zero. The net of 15.0 is shown in
  // place of the gross of 20.0.
  EXPECT_EQ(candidateDisplayLine(mappings, cells),
            "03/07 15:05 \u00b7 AAPL \u00b7 Long \u00b7 10.0 \u00b7 187.5\u2192189.0 \u00b7 15.0");
  // Parts that are missing or unreadable vanish together with their separator. An exit price
  // without an entry keeps its arrow, and an empty net lets the gross of 20.0 take its place.
  MappedRowCells partial = {{"c_ENTRY_DATETIME", "not a time"}, {"c_TICKER", "AAPL"}, {"c_EXIT_PRICE", "2"},
                            {"c_PNL_GROSS", "20.0"}, {"c_PNL_NET", ""}};
  EXPECT_EQ(candidateDisplayLine(mappings, partial), "AAPL \u00b7 \u21922 \u00b7 20.0");
  // The zone is shared state that outlives this test. The checks above are EXPECT and not ASSERT,
  // so a failed one still lets control reach this call.
  setLocalZoneForTesting(nullptr);
}

}  // namespace
}  // namespace vp
