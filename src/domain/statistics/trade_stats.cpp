/*
 * Turns a JSON map into a TradeStats record and back, key by key. Text and boolean fields go
 * through readers that throw by way of formatError, while numbers and times that cannot be read
 * end up absent. The entry moment takes one of two routes: a readable "entry_at" sets both entry
 * fields, otherwise "entry_date" and "entry_time" are read apart, and toJson picks the matching
 * route when writing. Days and clock times are worked out in the machine's zone, so the same map
 * can give another entryDate on a machine set to another zone.
 */
#include "domain/statistics/trade_stats.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"

namespace vp {

namespace {

// Takes the calendar date in the local zone and converts it back with the time fields left at
// their defaults. fromJson and toJson both rely on this one calculation, so the comparison in
// toJson holds for a date that fromJson derived.
int64_t localMidnightOf(int64_t epochMs) {
  const auto* zone = localZone();
  DateTimeFields f = fieldsAt(epochMs, zone);
  DateTimeFields midnight;
  midnight.year = f.year;
  midnight.month = f.month;
  midnight.day = f.day;
  return epochMsFromFields(midnight, zone);
}

// Text form of a scalar, as the lenient numeric and date rules parse it.
std::optional<std::string> textForm(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return jsonText(v);
}

std::optional<int64_t> readDate(const Json& v) {
  if (v.is_null()) return std::nullopt;
  auto text = textForm(v);
  if (!text) return std::nullopt;
  return parseIso8601Ms(*text);
}

// Gives an instant on 1 January 1970 in the local zone, so only its clock time carries meaning.
// Hour and minute are required; a seconds part that is missing or does not parse counts as 0, and
// parts after the third are ignored.
std::optional<int64_t> readTimeOfDay(const Json& v) {
  if (v.is_null()) return std::nullopt;
  auto text = textForm(v);
  if (!text) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text->find(':', start);
    // The last part has no colon after it and runs to the end of the text. "09:30" gives "09" and
    // "30"; a text without a colon gives one part and is rejected below.
    parts.push_back(text->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  auto hour = parseInt(parts[0]);
  auto minute = parseInt(parts[1]);
  long long second = 0;
  if (parts.size() >= 3) second = parseInt(parts[2]).value_or(0);
  if (!hour || !minute) return std::nullopt;
  // Out-of-range parts roll over like any calendar arithmetic; bound them so the
  // conversion cannot overflow.
  if (std::llabs(*hour) > 1000000 || std::llabs(*minute) > 1000000 || std::llabs(second) > 1000000)
    return std::nullopt;
  DateTimeFields f;
  f.year = 1970;
  f.month = 1;
  f.day = 1;
  f.hour = static_cast<int>(*hour);
  f.minute = static_cast<int>(*minute);
  f.second = static_cast<int>(second);
  return epochMsFromFields(f, localZone());
}

std::optional<int64_t> readInt(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_float()) {
    // Cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2. The bound lies just under 2^63,
    // about 9.223e18, because casting a double outside the int64 range is undefined.
    double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  auto text = textForm(v);
  if (!text) return std::nullopt;
  auto parsed = parseInt(*text);
  if (!parsed) return std::nullopt;
  return static_cast<int64_t>(*parsed);
}

// Accepts a JSON number or a text that parseDouble can read; whatever fails is absent, not zero,
// so statistics can tell a missing value from a real 0.
std::optional<double> readReal(const Json& v) {
  if (v.is_null()) return std::nullopt;
  std::optional<double> out;
  if (v.is_number()) {
    out = v.get<double>();
  } else if (auto text = textForm(v)) {
    out = parseDouble(*text);
  }
  // A non-finite value would only turn metrics into NaN.
  if (out && !std::isfinite(*out)) return std::nullopt;
  return out;
}

// Never returns, so the readers below reach their get call only with a value of the right kind.
[[noreturn]] void formatError(const char* key, const char* expected) {
  throw TradeStatsFormatError(std::string("Invalid trade statistics: \"") + key + "\" must be " +
                              expected);
}

std::optional<std::string> readText(const Json& map, const char* key) {
  const Json& v = jsonMember(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) formatError(key, "a text or null");
  return v.get<std::string>();
}

std::optional<bool> readBool(const Json& map, const char* key) {
  const Json& v = jsonMember(map, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) formatError(key, "a boolean or null");
  return v.get<bool>();
}

// Writes an explicit null for an absent value, so the key is present in the output either way.
template <typename T>
void putOpt(Json& out, const char* key, const std::optional<T>& value) {
  if (value)
    out[key] = *value;
  else
    out[key] = nullptr;
}
void putOpt(Json& out, const char* key, const SharedText& value) { out[key] = value; }
void putOpt(Json& out, const char* key, const OptionalDouble& value) { out[key] = value; }
void putOpt(Json& out, const char* key, const OptionalInt64& value) { out[key] = value; }

void putInstant(Json& out, const char* key, const std::optional<int64_t>& ms) {
  if (ms)
    out[key] = isoUtcMs(*ms);
  else
    out[key] = nullptr;
}

}  // namespace

TradeStats TradeStats::fromJson(const Json& map) {
  TradeStats s;
  s.tradeId = readText(map, "trade_id").value_or("");
  s.userId = readText(map, "user_id").value_or("");

  std::optional<int64_t> entryAt;
  // An "entry_at" that is present but unreadable does not fail the record; it falls back to the
  // separate date and time keys.
  if (auto text = textForm(jsonMember(map, "entry_at"))) entryAt = parseIso8601Ms(*text);
  if (entryAt) {
    s.entryTime = entryAt;
    // With the machine at UTC+2, 2024-03-05T23:30Z is 01:30 on 6 March, so the entry date becomes
    // local midnight of 6 March, which is 2024-03-05T22:00Z.
    s.entryDate = localMidnightOf(*entryAt);
  } else {
    // Kept as the instant that was parsed; it is not moved to a local midnight here.
    s.entryDate = readDate(jsonMember(map, "entry_date"));
    s.entryTime = readTimeOfDay(jsonMember(map, "entry_time"));
  }

  s.ticker = readText(map, "ticker");
  // A list has to arrive as JSON text: a real JSON array is not a string and makes readText throw.
  // The same holds for style and mistake_tags.
  s.session = readText(map, "session");
  s.direction = readText(map, "direction");
  s.scenarioResult = readText(map, "scenario_result");
  s.tradeResult = readText(map, "trade_result");
  s.rValue = readReal(jsonMember(map, "r_value"));
  s.rValueNet = readReal(jsonMember(map, "r_value_net"));
  s.oneToOne = readBool(map, "one_to_one");
  s.entryQuality = readInt(jsonMember(map, "entry_quality"));
  s.maxR = readReal(jsonMember(map, "max_r"));
  s.maeR = readReal(jsonMember(map, "mae_r"));
  s.style = readText(map, "style");
  s.stopType = readText(map, "stop_type");
  s.riskDollars = readReal(jsonMember(map, "risk_dollars"));
  s.plannedRiskDollars = readReal(jsonMember(map, "planned_risk_dollars"));
  s.quantity = readInt(jsonMember(map, "quantity"));
  s.fee = readReal(jsonMember(map, "fee"));
  s.totalFee = readReal(jsonMember(map, "total_fee"));
  s.pnlGross = readReal(jsonMember(map, "pnl_gross"));
  s.pnlNet = readReal(jsonMember(map, "pnl_net"));
  s.rDollars = readReal(jsonMember(map, "r_dollars"));
  s.setup = readText(map, "setup");
  s.followedPlan = readBool(map, "followed_plan");
  s.emotionBefore = readText(map, "emotion_before");
  s.mistakeTags = readText(map, "mistake_tags");
  s.conditions = readText(map, "conditions");
  s.plannedRr = readReal(jsonMember(map, "planned_rr"));
  s.higherTfBias = readText(map, "higher_tf_bias");
  s.exitTime = readDate(jsonMember(map, "exit_time"));
  s.asset = readText(map, "asset");
  // Checked for its kind only; the record does not keep it.
  (void)readBool(map, "use_planned_risk");
  return s;
}

Json TradeStats::toJson() const {
  Json out = Json::object();
  out["trade_id"] = tradeId;
  out["user_id"] = userId;
  // "entry_at" rebuilds both entry fields when the date is the entry time's own day;
  // otherwise the date and the time of day travel apart.
  if (entryTime && entryDate && *entryDate == localMidnightOf(*entryTime)) {
    // When fromJson can read "entry_at" it ignores the next two keys, so they do not affect
    // reading the record back.
    out["entry_at"] = isoUtcMs(*entryTime);
    putInstant(out, "entry_date", entryDate);
    putInstant(out, "entry_time", entryTime);
  } else {
    putInstant(out, "entry_date", entryDate);
    if (entryTime) {
      DateTimeFields f = fieldsAt(*entryTime, localZone());
      char buf[16];
      // Writes whole seconds of the local clock in the form readTimeOfDay splits: 09:30:15.250
      // goes out as "09:30:15". The entry time's own date is not written on this route.
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", f.hour, f.minute, f.second);
      out["entry_time"] = buf;
    } else {
      out["entry_time"] = nullptr;
    }
  }
  putOpt(out, "ticker", ticker);
  putOpt(out, "session", session);
  putOpt(out, "direction", direction);
  putOpt(out, "scenario_result", scenarioResult);
  putOpt(out, "trade_result", tradeResult);
  putOpt(out, "r_value", rValue);
  putOpt(out, "r_value_net", rValueNet);
  putOpt(out, "one_to_one", oneToOne);
  putOpt(out, "entry_quality", entryQuality);
  putOpt(out, "max_r", maxR);
  putOpt(out, "mae_r", maeR);
  putOpt(out, "style", style);
  putOpt(out, "stop_type", stopType);
  putOpt(out, "risk_dollars", riskDollars);
  putOpt(out, "planned_risk_dollars", plannedRiskDollars);
  putOpt(out, "quantity", quantity);
  putOpt(out, "fee", fee);
  putOpt(out, "total_fee", totalFee);
  putOpt(out, "pnl_gross", pnlGross);
  putOpt(out, "pnl_net", pnlNet);
  putOpt(out, "r_dollars", rDollars);
  putOpt(out, "setup", setup);
  putOpt(out, "followed_plan", followedPlan);
  putOpt(out, "emotion_before", emotionBefore);
  putOpt(out, "mistake_tags", mistakeTags);
  putOpt(out, "conditions", conditions);
  putOpt(out, "planned_rr", plannedRr);
  putOpt(out, "higher_tf_bias", higherTfBias);
  // Goes through putInstant, not putOpt, because readDate expects ISO text when the record is read
  // back.
  putInstant(out, "exit_time", exitTime);
  putOpt(out, "asset", asset);
  return out;
}

}  // namespace vp
