/*
 * Turns the cells of one trade into typed statistics values. The columns are first reduced to an
 * array of cell pointers indexed by semantic type, and readTradeStatsValues then pulls the fields
 * through readers for text, numbers, flags, instants and fixed vocabularies. A reader answers
 * nullopt to what it cannot read, so one odd cell does not stop the rest of the row. The pointers
 * refer into the caller's cells, which must stay alive until the values are read, while the values
 * hold copies. Currency is settled separately, from the asset text, the broker connection and a
 * default.
 */
#include "domain/compute/trade_stats_readers.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "domain/broker/contract_specs.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// Lookup goes by name, so the order of the rows is free. The keys are views of string literals,
// which live as long as the program, so the map in statSemanticFromName can hold them without
// copying.
constexpr std::pair<std::string_view, StatSemantic> kSemanticNames[] = {
    {"ENTRY_DATETIME", StatSemantic::entryDatetime},
    {"EXIT_DATETIME", StatSemantic::exitDatetime},
    {"TICKER", StatSemantic::ticker},
    {"SESSION", StatSemantic::session},
    {"DIRECTION", StatSemantic::direction},
    {"SCENARIO_RESULT", StatSemantic::scenarioResult},
    {"TRADE_RESULT", StatSemantic::tradeResult},
    {"RISK_RESULT", StatSemantic::riskResult},
    {"NET_RISK_RESULT", StatSemantic::netRiskResult},
    {"ONE_TO_ONE", StatSemantic::oneToOne},
    {"ENTRY_QUALITY", StatSemantic::entryQuality},
    {"MAX_R", StatSemantic::maxR},
    {"MAE_R", StatSemantic::maeR},
    {"STYLE", StatSemantic::style},
    {"STOP_TYPE", StatSemantic::stopType},
    {"RISK_DOLLARS", StatSemantic::riskDollars},
    {"STOP_TICKS", StatSemantic::stopTicks},
    {"STOP_DOLLARS", StatSemantic::stopDollars},
    {"PLANNED_RISK_DOLLARS", StatSemantic::plannedRiskDollars},
    {"QUANTITY", StatSemantic::quantity},
    {"FEE", StatSemantic::fee},
    {"TOTAL_FEE", StatSemantic::totalFee},
    {"COMMISSIONS", StatSemantic::commissions},
    {"SWAP", StatSemantic::swap},
    {"FUNDING_FEE", StatSemantic::fundingFee},
    {"PNL_GROSS", StatSemantic::pnlGross},
    {"PNL_NET", StatSemantic::pnlNet},
    {"R_DOLLARS", StatSemantic::rDollars},
    {"SETUP", StatSemantic::setup},
    {"FOLLOWED_PLAN", StatSemantic::followedPlan},
    {"EMOTION_BEFORE", StatSemantic::emotionBefore},
    {"MISTAKE_TAGS", StatSemantic::mistakeTags},
    {"CONDITIONS", StatSemantic::conditions},
    {"PLANNED_RR", StatSemantic::plannedRr},
    {"HIGHER_TF_BIAS", StatSemantic::higherTfBias},
    {"ASSET", StatSemantic::asset},
};
// An enumerator added without a row here stops the build, because count_ grows with the enum and
// the table does not.
static_assert(std::size(kSemanticNames) == static_cast<size_t>(StatSemantic::count_));

// Optional sign, digits with an optional "." fraction (at least one digit in all),
// optional exponent. No "NaN", "Infinity", hex or separators.
bool isDecimalNumberText(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point go into one count, so "5." and ".5" pass while "." and a
  // lone sign fail.
  size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    // Once the letter e is read, an exponent must follow: "1e3" passes, "1e" and "1e+" do not.
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// The sign is taken off and put back by hand because std::from_chars accepts no leading plus, and
// because the test for a leading point needs the point in front. "-.5" is converted as "0.5" and
// comes back as -0.5.
std::optional<double> readDecimal(std::string_view s) {
  if (!isDecimalNumberText(s)) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars wants a digit before the point.
  std::string text;
  if (s.front() == '.') text = "0";
  text.append(s);
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text beyond the range of a double, such as "1e999", ends here through the error code and gives
  // nullopt, not infinity.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return negative ? -v : v;
}

std::optional<double> readNumberText(const std::string& raw) {
  std::string s = trimUtf8(raw);
  if (auto v = readDecimal(s)) return v;
  // A comma is read as a decimal mark, not as a thousands separator. "1,5" becomes "1.5", while
  // "1,234.50" becomes "1.234.50", whose second point makes the next attempt fail.
  if (s.find(',') == std::string::npos) return std::nullopt;
  for (char& c : s)
    if (c == ',') c = '.';
  return readDecimal(s);
}

std::optional<int64_t> readIntegerText(const std::string& raw) {
  std::string s = trimUtf8(raw);
  std::string_view v = s;
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // An integral decimal ("1.0", "12.00") is the whole number it writes; "1.5" is none.
  if (const size_t point = v.find('.'); point != std::string_view::npos && point > 0 && point + 1 < v.size() &&
                                         v.find_first_not_of('0', point + 1) == std::string_view::npos)
    v = v.substr(0, point);
  if (v.empty()) return std::nullopt;
  // A point still present means the text was not accepted as integral, as with "1.5", "12." or
  // ".0", and it fails here as a non-digit.
  for (char c : v)
    if (!isDigit(c)) return std::nullopt;
  // The minus goes back in before the conversion, so the smallest 64-bit value can be read; its
  // magnitude alone would overflow. A plus is left out, since std::from_chars refuses one.
  std::string digits = negative ? "-" : "";
  digits.append(v);
  long long out = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
  return static_cast<int64_t>(out);
}

// ---- ISO-8601 ----------------------------------------------------------------------

struct IsoParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  // None means the text names no zone and is local wall-clock time; 0 means it says UTC. The two
  // must stay distinct, as parseIsoDateTimeMs converts them by different routes.
  std::optional<int> offsetMinutes;
};

// A cursor over ISO text that starts just behind the year, whose length the caller chooses. It
// checks only the shape, so a month of 13 gets through and parseIsoDateTimeMs must check the
// ranges. It holds a view, so the text must outlive it.
class IsoReader {
 public:
  explicit IsoReader(std::string_view s, size_t pos) : _s(s), _i(pos) {}

  bool atEnd() const { return _i == _s.size(); }
  bool peek(char c) const { return _i < _s.size() && _s[_i] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++_i;
    return true;
  }
  // On failure neither the cursor nor `out` changes, so the caller can go on from the same place.
  bool twoDigits(int& out) {
    if (_i + 2 > _s.size() || !isDigit(_s[_i]) || !isDigit(_s[_i + 1])) return false;
    out = (_s[_i] - '0') * 10 + (_s[_i + 1] - '0');
    _i += 2;
    return true;
  }
  // The offset lets optionalColonPair look past a colon before taking it. In "10:3" the colon
  // therefore stays unread, and the text is refused because something is left over at the end.
  bool digitsAhead(size_t offset) const {
    return _i + offset + 2 <= _s.size() && isDigit(_s[_i + offset]) && isDigit(_s[_i + offset + 1]);
  }
  // ":?dd" as one optional piece: taken only when the digits are there.
  bool optionalColonPair(int& out) {
    if (peek(':') && digitsAhead(1)) {
      ++_i;
      return twoDigits(out);
    }
    if (digitsAhead(0)) return twoDigits(out);
    return false;
  }
  size_t pos() const { return _i; }
  std::string_view rest() const { return _s.substr(_i); }

  // Month, day, then an optional time and zone, then the end of the text.
  bool readAfterYear(IsoParts& p) {
    // Each dash is optional on its own, so both the dashed and the compact form of a date are
    // read.
    take('-');
    if (!twoDigits(p.month)) return false;
    take('-');
    if (!twoDigits(p.day)) return false;
    if (atEnd()) return true;
    if (!take('T') && !take(' ')) return false;
    if (!twoDigits(p.hour)) return false;
    // The nesting keeps the parts in order: seconds are looked for only after minutes, and a
    // fraction only after seconds. A bare hour such as "T10" is complete and means 10:00.
    if (optionalColonPair(p.minute)) {
      if (optionalColonPair(p.second)) {
        if (peek('.') || peek(',')) {
          ++_i;
          size_t count = 0;
          int ms = 0;
          while (_i < _s.size() && isDigit(_s[_i])) {
            // Only the first three fraction digits count, the rest are skipped without rounding,
            // and the loop below pads short ones: ".5" gives 500 ms, ".1234567" gives 123 ms. The
            // limit also keeps a long fraction from overflowing the int.
            if (count < 3) ms = ms * 10 + (_s[_i] - '0');
            ++count;
            ++_i;
          }
          if (count == 0) return false;
          for (size_t k = count; k < 3; ++k) ms *= 10;
          p.millisecond = ms;
        }
      }
    }
    if (atEnd()) return true;
    // Zone, optionally after one blank.
    size_t save = _i;
    take(' ');
    if (take('Z') || take('z')) {
      p.offsetMinutes = 0;
    } else if (peek('+') || peek('-')) {
      int sign = _s[_i] == '-' ? -1 : 1;
      ++_i;
      int hh = 0, mm = 0;
      if (!twoDigits(hh)) return false;
      // The zone's minutes may be absent, in which case mm stays 0: "+02" gives 120 minutes,
      // "-0530" gives -330.
      optionalColonPair(mm);
      if (hh > 23 || mm > 59) return false;
      p.offsetMinutes = sign * (hh * 60 + mm);
    } else {
      _i = save;
      return false;
    }
    return atEnd();
  }

 private:
  std::string_view _s;
  size_t _i;
};

// Years the date library computes with; a trade outside them is not a real date.
constexpr int kMaxAbsYear = 9999;

}  // namespace

std::optional<StatSemantic> statSemanticFromName(std::string_view registryName) {
  // Built once, on the first call, and only read afterwards; C++ makes that initialization
  // thread-safe.
  static const std::unordered_map<std::string_view, StatSemantic> byName = [] {
    std::unordered_map<std::string_view, StatSemantic> m;
    for (const auto& [name, type] : kSemanticNames) m.emplace(name, type);
    return m;
  }();
  auto it = byName.find(registryName);
  if (it == byName.end()) return std::nullopt;
  return it->second;
}

SemanticCells::SemanticCells(CellsRef cells, const ColumnRefs& columns) {
  if (!cells.is_object()) return;
  for (const auto& column : columns) {
    auto type = statSemanticFromName(column.semanticType);
    if (!type) continue;
    auto it = cells.find(column.id);
    if (it == cells.end()) continue;
    // Columns missing from the cells were skipped above, so they erase nothing. With two TICKER
    // columns of which only the first has a cell, the first one's cell stays.
    _cells[static_cast<size_t>(*type)] = &*it;
  }
}

SemanticColumns semanticColumnsOf(const ColumnRefs& columns) {
  SemanticColumns out;
  for (const auto& column : columns)
    if (auto type = statSemanticFromName(column.semanticType)) out.push_back({column.id, *type});
  return out;
}

SemanticCells::SemanticCells(CellsRef cells, const SemanticColumns& columns) {
  if (!cells.is_object()) return;
  // Cells are mostly stored in column order: the key after the last one found is tried
  // before a search of the whole map.
  const auto first = cells.begin();
  const auto last = cells.end();
  // The position where the next column's key is expected. With keys a, b, c and columns a, c: a is
  // found at 0, position 1 holds b, so c is searched for, found at 2, and `next` becomes 3. A
  // column without a cell leaves it unmoved, so the following column is tried at the same place.
  size_t next = 0;
  for (const auto& column : columns) {
    const Json* cell = nullptr;
    if (next < cells.size() && (first + static_cast<ptrdiff_t>(next)).key() == column.id) {
      cell = &*(first + static_cast<ptrdiff_t>(next));
      ++next;
    } else if (auto it = cells.find(column.id); it != last) {
      cell = &*it;
      next = static_cast<size_t>(it - first) + 1;
    }
    if (cell) _cells[static_cast<size_t>(column.type)] = cell;
  }
}

SemanticCells::SemanticCells(const std::vector<const Json*>& cellOf, const SemanticColumns& columns) {
  // A nullptr is skipped, not recorded, so an earlier column of the same type keeps its cell, as
  // in the other two constructors.
  for (size_t i = 0; i < columns.size() && i < cellOf.size(); ++i)
    if (cellOf[i]) _cells[static_cast<size_t>(columns[i].type)] = cellOf[i];
}

ColumnRefs statsColumnsFromDescriptions(const Json& descriptions) {
  ColumnRefs out;
  // An empty list leads to no recorded cells, and so to a trade without any statistic.
  if (!descriptions.is_array()) return out;
  for (const auto& d : descriptions) {
    const Json& id = jsonMember(d, "id");
    const Json& type = jsonMember(d, "semantic_type");
    if (!id.is_string() || !type.is_string()) continue;
    out.push_back({id.get<std::string>(), type.get<std::string>()});
  }
  return out;
}

namespace trade_stats_cells {

std::optional<std::string> readText(const Json* cell) {
  if (!cell || cell->is_null()) return std::nullopt;
  // An empty text comes back as an empty string, not as none, which is why hasAnyStatistic and
  // resolveCurrency test for emptiness themselves.
  if (cell->is_string()) return cell->get<std::string>();
  if (cell->is_array() || cell->is_object()) return toCompactJson(*cell);
  return cellValueText(*cell);
}

std::optional<double> parseDouble(const Json* cell) {
  if (!cell) return std::nullopt;
  if (cell->is_number_float()) {
    double v = cell->get<double>();
    // NaN and infinity stop here, so they cannot spread into sums and ratios built on the value.
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  // Integers beyond 53 bits are rounded to the nearest double.
  if (cell->is_number()) return cell->get<double>();
  if (cell->is_string()) return readNumberText(cell->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> parseInt(const Json* cell) {
  if (!cell) return std::nullopt;
  if (cell->is_number_integer()) return cell->get<int64_t>();
  if (cell->is_number_unsigned()) {
    auto v = cell->get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (cell->is_number_float()) {
    // A real 2.7 gives 2 and -2.7 gives -2, whereas the text "2.7" gives none. The range test
    // below must precede the cast, which is undefined for values that do not fit; NaN fails both
    // comparisons and is refused too. The upper bound is exclusive because 2^63 itself does not
    // fit.
    double v = std::trunc(cell->get<double>());
    // Beyond the 64-bit range (or not finite) there is no whole number to give.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (cell->is_string()) return readIntegerText(cell->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<bool> parseBool(const Json* cell) {
  if (!cell) return std::nullopt;
  if (cell->is_boolean()) return cell->get<bool>();
  if (cell->is_number_integer()) return cell->get<int64_t>() != 0;
  if (cell->is_number_unsigned()) return cell->get<uint64_t>() != 0;
  // Text always yields a flag: "TRUE" is true, while "yes" and " true" are false rather than none.
  if (cell->is_string()) return toLowerUtf8(cell->get_ref<const std::string&>()) == "true";
  return std::nullopt;
}

std::optional<int64_t> parseIsoDateTimeMs(std::string_view text) {
  size_t start = 0;
  int sign = 1;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    sign = text[0] == '-' ? -1 : 1;
    start = 1;
  }
  // With fewer than four leading digits the loop below does not run at all, so text that starts
  // with a blank or a word gives nullopt.
  size_t run = 0;
  while (start + run < text.size() && isDigit(text[start + run])) ++run;
  // The year takes as many digits as it can (up to six) while the rest still reads.
  for (size_t yearLen = std::min<size_t>(run, 6); yearLen >= 4; --yearLen) {
    IsoParts p;
    int year = 0;
    for (size_t k = 0; k < yearLen; ++k) year = year * 10 + (text[start + k] - '0');
    IsoReader reader(text, start + yearLen);
    // A year cut too long leaves too little for month and day. For a compact date of eight digits,
    // a six-digit year leaves two digits and a five-digit year three, both of which fail; a
    // four-digit year leaves the four that are needed.
    if (!reader.readAfterYear(p)) continue;
    p.year = sign * year;
    // The first length that reads to the end decides. A range error then gives nullopt at once,
    // without trying a shorter year.
    if (std::abs(p.year) > kMaxAbsYear || !isValidDate(p.year, p.month, p.day) || p.hour > 23 ||
        p.minute > 59 || p.second > 59)
      return std::nullopt;
    DateTimeFields f;
    f.year = p.year;
    f.month = p.month;
    f.day = p.day;
    f.hour = p.hour;
    f.minute = p.minute;
    f.second = p.second;
    f.millisecond = p.millisecond;
    // The offset is subtracted because a zone ahead of UTC reaches the same clock time earlier:
    // 10:30 at +02:00 is 10:30 minus 120 minutes, or 08:30 UTC.
    if (p.offsetMinutes) return epochMsFromUtcFields(f) - int64_t(*p.offsetMinutes) * 60000;
    return epochMsFromFields(f, localZone());
  }
  return std::nullopt;
}

std::optional<int64_t> parseDateTime(const Json* cell) {
  if (!cell || !cell->is_string()) return std::nullopt;
  const auto& text = cell->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return parseIsoDateTimeMs(text);
}

namespace {

struct Vocabulary {
  std::initializer_list<std::string_view> words;
  std::string_view code;
};

// The trimmed text and its lower-cased form; nullopt when blank.
std::optional<std::pair<std::string, std::string>> normalizerInput(const Json* cell) {
  if (!cell) return std::nullopt;
  auto text = cellValueText(*cell);
  if (!text) return std::nullopt;
  std::string trimmed = trimUtf8(*text);
  if (trimmed.empty()) return std::nullopt;
  std::string lower = toLowerUtf8(trimmed);
  return std::pair{std::move(trimmed), std::move(lower)};
}

// Compares whole texts, not parts of them, and expects the input already lower-cased, so the words
// in the lists must be lower-case too.
bool inWords(std::string_view lower, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (lower == w) return true;
  return false;
}

}  // namespace

std::optional<std::string> normalizeTradeResult(const Json* cell) {
  auto in = normalizerInput(cell);
  if (!in) return std::nullopt;
  const std::string& lower = in->second;
  const bool manualRu = lower.starts_with("ручной");
  // " TP Hit " arrives here as "tp hit" and gives "take". The code "take" is in its own list as
  // well, so normalizing a stored code again leaves it unchanged.
  if (inWords(lower, {"take", "тейк", "tp hit", "take profit", "profit", "win"})) return "take";
  if (inWords(lower, {"stop", "стоп", "sl hit", "stop loss", "loss"})) return "stop";
  if (inWords(lower, {"breakeven", "бу", "be", "break-even"})) return "breakeven";
  if (inWords(lower, {"manual tp", "manual_tp", "manual profit"})) return "manual_tp";
  if (manualRu && lower.find("т") != std::string::npos) return "manual_tp";
  if (inWords(lower, {"manual sl", "manual_sl", "manual loss"})) return "manual_sl";
  if (manualRu && lower.find("с") != std::string::npos) return "manual_sl";
  if (inWords(lower, {"trailed", "trailing stop", "trail"})) return "trailed";
  return in->first;
}

std::optional<std::string> normalizeScenarioResult(const Json* cell) {
  auto in = normalizerInput(cell);
  if (!in) return std::nullopt;
  // The whole-text match matters here: "неотработал" contains "отработал", so a search for a part
  // would turn a loss into a win.
  if (inWords(in->second, {"win", "отработал"})) return "win";
  if (inWords(in->second, {"loss", "lose", "неотработал"})) return "loss";
  return in->first;
}

std::optional<std::string> normalizeDirection(const Json* cell) {
  auto in = normalizerInput(cell);
  if (!in) return std::nullopt;
  // The codes are capitalised here, unlike those of the two results, so "buy", "long" and "LONG"
  // all become "Long".
  if (inWords(in->second, {"long", "buy", "лонг"})) return "Long";
  if (inWords(in->second, {"short", "sell", "шорт"})) return "Short";
  return in->first;
}

std::optional<double> sumNullable(std::initializer_list<std::optional<double>> values) {
  // Tells "nothing recorded" from a true zero: only empty values give none, a single 0 gives 0,
  // and 2.5, none, 1 gives 3.5.
  bool any = false;
  double sum = 0;
  for (const auto& v : values) {
    if (!v) continue;
    any = true;
    sum += *v;
  }
  return any ? std::optional<double>(sum) : std::nullopt;
}

std::optional<double> resolveRiskDollars(const SemanticCells& cells,
                                         const std::optional<std::string>& symbol) {
  // A zero or negative amount counts as not filled in and falls through to the next source, here
  // and in the steps below.
  if (auto risk = parseDouble(cells.get(StatSemantic::riskDollars)); risk && *risk > 0) return risk;
  if (symbol) {
    auto ticks = parseDouble(cells.get(StatSemantic::stopTicks));
    if (ticks && *ticks > 0) {
      auto tick = futuresTickDollarValue(*symbol);
      // With a stop of 10 ticks and a tick value of 12.5 the risk is 125. A symbol without a tick
      // value falls on to STOP_DOLLARS.
      if (tick && *tick > 0) return *ticks * *tick;
    }
  }
  if (auto stop = parseDouble(cells.get(StatSemantic::stopDollars)); stop && *stop > 0) return stop;
  return std::nullopt;
}

int64_t entryDayMs(int64_t entryInstantMs) {
  // The day is picked in UTC and its midnight is then taken in the local zone. For an entry at
  // 23:30 UTC on the 15th, a clock two hours ahead already shows the 16th, yet the result is local
  // midnight of the 15th.
  DateTimeFields utc = utcFields(entryInstantMs);
  DateTimeFields midnight;
  midnight.year = utc.year;
  midnight.month = utc.month;
  midnight.day = utc.day;
  return epochMsFromFields(midnight, localZone());
}

}  // namespace trade_stats_cells

// Three fields build on earlier ones, so the order matters: the entry date needs the entry time,
// the resolved risk needs the ticker, and the total fee needs the fee.
TradeStatsValues readTradeStatsValues(const SemanticCells& cells, RiskRule riskRule) {
  using namespace trade_stats_cells;
  using S = StatSemantic;
  TradeStatsValues v;
  v.entryTime = parseDateTime(cells.get(S::entryDatetime));
  if (v.entryTime) v.entryDate = entryDayMs(*v.entryTime);
  v.ticker = readText(cells.get(S::ticker));
  v.session = readText(cells.get(S::session));
  v.direction = normalizeDirection(cells.get(S::direction));
  v.scenarioResult = normalizeScenarioResult(cells.get(S::scenarioResult));
  v.tradeResult = normalizeTradeResult(cells.get(S::tradeResult));
  v.rValue = parseDouble(cells.get(S::riskResult));
  v.rValueNet = parseDouble(cells.get(S::netRiskResult));
  v.oneToOne = parseBool(cells.get(S::oneToOne));
  v.entryQuality = parseInt(cells.get(S::entryQuality));
  v.maxR = parseDouble(cells.get(S::maxR));
  v.maeR = parseDouble(cells.get(S::maeR));
  v.style = readText(cells.get(S::style));
  v.stopType = readText(cells.get(S::stopType));
  // The resolved rule yields an amount above 0 or none, while the plain rule lets a stored 0 or
  // negative number through.
  v.riskDollars = riskRule == RiskRule::resolved ? resolveRiskDollars(cells, v.ticker)
                                                 : parseDouble(cells.get(S::riskDollars));
  v.plannedRiskDollars = parseDouble(cells.get(S::plannedRiskDollars));
  v.quantity = parseInt(cells.get(S::quantity));
  v.fee = parseDouble(cells.get(S::fee));
  v.totalFee = parseDouble(cells.get(S::totalFee));
  // A stored total wins, even when it is 0. Otherwise the parts are added up, and the total stays
  // none if no part is present.
  if (!v.totalFee)
    v.totalFee = sumNullable({v.fee, parseDouble(cells.get(S::commissions)),
                              parseDouble(cells.get(S::swap)), parseDouble(cells.get(S::fundingFee))});
  v.pnlGross = parseDouble(cells.get(S::pnlGross));
  v.pnlNet = parseDouble(cells.get(S::pnlNet));
  v.rDollars = parseDouble(cells.get(S::rDollars));
  v.setup = readText(cells.get(S::setup));
  v.followedPlan = parseBool(cells.get(S::followedPlan));
  v.emotionBefore = readText(cells.get(S::emotionBefore));
  v.mistakeTags = readText(cells.get(S::mistakeTags));
  v.conditions = readText(cells.get(S::conditions));
  v.plannedRr = parseDouble(cells.get(S::plannedRr));
  v.higherTfBias = readText(cells.get(S::higherTfBias));
  v.exitTime = parseDateTime(cells.get(S::exitDatetime));
  v.asset = readText(cells.get(S::asset));
  return v;
}

std::optional<std::string> resolveCurrency(
    const std::optional<std::string>& assetCell, const std::optional<std::string>& instrumentType,
    const std::optional<std::string>& defaultCurrency,
    const std::function<std::optional<ConnectionCurrencyInfo>()>& readConnection) {
  std::optional<std::string> currency = assetCell;
  // Looks at `currency` as it stands at each call, so the same test serves before the connection
  // is read and again before the default is applied. An empty text counts as missing.
  auto missing = [&] { return !currency || currency->empty(); };
  if (missing() && readConnection) {
    if (auto connection = readConnection()) {
      // For any other instrument type the currency stays missing here, and the default is used.
      if (connection->brokerType == "binance") {
        if (instrumentType == "futures") currency = "USDT";
        else if (instrumentType == "usdcm_futures") currency = "USDC";
      } else if (connection->brokerType == "ib_flex" || connection->brokerType == "ctrader") {
        // Settings that do not parse, are no JSON object or hold no usable accountCurrency text
        // change nothing, so the default applies.
        if (connection->importSettings) {
          auto parsed = parseJson(*connection->importSettings);
          if (parsed && parsed->is_object()) {
            const Json& value = jsonMember(*parsed, "accountCurrency");
            if (value.is_string() && !value.get_ref<const std::string&>().empty())
              currency = value.get<std::string>();
          }
        }
      }
    }
  }
  // Without a default the result is none, even if the asset cell held an empty text.
  if (missing()) currency = defaultCurrency;
  return currency;
}

bool hasAnyStatistic(const TradeStatsValues& v) {
  auto text = [](const std::optional<std::string>& t) { return t && !t->empty(); };
  // Numbers and flags are tested for presence, not for value: a quantity of 0 or a followedPlan of
  // false counts. Reading the flag's value here would drop trades whose only entry is a "no".
  return v.entryDate || v.entryTime || text(v.ticker) || text(v.session) || text(v.direction) ||
         text(v.scenarioResult) || text(v.tradeResult) || v.rValue || v.rValueNet || v.oneToOne ||
         v.entryQuality || v.maxR || v.maeR || text(v.style) || text(v.stopType) ||
         v.riskDollars || v.quantity || v.fee || v.pnlGross || v.pnlNet || v.rDollars ||
         v.followedPlan || text(v.emotionBefore) || text(v.mistakeTags) || text(v.conditions) ||
         v.plannedRr || text(v.higherTfBias) || v.exitTime || text(v.asset);
}

}  // namespace vp
