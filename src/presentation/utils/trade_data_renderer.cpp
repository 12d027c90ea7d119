/*
 * Turns each column of a trade into one row of label, kind, text, colour and chips. A local trade
 * goes through localRow, which may fill an empty cell from the fallback and colours chips by
 * option or condition group. A mentee's trade comes as Json and goes through the simpler
 * menteeRow. Both use the same helpers for number, boolean and empty cells, so these look alike on
 * either side. The kind is a plain string, such as "chip" or "date", that tells the reader of the
 * payload how to show the row.
 */
#include "presentation/utils/trade_data_renderer.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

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

namespace vp {
namespace {

using live::TradeDataChip;
using live::TradeDataRow;

// Colours are written alpha first, 0xAARRGGBB, the layout argb() gives for a QColor.
constexpr uint32_t kGreen = 0xFF4D9C76u;
constexpr uint32_t kRed = 0xFFF06666u;
constexpr uint32_t kNeutral = 0xFFD4D4D4u;
constexpr uint32_t kMustHave = 0xFF4D9C76u;
constexpr uint32_t kGood = 0xFFF5B945u;
constexpr uint32_t kAvoid = 0xFFF06666u;
constexpr uint32_t kNoGroup = 0xFF9E9EA3u;

// The semantic types whose numbers are green above 0 and red below it.
constexpr std::array<std::string_view, 5> kLocalColouredSemantics = {"RISK_RESULT", "NET_RISK_RESULT", "PNL_NET",
                                                                     "PNL_GROSS", "R_DOLLARS"};
// NET_RISK_RESULT is not among these, so such a number stays neutral in a mentee's trade.
constexpr std::array<std::string_view, 4> kMenteeColouredSemantics = {"RISK_RESULT", "PNL_NET", "PNL_GROSS",
                                                                      "R_DOLLARS"};

// Missing, null, "" and [] count as empty. Zero and false do not: they are values and get a row of
// their own.
bool isEmptyValue(const Json* v) {
  return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty()) ||
         (v->is_array() && v->empty());
}

TradeDataRow emptyRow(std::string label) { return {std::move(label), "text", "\u2014", std::nullopt, std::nullopt}; }

// A template because the two lists of coloured types differ in length, which is part of a
// std::array's type.
template <size_t N>
TradeDataRow numberRow(std::string label, const std::string& text, const std::string& semantic,
                       const std::array<std::string_view, N>& coloured) {
  std::string stripped = text;
  // Commas are taken as thousands separators: "1,234.5" is read as 1234.5. Text that still is no
  // number is shown unchanged in the neutral colour.
  stripped.erase(std::remove(stripped.begin(), stripped.end(), ','), stripped.end());
  const auto number = parseDouble(stripped);
  if (!number) return {std::move(label), "number", text, kNeutral, std::nullopt};
  uint32_t color = kNeutral;
  if (std::find(coloured.begin(), coloured.end(), semantic) != coloured.end())
    color = *number > 0 ? kGreen : *number < 0 ? kRed : kNeutral;
  return {std::move(label), "number", formatNumberSmart(*number), color, std::nullopt};
}

// "✓" in green for true, "✗" in red for false, in any case; anything else is empty.
TradeDataRow boolRow(std::string label, const std::string& text) {
  const QString lower = QString::fromStdString(text).toLower();
  if (lower == QLatin1String("true")) return {std::move(label), "bool", "\u2713", kGreen, std::nullopt};
  if (lower == QLatin1String("false")) return {std::move(label), "bool", "\u2717", kRed, std::nullopt};
  return emptyRow(std::move(label));
}

std::optional<int64_t> parseInstant(const std::string& text) { return parseIso8601Ms(text, utcZone()); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  return out;
}

// A condition that belongs to no group gets the grey colour and the badge "none".
std::pair<uint32_t, const char*> groupStyle(const SetupConditions& conditions, const std::string& name) {
  const auto group = conditions.groupOf(name);
  if (!group) return {kNoGroup, "none"};
  switch (*group) {
    case ConditionGroup::mustHave: return {kMustHave, "must"};
    case ConditionGroup::good: return {kGood, "good"};
    case ConditionGroup::avoid: return {kAvoid, "avoid"};
  }
  // Reached only by a value outside the listed groups; it keeps every path returning a style.
  return {kNoGroup, "none"};
}

uint32_t argb(const QColor& c) { return static_cast<uint32_t>(c.rgba()); }

// The pointer leads into `object` and holds only while that lives unchanged. A missing key and a
// value that is no object both give null, so lookups need no check beforehand.
const Json* member(const Json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing member and one that is not a string both read as "", which callers treat as no name or
// no type.
std::string textMember(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The fallback runs first and its result stands in for the cell, so a filled value passes through
// the same type branches as a stored one. A data type without a branch ends as plain text.
TradeDataRow localRow(const db::TemplateColumn& column, const Json* value, const db::Trade& trade,
                      const std::vector<db::TemplateColumn>& columns, const SetupConditions& conditions,
                      const DateTimeFormatter& formatter) {
  std::string label = sentenceCaseText(column.displayName);
  // Declared outside the block below because `value` may point to it until the function ends.
  Json filled;
  if (isEmptyValue(value)) {
    const ColumnRef ref{column.id, column.semanticType.value_or("")};
    const auto fallback = resolveCellValueFallback(ref, trade.data, db::columnRefsOf(columns), std::nullopt, {});
    if (!fallback) return emptyRow(std::move(label));
    if (const auto* d = std::get_if<double>(&*fallback)) {
      filled = *d;
    } else if (const auto* us = std::get_if<std::chrono::microseconds>(&*fallback)) {
      filled = formatDurationCompact(*us);
    } else {
      // The last kind is taken to be text. A further alternative in the fallback's result needs
      // its own branch, since std::get throws when the variant holds something else.
      filled = std::get<std::string>(*fallback);
    }
    value = &filled;
  }
  const std::string text = db::jsonValueText(*value);
  const std::string& type = column.dataType;
  if (type == "dropdown") {
    // The cell's text serves as the chip's label, as the key to its colour and as the row's plain
    // text.
    std::vector<TradeDataChip> chips{{text, argb(resolveChipColor(column, text)), std::nullopt}};
    return {std::move(label), "chip", text, std::nullopt, std::move(chips)};
  }
  if (type == "multiselect" || type == "conditions") {
    const auto options = parseMultiselectValue(*value);
    // A cell can hold something and still yield no options; it then shows the dash like an empty
    // one.
    if (options.empty()) return emptyRow(std::move(label));
    std::vector<TradeDataChip> chips;
    for (const auto& o : options) {
      if (type == "multiselect") {
        chips.push_back({o, argb(resolveChipColor(column, o)), std::nullopt});
      } else {
        // Condition chips take colour and badge from their group; multiselect chips take the
        // option's colour and have no badge.
        const auto [color, badge] = groupStyle(conditions, o);
        chips.push_back({o, color, std::string(badge)});
      }
    }
    return {std::move(label), type == "multiselect" ? "multichip" : "conditions", joined(options), std::nullopt,
            std::move(chips)};
  }
  if (type == "number") return numberRow(std::move(label), text, column.semanticType.value_or(""), kLocalColouredSemantics);
  if (type == "date" || type == "time" || type == "datetime") {
    const auto ms = parseInstant(text);
    std::string shown = text;
    // Text that does not parse as an instant is shown as stored. A "time" column uses the
    // formatter's time(), the time half of a "datetime" its timeShort().
    if (ms) {
      shown = type == "date"   ? formatter.date(*ms)
              : type == "time" ? formatter.time(*ms)
                               : formatter.date(*ms) + " " + formatter.timeShort(*ms);
    }
    return {std::move(label), "date", std::move(shown), std::nullopt, std::nullopt};
  }
  if (type == "boolean") return boolRow(std::move(label), text);
  return {std::move(label), "text", text, std::nullopt, std::nullopt};
}

TradeDataRow menteeRow(const Json& column, const Json* value, const DateTimeFormatter& formatter) {
  std::string label = sentenceCaseText(textMember(column, "display_name"));
  if (isEmptyValue(value)) return emptyRow(std::move(label));
  // Checked before the data type, so a list is joined with commas whatever its column says.
  if (value->is_array()) {
    std::vector<std::string> items;
    for (const auto& item : *value) items.push_back(db::jsonValueText(item));
    return {std::move(label), "text", joined(items), std::nullopt, std::nullopt};
  }
  const std::string text = db::jsonValueText(*value);
  const std::string type = textMember(column, "data_type");
  if (type == "number") return numberRow(std::move(label), text, textMember(column, "semantic_type"), kMenteeColouredSemantics);
  if (type == "boolean") return boolRow(std::move(label), text);
  if (type == "date" || type == "time" || type == "datetime") {
    const auto ms = parseInstant(text);
    std::string shown;
    if (type == "date") {
      shown = ms ? formatter.date(*ms) : text;
    } else if (type == "time") {
      // A time that is no full instant still goes through the formatter here, unlike in localRow,
      // and a full one uses the short form.
      shown = ms ? formatter.timeShort(*ms) : formatter.formatTimeString(text);
    } else {
      shown = ms ? formatter.date(*ms) + " " + formatter.timeShort(*ms) : text;
    }
    return {std::move(label), "date", std::move(shown), std::nullopt, std::nullopt};
  }
  return {std::move(label), "text", text, std::nullopt, std::nullopt};
}

}  // namespace

std::string sentenceCaseText(const std::string& name) {
  const QString s = QString::fromStdString(name);
  if (s.isEmpty()) return {};
  // Done on a QString so that letters outside ASCII change case as well. Everything after the
  // first letter is lowered, abbreviations too: "P/L USD" reads "P/l usd".
  return (s.left(1).toUpper() + s.mid(1).toLower()).toStdString();
}

live::TradeDataPayload renderFromTrade(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                       const SetupConditions& conditions, const DateTimeFormatter& formatter,
                                       int64_t indexInList, int64_t totalInList,
                                       const std::optional<std::string>& source) {
  live::TradeDataPayload payload;
  payload.tradeId = trade.id;
  payload.header = {indexInList, totalInList, source};
  payload.rows.reserve(columns.size());
  for (const auto& column : columns)
    payload.rows.push_back(localRow(column, trade.data.get(column.id), trade, columns, conditions, formatter));
  return payload;
}

live::TradeDataPayload renderFromMentorMap(const Json& columns, const DateTimeFormatter& formatter,
                                           int64_t indexInList, int64_t totalInList, const Json& trade) {
  live::TradeDataPayload payload;
  payload.tradeId = textMember(trade, "id");
  payload.header = {indexInList, totalInList, std::nullopt};
  // Without a column list the payload still carries the trade's id and its place in the list, with
  // no rows.
  if (!columns.is_array()) return payload;
  const Json* data = member(trade, "data");
  for (const auto& column : columns) {
    // A trade without "data" gives null for each column, so all rows show the dash.
    const Json* value = data ? member(*data, textMember(column, "id")) : nullptr;
    payload.rows.push_back(menteeRow(column, value, formatter));
  }
  return payload;
}

}  // namespace vp
