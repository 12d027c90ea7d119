// What a trade cell shows, what a click on it does and what its editor opens with.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../kit_test_support.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/trades/widgets/trade_cell.h"
#include "presentation/screens/trades/widgets/trades_table_row.h"
#include "presentation/theme/app_colors.h"

namespace vp::ui_tests {
namespace {

using grid::CellClickAction;
using grid::CellContent;
using grid::CellDisplay;

const QColor kText{0xD4, 0xD4, 0xD4};
const QColor kGrey{0x9E, 0x9E, 0xA3};
const QColor kGreen{0x4D, 0x9C, 0x76};
const QColor kRed{0xF0, 0x66, 0x66};
const QColor kAmber{0xF5, 0xB9, 0x45};

// A column whose id is its semantic type lower-cased, or `id` when given.
db::TemplateColumn col(const std::string& semantic, const std::string& dataType, std::string id = {}) {
  db::TemplateColumn c;
  if (id.empty()) {
    id = semantic;
    for (char& ch : id) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  c.id = id;
  if (!semantic.empty()) c.semanticType = semantic;
  c.dataType = dataType;
  c.displayName = id;
  c.width = 120;
  return c;
}

db::Trade cellTrade(Json cells, std::string source = "manual") {
  db::Trade t;
  t.id = "t1";
  t.data = std::move(cells);
  t.source = std::move(source);
  return t;
}

const std::vector<db::TemplateColumn>& allColumns() {
  static const std::vector<db::TemplateColumn> cols = {
      col("TICKER", "text"),          col("ASSET_CLASS", "dropdown"), col("DIRECTION", "dropdown"),
      col("ENTRY_PRICE", "number"),   col("EXIT_PRICE", "number"),    col("STOP_LOSS_PRICE", "number"),
      col("QUANTITY", "number"),      col("ENTRY_POSITION_SIZE", "number"), col("PNL_GROSS", "number"),
      col("PNL_NET", "number"),       col("TOTAL_FEE", "number"),     col("FEE", "number"),
      col("COMMISSIONS", "number"),   col("SWAP", "number"),          col("RISK_DOLLARS", "number"),
      col("PLANNED_RISK_DOLLARS", "number"), col("NET_RISK_RESULT", "number"), col("RISK_UTILIZATION", "text"),
      col("UTILIZATION", "text"),     col("RISK_LOAD", "text"),       col("STOP_TICKS", "number"),
      col("SETUP", "dropdown"),       col("", "conditions", "conds"),  col("", "text", "note"),
      col("", "longtext", "notes"),   col("", "boolean", "flag"),     col("", "date", "day"),
      col("", "time", "clock"),       col("", "datetime", "when"),    col("HOLDING_TIME", "computed"),
  };
  return cols;
}

db::Setup setup(const std::string& identifier, std::optional<std::string> conditions) {
  db::Setup s;
  s.identifier = identifier;
  s.conditionsJson = std::move(conditions);
  return s;
}

grid::TradeCellContext context(const char* zone = "UTC", std::vector<db::Setup> setups = {},
                               const std::vector<db::TemplateColumn>& columns = allColumns()) {
  const DateTimeFormatter formatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour,
                                    findZone(zone).zone);
  return grid::makeTradeCellContext(columns, columns, 300, {}, formatter, setups);
}

const db::TemplateColumn& cellColumn(const std::string& id) {
  for (const auto& c : allColumns())
    if (c.id == id) return c;
  throw std::logic_error("no column " + id);
}

struct DisplayCase {
  const char* name;
  const char* column;
  Json cells;
  CellContent content;
  QString text;
  QColor color;
  int px = 11;
  bool italic = false;
};

void expectDisplays(const std::vector<DisplayCase>& cases, const grid::TradeCellContext& ctx) {
  for (const auto& k : cases) {
    const CellDisplay d = grid::buildCellDisplay(cellTrade(k.cells), cellColumn(k.column), ctx);
    EXPECT_EQ(d.content, k.content) << k.name;
    EXPECT_EQ(d.text, k.text) << k.name << ": " << d.text.toStdString();
    if (k.color.isValid()) { EXPECT_EQ(d.color, k.color) << k.name << ": " << d.color.name().toStdString(); }
    EXPECT_EQ(d.pixelSize, k.px) << k.name;
    EXPECT_EQ(d.italic, k.italic) << k.name;
  }
}

const QString kDash = QStringLiteral("\u2014");

TEST(TradeCellDisplay, NumbersTextsAndBooleans) {
  const std::string thirty(30, 'a');
  const std::vector<DisplayCase> cases = {
      {"net 0", "pnl_net", {{"pnl_net", "0"}}, CellContent::text, "0", kText},
      {"net -12.5", "pnl_net", {{"pnl_net", -12.5}}, CellContent::text, "-12.5", kRed},
      {"net 12.5", "pnl_net", {{"pnl_net", "12.5"}}, CellContent::text, "+12.5", kGreen},
      {"net R 1.5", "net_risk_result", {{"net_risk_result", "1.5"}}, CellContent::text, "+1.5", kGreen},
      {"net R -0.001", "net_risk_result", {{"net_risk_result", "-0.001"}}, CellContent::text, "-0", kRed},
      {"net R 0", "net_risk_result", {{"net_risk_result", 0}}, CellContent::text, "0", kText},
      {"unsigned fee", "fee", {{"fee", "2.5"}}, CellContent::text, "2.5", kText},
      {"price", "entry_price", {{"entry_price", "4512.256"}}, CellContent::text, "4,512.26", kText},
      {"not a number", "fee", {{"fee", "abc"}}, CellContent::text, "abc", kText},
      {"thousands", "fee", {{"fee", "1,234.5"}}, CellContent::text, "1,234.5", kText},
      {"comma drops out", "fee", {{"fee", "1,5"}}, CellContent::text, "15", kText},
      {"empty number", "fee", {{"fee", ""}}, CellContent::dash, kDash, kGrey, 12},
      {"text of blanks", "note", {{"note", "   "}}, CellContent::text, "   ", kText, 12},
      {"text", "note", {{"note", "hello"}}, CellContent::text, "hello", kText, 12},
      {"longtext 30", "notes", {{"notes", thirty}}, CellContent::notes, QString::fromStdString(thirty), kText, 12},
      {"longtext 31", "notes", {{"notes", thirty + "b"}}, CellContent::notes, QString::fromStdString(thirty) + "...",
       kText, 12},
      {"longtext lines", "notes", {{"notes", "a\nb"}}, CellContent::notes, "a b", kText, 12},
      {"boolean TRUE", "flag", {{"flag", "TRUE"}}, CellContent::check, "", kGreen, 16},
      {"boolean false", "flag", {{"flag", false}}, CellContent::cancel, "", kRed, 16},
      {"boolean yes", "flag", {{"flag", "yes"}}, CellContent::dash, kDash, kGrey, 12},
      {"absent", "note", Json::object(), CellContent::dash, kDash, kGrey, 12},
  };
  expectDisplays(cases, context());
  const CellDisplay d = grid::buildCellDisplay(cellTrade({{"pnl_net", "1"}}), cellColumn("pnl_net"), context());
  EXPECT_TRUE(d.tabular);
  EXPECT_FALSE(grid::buildCellDisplay(cellTrade({{"note", "x"}}), cellColumn("note"), context()).tabular);
  EXPECT_DOUBLE_EQ(grid::buildCellDisplay(cellTrade({}), cellColumn("note"), context()).opacity, colors::emptyValueOpacity);
}

TEST(TradeCellDisplay, DerivedValuesWhenTheStoredOneIsEmpty) {
  const Json sell{{"entry_price", "100"}, {"exit_price", "90"}, {"quantity", "2"}, {"direction", "Sell"},
                  {"ticker", "AAPL"}};
  Json es = sell;
  es["ticker"] = "ES";
  const Json fees{{"pnl_gross", "100"}, {"total_fee", ""}, {"fee", "2"}, {"commissions", "-3"}};
  const Json netR{{"pnl_net", "200"}, {"risk_dollars", "0"}, {"entry_price", "100"}, {"stop_loss_price", "98"},
                  {"entry_position_size", "10"}};
  const std::vector<DisplayCase> cases = {
      {"gross Sell AAPL", "pnl_gross", sell, CellContent::text, "+20", kGreen},
      {"gross ES x50", "pnl_gross", es, CellContent::text, "+1,000", kGreen},
      {"stored gross wins", "pnl_gross", {{"pnl_gross", "-5"}, {"entry_price", "1"}}, CellContent::text, "-5", kRed},
      {"net from fee parts", "pnl_net", fees, CellContent::text, "+95", kGreen},
      {"total fee from parts", "total_fee", fees, CellContent::text, "5", kText},
      {"net R from the stop", "net_risk_result", netR, CellContent::text, "+10", kGreen},
      {"net R with nothing", "net_risk_result", Json::object(), CellContent::dash, kDash, kGrey, 12},
      {"comma decimals", "total_fee", {{"fee", "1,5"}}, CellContent::text, "1.5", kText},
      {"risk utilisation", "risk_utilization", {{"risk_dollars", "75"}, {"planned_risk_dollars", "100"}},
       CellContent::text, "75%", kGrey, 11, true},
      {"plan of 0", "risk_utilization", {{"risk_dollars", "75"}, {"planned_risk_dollars", "0"}}, CellContent::dash,
       kDash, kGrey, 12},
      {"stored utilisation", "risk_utilization", {{"risk_utilization", "50%"}}, CellContent::text, "50%", kText, 12},
      {"utilisation ES", "utilization", {{"ticker", "ES"}, {"stop_ticks", "10"}}, CellContent::text,
       "$250 / $375", kGrey, 11, true},
      {"utilisation stock", "utilization", {{"ticker", "AAPL"}, {"stop_ticks", "10"}}, CellContent::dash, kDash,
       kGrey, 12},
      {"holding time, no formula result", "holding_time", Json::object(), CellContent::dash, kDash, kGrey, 12},
      {"holding time stored", "holding_time", {{"holding_time", "2h 5m"}}, CellContent::text, "2h 5m", kText, 12},
  };
  expectDisplays(cases, context());
}

TEST(TradeCellDisplay, ComputedColumnsRunTheirFormula) {
  auto move = col("PRICE_MOVE", "computed");
  move.formula = Json{{"type", "difference"}, {"fields", {"entry_price", "exit_price"}}};
  const auto ctx = context();
  const CellDisplay shown = grid::buildCellDisplay(cellTrade({{"entry_price", "10"}, {"exit_price", "7"}}), move, ctx);
  EXPECT_EQ(shown.content, CellContent::text);
  EXPECT_TRUE(shown.italic);
  EXPECT_EQ(shown.color, kGrey);
  EXPECT_FALSE(shown.text.isEmpty());
  // A missing input gives nothing: the dash.
  EXPECT_EQ(grid::buildCellDisplay(cellTrade({{"entry_price", "10"}}), move, ctx).content, CellContent::dash);
}

TEST(TradeCellDisplay, ChipsAndConditionColours) {
  const auto ctx = context("UTC", {setup("S1", R"({"must_have":["A"],"good":["B"],"avoid":["C"]})"),
                                   setup("BAD", "{not json"), setup("S1", R"({"must_have":["B"]})")});
  auto colorsOf = [&](const Json& cells) {
    std::vector<QColor> out;
    for (const auto& chip : grid::buildCellDisplay(cellTrade(cells), cellColumn("conds"), ctx).chips) out.push_back(chip.color);
    return out;
  };
  EXPECT_EQ(colorsOf({{"setup", "S1"}, {"conds", R"(["A","B","C","D"])"}}),
            (std::vector<QColor>{kGreen, kAmber, kRed, kGrey}));
  EXPECT_EQ(colorsOf({{"setup", "nope"}, {"conds", R"(["A","B"])"}}), (std::vector<QColor>{kGrey, kGrey}));
  EXPECT_EQ(colorsOf({{"setup", "BAD"}, {"conds", R"(["A"])"}}), (std::vector<QColor>{kGrey}));
  EXPECT_EQ(colorsOf({{"conds", "A, B"}}), (std::vector<QColor>{kGrey, kGrey}));

  const CellDisplay dropdown = grid::buildCellDisplay(cellTrade({{"direction", "Long"}}), cellColumn("direction"), ctx);
  ASSERT_EQ(dropdown.chips.size(), 1u);
  EXPECT_EQ(dropdown.chips[0].text, "Long");
  EXPECT_EQ(dropdown.chipRadius, 3);
  EXPECT_EQ(dropdown.pixelSize, 10);
  // An empty list is empty; the text "[]" is a text like any other.
  EXPECT_EQ(grid::buildCellDisplay(cellTrade({{"conds", Json::array()}}), cellColumn("conds"), ctx).content, CellContent::dash);
  EXPECT_EQ(grid::buildCellDisplay(cellTrade({{"conds", "[]"}}), cellColumn("conds"), ctx).text, "[]");
}

TEST(TradeCellDisplay, DatesAndTimesShowTheirOwnFieldsDateTimesTheDisplayZone) {
  static const struct {
    const char* zone;
    const char* column;
    const char* stored;
    const char* text;
    const char* tooltip;
  } cases[] = {
      {"America/New_York", "day", "2024-05-03T00:00:00.000Z", "May 3", "05.03.2024"},
      {"Asia/Kolkata", "day", "2024-05-03T00:00:00.000Z", "May 3", "05.03.2024"},
      {"America/New_York", "day", "2024-05-03T01:00:00+05:30", "May 2", "05.02.2024"},
      {"America/New_York", "day", "3 May", "3 May", ""},
      {"America/New_York", "clock", "2024-05-03T09:05:07.000Z", "09:05:07", ""},
      {"Asia/Kolkata", "clock", "2024-05-03T09:05:07.000Z", "09:05:07", ""},
      {"America/New_York", "clock", "13:07", "13:07", ""},
      {"America/New_York", "clock", "later", "later", ""},
      {"America/New_York", "when", "2024-05-01T02:00:00.000Z", "Tue Apr 30 22:00", ""},
      {"Asia/Kolkata", "when", "2024-05-01T02:00:00.000Z", "Wed May 1 07:30", ""},
      {"Asia/Kolkata", "when", "2024-05-01T02:00:05.000Z", "Wed May 1 07:30:05", ""},
      {"America/New_York", "when", "soon", "soon", ""},
  };
  for (const auto& k : cases) {
    const CellDisplay d = grid::buildCellDisplay(cellTrade({{k.column, k.stored}}), cellColumn(k.column), context(k.zone));
    EXPECT_EQ(d.text.toStdString(), k.text) << k.zone << " " << k.stored;
    EXPECT_EQ(d.tooltip.toStdString(), k.tooltip) << k.zone << " " << k.stored;
    EXPECT_TRUE(d.tabular) << k.stored;
  }
  // The 12-hour clock and day-month order apply to the unconverted fields too.
  const DateTimeFormatter twelve(ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twelveHour,
                                 findZone("America/New_York").zone);
  const auto ctx = grid::makeTradeCellContext(allColumns(), allColumns(), 0, {}, twelve, {});
  EXPECT_EQ(grid::buildCellDisplay(cellTrade({{"clock", "2024-05-03T21:05:07.000Z"}}), cellColumn("clock"), ctx).text,
            "9:05:07 PM");
  EXPECT_EQ(grid::buildCellDisplay(cellTrade({{"day", "2024-05-03T00:00:00.000Z"}}), cellColumn("day"), ctx).text, "3 May");
}

TEST(TradeCellState, LockedAndInapplicable) {
  auto locked = cellColumn("note");
  locked.isBrokerLocked = true;
  EXPECT_FALSE(grid::isCellLocked(cellTrade({}, "csv_import"), locked));
  EXPECT_TRUE(grid::isCellLocked(cellTrade({}, "api_sync"), locked));
  EXPECT_TRUE(grid::isCellLocked(cellTrade({}, "user_organized"), locked));
  EXPECT_FALSE(grid::isCellLocked(cellTrade({}, "api_sync"), cellColumn("note")));

  const auto ctx = context();
  const auto futures = cellTrade({{"asset_class", "Futures"}, {"swap", "1"}});
  EXPECT_FALSE(grid::isCellApplicable(futures, cellColumn("swap"), ctx));
  EXPECT_TRUE(grid::isCellApplicable(cellTrade({{"asset_class", "Forex"}}), cellColumn("swap"), ctx));
  EXPECT_TRUE(grid::isCellApplicable(cellTrade({}), cellColumn("swap"), ctx));
  EXPECT_EQ(grid::decideCellClick(futures, cellColumn("swap"), ctx).action, CellClickAction::focusOnly);
  EXPECT_EQ(grid::decideCellClick(cellTrade({}, "api_sync"), locked, ctx).action, CellClickAction::focusOnly);
}

TEST(TradeCellClick, InfoDialogsAndComputedCells) {
  const auto ctx = context();
  // A stock trade's empty utilisation: the info dialog, ticking what the trade has.
  const auto stock = grid::decideCellClick(cellTrade({{"ticker", "AAPL"}, {"stop_ticks", "10"}}), cellColumn("utilization"), ctx);
  ASSERT_EQ(stock.action, CellClickAction::autoComputeInfo);
  EXPECT_TRUE(stock.autoCompute.hasPropRisk);
  EXPECT_TRUE(stock.autoCompute.hasStopTicksColumn);
  EXPECT_TRUE(stock.autoCompute.hasStopTicks);
  EXPECT_TRUE(stock.autoCompute.hasTickerColumn);
  EXPECT_FALSE(stock.autoCompute.isUsFutures);
  // Stored or computable: the editor opens.
  EXPECT_EQ(grid::decideCellClick(cellTrade({{"utilization", "x"}}), cellColumn("utilization"), ctx).action,
            CellClickAction::edit);
  EXPECT_EQ(grid::decideCellClick(cellTrade({{"ticker", "ES"}, {"stop_ticks", "10"}}), cellColumn("risk_load"), ctx).action,
            CellClickAction::edit);

  const auto netR = grid::decideCellClick(cellTrade({{"pnl_net", "5"}, {"risk_dollars", "0"}}), cellColumn("net_risk_result"), ctx);
  ASSERT_EQ(netR.action, CellClickAction::netRInfo);
  EXPECT_TRUE(netR.netR.hasPnlNetColumn && netR.netR.hasPnlNet && netR.netR.hasRiskColumn);
  EXPECT_FALSE(netR.netR.hasNonZeroRisk || netR.netR.hasStopInputs);

  auto holding = cellColumn("holding_time");
  EXPECT_EQ(grid::decideCellClick(cellTrade({}), holding, ctx).action, CellClickAction::edit);  // nothing computes
  holding.formula = Json{{"type", "time_diff"}, {"inputs", {{"start", "a"}, {"end", "b"}}}, {"unit", "minutes"}};
  const auto both = cellTrade({{"a", "2024-05-01T10:00:00Z"}, {"b", "2024-05-01T11:00:00Z"}});
  EXPECT_FALSE(grid::isEditableComputed(both, holding));
  EXPECT_EQ(grid::decideCellClick(both, holding, ctx).action, CellClickAction::focusOnly);
  auto move = col("PRICE_MOVE", "computed");
  EXPECT_FALSE(grid::isEditableComputed(cellTrade({}), move));
  EXPECT_EQ(grid::decideCellClick(cellTrade({}), move, ctx).action, CellClickAction::focusOnly);
}

TEST(TradeCellEditing, KindsPrefillsAndOptions) {
  const auto ctx = context("UTC", {setup("Breakout", R"({"must_have":["A","B"],"good":["B","C"],"avoid":["D"]})"),
                                   setup("Fade", std::nullopt)});
  EXPECT_EQ(grid::editorKindFor(cellColumn("holding_time")), "computed");
  EXPECT_EQ(grid::editorKindFor(col("ASSET", "text")), "dropdown");
  EXPECT_EQ(grid::editorKindFor(cellColumn("flag")), "boolean");

  const Json fees{{"pnl_gross", "100"}, {"fee", "2"}, {"commissions", "-3"}};
  static const struct {
    const char* column;
    Json cells;
    std::optional<std::string> text;
  } prefills[] = {
      {"pnl_net", fees, "95"},
      {"pnl_net", {{"pnl_net", "7"}}, "7"},
      {"pnl_gross", {{"entry_price", "100"}, {"exit_price", "90"}, {"quantity", "2"}, {"direction", "Sell"}}, "20"},
      {"total_fee", fees, "5"},
      {"net_risk_result", {{"pnl_net", "-3"}, {"risk_dollars", "2"}}, "-1.5"},
      {"risk_utilization", {{"risk_dollars", "75"}, {"planned_risk_dollars", "100"}}, "75%"},
      {"utilization", {{"ticker", "ES"}, {"stop_ticks", "10"}}, "$250 / $375"},
      {"note", Json::object(), std::nullopt},
      {"note", {{"note", "kept"}}, "kept"},
  };
  for (const auto& k : prefills)
    EXPECT_EQ(grid::editorInitialText(cellTrade(k.cells), cellColumn(k.column), ctx), k.text) << k.column;

  auto setupColumn = cellColumn("setup");
  setupColumn.dropdownOptions = Json::array({"Fade", "Own"});
  EXPECT_EQ(grid::dropdownEditorOptions(setupColumn, ctx), (std::vector<std::string>{"Fade", "Own", "Breakout"}));
  auto asset = col("ASSET", "text");
  asset.dropdownOptions = Json::array({"XAU", "EUR"});
  auto options = grid::dropdownEditorOptions(asset, ctx);
  ASSERT_EQ(options.size(), 17u);
  EXPECT_EQ(std::vector<std::string>(options.begin(), options.begin() + 16), grid::assetCurrencyOptions());
  EXPECT_EQ(options.back(), "XAU");
  EXPECT_TRUE(grid::dropdownEditorOptions(cellColumn("direction"), ctx).empty());

  const auto conditions = grid::conditionEditorOptions(cellTrade({{"setup", "Breakout"}}), ctx);
  EXPECT_EQ(conditions.options, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(conditions.colors.at("B"), "#4D9C76");
  EXPECT_EQ(conditions.colors.at("C"), "#F5B945");
  EXPECT_EQ(conditions.colors.at("D"), "#F06666");
  EXPECT_TRUE(grid::conditionEditorOptions(cellTrade({{"setup", "Nope"}}), ctx).options.empty());
}

TEST(TradeCellNetR, TwoDecimals) {
  static const struct {
    double v;
    const char* text;
  } cases[] = {{1.5, "+1.5"}, {-2, "-2"}, {0, "0"}, {-0.0, "0"}, {1.234, "+1.23"}, {-0.001, "-0"}, {2.006, "+2.01"}, {-1.996, "-2"}};
  for (const auto& k : cases) EXPECT_EQ(grid::formatNetRTwoDecimals(k.v), k.text) << k.v;
}

TEST(TradeCellFallback, AFailingCellShowsItsRawTextAndLogs) {
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& l) { lines.push_back(l); });
  grid::setCellDisplayFaultForTesting([](const db::TemplateColumn& c) {
    if (c.id == "fee") throw std::runtime_error("boom");
  });
  const auto ctx = context();
  const auto t = cellTrade({{"fee", "12"}, {"note", "fine"}});
  const auto failed = grid::prepareCell(t, cellColumn("fee"), 120, ctx);
  const auto fine = grid::prepareCell(t, cellColumn("note"), 120, ctx);
  grid::setCellDisplayFaultForTesting({});
  setDebugLogSinkForTesting({});
  EXPECT_TRUE(failed.fallback);
  EXPECT_EQ(failed.text.text(), "12");
  EXPECT_FALSE(fine.fallback);
  EXPECT_EQ(fine.text.text(), "fine");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("TradeCell render fallback (FEE/number): boom"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace vp::ui_tests
