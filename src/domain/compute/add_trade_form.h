#pragma once
// The hand-entry form of a trade without its widgets: the derived values it fills in
// while the user types, and the cell map a filled-in form becomes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/utils/calendar_date.h"
#include "domain/utils/json.h"

namespace vp {

// One column of the form, in form order.
struct AddTradeFormColumn {
  std::string id;
  std::string semanticType;  // empty for a free column
  std::string dataType;
  bool hasTextField = false;  // typed into a text or number field
  bool operator==(const AddTradeFormColumn&) const = default;
};

struct ClockTime {
  int hour = 0, minute = 0, second = 0;
  bool operator==(const ClockTime&) const = default;
};
// An instant in UTC milliseconds (date-time editors).
struct Instant {
  int64_t utcMs = 0;
  bool operator==(const Instant&) const = default;
};

// A value held for a column whose editor is not a text field. Monostate is a value
// that was cleared.
using AddTradeValue =
    std::variant<std::monostate, Instant, CalendarDate, ClockTime, std::string, std::vector<std::string>, bool>;

struct AddTradeFormState {
  std::vector<AddTradeFormColumn> columns;
  std::map<std::string, std::string> texts;     // text-field contents by column id
  std::map<std::string, AddTradeValue> values;  // picker, selector and yes/no values
};

// What one recomputation writes: a text field's text, or (holding time) the held value.
struct AddTradeFill {
  std::string columnId;
  std::string text;
  bool intoValue = false;
  bool operator==(const AddTradeFill&) const = default;
};

// Gross and net P&L, net R and holding time from the form, each written only into an
// empty field of its type. Everything is read before anything is written, so the net
// comes from this run's gross, not from a filled text.
std::vector<AddTradeFill> recomputeAddTradeFields(const AddTradeFormState& form);

// A number as the form writes it: truncated like the display texts, without digit
// grouping, so both readers of the text read back the same number.
std::string addTradeNumberText(double value);

// The cells of the new trade, in form order: trimmed texts, dates at midnight UTC,
// instants and times of day (on today's UTC date of `nowMs`) as ISO-8601 UTC texts,
// lists as JSON text, booleans as they are; empty values leave their column out.
Json buildManualTradeData(const AddTradeFormState& form, int64_t nowMs);

}  // namespace vp
