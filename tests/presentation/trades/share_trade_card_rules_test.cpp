/*
 * Checks the rules that turn a trade and its template columns into the texts of a share card, such
 * as the source line, the headline P&L, the date line, prices and the file name. Trades and
 * columns are built in memory, and the functions are called directly, with no widget or database.
 * A value is reached in two steps: a column is found by its semantic type or name, and its id is
 * then the key into the trade's JSON. The last test covers the verification status, which depends
 * on how the trade was recorded.
 */
#include <gtest/gtest.h>

#include <date/tz.h>

#include "presentation/screens/trades/widgets/share_trade_card_rules.h"
#include "services/broker_adapters/trade_verification.h"

namespace vp {
namespace {

// Passing nullopt for sem makes a column without a type, which can then be recognised by its
// display name alone.
db::TemplateColumn col(std::string id, std::string name, std::optional<std::string> sem, int64_t order = 0,
                       bool visible = true) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.displayName = std::move(name);
  c.semanticType = std::move(sem);
  c.sortOrder = order;
  c.isVisible = visible;
  return c;
}

// The keys of data must be the ids of the columns handed to the rule under test; a column whose id
// is absent counts as having no value.
db::Trade tradeWith(Json data) {
  db::Trade t;
  t.id = "t1";
  t.data = std::move(data);
  return t;
}

TEST(ShareTradeRules, BrokerDisplayNames) {
  // A missing and an empty type both give no name. The "ccxt_" prefix is cut and the rest
  // capitalised, so "ccxt_kraken" becomes "Kraken"; a bare "ccxt_" has nothing left after the cut
  // and is capitalised whole.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},           {"ib_flex", "Interactive Brokers"},
      {"mt5_ea", "MT5"},            {"metatrader_4", "MT4"},      {"ctrader", "cTrader"},
      {"ccxt_kraken", "Kraken"},    {"bybit", "Bybit"},           {"ccxt_", "Ccxt_"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(brokerDisplayName(type), name) << type.value_or("<none>");
}

TEST(ShareTradeRules, SourceLineAndAccountLabel) {
  using C = std::optional<ShareConnectionInfo>;
  // Knows a single pair. The rule asks with "metatrader_5" although the connection says "mt5", so
  // the type is translated before the lookup; an unknown pair falls back to "MT4 platform" in the
  // table below.
  const auto lookup = [](const std::string& entry, const std::string& sub) -> std::optional<std::string> {
    if (entry == "metatrader_5" && sub == "ftmo") return "FTMO";
    return std::nullopt;
  };
  struct Case {
    std::string source;
    C connection;
    std::optional<std::string> line;
  };
  // Live or Demo appears only when there is a connection, and Live is also the answer when the
  // JSON is absent or unreadable. A Rithmic system name is trimmed and replaces the whole line,
  // account label included, but JSON that is not an object, such as [1], falls back to "Rithmic ·
  // Live". An API sync without a connection gives no line at all.
  const std::vector<Case> cases = {
      {"", std::nullopt, "Manual entry · unverifiable"},
      {"csv_import", std::nullopt, "CSV import · unverifiable"},
      {"csv_import", ShareConnectionInfo{"binance", {}, {}}, "CSV import (Binance) · unverifiable · Live"},
      {"api_sync", ShareConnectionInfo{"ib_flex", {}, R"({"accountType":"demo"})"}, "Interactive Brokers · Demo"},
      {"api_sync", ShareConnectionInfo{"ib_flex", {}, "not json"}, "Interactive Brokers · Live"},
      {"api_sync", ShareConnectionInfo{"rithmic", {}, R"({"system":" Apex "})"}, "Apex"},
      {"api_sync", ShareConnectionInfo{"rithmic", {}, R"([1])"}, "Rithmic · Live"},
      {"api_sync", ShareConnectionInfo{"mt5", "ftmo", {}}, "MT5 · FTMO · unverifiable · Live"},
      {"api_sync", ShareConnectionInfo{"mt4", "x", {}}, "MT4 platform · unverifiable · Live"},
      {"api_sync", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shareSourceLine(c.source, c.connection, lookup), c.line) << c.source;
  EXPECT_TRUE(shareShowsRithmic("api_sync", ShareConnectionInfo{"rithmic", {}, {}}));
  // The Rithmic connection is the same as above, so the source alone turns the result to false.
  EXPECT_FALSE(shareShowsRithmic("manual", ShareConnectionInfo{"rithmic", {}, {}}));
  EXPECT_FALSE(shareAccountLabel(std::nullopt).has_value());
}

TEST(ShareTradeRules, HeroPrefersNetThenGrossThenNamedColumn) {
  // Gross is listed first and net still wins, so the type decides and not the position.
  const std::vector<db::TemplateColumn> both = {col("g", "Gross", "PNL_GROSS"), col("n", "Net", "PNL_NET")};
  EXPECT_EQ(shareHeroColumnId(both), "n");
  const std::vector<db::TemplateColumn> named = {col("x", "Notes", std::nullopt), col("p", "P&L Total", std::nullopt)};
  // Neither column has a type here; "P&L Total" is picked by its name and "Notes" is passed over.
  EXPECT_EQ(shareHeroColumnId(named), "p");
  EXPECT_FALSE(shareHeroColumnId({col("x", "Notes", std::nullopt)}).has_value());
  // A hidden P&L column is not a candidate.
  EXPECT_FALSE(shareHeroColumnId({col("n", "Net", "PNL_NET", 0, false)}).has_value());
}

TEST(ShareTradeRules, HeroValueAndRText) {
  const std::vector<db::TemplateColumn> cols = {col("n", "Net P&L", "PNL_NET"), col("r", "R", "RISK_RESULT")};
  const ShareValueContext ctx;
  // The P&L is stored as text and the R value as a number, and both are accepted. The amount gains
  // a sign, a thousands separator and two decimals.
  auto hero = sharePnlHero(tradeWith({{"n", "1234.5"}, {"r", -0.5}}), cols, "n", true, ctx);
  // Stops the test here, since the lines below dereference the result.
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->label, "Net P&L");
  EXPECT_EQ(hero->amountText, "+1,234.50");
  EXPECT_EQ(hero->rText, QStringLiteral("-0.5R"));
  // A whole R value is written without decimals, and a gain carries a plus sign.
  EXPECT_EQ(sharePnlHero(tradeWith({{"n", 10}, {"r", 2}}), cols, "n", true, ctx)->rText, QStringLiteral("+2R"));
  // Same trade as the line above; the flag alone removes the R text.
  EXPECT_FALSE(sharePnlHero(tradeWith({{"n", 10}, {"r", 2}}), cols, "n", false, ctx)->rText);
  // Without a RISK_RESULT column there is never an R text.
  EXPECT_FALSE(sharePnlHero(tradeWith({{"n", 10}}), {cols[0]}, "n", true, ctx)->rText);
  // Not a plain number: no hero.
  EXPECT_FALSE(sharePnlHero(tradeWith({{"n", "1,234"}}), cols, "n", true, ctx));
  EXPECT_FALSE(sharePnlHero(tradeWith({{"n", "abc"}}), cols, "n", true, ctx));
}

TEST(ShareTradeRules, DateTimeLine) {
  // Helsinki is at UTC+2 on these March dates, before summer time starts at the end of the month.
  // A summer date would give UTC+3 and change the expected texts.
  const auto* zone = date::locate_zone("Europe/Helsinki");
  const DateTimeFormatter f(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, zone);
  const std::vector<db::TemplateColumn> cols = {col("ed", "Date", "ENTRY_DATE"), col("et", "In", "ENTRY_TIME"),
                                                col("xd", "Exit Date", "EXIT_DATE"), col("xt", "Out", "EXIT_TIME")};
  const ShareValueContext ctx;
  // With no exit date the exit is taken to be on the entry day, so the date is printed once. The
  // times gain seconds: 09:30 becomes 09:30:00.
  EXPECT_EQ(shareDateTimeLine(tradeWith({{"ed", "2024-03-05"}, {"et", "09:30"}, {"xt", "10:15"}}), cols, f, ctx),
            QStringLiteral("Mar 5, 2024 · 09:30:00 — 10:15:00 UTC+2"));
  // With two different days each time stands next to its own date, and the dot after the date goes
  // away.
  EXPECT_EQ(shareDateTimeLine(
                tradeWith({{"ed", "2024-03-05"}, {"et", "09:30"}, {"xd", "2024-03-06"}, {"xt", "10:15"}}), cols, f, ctx),
            QStringLiteral("Mar 5, 2024 09:30:00 — Mar 6, 2024 10:15:00 UTC+2"));
  EXPECT_EQ(shareDateTimeLine(tradeWith({{"ed", "2024-03-05"}}), cols, f, ctx), QStringLiteral("Mar 5, 2024 UTC+2"));
  // A time without a date cannot be placed, so the line falls back to "--", just as it does with
  // no data at all.
  EXPECT_EQ(shareDateTimeLine(tradeWith({{"et", "09:30"}}), cols, f, ctx), QStringLiteral("--"));
  EXPECT_EQ(shareDateTimeLine(tradeWith({}), {}, f, ctx), QStringLiteral("--"));
}

TEST(ShareTradeRules, ParseTime) {
  EXPECT_FALSE(shareParseTime(std::nullopt));
  EXPECT_FALSE(shareParseTime(""));
  // Hours and minutes must be separated by a colon and be numeric; a single-digit hour is fine.
  EXPECT_FALSE(shareParseTime("930"));
  EXPECT_FALSE(shareParseTime("aa:bb"));
  EXPECT_TRUE(shareParseTime("9:30"));
  // Unreadable seconds count as zero instead of making the whole time invalid.
  EXPECT_EQ(*shareParseTime("9:30:xx"), *shareParseTime("9:30"));
  // The result is in milliseconds: 15 seconds make a difference of 15000.
  EXPECT_EQ(*shareParseTime("9:30:15") - *shareParseTime("9:30"), 15000);
}

TEST(ShareTradeRules, PricesAndMetricEntries) {
  // Text that is not a price passes through unchanged, and small values keep all their decimals
  // instead of being rounded to cents.
  const std::vector<std::pair<std::string, QString>> prices = {
      {"1,234.5", "1,234.5"}, {"0.000123", "0.000123"}, {"0", "0"}, {"n/a", "n/a"}, {"105.25", "105.25"}};
  for (const auto& [in, out] : prices) EXPECT_EQ(sharePriceText(in), out) << in;

  // The exit column is listed before the entry column but has the higher sort order, and the entry
  // price is expected first in the result.
  const std::vector<db::TemplateColumn> cols = {col("x", "Exit", "EXIT_PRICE", 2), col("e", "Entry", "ENTRY_PRICE", 1),
                                                col("q", "Qty", "QUANTITY", 0), col("n", "Net", "PNL_NET", 3)};
  const auto entries = shareMetricEntries(tradeWith({{"x", "101"}, {"e", "1,234.5"}, {"q", 3}, {"n", 5}}), cols, {});
  // Four columns yield two entries: quantity and net P&L are left out. It is an ASSERT because the
  // entries are indexed next.
  ASSERT_EQ(entries.size(), 2u);
  // The label is a fixed text for the price type, not the column's own name "Entry".
  EXPECT_EQ(entries[0].label, "Avg Entry Price");
  EXPECT_EQ(entries[0].value, "1,234.5");
  EXPECT_EQ(entries[1].label, "Avg Exit Price");
  EXPECT_EQ(entries[1].weight, 400);
}

TEST(ShareTradeRules, FileNamesAreSafe) {
  // The ticker is lower-cased, and each character not allowed in file names, control characters
  // included, becomes one underscore. In the last row the seven characters after "A" give seven
  // underscores, while the dots stay. Without a ticker the name uses "trade".
  const std::vector<std::tuple<std::optional<std::string>, bool, QString>> cases = {
      {"ES", false, "vorn-plix-es.png"},
      {"ES", true, "vorn-plix-es-verified.png"},
      {std::nullopt, false, "vorn-plix-trade.png"},
      {"EUR/USD", false, "vorn-plix-eur_usd.png"},
      {"BTC:USDT", false, "vorn-plix-btc_usdt.png"},
      {"..\\A*?\"<>|\x01", false, "vorn-plix-.._a_______.png"},
  };
  for (const auto& [ticker, verified, name] : cases) EXPECT_EQ(shareTradeFileName(ticker, verified), name);
}

TEST(ShareTradeRules, DirectionBadgeAndFormats) {
  // BUY and sell are matched in different letter cases. An unknown direction keeps its own text,
  // with a neutral colour and no background.
  EXPECT_EQ(shareDirectionBadge("BUY").text, "Long");
  EXPECT_TRUE(shareDirectionBadge("sell").hasBackground);
  EXPECT_EQ(shareDirectionBadge("Scalp").text, "Scalp");
  EXPECT_FALSE(shareDirectionBadge("Scalp").hasBackground);
  EXPECT_EQ(shareDirectionBadge("Scalp").color, QColor(0x9E, 0x9E, 0xA3));
  // At a width of 480, a 9:16 card is 480 × 16 / 9 = 853.3 high, cut to 853. An unknown format
  // gets a height of 480.
  EXPECT_EQ(shareCardFormat("9:16").height, 853);
  EXPECT_EQ(shareCardFormat("bogus").height, 480);
}

TEST(ShareTradeRules, VerificationStatus) {
  using S = TradeVerificationStatus;
  // For an API sync both the 2 and a non-empty last argument are needed; if either falls short the
  // trade is historical, not unverified.
  EXPECT_EQ(tradeVerificationStatus(false, "api_sync", 2, "h"), S::verified);
  EXPECT_EQ(tradeVerificationStatus(false, "api_sync", 1, "h"), S::historical);
  EXPECT_EQ(tradeVerificationStatus(false, "api_sync", 2, ""), S::historical);
  // For an organised trade the leading flag decides alone, and the absent values do not matter. A
  // manual trade gets none even with everything else in place.
  EXPECT_EQ(tradeVerificationStatus(true, "user_organized", std::nullopt, std::nullopt), S::verified);
  EXPECT_EQ(tradeVerificationStatus(false, "user_organized", std::nullopt, std::nullopt), S::none);
  EXPECT_EQ(tradeVerificationStatus(true, "manual", 2, "h"), S::none);
}

}  // namespace
}  // namespace vp
