#include "presentation/screens/trades/widgets/trade_cell.h"

#include <algorithm>
#include <cmath>

#include "domain/columns/multiselect_value.h"
#include "domain/compute/cell_readers.h"
#include "domain/compute/column_visibility_rules.h"
#include "domain/compute/holding_time_compute.h"
#include "domain/compute/pnl_compute.h"
#include "domain/compute/risk_utilization_compute.h"
#include "domain/services/formula_engine.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/utils/display_helpers.h"
#include "services/platform/qt_text.h"

namespace vp::grid {

namespace {

const QColor kTradeCellCellText{0xD4, 0xD4, 0xD4};
const QColor kSecondary{0x9E, 0x9E, 0xA3};
const QColor kGreen{0x4D, 0x9C, 0x76};
const QColor kRed{0xF0, 0x66, 0x66};
const QColor kAmber{0xF5, 0xB9, 0x45};

std::string semanticOf(const db::TemplateColumn& column) { return column.semanticType.value_or(std::string()); }

ColumnRefs refsOf(const std::vector<db::TemplateColumn>& columns) {
  ColumnRefs out;
  out.reserve(columns.size());
  for (const auto& c : columns) out.push_back({c.id, c.semanticType.value_or(std::string())});
  return out;
}

const Json& storedValue(const db::Trade& trade, const db::TemplateColumn& column) {
  static const Json kNone;
  if (!trade.data.is_object()) return kNone;
  auto it = trade.data.find(column.id);
  return it == trade.data.end() ? kNone : *it;
}

// The display's emptiness: none, the empty text (blanks count as content) or an empty list.
bool isDisplayEmpty(const Json& v) {
  return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_array() && v.empty());
}
// The click's: none, or a value whose text form is empty.
bool isBlank(const Json& v) {
  auto text = cellValueText(v);
  return !text || text->empty();
}

std::string textForm(const Json& v) { return cellValueText(v).value_or(std::string()); }

CellDisplay dash() {
  CellDisplay d;
  d.content = CellContent::dash;
  d.text = QStringLiteral("\u2014");
  d.pixelSize = 12;
  d.color = kSecondary;
  d.opacity = colors::emptyValueOpacity;
  return d;
}

CellDisplay textLine(QString text, int px, bool tabular, QColor color, bool italic = false) {
  CellDisplay d;
  d.content = CellContent::text;
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  d.text = std::move(text);
  d.pixelSize = px;
  d.tabular = tabular;
  d.italic = italic;
  d.color = color;
  return d;
}

CellDisplay autoComputedText(const std::string& text) { return textLine(qs(text), 11, true, kSecondary, true); }

CellDisplay manualOrDash(const Json& v) {
  if (isDisplayEmpty(v)) return dash();
  return textLine(qs(textForm(v)), 12, true, kTradeCellCellText);
}

bool isSignedType(const std::string& t) {
  return t == "RISK_RESULT" || t == "NET_RISK_RESULT" || t == "PNL_NET" || t == "PNL_GROSS" || t == "R_DOLLARS";
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Commas are thousands separators here: "1,234.5" is 1234.5.
std::optional<double> displayNumber(const std::string& text) {
  std::string plain = text;
  std::erase(plain, ',');
  auto v = parseDouble(plain);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

CellDisplay numberDisplay(const std::string& text, const std::string& semantic) {
  const auto v = displayNumber(text);
  if (!v) return textLine(qs(text), 11, true, kTradeCellCellText);
  const bool isSigned = isSignedType(semantic);
  std::string shown;
  if (endsWith(semantic, "_PRICE"))
    shown = formatPriceSmart(*v);
  else if (semantic == "NET_RISK_RESULT")
    shown = formatNetRTwoDecimals(*v);
  else
    shown = formatNumberSmart(*v, isSigned);
  QColor color = kTradeCellCellText;
  if (isSigned && *v > 0) color = kGreen;
  if (isSigned && *v < 0) color = kRed;
  return textLine(qs(shown), 11, true, color);
}

CellDisplay numberDisplay(double v, const std::string& semantic) {
  // The same path as a stored number, so a derived value looks exactly like one.
  return numberDisplay(doubleText(v), semantic);
}

CellDisplay dateDisplay(const std::string& text, const TradeCellContext& ctx) {
  // Dates are stored as midnight UTC of the picked day: shown from their own fields.
  auto ms = parseIso8601Ms(text, utcZone());
  if (!ms) return textLine(qs(text), 11, true, kTradeCellCellText);
  CellDisplay d = textLine(qs(ctx.fieldsFormatter.dateNamedCompact(*ms)), 11, true, kTradeCellCellText);
  d.tooltip = qs(ctx.fieldsFormatter.date(*ms));
  return d;
}

CellDisplay timeDisplay(const std::string& text, const TradeCellContext& ctx) {
  // Times are stored as the picked clock fields in UTC: shown unconverted.
  if (auto ms = parseIso8601Ms(text, utcZone())) return textLine(qs(ctx.fieldsFormatter.time(*ms)), 11, true, kTradeCellCellText);
  if (text.find(':') != std::string::npos)
    return textLine(qs(ctx.formatter.formatTimeString(text)), 11, true, kTradeCellCellText);
  return textLine(qs(text), 11, true, kTradeCellCellText);
}

CellDisplay dateTimeDisplay(const std::string& text, const TradeCellContext& ctx) {
  auto ms = parseIso8601Ms(text);
  if (!ms) return textLine(qs(text), 11, true, kTradeCellCellText);
  // The weekday of the day shown, in the display zone.
  const std::string weekday = weekdayShortAbbrev(fieldsAt(*ms, ctx.formatter.location()));
  return textLine(qs(weekday + " " + ctx.formatter.dateNamedCompact(*ms) + " " + ctx.formatter.timeSmart(*ms)), 11,
                  true, kTradeCellCellText);
}

std::optional<bool> parseBool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_string()) return std::nullopt;
  const QString s = qs(v.get_ref<const std::string&>());
  if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

CellDisplay booleanDisplay(const Json& v) {
  auto b = parseBool(v);
  if (!b) return dash();
  CellDisplay d;
  d.content = *b ? CellContent::check : CellContent::cancel;
  d.pixelSize = 16;
  d.color = *b ? kGreen : kRed;
  return d;
}

CellDisplay chipsDisplay(std::vector<CellChip> chips, int radius, int padX, int padY, int gap) {
  CellDisplay d;
  d.content = CellContent::chips;
  d.chips = std::move(chips);
  d.pixelSize = 10;
  d.chipRadius = radius;
  d.chipPadX = padX;
  d.chipPadY = padY;
  d.chipGap = gap;
  return d;
}

CellDisplay longtextDisplay(const std::string& text) {
  QString s = qs(text);
  const QList<uint> points = s.toUcs4();
  if (points.size() > 30) s = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 30) + "...";
  s.replace(QLatin1String("\r\n"), QLatin1String(" "));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  CellDisplay d = textLine(s, 12, false, kTradeCellCellText);
  d.content = CellContent::notes;
  return d;
}

CellDisplay computedDisplay(const db::Trade& trade, const db::TemplateColumn& column) {
  const Json noFormula;
  auto formula = getFormulaForSemanticType(column.semanticType, column.formula ? *column.formula : noFormula);
  if (!formula) return manualOrDash(storedValue(trade, column));
  auto direction = formulaDirectionOf(trade.data);
  std::optional<std::string_view> dir;
  if (direction) dir = *direction;
  auto result = FormulaEngine().compute(dir, *formula, trade.data);
  if (!result) return manualOrDash(storedValue(trade, column));
  return autoComputedText(*result);
}

QColor conditionColor(const SetupConditions& conditions, const std::string& name) {
  auto group = conditions.groupOf(name);
  if (!group) return kSecondary;
  switch (*group) {
    case ConditionGroup::mustHave: return kGreen;
    case ConditionGroup::good: return kAmber;
    case ConditionGroup::avoid: return kRed;
  }
  return kSecondary;
}

std::function<void(const db::TemplateColumn&)>& displayFault() {
  static std::function<void(const db::TemplateColumn&)> fault;
  return fault;
}

}  // namespace

void setCellDisplayFaultForTesting(std::function<void(const db::TemplateColumn&)> fault) {
  displayFault() = std::move(fault);
}

TradeCellContext makeTradeCellContext(const std::vector<db::TemplateColumn>& allColumns,
                                      const std::vector<db::TemplateColumn>& shownColumns, double propRisk,
                                      std::set<std::string> excludedFeeSems, const DateTimeFormatter& formatter,
                                      const std::vector<db::Setup>& setups) {
  TradeCellContext ctx;
  ctx.allColumns = refsOf(allColumns);
  ctx.shownColumns = refsOf(shownColumns);
  ctx.assetClassColumnId = findColumnId(ctx.allColumns, "ASSET_CLASS");
  ctx.setupColumnId = findLastColumnId(ctx.shownColumns, "SETUP");
  ctx.propRisk = propRisk;
  ctx.excludedFeeSems = std::move(excludedFeeSems);
  ctx.formatter = formatter;
  ctx.fieldsFormatter = DateTimeFormatter(formatter.dateFormat(), formatter.timeFormat(), utcZone());
  for (const auto& s : setups) {
    ctx.setupIdentifiers.push_back(s.identifier);
    if (!ctx.setupConditions.count(s.identifier))
      ctx.setupConditions.emplace(s.identifier, SetupConditions::fromJsonString(s.conditionsJson));
  }
  return ctx;
}

bool isCellLocked(const db::Trade& trade, const db::TemplateColumn& column) {
  return column.isBrokerLocked && (trade.source == "api_sync" || trade.source == "user_organized");
}

bool isCellApplicable(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx) {
  std::optional<std::string> assetClass;
  if (ctx.assetClassColumnId) assetClass = cellTextAt(trade.data, *ctx.assetClassColumnId);
  std::optional<std::string_view> type, asset;
  if (column.semanticType) type = *column.semanticType;
  if (assetClass) asset = *assetClass;
  return isColumnApplicableForRow(type, asset);
}

std::string formatNetRTwoDecimals(double value) {
  const double magnitude = value == 0 ? 0.0 : std::fabs(value);
  std::string text = stripTrailingZeros(2, magnitude);
  if (value < 0) return "-" + text;
  if (value > 0) return "+" + text;
  return text;
}

SetupConditions resolveSetupConditions(const db::Trade& trade, const TradeCellContext& ctx) {
  if (!ctx.setupColumnId) return {};
  auto text = cellTextAt(trade.data, *ctx.setupColumnId);
  if (!text || text->empty()) return {};
  auto it = ctx.setupConditions.find(*text);
  return it == ctx.setupConditions.end() ? SetupConditions{} : it->second;
}

CellDisplay buildCellDisplay(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx) {
  if (displayFault()) displayFault()(column);
  const std::string semantic = semanticOf(column);
  const std::string& type = column.dataType;
  const Json& v = storedValue(trade, column);
  const bool empty = isDisplayEmpty(v);

  if (semantic == "HOLDING_TIME") return empty ? computedDisplay(trade, column) : manualOrDash(v);
  if (semantic == "UTILIZATION" || semantic == "RISK_LOAD") {
    if (!empty) return manualOrDash(v);
    if (auto load = computeRiskLoadFor(trade.data, ctx.allColumns, ctx.propRisk))
      return autoComputedText(semantic == "UTILIZATION" ? formatUtilizationCell(*load) : formatRiskLoadCell(*load));
  } else if (semantic == "RISK_UTILIZATION") {
    if (!empty) return manualOrDash(v);
    if (auto text = computeRiskUtilizationString(trade.data, ctx.allColumns)) return autoComputedText(*text);
  } else if (semantic == "NET_RISK_RESULT" || semantic == "PNL_GROSS" || semantic == "PNL_NET" ||
             semantic == "TOTAL_FEE") {
    if (!empty) return numberDisplay(textForm(v), semantic);
    std::optional<double> derived;
    if (semantic == "NET_RISK_RESULT") derived = computeNetR(trade.data, ctx.allColumns, ctx.excludedFeeSems);
    if (semantic == "PNL_GROSS") derived = computePnlGross(trade.data, ctx.allColumns);
    if (semantic == "PNL_NET") derived = computePnlNet(trade.data, ctx.allColumns, ctx.excludedFeeSems);
    if (semantic == "TOTAL_FEE") derived = computeTotalFee(trade.data, ctx.allColumns);
    if (derived) return numberDisplay(*derived, semantic);
  }

  if (type == "dropdown" && !empty) {
    const std::string text = textForm(v);
    return chipsDisplay({{qs(text), resolveChipColor(column, text)}}, 3, 4, 1, 0);
  }
  if (type == "multiselect") {
    auto items = parseMultiselectValue(v);
    if (!items.empty()) {
      std::vector<CellChip> chips;
      for (const auto& item : items) chips.push_back({qs(item), resolveChipColor(column, item)});
      return chipsDisplay(std::move(chips), 2, 3, 1, 3);
    }
  }
  if (type == "conditions") {
    auto items = parseMultiselectValue(v);
    if (!items.empty()) {
      const SetupConditions conditions = resolveSetupConditions(trade, ctx);
      std::vector<CellChip> chips;
      for (const auto& item : items) chips.push_back({qs(item), conditionColor(conditions, item)});
      return chipsDisplay(std::move(chips), 2, 3, 1, 3);
    }
  }
  if (type == "computed") return computedDisplay(trade, column);
  if (type == "longtext" && !empty) return longtextDisplay(textForm(v));
  if (empty) return dash();
  if (type == "boolean") return booleanDisplay(v);
  if (type == "number") return numberDisplay(textForm(v), semantic);
  if (type == "date") return dateDisplay(textForm(v), ctx);
  if (type == "time") return timeDisplay(textForm(v), ctx);
  if (type == "datetime") return dateTimeDisplay(textForm(v), ctx);
  return textLine(qs(textForm(v)), 12, false, kTradeCellCellText);
}

std::string renderFallbackMessage(const db::TemplateColumn& column, const std::string& error) {
  return "TradeCell render fallback (" + semanticOf(column) + "/" + column.dataType + "): " + error;
}

bool isEditableComputed(const db::Trade& trade, const db::TemplateColumn& column) {
  if (column.semanticType != "HOLDING_TIME") return false;
  const Json noFormula;
  auto formula = getFormulaForSemanticType(column.semanticType, column.formula ? *column.formula : noFormula);
  if (!formula) return true;
  auto direction = formulaDirectionOf(trade.data);
  std::optional<std::string_view> dir;
  if (direction) dir = *direction;
  return !FormulaEngine().compute(dir, *formula, trade.data).has_value();
}

CellClick decideCellClick(const db::Trade& trade, const db::TemplateColumn& column, const TradeCellContext& ctx) {
  CellClick click;
  if (isCellLocked(trade, column) || !isCellApplicable(trade, column, ctx)) return click;
  const std::string semantic = semanticOf(column);
  const bool blank = isBlank(storedValue(trade, column));
  if (semantic == "UTILIZATION" || semantic == "RISK_LOAD") {
    click.autoCompute = resolveAutoComputeContext(trade.data, ctx.allColumns, ctx.propRisk);
    if (!click.autoCompute.result && blank) {
      click.action = CellClickAction::autoComputeInfo;
      return click;
    }
  }
  if (semantic == "NET_RISK_RESULT") {
    click.netR = resolveNetRContext(trade.data, ctx.allColumns, ctx.excludedFeeSems);
    if (!click.netR.value && blank) {
      click.action = CellClickAction::netRInfo;
      return click;
    }
  }
  if (column.dataType == "computed" && !isEditableComputed(trade, column)) return click;
  click.action = CellClickAction::edit;
  return click;
}

std::string editorKindFor(const db::TemplateColumn& column) {
  if (column.semanticType == "HOLDING_TIME") return "computed";
  if (column.semanticType == "ASSET") return "dropdown";
  return column.dataType;
}

std::optional<std::string> prefillAutoComputeValueForEditor(const db::Trade& trade, const db::TemplateColumn& column,
                                                            const TradeCellContext& ctx) {
  const std::string semantic = semanticOf(column);
  const CellsRef cells = trade.data;
  auto number = [](std::optional<double> v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return formatNumberSmart(*v);
  };
  if (semantic == "PNL_GROSS") return number(computePnlGross(cells, ctx.allColumns));
  if (semantic == "PNL_NET") return number(computePnlNet(cells, ctx.allColumns, ctx.excludedFeeSems));
  if (semantic == "TOTAL_FEE") return number(computeTotalFee(cells, ctx.allColumns));
  if (semantic == "NET_RISK_RESULT") {
    auto r = computeNetR(cells, ctx.allColumns, ctx.excludedFeeSems);
    if (!r) return std::nullopt;
    return formatNetRTwoDecimals(*r);
  }
  if (semantic == "UTILIZATION" || semantic == "RISK_LOAD") {
    auto load = computeRiskLoadFor(cells, ctx.allColumns, ctx.propRisk);
    if (!load) return std::nullopt;
    return semantic == "UTILIZATION" ? formatUtilizationCell(*load) : formatRiskLoadCell(*load);
  }
  if (semantic == "RISK_UTILIZATION") return computeRiskUtilizationString(cells, ctx.allColumns);
  return std::nullopt;
}

std::optional<std::string> editorInitialText(const db::Trade& trade, const db::TemplateColumn& column,
                                             const TradeCellContext& ctx) {
  const Json& v = storedValue(trade, column);
  const bool empty = v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty());
  if (empty) {
    if (auto prefill = prefillAutoComputeValueForEditor(trade, column, ctx)) return prefill;
  }
  return cellValueText(v);
}

std::optional<std::chrono::seconds> holdingDurationForEditor(const db::Trade& trade, const TradeCellContext& ctx) {
  auto d = computeHoldingDuration(trade.data, ctx.shownColumns);
  if (!d) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(*d);
}

const std::vector<std::string>& assetCurrencyOptions() {
  static const std::vector<std::string> kCurrencies{"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "CNY",
                                                    "RUB", "INR", "BRL", "KRW", "BTC", "ETH", "USDT", "USDC"};
  return kCurrencies;
}

std::vector<std::string> columnOptions(const db::TemplateColumn& column) {
  std::vector<std::string> out;
  if (!column.dropdownOptions || !column.dropdownOptions->is_array()) return out;
  for (const auto& o : *column.dropdownOptions)
    if (auto text = cellValueText(o)) out.push_back(*text);
  return out;
}

std::optional<std::map<std::string, std::string>> columnOptionColors(const db::TemplateColumn& column) {
  if (!column.dropdownOptionColors || !column.dropdownOptionColors->is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : column.dropdownOptionColors->items())
    if (value.is_string()) out.emplace(key, value.get<std::string>());
  return out;
}

std::vector<std::string> dropdownEditorOptions(const db::TemplateColumn& column, const TradeCellContext& ctx) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& s) {
    if (seen.insert(s).second) out.push_back(s);
  };
  const auto own = columnOptions(column);
  if (column.semanticType == "SETUP") {
    for (const auto& o : own) add(o);
    for (const auto& id : ctx.setupIdentifiers) add(id);
  } else if (column.semanticType == "ASSET") {
    for (const auto& c : assetCurrencyOptions()) add(c);
    for (const auto& o : own) add(o);
  } else {
    return own;
  }
  return out;
}

ConditionOptions conditionEditorOptions(const db::Trade& trade, const TradeCellContext& ctx) {
  ConditionOptions out;
  const SetupConditions conditions = resolveSetupConditions(trade, ctx);
  auto addGroup = [&out](const std::vector<std::string>& names, const char* color) {
    for (const auto& n : names) {
      if (out.colors.count(n)) continue;
      out.options.push_back(n);
      out.colors.emplace(n, color);
    }
  };
  addGroup(conditions.mustHave, "#4D9C76");
  addGroup(conditions.good, "#F5B945");
  addGroup(conditions.avoid, "#F06666");
  return out;
}

}  // namespace vp::grid
