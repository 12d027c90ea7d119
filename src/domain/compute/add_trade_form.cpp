/*
 * Works out derived trade values from a partly filled entry form and turns a finished form into a
 * cell map. For the derived values, the form is first flattened into cells and column refs, so
 * that the readers and the gross computation for stored trades can be used on it. Results come
 * back as a list of fills, and the form itself is not modified; the caller applies them. Saving
 * takes a separate path straight from the held values, because it must keep kinds such as dates
 * and lists that the flattened cells leave out.
 */
#include "domain/compute/add_trade_form.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "domain/compute/cell_readers.h"
#include "domain/compute/duration_format.h"
#include "domain/compute/pnl_compute.h"
#include "domain/utils/number_formatters.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

const char* const kFeeTypes[] = {"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"};

// Returns the first column of the type, as findColumnId does for the cell readers, so a fill goes
// to the column that was read. The pointer refers into form.columns and holds only while that
// vector is unchanged.
const AddTradeFormColumn* colBySem(const AddTradeFormState& form, const char* semanticType) {
  for (const auto& c : form.columns)
    if (c.semanticType == semanticType) return &c;
  return nullptr;
}

// A held value as text for the number and text readers; lists and cleared values
// have none.
std::optional<std::string> valueText(const AddTradeValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* b = std::get_if<bool>(&value)) return std::string(*b ? "true" : "false");
  if (const auto* i = std::get_if<Instant>(&value)) return isoUtcMs(i->utcMs);
  // Calendar dates and clock times end here too, so formCells leaves them out; readDateTime takes
  // dates directly from form.values.
  return std::nullopt;
}

// The form as a cell map keyed by column id, the way the trade computations read one.
Json formCells(const AddTradeFormState& form) {
  Json cells = Json::object();
  for (const auto& c : form.columns) {
    // A repeated id is skipped once an earlier column has written its cell.
    if (cells.contains(c.id)) continue;
    if (c.hasTextField) {
      auto it = form.texts.find(c.id);
      if (it != form.texts.end()) cells[c.id] = it->second;
      continue;
    }
    auto it = form.values.find(c.id);
    if (it == form.values.end()) continue;
    if (auto text = valueText(it->second)) cells[c.id] = *text;
  }
  return cells;
}

std::optional<int64_t> readDateTime(const AddTradeFormState& form, const AddTradeFormColumn* column) {
  if (!column) return std::nullopt;
  auto it = form.values.find(column->id);
  if (it == form.values.end()) return std::nullopt;
  if (const auto* i = std::get_if<Instant>(&it->second)) return i->utcMs;
  if (const auto* d = std::get_if<CalendarDate>(&it->second)) {
    // A picked day is placed in the local zone to get an instant comparable with the Instant
    // values. Saving differs: buildManualTradeData places the same day in UTC.
    DateTimeFields f;
    f.year = d->year;
    f.month = d->month;
    f.day = d->day;
    return epochMsFromFields(f, localZone());
  }
  if (const auto* s = std::get_if<std::string>(&it->second)) return parseIso8601Ms(*s);
  return std::nullopt;
}

bool textFieldEmpty(const AddTradeFormState& form, const AddTradeFormColumn& column) {
  auto it = form.texts.find(column.id);
  return it == form.texts.end() || trimUtf8(it->second).empty();
}

}  // namespace

std::string addTradeNumberText(double value) {
  std::string text = formatNumberSmart(value);
  // readCellDouble takes a comma as a decimal mark, so a grouped "1,234" would be read back as
  // 1.234.
  std::erase(text, ',');
  return text;
}

std::vector<AddTradeFill> recomputeAddTradeFields(const AddTradeFormState& form) {
  ColumnRefs refs;
  refs.reserve(form.columns.size());
  for (const auto& c : form.columns) refs.push_back({c.id, c.semanticType});
  const Json cells = formCells(form);

  // Gross holds the ticker guard of the grid: a stock named like a futures root is 1x.
  const std::optional<double> gross = computePnlGross(cells, refs);

  std::optional<double> net;
  // A gross typed into the form wins over the computed one: with 100 typed and 120 computed, the
  // net starts from 100.
  std::optional<double> base = readTypeDouble(cells, refs, "PNL_GROSS");
  if (!base) base = gross;
  if (base) {
    // A total fee typed stands for all fees, as it does in the grid; else every fee column
    // counts, the excluded-fee setting of the grid not included.
    double fees = 0;
    if (auto total = readTypeDouble(cells, refs, "TOTAL_FEE")) {
      fees = std::fabs(*total);
    } else {
      for (const char* type : kFeeTypes)
        if (auto fee = readTypeDouble(cells, refs, type)) fees += std::fabs(*fee);
    }
    net = *base - fees;
  }

  std::optional<double> netR;
  // The net follows the same rule as the gross, typed before computed. A net of 244.5 on a risk of
  // 100 gives 2.445 R; a missing or zero risk gives no result.
  std::optional<double> n = readTypeDouble(cells, refs, "PNL_NET");
  if (!n) n = net;
  const std::optional<double> risk = readTypeDouble(cells, refs, "RISK_DOLLARS");
  if (n && risk && *risk != 0) netR = *n / *risk;

  std::optional<int64_t> durationMs;
  const auto entry = readDateTime(form, colBySem(form, "ENTRY_DATETIME"));
  const auto exit = readDateTime(form, colBySem(form, "EXIT_DATETIME"));
  // An exit at or before the entry yields no duration, so the holding time stays unfilled.
  if (entry && exit && *exit > *entry) durationMs = *exit - *entry;

  std::vector<AddTradeFill> fills;
  auto setIfEmpty = [&](const char* type, const std::optional<double>& value) {
    const auto* column = colBySem(form, type);
    // Infinite and NaN results are dropped here, so they never reach a text field. Columns without
    // a text field are skipped, because these fills are meant for form.texts.
    if (!column || !value || !std::isfinite(*value) || !column->hasTextField) return;
    if (!textFieldEmpty(form, *column)) return;
    fills.push_back({column->id, addTradeNumberText(*value), false});
  };
  setIfEmpty("PNL_GROSS", gross);
  setIfEmpty("PNL_NET", net);
  setIfEmpty("NET_RISK_RESULT", netR);

  if (const auto* holding = colBySem(form, "HOLDING_TIME"); holding && durationMs) {
    auto it = form.values.find(holding->id);
    // A missing entry, a cleared one and a blank text all count as empty; a value of another kind
    // counts as filled and is kept.
    bool empty = it == form.values.end() || std::holds_alternative<std::monostate>(it->second);
    if (!empty)
      if (const auto* s = std::get_if<std::string>(&it->second)) empty = trimUtf8(*s).empty();
    if (empty)
      fills.push_back(
          {holding->id, formatDurationCompact(std::chrono::milliseconds(*durationMs)), true});
  }
  return fills;
}

Json buildManualTradeData(const AddTradeFormState& form, int64_t nowMs) {
  Json data = Json::object();
  for (const auto& c : form.columns) {
    if (data.contains(c.id)) continue;
    if (c.hasTextField) {
      auto it = form.texts.find(c.id);
      if (it == form.texts.end()) continue;
      std::string text = trimUtf8(it->second);
      if (!text.empty()) data[c.id] = text;
      continue;
    }
    auto it = form.values.find(c.id);
    if (it == form.values.end()) continue;
    // A cleared value (monostate) matches none of the branches below, so its column gets no cell.
    const AddTradeValue& v = it->second;
    if (const auto* day = std::get_if<CalendarDate>(&v)) {
      DateTimeFields f;
      f.year = day->year;
      f.month = day->month;
      f.day = day->day;
      // Going through UTC fields keeps the calendar day as picked, whatever the local zone is.
      data[c.id] = isoUtcMs(epochMsFromUtcFields(f));
    } else if (const auto* instant = std::get_if<Instant>(&v)) {
      data[c.id] = isoUtcMs(instant->utcMs);
    } else if (const auto* time = std::get_if<ClockTime>(&v)) {
      // Only the day comes from nowMs: 14:30:05 entered on 5 March UTC becomes 5 March 14:30:05
      // UTC. The milliseconds are reset because utcFields carries over those of nowMs.
      DateTimeFields f = utcFields(nowMs);
      f.hour = time->hour;
      f.minute = time->minute;
      f.second = time->second;
      f.millisecond = 0;
      data[c.id] = isoUtcMs(epochMsFromUtcFields(f));
    } else if (const auto* list = std::get_if<std::vector<std::string>>(&v)) {
      if (!list->empty()) data[c.id] = Json(*list).dump();
    } else if (const auto* flag = std::get_if<bool>(&v)) {
      // An explicit false is stored, not treated as an empty value.
      data[c.id] = *flag;
    } else if (const auto* text = std::get_if<std::string>(&v)) {
      data[c.id] = *text;
    }
  }
  return data;
}

}  // namespace vp
