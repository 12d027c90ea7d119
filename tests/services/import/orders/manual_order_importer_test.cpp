/*
 * Runs small order tables through ManualOrderImporter and checks the trades, totals and counters
 * it returns, then checks the text helpers it shares rules with by table. An index maps each order
 * field to a cell position, and a test that needs further cells copies kBasic and adds to the
 * copy. The asset class decides both how a ticker is shortened and which multiplier prices the
 * trade. Unusable rows are counted and left out, while a missing required mapping throws before
 * any row matters.
 */
#include "services/import/orders/manual_order_importer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vp {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Index = std::map<OrderField, int>;
namespace orc = order_reconstruction;

// Columns of the fixture files: symbol, side, qty, price, time, status, commission.
const Index kBasic{{OrderField::ticker, 0},   {OrderField::side, 1},   {OrderField::quantity, 2},
                   {OrderField::price, 3},    {OrderField::fillTime, 4}, {OrderField::status, 5},
                   {OrderField::commission, 6}};

// The zone is fixed to UTC, so the results do not depend on the machine's time zone.
FillTimeParser utcParser() { return makeFillTimeParser(makeDateTimeOptions(std::nullopt, "UTC")); }

// Pads to two digits: 5 gives "2024-01-02T10:05:00Z". Minutes do not carry into the hour, so the
// argument has to stay within 0 to 59.
std::string atMinute(int minute) {
  return "2024-01-02T10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + ":00Z";
}

// Builds a new importer for each call, so no counter or symbol set carries over from one run to
// the next. Without a default multiplier the config field stays unset, which is not the same as
// passing 1.
ReconstructionResult runWith(OrderAssetClass assetClass, const Rows& rows, const Index& index = kBasic,
                             std::optional<double> defaultMultiplier = std::nullopt) {
  ReconstructionConfig config;
  config.assetClass = assetClass;
  config.defaultMultiplier = defaultMultiplier;
  return ManualOrderImporter(config).run(index, utcParser(), rows);
}

// "ESZ4" is cut to the root ES, whose multiplier is 50, so the gross is (5010 - 5000) * 2 * 50 =
// 1000. The fees 2.5 and -2.5 count as 5, not 0, which leaves 995. The second row also shows that
// an empty status is accepted as filled.
TEST(ManualOrderImporterTest, FuturesRoundTripGivesGrossFromRootMultiplier) {
  const Rows rows{{"ESZ4", "Buy", "2", "5000", atMinute(0), "Filled", "2.5"},
                  {"ESZ4", "Sell", "2", "5010", atMinute(5), "", "-2.5"}};
  const auto r = runWith(OrderAssetClass::futures, rows);
  ASSERT_EQ(r.trades.size(), 1u);
  const auto& t = r.trades[0];
  EXPECT_EQ(t.trade.symbol, "ES");
  EXPECT_EQ(t.trade.direction, "Long");
  EXPECT_EQ(t.multiplier, 50);
  EXPECT_EQ(t.grossPnl, 1000);
  EXPECT_EQ(t.netPnl, 995);  // fee signs do not matter: absolute values add up
  EXPECT_EQ(r.totalGrossPnl, 1000);
  EXPECT_EQ(r.totalNetPnl, 995);
  EXPECT_EQ(r.totalRows, 2);
  // Counters cannot be negative, so a sum of zero means that each of the three is zero.
  EXPECT_EQ(r.skippedByStatus + r.skippedInvalid + r.openPositionCount, 0);
  EXPECT_TRUE(r.hasFeeColumns);
  EXPECT_TRUE(r.unknownMultiplierSymbols.empty());
}

// The ten rows split into three skipped by status, one with an unknown side and six usable fills.
// "Partial" is skipped like "Cancelled" and "working". MSFT buys 3 and sells 2, so one share stays
// open and the symbol gives no trade at all, not a trade of 2.
TEST(ManualOrderImporterTest, ShortAndOpenPositionsAndStatusesAreCounted) {
  const Rows rows{
      {"AAPL", "Sell Short", "10", "200", atMinute(0), "  Filled ", ""},
      {"AAPL", "Buy to Cover", "10", "190", atMinute(1), "", ""},
      {"MSFT", "BUY", "3", "400", atMinute(2), "", ""},
      {"MSFT", "SELL", "2", "401", atMinute(3), "", ""},
      {"TSLA", "Buy", "1", "250", atMinute(4), "Cancelled", ""},
      {"TSLA", "Buy", "1", "250", atMinute(4), "  working  ", ""},
      {"TSLA", "Buy", "1", "250", atMinute(4), "Partial", ""},
      {"TSLA", "Yolo", "1", "250", atMinute(4), "", ""},
      {"TSLA", "", "-3", "250", atMinute(6), "", ""},
      {"TSLA", "", "3", "251", atMinute(7), "", ""},
  };
  const auto r = runWith(OrderAssetClass::stocksForexCrypto, rows);
  EXPECT_EQ(r.totalRows, 10);
  EXPECT_EQ(r.skippedByStatus, 3);
  EXPECT_EQ(r.skippedInvalid, 1);
  // The side text is kept as the file has it, and its row is also part of skippedInvalid.
  EXPECT_EQ(r.unknownSides, std::set<std::string>{"Yolo"});
  EXPECT_EQ(r.openPositionSymbols, std::vector<std::string>{"MSFT"});
  EXPECT_EQ(r.openPositionCount, 1);
  ASSERT_EQ(r.trades.size(), 2u);  // AAPL short, TSLA short from the signed quantities
  EXPECT_EQ(r.trades[0].trade.symbol, "AAPL");
  EXPECT_EQ(r.trades[0].trade.direction, "Short");
  EXPECT_EQ(r.trades[0].grossPnl, 100);
  EXPECT_EQ(r.trades[1].trade.symbol, "TSLA");
  EXPECT_EQ(r.trades[1].trade.direction, "Short");
  EXPECT_EQ(r.trades[1].trade.quantity, 3);
  // The side cells are blank, so the sign of the quantity decides: -3 sells at 250, 3 buys back at
  // 251, and (250 - 251) * 3 = -3. The trade's quantity is still positive.
  EXPECT_EQ(r.trades[1].grossPnl, -3);
  EXPECT_EQ(r.totalGrossPnl, 97);
  EXPECT_EQ(r.totalNetPnl, 97);
}

// One bad row must not stop the import, so every kind of bad cell here ends up in the same
// counter. "nan" and "inf" need rejecting because many number parsers accept them, and they would
// spoil the totals.
TEST(ManualOrderImporterTest, InvalidRowsAreCountedNotThrown) {
  const Rows rows{
      {"", "Buy", "1", "10", atMinute(0), "", ""},      // no ticker
      {"X:", "Buy", "1", "10", atMinute(0), "", ""},    // nothing after the exchange prefix
      {"AAA", "Buy", "0", "10", atMinute(0), "", ""},   // zero quantity
      {"AAA", "Buy", "abc", "10", atMinute(0), "", ""}, // unreadable quantity
      {"AAA", "Buy", "nan", "10", atMinute(0), "", ""}, // not a number
      {"AAA", "Buy", "1", "0", atMinute(0), "", ""},    // price not above 0
      {"AAA", "Buy", "1", "-5", atMinute(0), "", ""},
      {"AAA", "Buy", "1", "inf", atMinute(0), "", ""},
      {"AAA", "Buy", "1", "10", "not a time", "", ""},
      {"AAA", "Buy", "1"},                         // short row: price and time outside it
      {"AAA", "", "", "10", atMinute(0), "", ""},        // no side and no signed quantity
  };
  const auto r = runWith(OrderAssetClass::stocksForexCrypto, rows);
  EXPECT_EQ(r.skippedInvalid, static_cast<int64_t>(rows.size()));
  EXPECT_TRUE(r.trades.empty());
  // A blank side makes the last row invalid but is not reported as an unknown side; that set is
  // for text that was present and not understood.
  EXPECT_TRUE(r.unknownSides.empty());
  EXPECT_TRUE(r.openPositionSymbols.empty());
}

// The rows are empty, so the error can only come from the check of the mapping itself. kBasic has
// no average price, so dropping the price leaves no price source.
TEST(ManualOrderImporterTest, MissingRequiredMappingThrowsTheArgumentError) {
  const std::string message =
      "ManualOrderImporter requires ticker, side, quantity, price (or avg price), and fillTime "
      "mappings; mapping dialog must enforce this.";
  for (OrderField dropped : {OrderField::ticker, OrderField::side, OrderField::quantity, OrderField::price,
                             OrderField::fillTime}) {
    // A fresh copy each time, so that exactly one field is missing.
    Index index = kBasic;
    index.erase(dropped);
    try {
      ManualOrderImporter().run(index, utcParser(), {});
      // Records the failure and lets the loop go on, so the remaining fields are still tried.
      ADD_FAILURE() << "no error without " << orderFieldText(dropped);
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), message) << orderFieldText(dropped);
    }
  }
  // An average price alone satisfies the price requirement. With the commission mapping gone and
  // no rows at all, hasFeeColumns is false: the flag follows the mapping, not the cells.
  Index avgOnly = kBasic;
  avgOnly.erase(OrderField::price);
  avgOnly.erase(OrderField::commission);
  avgOnly[OrderField::avgPrice] = 3;
  EXPECT_NO_THROW(ManualOrderImporter().run(avgOnly, utcParser(), {}));
  EXPECT_FALSE(ManualOrderImporter().run(avgOnly, utcParser(), {}).hasFeeColumns);
}

// The choice is made per row: the first row has an average price of 11, which wins over its price
// of 10, and the second has a blank cell there and uses its price of 15.
TEST(ManualOrderImporterTest, AvgPriceFallsBackToPriceCell) {
  Index index = kBasic;
  index[OrderField::avgPrice] = 7;
  const Rows rows{{"AAA", "Buy", "1", "10", atMinute(0), "", "", "11"},
                  {"AAA", "Sell", "1", "15", atMinute(1), "", "", ""}};
  const auto r = runWith(OrderAssetClass::stocksForexCrypto, rows, index);
  ASSERT_EQ(r.trades.size(), 1u);
  EXPECT_EQ(r.trades[0].trade.avgEntryPrice, 11);
  EXPECT_EQ(r.trades[0].trade.avgExitPrice, 15);
}

// A four-digit year is not stripped from a futures ticker, so "ESZ2024" stays whole and matches no
// known root. The typed default then gives (102 - 100) * 1 * 20 = 40, and without one the
// multiplier is 1. The symbol is recorded as unknown even when a default was supplied.
TEST(ManualOrderImporterTest, UnknownFuturesRootUsesTypedDefaultMultiplier) {
  const Rows rows{{"ESZ2024", "Buy", "1", "100", atMinute(0), "", ""},
                  {"ESZ2024", "Sell", "1", "102", atMinute(1), "", ""}};
  const auto typed = runWith(OrderAssetClass::futures, rows, kBasic, 20.0);
  ASSERT_EQ(typed.trades.size(), 1u);
  EXPECT_EQ(typed.trades[0].trade.symbol, "ESZ2024");
  EXPECT_EQ(typed.trades[0].grossPnl, 40);
  EXPECT_EQ(typed.unknownMultiplierSymbols, std::set<std::string>{"ESZ2024"});
  const auto none = runWith(OrderAssetClass::futures, rows);
  EXPECT_EQ(none.trades[0].grossPnl, 2);
  // Mixed files price it with 1 and record nothing.
  const auto mixed = runWith(OrderAssetClass::mixed, rows);
  EXPECT_EQ(mixed.trades[0].grossPnl, 2);
  EXPECT_TRUE(mixed.unknownMultiplierSymbols.empty());
}

// The first row that carries any detail sets the details for its symbol as a whole. Here that is
// the second SPY row, so the later "999" and "P" change nothing. An unreadable put/call value
// alone does not count as a detail, so QQQ1 gets no entry.
TEST(ManualOrderImporterTest, OptionsUseHundredAndFirstRowDetails) {
  Index index = kBasic;
  index[OrderField::strikePrice] = 7;
  index[OrderField::expiryDate] = 8;
  index[OrderField::putCall] = 9;
  index[OrderField::underlyingSymbol] = 10;
  const Rows rows{
      {"SPY240621C500", "BTO", "1", "2.50", atMinute(0), "", "", "", "", "", ""},  // carries none
      {"SPY240621C500", "STC", "1", "3.00", atMinute(1), "", "", " 500 ", "2024-06-21", "calls", " SPY "},
      {"SPY240621C500", "BTO", "1", "2.00", atMinute(2), "", "", "999", "", "P", ""},
      {"SPY240621C500", "STC", "1", "2.10", atMinute(3), "", "", "", "", "", ""},
      {"QQQ1", "BTO", "1", "1.00", atMinute(4), "", "", "", "", "x", ""},  // unknown put/call only
      {"QQQ1", "STC", "1", "1.00", atMinute(5), "", "", "", "", "", ""},
  };
  const auto r = runWith(OrderAssetClass::options, rows, index);
  ASSERT_EQ(r.trades.size(), 3u);
  for (const auto& t : r.trades) EXPECT_EQ(t.multiplier, 100);
  // (3.00 - 2.50) * 100 = 50, the second SPY trade adds (2.10 - 2.00) * 100 = 10, and QQQ1 adds 0.
  // The comparison has a tolerance because 2.10 has no exact binary form.
  EXPECT_NEAR(r.trades[0].grossPnl, 50, 1e-9);
  EXPECT_NEAR(r.totalGrossPnl, 60, 1e-9);
  ASSERT_EQ(r.optionsMetaBySymbol.size(), 1u);
  // The cells are trimmed and "calls" becomes "Call"; the strike remains text.
  const OptionsRowMeta want{"500", "2024-06-21", "Call", "SPY"};
  EXPECT_EQ(r.optionsMetaBySymbol.at("SPY240621C500"), want);
}

struct SymbolCase {
  const char* ticker;
  OrderAssetClass assetClass;
  const char* want;
};

// An exchange prefix and a leading slash are dropped, but contract months are cut only for futures
// and mixed files. "ES1!" shows the differences: futures give the root ES, mixed gives ES1, and
// options keep it as written. A blank ticker becomes an empty string, which the importer counts as
// an invalid row.
TEST(ManualOrderImporterTest, CleanSymbolTable) {
  static const SymbolCase cases[] = {
      {"CME_MINI:ESZ4", OrderAssetClass::futures, "ES"},
      {" /NQH5 ", OrderAssetClass::futures, "NQ"},
      {"ES1!", OrderAssetClass::futures, "ES"},
      {"MES DEC24", OrderAssetClass::futures, "MES"},
      {"ESZ2024", OrderAssetClass::futures, "ESZ2024"},
      {"ES", OrderAssetClass::futures, "ES"},
      {"ESZ4", OrderAssetClass::mixed, "ES"},
      {"ES1!", OrderAssetClass::mixed, "ES1"},
      {"NASDAQ:AAPL", OrderAssetClass::stocksForexCrypto, "AAPL"},
      {"/ESZ4", OrderAssetClass::stocksForexCrypto, "ESZ4"},
      {"ES1!", OrderAssetClass::options, "ES1!"},
      {"   ", OrderAssetClass::futures, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orc::cleanSymbol(c.ticker, c.assetClass), c.want)
        << "ticker '" << c.ticker << "' class " << static_cast<int>(c.assetClass);
}

// A blank text and an unknown one both give no side, so the caller has to tell them apart: a blank
// side falls back to the sign of the quantity, an unknown one is reported.
TEST(ManualOrderImporterTest, SideTable) {
  static const std::pair<const char*, const char*> cases[] = {
      {"Sell Short", "Sell"}, {"Buy to Cover", "Buy"}, {" bot ", "Buy"}, {"sld", "Sell"},
      {"1", "Buy"},           {"2", "Sell"},           {"LONG_ENTRY", "Buy"}, {"SHORTSELL", "Sell"},
      {"to cover", "Buy"},    {"SELLING", "Sell"},     {"Yolo", nullptr},  {"  ", nullptr},
  };
  for (const auto& [text, want] : cases) {
    const auto got = orc::normaliseSide(text);
    // A null want stands for no side. It is tested first because building a std::string from a
    // null pointer is undefined behaviour.
    if (want)
      EXPECT_EQ(got, std::optional<std::string>(want)) << "side '" << text << "'";
    else
      EXPECT_EQ(got, std::nullopt) << "side '" << text << "'";
  }
}

// Parentheses mean a negative amount, and currency signs, percent signs and spaces are ignored. In
// "1.234,56" the comma is the decimal mark and the dot groups thousands, while "1,2,3" is refused
// because its groups are not three digits long.
TEST(ManualOrderImporterTest, NumberTable) {
  static const std::pair<const char*, std::optional<double>> cases[] = {
      {"(1,234.50)", -1234.5}, {"$1,000", 1000},  {"12%", 12},       {"1.234,56", 1234.56},
      {" 1 000 ", 1000},       {"\u20AC5", 5},    {"\u00A33.5", 3.5}, {"\u00A57", 7},
      {"( 2 )", -2},           {"", std::nullopt}, {"abc", std::nullopt}, {"()", std::nullopt},
      {"-4", -4},
      // Read as every importer reads a number cell: marks in the wrong places, a formula or
      // a word are not numbers; a decimal comma is one.
      {"1,2,3", std::nullopt}, {"1 000 000,50", 1000000.5}, {"USD 5", 5}, {"12abc", std::nullopt},
      {"nan", std::nullopt},   {"=1+1", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(orc::tryParseDouble(text), want) << "number '" << text << "'";
}

// 0.1 + 0.2 is 0.30000000000000004 in binary and equals 0.3 only after rounding to eight places.
// The text "Pc" starts with a valid letter but is still refused, so the whole text has to match.
TEST(ManualOrderImporterTest, PutCallAndRound8) {
  EXPECT_EQ(orc::normalisePutCall(" puts "), "Put");
  EXPECT_EQ(orc::normalisePutCall("C"), "Call");
  EXPECT_EQ(orc::normalisePutCall("Pc"), std::nullopt);
  EXPECT_EQ(orc::normalisePutCall(std::nullopt), std::nullopt);
  EXPECT_EQ(orc::round8(0.1 + 0.2), 0.3);
  EXPECT_EQ(orc::round8(-1.234567894), -1.23456789);
}

}  // namespace
}  // namespace vp
