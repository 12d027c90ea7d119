/*
 * Checks how a trade becomes the rows of a live-session payload: a label, a kind, a display text
 * and, where they apply, a colour and chips. renderFromTrade takes a local trade with typed
 * columns, and renderFromMentorMap takes a mentee's trade and columns as JSON. Both are fed tables
 * of single-cell cases, which show where the two paths disagree, such as on clock times, the
 * colour of net R and chips. Two further tests cover cells worked out from other cells and input
 * with missing keys.
 */
#include "presentation/utils/trade_data_renderer.h"

#include <gtest/gtest.h>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"

namespace vp {
namespace {

// ARGB with full opacity: gains and true, losses and false, and plain numbers.
constexpr uint32_t kRendererGreen = 0xFF4D9C76u, kRendererRed = 0xFFF06666u, kRendererGrey = 0xFFD4D4D4u;
const std::string kRendererDash = "\u2014";

// Leaves semanticType unset when none is given. The id doubles as display name, so it also decides
// the expected label.
db::TemplateColumn rendererCol(const std::string& id, const std::string& type, const std::string& semantic = "") {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = id;
  c.dataType = type;
  if (!semantic.empty()) c.semanticType = semantic;
  return c;
}

// One cell and the row it must give. A value of nullopt means the key is left out of the data; a
// color of nullopt means the row carries no colour at all, which is not the same as grey.
struct RowCase {
  const char* name;
  std::string type, semantic;
  std::optional<Json> value;
  std::string kind, display;
  std::optional<uint32_t> color;
  std::vector<std::string> chips = {};   // label/badge
};

// Flattens chips to text so that one comparison covers labels and badges: Trend with badge good
// becomes Trend/good. A row without chips gives an empty list.
std::vector<std::string> chipsOf(const live::TradeDataRow& row) {
  std::vector<std::string> out;
  if (!row.chips) return out;
  for (const auto& c : *row.chips) out.push_back(c.label + (c.badge ? "/" + *c.badge : ""));
  return out;
}

const DateTimeFormatter& twelveHour() {
  static const DateTimeFormatter f(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twelveHour, utcZone());
  return f;
}

TEST(TradeDataRenderer, RowsOfALocalTrade) {
  // Trend is the one name in a group, so in the conditions case it gets the badge "good" and Other
  // gets the badge "none".
  SetupConditions conditions;
  conditions.good = {"Trend"};
  // The comma is a thousands separator here: -1,234.5 is read as -1234.5, red as PNL_NET but grey
  // as ENTRY_PRICE, because the semantic type decides whether the sign colours it. Text that is no
  // number passes through unchanged. An ISO time keeps its seconds, 2:05:07 PM, and a bare 14:30
  // stays as stored.
  const RowCase cases[] = {
      {"net P&L with a thousands comma", "number", "PNL_NET", "-1,234.5", "number", formatNumberSmart(-1234.5), kRendererRed},
      {"the same as an entry price", "number", "ENTRY_PRICE", "-1,234.5", "number", formatNumberSmart(-1234.5), kRendererGrey},
      {"net R for a local trade", "number", "NET_RISK_RESULT", 2, "number", formatNumberSmart(2), kRendererGreen},
      {"a zero result", "number", "PNL_NET", "0", "number", formatNumberSmart(0), kRendererGrey},
      {"not a number", "number", "PNL_NET", "n/a", "number", "n/a", kRendererGrey},
      {"a boolean in capitals", "boolean", "", "TRUE", "bool", "\u2713", kRendererGreen},
      {"false", "boolean", "", false, "bool", "\u2717", kRendererRed},
      {"yes is no boolean", "boolean", "", "yes", "text", kRendererDash, std::nullopt},
      {"a multiselect as JSON text", "multiselect", "", R"(["A-setup","news"])", "multichip", "A-setup, news",
       std::nullopt, {"A-setup", "news"}},
      {"a condition in no group", "conditions", "", Json::parse(R"(["Trend","Other"])"), "conditions", "Trend, Other",
       std::nullopt, {"Trend/good", "Other/none"}},
      {"an empty multiselect", "multiselect", "", Json::array(), "text", kRendererDash, std::nullopt},
      {"a dropdown", "dropdown", "", "Long", "chip", "Long", std::nullopt, {"Long"}},
      {"a clock text", "time", "", "14:30", "date", "14:30", std::nullopt},
      {"an ISO time", "time", "", "2025-03-09T14:05:07Z", "date", "2:05:07 PM", std::nullopt},
      {"a date and time", "datetime", "", "2025-03-09T14:05:07Z", "date", "03.09.2025 2:05 PM", std::nullopt},
      {"an unparsable date", "date", "", "soon", "date", "soon", std::nullopt},
      {"a cell that is an object", "text", "", Json{{"x", 1}}, "text", R"({"x":1})", std::nullopt},
      {"a number in a text column", "text", "", 12.5, "text", "12.5", std::nullopt},
      {"absent", "text", "", std::nullopt, "text", kRendererDash, std::nullopt},
      {"the empty text", "number", "PNL_NET", "", "text", kRendererDash, std::nullopt},
  };
  for (const auto& c : cases) {
    db::Trade trade;
    trade.id = "t1";
    trade.data = Json::object();
    // Adding the key only when there is a value keeps the absent case really absent.
    if (c.value) trade.data["cell"] = *c.value;
    const auto p = renderFromTrade(trade, {rendererCol("cell", c.type, c.semantic)}, conditions, twelveHour(), 1, 1, std::nullopt);
    ASSERT_EQ(p.rows.size(), 1u) << c.name;
    const auto& row = p.rows[0];
    EXPECT_EQ(row.kind, c.kind) << c.name;
    EXPECT_EQ(row.display, c.display) << c.name;
    EXPECT_EQ(row.valueColor, c.color) << c.name;
    EXPECT_EQ(chipsOf(row), c.chips) << c.name;
  }
}

TEST(TradeDataRenderer, ALocalTradeFillsDerivedCellsAndCarriesItsHeader) {
  const std::vector<db::TemplateColumn> columns = {
      rendererCol("pnl_net", "number", "PNL_NET"),          rendererCol("holding_time", "text", "HOLDING_TIME"),
      rendererCol("ticker", "text", "TICKER"),              rendererCol("direction", "text", "DIRECTION"),
      rendererCol("entry_price", "number", "ENTRY_PRICE"),  rendererCol("exit_price", "number", "EXIT_PRICE"),
      rendererCol("quantity", "number", "QUANTITY"),        rendererCol("swap", "number", "SWAP"),
      rendererCol("entry_datetime", "datetime", "ENTRY_DATETIME"), rendererCol("exit_datetime", "datetime", "EXIT_DATETIME")};
  db::Trade trade;
  trade.id = "t9";
  // The pnl_net and holding_time cells are missing, so both must be worked out. One point on one
  // ES contract is worth 50, and less the swap of 5 that gives 45; 10:00 to 10:01 gives 1m.
  trade.data = Json{{"ticker", "ES"},  {"direction", "Long"}, {"entry_price", 100}, {"exit_price", 101}, {"quantity", 1},
                    {"swap", 5},       {"entry_datetime", "2025-01-01T10:00:00Z"},
                    {"exit_datetime", "2025-01-01T10:01:00Z"}};
  const auto p = renderFromTrade(trade, columns, {}, DateTimeFormatter(), 2, 5, std::string("rithmic"));
  EXPECT_EQ(p.tradeId, "t9");
  EXPECT_EQ(p.header, (live::TradeDataHeader{2, 5, std::string("rithmic")}));
  ASSERT_EQ(p.rows.size(), columns.size());
  // Only the first letter is raised; the underscore stays.
  EXPECT_EQ(p.rows[0].label, "Pnl_net");
  EXPECT_EQ(p.rows[0].display, formatNumberSmart(45));
  EXPECT_EQ(p.rows[0].valueColor, kRendererGreen);
  EXPECT_EQ(p.rows[1].display, "1m");
  EXPECT_EQ(p.rows[1].kind, "text");
}

// The same inputs take another path here: net R is grey, 14:30 becomes 2:30 PM, the ISO time drops
// its seconds to 2:05 PM, and a list is joined as text even in a number column.
TEST(TradeDataRenderer, RowsOfAMenteeTrade) {
  const RowCase cases[] = {
      {"net R stays grey for a mentee", "number", "NET_RISK_RESULT", 2, "number", formatNumberSmart(2), kRendererGrey},
      {"net P&L", "number", "PNL_NET", "-1,234.5", "number", formatNumberSmart(-1234.5), kRendererRed},
      {"an entry price", "number", "ENTRY_PRICE", "-1,234.5", "number", formatNumberSmart(-1234.5), kRendererGrey},
      {"not a number", "number", "PNL_NET", "n/a", "number", "n/a", kRendererGrey},
      {"TRUE", "boolean", "", "TRUE", "bool", "\u2713", kRendererGreen},
      {"yes", "boolean", "", "yes", "text", kRendererDash, std::nullopt},
      {"a list, whatever the type", "number", "", Json::parse(R"(["A",2])"), "text", "A, 2", std::nullopt},
      {"a multiselect gives no chips", "multiselect", "", "A, B", "text", "A, B", std::nullopt},
      {"a clock text in the 12-hour style", "time", "", "14:30", "date", "2:30 PM", std::nullopt},
      {"an ISO time without seconds", "time", "", "2025-03-09T14:05:07Z", "date", "2:05 PM", std::nullopt},
      {"a date", "date", "", "2025-03-09T14:05:07Z", "date", "03.09.2025", std::nullopt},
      {"an unparsable date and time", "datetime", "", "later", "date", "later", std::nullopt},
      {"the empty text", "text", "", "", "text", kRendererDash, std::nullopt},
      {"absent", "text", "", std::nullopt, "text", kRendererDash, std::nullopt},
  };
  for (const auto& c : cases) {
    Json trade{{"id", "m1"}, {"data", Json::object()}};
    if (c.value) trade["data"]["cell"] = *c.value;
    // The columns come as JSON with snake_case keys, and CELL must turn into the label Cell.
    const Json columns = Json::array(
        {Json{{"id", "cell"}, {"display_name", "CELL"}, {"data_type", c.type}, {"semantic_type", c.semantic}}});
    const auto p = renderFromMentorMap(columns, twelveHour(), 3, 4, trade);
    ASSERT_EQ(p.rows.size(), 1u) << c.name;
    EXPECT_EQ(p.rows[0].label, "Cell") << c.name;
    EXPECT_EQ(p.rows[0].kind, c.kind) << c.name;
    EXPECT_EQ(p.rows[0].display, c.display) << c.name;
    EXPECT_EQ(p.rows[0].valueColor, c.color) << c.name;
    EXPECT_FALSE(p.rows[0].chips) << c.name;
  }
}

TEST(TradeDataRenderer, AMenteeTradeWithMissingKeys) {
  // One column lacks a display name, one lacks a type and one is not an object. Each still gives a
  // row, so rows and columns stay matched by position.
  const Json columns = Json::parse(R"([{"id":"a","data_type":"text"},{"id":"b","display_name":"NOTE"}, 7])");
  // A null data value is treated as no cells, and a missing id gives an empty tradeId.
  const auto noData = renderFromMentorMap(columns, DateTimeFormatter(), 1, 2, Json{{"data", nullptr}});
  EXPECT_EQ(noData.tradeId, "");
  EXPECT_EQ(noData.header, (live::TradeDataHeader{1, 2, std::nullopt}));
  ASSERT_EQ(noData.rows.size(), 3u);
  EXPECT_EQ(noData.rows[0].label, "");
  EXPECT_EQ(noData.rows[1].label, "Note");
  for (const auto& r : noData.rows) EXPECT_EQ(r.display, kRendererDash);
  const auto withData =
      renderFromMentorMap(columns, DateTimeFormatter(), 1, 2, Json{{"id", 5}, {"data", {{"a", "x"}, {"b", "y"}}}});
  EXPECT_EQ(withData.tradeId, "") << "an id that is not text";
  EXPECT_EQ(withData.rows[0].display, "x");
  EXPECT_EQ(withData.rows[1].display, "y");
}

}  // namespace
}  // namespace vp
