#include "presentation/screens/trades/widgets/trade_images_panel_cells.h"

#include <algorithm>

#include "data/database/daos/template_dao.h"
#include "data/database/helpers/trade_aggregation.h"
#include "domain/columns/multiselect_value.h"
#include "domain/compute/cell_value_fallback.h"
#include "domain/compute/duration_format.h"
#include "domain/utils/date_time_formatter.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "presentation/utils/display_helpers.h"
#include "presentation/utils/trade_data_renderer.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kTradeImagesPanelCellsGreen(0x4D, 0x9C, 0x76);
const QColor kTradeImagesPanelCellsRed(0xF0, 0x66, 0x66);
const QColor kTradeImagesPanelCellsNeutral(0xD4, 0xD4, 0xD4);
const QColor kTradeImagesPanelCellsGrey(0x9E, 0x9E, 0xA3);
const QColor kTradeImagesPanelCellsAmber(0xF5, 0xB9, 0x45);

CellValueDisplay dash() { return {QStringLiteral("\u2014"), kTradeImagesPanelCellsGrey}; }
CellValueDisplay plain(const std::string& text) { return {qs(text), kTradeImagesPanelCellsNeutral}; }

bool isEmptyValue(const Json* v) {
  return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()) ||
         (v->is_array() && v->empty());
}

bool colouredSemantic(const std::string& s) {
  return s == "RISK_RESULT" || s == "NET_RISK_RESULT" || s == "PNL_NET" || s == "PNL_GROSS" || s == "R_DOLLARS";
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

QColor groupColor(const SetupConditions& conditions, const std::string& name) {
  const auto group = conditions.groupOf(name);
  if (!group) return kTradeImagesPanelCellsGrey;
  switch (*group) {
    case ConditionGroup::mustHave: return kTradeImagesPanelCellsGreen;
    case ConditionGroup::good: return kTradeImagesPanelCellsAmber;
    case ConditionGroup::avoid: return kTradeImagesPanelCellsRed;
  }
  return kTradeImagesPanelCellsGrey;
}

}  // namespace

QString sentenceCaseLabel(const std::string& name) { return qs(sentenceCaseText(name)); }

namespace {

CellValueDisplay renderCell(const db::TemplateColumn& column, const Json* value, const DateTimeFormatter& formatter,
                            const SetupConditions& conditions, CellsRef data,
                            const std::vector<db::TemplateColumn>& columns, std::optional<double> activeRisk,
                            const std::set<std::string>& excludedFeeSems, bool priceFormat) {
  Json filled;
  if (isEmptyValue(value)) {
    const ColumnRef ref{column.id, column.semanticType.value_or("")};
    const auto fallback = resolveCellValueFallback(ref, data, db::columnRefsOf(columns), activeRisk, excludedFeeSems);
    if (!fallback) return dash();
    if (auto* d = std::get_if<double>(&*fallback)) filled = *d;
    else if (auto* us = std::get_if<std::chrono::microseconds>(&*fallback)) filled = formatDurationCompact(*us);
    else filled = std::get<std::string>(*fallback);
    value = &filled;
  }
  const std::string text = db::jsonValueText(*value);
  const std::string& type = column.dataType;
  const std::string semantic = column.semanticType.value_or("");

  if (type == "dropdown") {
    CellValueDisplay d{qs(text), kTradeImagesPanelCellsNeutral};
    d.chips.push_back({qs(text), resolveChipColor(column, text)});
    return d;
  }
  if (type == "multiselect" || type == "conditions") {
    const auto options = parseMultiselectValue(*value);
    if (options.empty()) return dash();
    CellValueDisplay d;
    d.color = kTradeImagesPanelCellsNeutral;
    QStringList joined;
    for (const auto& o : options) {
      d.chips.push_back({qs(o), type == "conditions" ? groupColor(conditions, o) : resolveChipColor(column, o)});
      joined << qs(o);
    }
    d.text = joined.join(QStringLiteral(", "));
    return d;
  }
  if (type == "number") {
    std::string stripped = text;
    stripped.erase(std::remove(stripped.begin(), stripped.end(), ','), stripped.end());
    const auto number = parseDouble(stripped);
    if (!number) return plain(text);
    CellValueDisplay d{qs(priceFormat && endsWith(semantic, "_PRICE") ? formatPriceSmart(*number) : formatNumberSmart(*number)),
                       kTradeImagesPanelCellsNeutral, true};
    if (colouredSemantic(semantic) && !std::isnan(*number))
      d.color = *number > 0 ? kTradeImagesPanelCellsGreen : *number < 0 ? kTradeImagesPanelCellsRed : kTradeImagesPanelCellsNeutral;
    return d;
  }
  if (type == "date" || type == "time" || type == "datetime") {
    const auto ms = parseIso8601Ms(text, utcZone());
    if (!ms) return plain(text);
    std::string shown = type == "date"   ? formatter.date(*ms)
                        : type == "time" ? formatter.time(*ms)
                                         : formatter.date(*ms) + " " + formatter.timeShort(*ms);
    CellValueDisplay d = plain(shown);
    d.numeric = true;
    return d;
  }
  if (type == "boolean") {
    const QString lower = qs(text).toLower();
    if (lower == QStringLiteral("true")) return {QString(), kTradeImagesPanelCellsGreen, false, {}, CellValueDisplay::Icon::check};
    if (lower == QStringLiteral("false")) return {QString(), kTradeImagesPanelCellsRed, false, {}, CellValueDisplay::Icon::cancel};
    return dash();
  }
  return plain(text);
}

}  // namespace

CellValueDisplay _buildCellValueWidget(const db::TemplateColumn& column, const Json* value,
                                       const DateTimeFormatter& formatter, const SetupConditions& conditions,
                                       CellsRef data, const std::vector<db::TemplateColumn>& columns,
                                       double activeRisk, const std::set<std::string>& excludedFeeSems) {
  return renderCell(column, value, formatter, conditions, data, columns, activeRisk, excludedFeeSems, true);
}

SetupConditions _resolveSetupConditions(const std::vector<db::TemplateColumn>& columns, CellsRef data,
                                        const std::vector<db::Setup>& setups) {
  const db::TemplateColumn* setupColumn = nullptr;
  for (const auto& c : columns)
    if (c.semanticType == "SETUP") setupColumn = &c;
  if (!setupColumn || !data.is_object()) return {};
  const auto it = data.find(setupColumn->id);
  if (it == data.end() || it->is_null()) return {};
  const std::string name = db::jsonValueText(*it);
  if (name.empty()) return {};
  for (const auto& s : setups)
    if (s.identifier == name) return SetupConditions::fromJsonString(s.conditionsJson);
  return {};
}

}  // namespace vp
