/*
 * Checks how one cell of the trade data panel is turned into text, colour, icon and chips, and how
 * similar values look in the payload for a live session. The cell tests go through renderCell,
 * which fixes the formatter and leaves the other inputs empty unless given. Other tests cover the
 * choice of setup conditions, the label text and renderFromTrade, which formats prices differently
 * from the panel.
 */
#include "presentation/screens/trades/widgets/trade_images_panel_cells.h"
#include "presentation/utils/trade_data_renderer.h"

#include <gtest/gtest.h>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/number_formatters.h"

namespace vp {
namespace {

// kNeutral is for plain values, kCellGrey for the dash and for conditions in no group; the tests
// keep the two greys apart.
const QColor kCellGreen(0x4D, 0x9C, 0x76), kCellRed(0xF0, 0x66, 0x66), kNeutral(0xD4, 0xD4, 0xD4), kCellGrey(0x9E, 0x9E, 0xA3),
    kAmber(0xF5, 0xB9, 0x45);
const QString kCellDash = QStringLiteral("\u2014");

db::TemplateColumn cellCol(const std::string& id, const std::string& type, const std::string& semantic = "") {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = id;
  c.dataType = type;
  if (!semantic.empty()) c.semanticType = semantic;
  c.isVisible = true;
  return c;
}

struct Rendered {
  CellValueDisplay d;
};

// An absent optional is passed as a null pointer, which is how the cell code is told of a missing
// value, as opposed to an empty one.
CellValueDisplay renderCell(const db::TemplateColumn& c, const std::optional<Json>& v, const Json& data = Json::object(),
                        const std::vector<db::TemplateColumn>& columns = {}, const SetupConditions& cond = {}) {
  static const DateTimeFormatter formatter;  // month-day-year, 24-hour, UTC
  return _buildCellValueWidget(c, v ? &*v : nullptr, formatter, cond, data, columns, 0, {});
}

TEST(TradeDataCellValue, NumbersAndTheirColours) {
  // If the two formats agreed on this number, the price and quantity cases below could not tell
  // which one was used.
  ASSERT_NE(formatPriceSmart(12.34567), formatNumberSmart(12.34567));
  struct Case {
    const char* name;
    std::string type, semantic;
    Json value;
    QString text;
    QColor color;
  };
  // The sign colours a cell only for result columns: -12 is red as PNL_NET and neutral as
  // QUANTITY, and a zero result is neutral too. A datetime that cannot be read shows as stored.
  // Empty text, an empty list and a boolean of yes give the dash in the other grey.
  const Case cases[] = {
      {"thousands comma dropped", "number", "", "1,234.5", QString::fromStdString(formatNumberSmart(1234.5)), kNeutral},
      {"not a number kept", "number", "", "n/a", "n/a", kNeutral},
      {"net loss red", "number", "PNL_NET", -12, QString::fromStdString(formatNumberSmart(-12)), kCellRed},
      {"net zero neutral", "number", "PNL_NET", 0, "0", kNeutral},
      {"net win green", "number", "PNL_NET", "3", QString::fromStdString(formatNumberSmart(3)), kCellGreen},
      {"net R text green", "number", "NET_RISK_RESULT", "2", QString::fromStdString(formatNumberSmart(2)), kCellGreen},
      {"quantity loss grey", "number", "QUANTITY", -12, QString::fromStdString(formatNumberSmart(-12)), kNeutral},
      {"quantity win grey", "number", "QUANTITY", 3, QString::fromStdString(formatNumberSmart(3)), kNeutral},
      {"price format", "number", "ENTRY_PRICE", 12.34567, QString::fromStdString(formatPriceSmart(12.34567)), kNeutral},
      {"quantity general format", "number", "QUANTITY", 12.34567, QString::fromStdString(formatNumberSmart(12.34567)),
       kNeutral},
      {"datetime", "datetime", "", "2025-03-09T14:05:07Z", "03.09.2025 14:05", kNeutral},
      {"date", "date", "", "2025-03-09T00:00:00Z", "03.09.2025", kNeutral},
      {"time", "time", "", "2025-03-09T14:05:07Z", "14:05:07", kNeutral},
      {"invalid datetime as stored", "datetime", "", "soon-ish", "soon-ish", kNeutral},
      {"other type as text", "text", "", "Breakout", "Breakout", kNeutral},
      {"empty text is the dash", "text", "", "", kCellDash, kCellGrey},
      {"empty list is the dash", "multiselect", "", Json::array(), kCellDash, kCellGrey},
      {"boolean yes is the dash", "boolean", "", "yes", kCellDash, kCellGrey},
  };
  for (const auto& c : cases) {
    const auto d = renderCell(cellCol("x", c.type, c.semantic), c.value);
    EXPECT_EQ(d.text, c.text) << c.name;
    EXPECT_EQ(d.color, c.color) << c.name;
    // These cases have neither chips nor an icon, even the multiselect, since its list is empty.
    EXPECT_TRUE(d.chips.empty()) << c.name;
    EXPECT_EQ(d.icon, CellValueDisplay::Icon::none) << c.name;
  }
  EXPECT_TRUE(renderCell(cellCol("x", "text"), std::nullopt).isDash());
}

TEST(TradeDataCellValue, BooleansAreIcons) {
  // The text TRUE and a real true give the same icon.
  EXPECT_EQ(renderCell(cellCol("b", "boolean"), "TRUE").icon, CellValueDisplay::Icon::check);
  EXPECT_EQ(renderCell(cellCol("b", "boolean"), true).icon, CellValueDisplay::Icon::check);
  const auto no = renderCell(cellCol("b", "boolean"), "false");
  EXPECT_EQ(no.icon, CellValueDisplay::Icon::cancel);
  EXPECT_EQ(no.color, kCellRed);
}

TEST(TradeDataCellValue, EmptyDerivedCellsAreFilledByTheFallback) {
  const std::vector<db::TemplateColumn> columns = {
      cellCol("pnl_net", "number", "PNL_NET"),          cellCol("holding_time", "text", "HOLDING_TIME"),
      cellCol("ticker", "text", "TICKER"),              cellCol("direction", "text", "DIRECTION"),
      cellCol("entry_price", "number", "ENTRY_PRICE"),  cellCol("exit_price", "number", "EXIT_PRICE"),
      cellCol("quantity", "number", "QUANTITY"),        cellCol("swap", "number", "SWAP"),
      cellCol("entry_datetime", "datetime", "ENTRY_DATETIME"), cellCol("exit_datetime", "datetime", "EXIT_DATETIME")};
  // There is no pnl_net or holding_time here. One ES point at 50 less the swap of 5 gives 45,
  // which is positive and so green.
  const Json data{{"ticker", "ES"},  {"direction", "Long"}, {"entry_price", 100}, {"exit_price", 101}, {"quantity", 1},
                  {"swap", 5},       {"entry_datetime", "2025-01-01T10:00:00Z"},
                  {"exit_datetime", "2025-01-01T10:01:00Z"}};
  const auto net = renderCell(columns[0], std::nullopt, data, columns);
  EXPECT_EQ(net.text, QString::fromStdString(formatNumberSmart(45)));
  EXPECT_EQ(net.color, kCellGreen);
  // An empty text counts as missing, so the fallback fills it as well.
  EXPECT_EQ(renderCell(columns[1], "", data, columns).text, QStringLiteral("1m"));
  // With nothing to calculate from, the cell stays a dash instead of showing 0.
  EXPECT_TRUE(renderCell(columns[0], std::nullopt, Json::object(), columns).isDash());
}

TEST(TradeDataCellValue, ChipsForOptionsAndConditions) {
  // The text is split at commas, parts are trimmed and blank ones dropped: three parts give two
  // chips.
  const auto multi = renderCell(cellCol("tags", "multiselect"), "a, ,b ");
  ASSERT_EQ(multi.chips.size(), 2u);
  EXPECT_EQ(multi.chips[0].label, "a");
  EXPECT_EQ(multi.chips[1].label, "b");
  EXPECT_EQ(renderCell(cellCol("tags", "multiselect"), Json::parse(R"(["x","y","z"])")).chips.size(), 3u);
  EXPECT_EQ(renderCell(cellCol("d", "dropdown"), "Long").chips.size(), 1u);

  // Trend is in two groups, so its colour shows which group takes precedence.
  SetupConditions cond;
  cond.mustHave = {"Trend"};
  cond.good = {"Trend", "Volume"};
  cond.avoid = {"News"};
  const auto c = renderCell(cellCol("c", "conditions"), Json::parse(R"(["Trend","Volume","News","Other"])"), Json::object(),
                        {}, cond);
  ASSERT_EQ(c.chips.size(), 4u);
  EXPECT_EQ(c.chips[0].color, kCellGreen);  // in must have and good: must have wins
  EXPECT_EQ(c.chips[1].color, kAmber);
  EXPECT_EQ(c.chips[2].color, kCellRed);
  EXPECT_EQ(c.chips[3].color, kCellGrey);
  EXPECT_TRUE(renderCell(cellCol("c", "conditions"), "").isDash());
}

TEST(TradeDataCellValue, TheLastSetupColumnPicksTheConditions) {
  // Both are SETUP columns, and the last one decides alone. With s1 A and s2 B the result is B's
  // avoid list; when s2 is unknown or missing the result is empty and does not fall back to A.
  const std::vector<db::TemplateColumn> columns = {cellCol("s1", "dropdown", "SETUP"), cellCol("s2", "dropdown", "SETUP")};
  db::Setup a, b;
  a.identifier = "A";
  a.conditionsJson = R"({"must_have":["Trend"],"good":[],"avoid":[]})";
  b.identifier = "B";
  b.conditionsJson = R"({"must_have":[],"good":[],"avoid":["Trend"]})";
  const std::vector<db::Setup> setups = {a, b};
  EXPECT_EQ(_resolveSetupConditions(columns, Json{{"s1", "A"}, {"s2", "B"}}, setups).avoid,
            std::vector<std::string>{"Trend"});
  EXPECT_TRUE(_resolveSetupConditions(columns, Json{{"s1", "A"}, {"s2", "Unknown"}}, setups).isEmpty());
  EXPECT_TRUE(_resolveSetupConditions(columns, Json{{"s1", "A"}}, setups).isEmpty());
  // A column without the SETUP type is ignored even though its value names a setup.
  EXPECT_TRUE(_resolveSetupConditions({cellCol("n", "text")}, Json{{"n", "A"}}, setups).isEmpty());
}

TEST(TradeDataCellValue, LabelsInSentenceCase) {
  // Everything after the first letter is lowered, and an empty label is returned as it is.
  EXPECT_EQ(sentenceCaseLabel("ENTRY PRICE"), "Entry price");
  EXPECT_EQ(sentenceCaseLabel("net p&l"), "Net p&l");
  EXPECT_EQ(sentenceCaseLabel(""), "");
}

TEST(TradeDataPayloadRender, RowsFollowTheColumnsWithKindsAndBadges) {
  const DateTimeFormatter formatter;
  std::vector<db::TemplateColumn> columns = {cellCol("PNL", "number", "PNL_NET"), cellCol("ENTRY", "number", "ENTRY_PRICE"),
                                             cellCol("won", "boolean"), cellCol("when", "date"), cellCol("cond", "conditions"),
                                             cellCol("note", "text")};
  db::Trade trade;
  trade.id = "t9";
  // There is no note cell, yet its row must still appear, as a dash without a colour.
  trade.data = Json{{"PNL", "-1,234.5"}, {"ENTRY", 12.34567}, {"won", "TRUE"}, {"when", "2025-03-09"},
                    {"cond", Json::parse(R"(["Trend","Other"])")}};
  SetupConditions cond;
  cond.good = {"Trend"};
  const auto p = renderFromTrade(trade, columns, cond, formatter, 2, 5, std::string("rithmic"));
  EXPECT_EQ(p.tradeId, "t9");
  EXPECT_EQ(p.header, (live::TradeDataHeader{2, 5, std::string("rithmic")}));
  ASSERT_EQ(p.rows.size(), 6u);
  EXPECT_EQ(p.rows[0].label, "Pnl");
  EXPECT_EQ(p.rows[0].kind, "number");
  EXPECT_EQ(p.rows[0].display, formatNumberSmart(-1234.5));
  // The payload carries colours as ARGB numbers, here the same red as kCellRed with full opacity.
  EXPECT_EQ(p.rows[0].valueColor, 0xFFF06666u);
  EXPECT_EQ(p.rows[1].display, formatNumberSmart(12.34567));  // no price format on the wire
  EXPECT_EQ(p.rows[1].valueColor, 0xFFD4D4D4u);
  EXPECT_EQ(p.rows[2].kind, "bool");
  EXPECT_EQ(p.rows[2].display, "\u2713");
  EXPECT_EQ(p.rows[3].kind, "date");
  EXPECT_EQ(p.rows[3].display, "03.09.2025");
  EXPECT_EQ(p.rows[4].kind, "conditions");
  EXPECT_EQ(p.rows[4].display, "Trend, Other");
  // The chips are optional, so this must hold before they are dereferenced.
  ASSERT_TRUE(p.rows[4].chips);
  EXPECT_EQ((*p.rows[4].chips)[0].badge, "good");
  EXPECT_EQ((*p.rows[4].chips)[1].badge, "none");
  EXPECT_EQ(p.rows[5].kind, "text");
  EXPECT_EQ(p.rows[5].display, "\u2014");
  EXPECT_FALSE(p.rows[5].valueColor);
}

}  // namespace
}  // namespace vp
