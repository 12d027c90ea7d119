// The fills dialog's rules: sides, balance, the header line, the formats, the preview's
// weighted prices and P&L, and the one-line trade summary.
#include "presentation/screens/trades/widgets/trade_fills_rules.h"

#include <gtest/gtest.h>

#include "domain/utils/date_time_formatter.h"

namespace vp::ui_tests {
namespace {

// Price 100, time 0 and no commission unless given, so a case spells out just what it tests.
db::TradeFill fillRow(const std::string& id, const char* side, double qty, double price = 100, int64_t time = 0,
                   double commission = 0) {
  db::TradeFill f;
  f.id = id;
  f.side = side;
  f.quantity = qty;
  f.price = price;
  f.fillTime = time;
  f.commission = commission;
  return f;
}
// The type goes into semanticType, not dataType, as the rules find a cell by the meaning of its
// column.
db::TemplateColumn fillsColumn(const std::string& id, const char* type) {
  db::TemplateColumn c;
  c.id = id;
  c.semanticType = type;
  return c;
}
db::Trade fillsTrade(Json data, const std::string& source = "manual") {
  db::Trade t;
  t.id = "t";
  t.data = std::move(data);
  t.source = source;
  return t;
}
std::string q(const QString& s) { return s.toStdString(); }

// canSplit looks at the fills alone, canConfirm and the status line also at the selection. Two
// fills, or fills on one side only, cannot be split; three with both sides can. The side is read
// without regard to case.
TEST(FillsRules, ChipAndConfirmFollowSidesAndBalance) {
  using Fills = std::vector<db::TradeFill>;
  // Two balanced pairs, so selecting one pair leaves another balanced pair behind. Selecting all
  // four leaves nothing for the original trade and cannot be confirmed.
  const Fills four = {fillRow("b1", "BUY", 1), fillRow("b2", "BUY", 1), fillRow("s1", "SELL", 1), fillRow("s2", "SELL", 1)};
  // Quantities are compared with a small tolerance: 1 against 1.00005 passes, 1 against 1.0002
  // does not. A side that is neither buy nor sell adds to no total, so a buy of 1 with a short of
  // 1 is 1 against 0.
  const struct {
    const char* what;
    Fills fills;
    // The status counts these ids, not the fills found for them, so a vanished id still makes it 3
    // of 4.
    std::vector<std::string> selection;
    bool canSplit, canConfirm;
    const char* status;
  } cases[] = {
      {"one buy one sell", {fillRow("a", "BUY", 1), fillRow("b", "SELL", 1)}, {}, false, false,
       "Select fills above to extract into a new trade"},
      {"three buys", {fillRow("a", "BUY", 1), fillRow("b", "BUY", 1), fillRow("c", "BUY", 1)}, {}, false, false,
       "Select fills above to extract into a new trade"},
      {"three with one sell, lower-case buy",
       {fillRow("a", "buy", 1), fillRow("b", "Buy", 1), fillRow("c", "SELL", 2)}, {}, true, false,
       "Select fills above to extract into a new trade"},
      {"every fill selected", four, {"b1", "b2", "s1", "s2"}, true, false,
       "Selection unbalanced — buy qty must match sell qty on both sides"},
      {"one of each", four, {"s1", "b1"}, true, true, "2 of 4 fills selected · balanced"},
      {"1 against 1.0002",
       {fillRow("b", "BUY", 1), fillRow("s", "SELL", 1.0002), fillRow("kb", "BUY", 1), fillRow("ks", "SELL", 1)}, {"b", "s"},
       true, false, "Selection unbalanced — buy qty must match sell qty on both sides"},
      {"1 against 1.00005",
       {fillRow("b", "BUY", 1), fillRow("s", "SELL", 1.00005), fillRow("kb", "BUY", 1), fillRow("ks", "SELL", 1)}, {"b", "s"},
       true, true, "2 of 4 fills selected · balanced"},
      {"a short side counts nowhere",
       {fillRow("b", "BUY", 1), fillRow("x", "short", 1), fillRow("kb", "BUY", 1), fillRow("ks", "SELL", 1)}, {"b", "x"}, true,
       false, "Selection unbalanced — buy qty must match sell qty on both sides"},
      {"a vanished id still counts", four, {"b1", "s1", "gone"}, true, true, "3 of 4 fills selected · balanced"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(fills::canSplit(k.fills), k.canSplit);
    EXPECT_EQ(fills::canConfirm(false, k.fills, k.selection), k.canConfirm);
    // A true first argument blocks confirmation whatever is selected.
    EXPECT_FALSE(fills::canConfirm(true, k.fills, k.selection));
    EXPECT_EQ(q(fills::splitStatusText(k.fills, k.selection)), k.status);
  }
  EXPECT_EQ(q(fills::splitButtonLabel(2)), "Split 2 fills out");
  EXPECT_EQ(q(fills::splitButtonLabel(0)), "Split");
}

TEST(FillsRules, Formats) {
  // Zero commission is a dash while zero P&L is $0.00; a negative commission has its sign after
  // the dollar, P&L before it. P&L of 100 or more in size drops the cents, so 99.5 gives $99.50
  // but -1234.4 gives -$1234. 0.125 is an exact tie in binary and must go up to 0.13, where
  // rounding half to even would give 0.12.
  const struct {
    double value;
    const char *qty, *price, *commission, *pnl;
  } cases[] = {
      {3, "3", "3.00", "$3.00", "$3.00"},
      {2.5, "2.5", "2.50", "$2.50", "$2.50"},
      {0.125, "0.125", "0.13", "$0.13", "$0.13"},
      {0, "0", "0.00", "—", "$0.00"},
      {1.5, "1.5", "1.50", "$1.50", "$1.50"},
      {-1.5, "-1.5", "-1.50", "$-1.50", "-$1.50"},
      {-150, "-150", "-150.00", "$-150.00", "-$150"},
      {99.5, "99.5", "99.50", "$99.50", "$99.50"},
      {100, "100", "100.00", "$100.00", "$100"},
      {-1234.4, "-1234.4", "-1234.40", "$-1234.40", "-$1234"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(fills::fmtQty(k.value), k.qty);
    EXPECT_EQ(fills::formatPrice(k.value), k.price);
    EXPECT_EQ(fills::formatCommission(k.value), k.commission);
    EXPECT_EQ(fills::formatPnl(k.value), k.pnl);
  }
  EXPECT_EQ(q(fills::splitSuccessText(5, 2)), "Split into 2 trades · qty 5 + 2");
  EXPECT_EQ(q(fills::splitSuccessText(1.5, 2)), "Split into 2 trades · qty 1.5 + 2");
  EXPECT_EQ(q(fills::unmergeSuccessText(3)), "Unmerged · 3 trades restored");
  EXPECT_EQ(q(fills::unmergeSuccessText(1)), "Unmerged · 1 trade restored");
}

TEST(FillsRules, TitleAndMetaLine) {
  const DateTimeFormatter utc;
  constexpr int64_t kJan5 = 1736085600000;  // 2025-01-05 14:00 UTC
  constexpr int64_t kDay = 86400000;
  const std::vector<db::TemplateColumn> withTicker = {fillsColumn("tk", "TICKER")};
  const std::vector<db::TemplateColumn> withNet = {fillsColumn("tk", "TICKER"), fillsColumn("pn", "PNL_NET")};
  // Sells bring 2 times 101 = 202 and buys cost 200, so the P&L from the fills is $2.00. The next
  // list moves the sale a day on, which turns the single date into a range.
  const std::vector<db::TradeFill> sameDay = {fillRow("b", "BUY", 2, 100, kJan5), fillRow("s", "SELL", 2, 101, kJan5 + 3600000)};
  const std::vector<db::TradeFill> twoDays = {fillRow("b", "BUY", 2, 100, kJan5), fillRow("s", "SELL", 2, 101, kJan5 + kDay)};
  // A net P&L cell wins over the fills when it can be read. Here a comma is a decimal mark: -12,5
  // is -12.50, but 1,234.4 cannot be read and the line falls back to the fills' $2.00. Without
  // fills the line shows the source, its underscore turned into a space.
  const struct {
    const char* what;
    db::Trade trade;
    std::vector<db::TemplateColumn> columns;
    std::vector<db::TradeFill> fills;
    const char* title;
    const char* meta;
  } cases[] = {
      {"no fills, csv", fillsTrade({{"tk", " ES "}}, "csv_import"), withTicker, {}, "ES", "Trade · csv import"},
      {"no ticker", fillsTrade({{"tk", "  "}}), withTicker, {}, "Fills", "Trade · manual"},
      {"sells minus buys", fillsTrade({}), withTicker, sameDay, "Fills", "Jan 5, 2025 · 2 fills · PnL $2.00"},
      {"two days", fillsTrade({}), {}, twoDays, "Fills", "Jan 5, 2025 → Jan 6, 2025 · 2 fills · PnL $2.00"},
      {"net cell as a number", fillsTrade({{"pn", -1234.4}}), withNet, sameDay, "Fills", "Jan 5, 2025 · 2 fills · PnL -$1234"},
      {"net cell with a comma", fillsTrade({{"pn", "-12,5"}}), withNet, sameDay, "Fills",
       "Jan 5, 2025 · 2 fills · PnL -$12.50"},
      {"grouped text falls through", fillsTrade({{"pn", "1,234.4"}}), withNet, sameDay, "Fills",
       "Jan 5, 2025 · 2 fills · PnL $2.00"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(q(fills::dialogTitle(false, k.trade, k.columns)), k.title);
    EXPECT_EQ(q(fills::metaLine(k.trade, k.columns, k.fills, utc, {})), k.meta);
  }
  EXPECT_EQ(q(fills::dialogTitle(true, fillsTrade({{"tk", "ES"}}), withTicker)), "Split trade");
}

TEST(FillsRules, PreviewGroups) {
  const std::vector<db::TemplateColumn> withMultiplier = {fillsColumn("m", "MULTIPLIER")};
  // The earliest fill decides the direction: the buy at time 1 makes this group long. In the next
  // group the sale at time 1 makes it short, although the buy is listed first.
  const std::vector<db::TradeFill> longGroup = {fillRow("b", "BUY", 2, 100, 1, 1), fillRow("s", "SELL", 2, 110, 2, 1)};
  const std::vector<db::TradeFill> shortGroup = {fillRow("b", "BUY", 2, 100, 2), fillRow("s", "SELL", 2, 110, 1)};
  const bool longTrade = fills::isLong(longGroup, {});
  ASSERT_TRUE(longTrade);
  const double m = fills::readSemanticDouble(fillsTrade({{"m", 2}}), withMultiplier, "MULTIPLIER");
  EXPECT_EQ(fills::sideQty(longGroup, "BUY"), 2);
  EXPECT_EQ(fills::formatPrice(fills::weightedEntry(longGroup, true)), "100.00");
  EXPECT_EQ(fills::formatPrice(fills::weightedExit(longGroup, true)), "110.00");
  // Ten points times quantity 2 times multiplier 2 is 40; the two commissions of 1 leave 38.
  EXPECT_EQ(fills::formatPnl(fills::groupPnl(longGroup, true, m)), "$38.00");

  const bool shortTrade = fills::isLong({}, shortGroup);
  ASSERT_FALSE(shortTrade);
  EXPECT_EQ(fills::formatPrice(fills::weightedEntry(shortGroup, false)), "110.00");
  EXPECT_EQ(fills::formatPrice(fills::weightedExit(shortGroup, false)), "100.00");
  // There is no multiplier column, so the default of 1 applies: 10 times 2 is 20.
  EXPECT_EQ(fills::formatPnl(fills::groupPnl(shortGroup, false, fills::readSemanticDouble(fillsTrade({}), {}, "MULTIPLIER"))),
            "$20.00");
  // One side missing: no P&L and no commissions taken off.
  EXPECT_EQ(fills::groupPnl({fillRow("b", "BUY", 1, 100, 0, 5)}, true, 1), 0);
  // No exit fills means no quantity to divide by; the result is 0.
  EXPECT_EQ(fills::weightedExit({fillRow("b", "BUY", 1)}, true), 0);
  EXPECT_TRUE(fills::isLong({}, {}));

  // Text that is no number, null and empty text fall back to 1, which leaves the P&L unscaled; a
  // fallback of 0 would wipe it out. The decimal comma is accepted.
  const struct {
    Json cell;
    double expected;
  } multipliers[] = {{"0,5", 0.5}, {"abc", 1}, {2.5, 2.5}, {nullptr, 1}, {"", 1}};
  for (const auto& k : multipliers) {
    SCOPED_TRACE(k.cell.dump());
    EXPECT_EQ(fills::readSemanticDouble(fillsTrade({{"m", k.cell}}), withMultiplier, "MULTIPLIER"), k.expected);
  }
}

TEST(FillsRules, TradeSummary) {
  const DateTimeFormatter utc;
  // Time, ticker and entry price are joined in this order. A cell that is missing or unreadable is
  // left out along with its separator, and a lone dash stands for no parts at all.
  const std::vector<db::TemplateColumn> columns = {fillsColumn("e", "ENTRY_DATETIME"), fillsColumn("tk", "TICKER"),
                                                   fillsColumn("ep", "ENTRY_PRICE")};
  const struct {
    const char* what;
    Json cells;
    const char* summary;
  } cases[] = {
      {"no entry time", {{"tk", "ES"}, {"ep", "5000.25"}}, "ES · 5000.25"},
      {"nothing", Json::object(), "—"},
      {"not ISO text", {{"e", "yesterday"}, {"tk", "NQ"}}, "NQ"},
      {"all three", {{"e", "2025-01-05T14:30:00Z"}, {"tk", " ES "}, {"ep", 5000.25}}, "Jan 5, 2025 14:30 · ES · 5000.25"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(q(fills::summarizeTrade(fillsTrade(k.cells), columns, utc)), k.summary);
  }
}

}  // namespace
}  // namespace vp::ui_tests
