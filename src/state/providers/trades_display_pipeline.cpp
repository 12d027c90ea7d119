#include "state/providers/trades_display_pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <variant>

#include "data/database/helpers/parallel_slices.h"
#include "domain/compute/cell_readers.h"
#include "domain/compute/duration_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"

namespace vp::state {

namespace {

constexpr const char* kHoldingTime = "HOLDING_TIME";

// Trades per slice when a list's filters and sort keys are read on several cores (from
// twice this many trades on): the time goes mostly to waiting for each trade's cells to
// come from memory, and threads wait side by side. Each slice uses its own copies of the
// cell locators, which keep a hint.
constexpr size_t kTradesPerSlice = 1024;

bool isSemantic(const db::TemplateColumn& column, std::string_view type) {
  return column.semanticType && *column.semanticType == type;
}

// A decimal number; "nan" does not count (it would break the sort's ordering).
std::optional<double> parseNumber(std::string_view text) {
  auto v = parseDouble(text);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// The items of a list cell. Multi-select cells are stored as the compact JSON text of
// their list, so a text that holds a JSON array is that array too.
std::optional<std::vector<std::string>> listItems(const Json& cell) {
  const Json* list = &cell;
  std::optional<Json> parsed;
  if (cell.is_string()) {
    const auto& text = cell.get_ref<const std::string&>();
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text[first] != '[') return std::nullopt;
    parsed = parseJson(text);
    if (!parsed) return std::nullopt;
    list = &*parsed;
  }
  if (!list->is_array()) return std::nullopt;
  std::vector<std::string> items;
  items.reserve(list->size());
  for (const auto& item : *list) items.push_back(cellValueText(item).value_or("null"));
  return items;
}

int dayKey(const DateTimeFields& f) { return f.year * 10000 + f.month * 100 + f.day; }

// "HH:mm" as minutes after midnight.
std::optional<int> toMinutes(std::string_view text) {
  auto parts = splitAt(text, ':');
  if (parts.size() != 2) return std::nullopt;
  auto h = parseInt(parts[0]);
  auto m = parseInt(parts[1]);
  if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return std::nullopt;
  return int(*h * 60 + *m);
}

// A date filter read once and applied to many trades.
struct DateTimeFilter {
  std::optional<int> fromDay, toDay;
  std::optional<int> fromMinute, toMinute;  // both or neither
  unsigned weekdayMask = 0;                 // bit d for weekday d; 0 = no weekday test

  static DateTimeFilter parse(std::string_view filter) {
    DateTimeFilter f;
    if (filter.empty()) return f;
    std::string_view fromDate, fromTime, toDate, toTime, weekdays;
    if (filter.find('|') != std::string_view::npos) {
      auto parts = splitAt(filter, '|');
      if (parts.size() != 4 && parts.size() != 5) return f;
      fromDate = parts[0];
      fromTime = parts[1];
      toDate = parts[2];
      toTime = parts[3];
      if (parts.size() == 5) weekdays = parts[4];
    } else {
      auto parts = splitAt(filter, ',');
      if (parts.size() == 2) {
        fromDate = parts[0];
        toDate = parts[1];
      }
    }
    auto day = [](std::string_view text) -> std::optional<int> {
      if (text.empty()) return std::nullopt;
      auto fields = parseDateTimeFields(text);
      if (!fields) return std::nullopt;
      return dayKey(*fields);
    };
    f.fromDay = day(fromDate);
    f.toDay = day(toDate);
    if (!fromTime.empty() && !toTime.empty()) {
      auto from = toMinutes(fromTime);
      auto to = toMinutes(toTime);
      if (from && to) {
        f.fromMinute = from;
        f.toMinute = to;
      }
    }
    if (!weekdays.empty()) {
      for (std::string_view piece : splitAt(weekdays, ',')) {
        auto d = parseInt(trimUtf8(piece));
        if (d && *d >= 1 && *d <= 7) f.weekdayMask |= 1u << *d;
      }
    }
    return f;
  }

  bool matches(const DateTimeFields& t) const {
    int day = dayKey(t);
    if (fromDay && day < *fromDay) return false;
    if (toDay && day > *toDay) return false;
    bool midnight = t.hour == 0 && t.minute == 0 && t.second == 0;
    if (fromMinute && !midnight) {
      int m = t.hour * 60 + t.minute;
      bool inside = *fromMinute <= *toMinute ? (*fromMinute <= m && m <= *toMinute)
                                             : (m >= *fromMinute || m <= *toMinute);
      if (!inside) return false;
    }
    if (weekdayMask != 0 && !(weekdayMask & (1u << t.weekday))) return false;
    return true;
  }
};

// One entry of the filter map, read once for its column.
class CompiledFilter {
 public:
  CompiledFilter(const db::TemplateColumn& column, std::string_view filter) : _cell(column.id), _filter(filter) {
    if (isSemantic(column, kHoldingTime)) {
      _kind = Kind::duration;
    } else if (column.dataType == "dropdown" || column.dataType == "autocomplete") {
      _kind = Kind::option;
    } else if (column.dataType == "multiselect") {
      _kind = Kind::multiOption;
    } else if (column.dataType == "text" || column.dataType == "longtext") {
      _kind = Kind::text;
      _lowered = toLowerUtf8(filter);
    } else if (column.dataType == "number") {
      _kind = Kind::number;
      auto parts = splitAt(filter, ',');
      if (parts.size() == 2) {
        _min = parseNumber(parts[0]);
        _max = parseNumber(parts[1]);
      }
    } else if (column.dataType == "date" || column.dataType == "datetime") {
      _kind = Kind::date;
      _date = DateTimeFilter::parse(filter);
    } else if (column.dataType == "boolean") {
      _kind = filter == "true" ? Kind::boolTrue : filter == "false" ? Kind::boolFalse : Kind::none;
    }
    if (_kind == Kind::option || _kind == Kind::multiOption) {
      for (std::string_view option : splitAt(filter, ',')) _options.emplace_back(option);
    }
  }

  bool matches(CellsRef cells) const {
    const Json& cell = _cell.find(cells);
    switch (_kind) {
      case Kind::none:
        return true;
      case Kind::duration:
        return durationFilterMatches(cell, _filter);
      case Kind::multiOption:
        if (auto items = listItems(cell)) {
          return std::any_of(items->begin(), items->end(), [&](const std::string& item) { return _isOption(item); });
        }
        [[fallthrough]];
      case Kind::option: {
        auto text = cellValueText(cell);
        return text && !text->empty() && _isOption(*text);
      }
      case Kind::text:
        return toLowerUtf8(cellValueText(cell).value_or("")).find(_lowered) != std::string::npos;
      case Kind::number: {
        auto text = cellValueText(cell);
        if (!text) return false;
        auto v = parseNumber(*text);
        if (!v) return false;
        if (_min && *v < *_min) return false;
        if (_max && *v > *_max) return false;
        return true;
      }
      case Kind::date: {
        auto text = cellValueText(cell);
        if (!text || text->empty()) return false;
        auto fields = parseDateTimeFields(*text);
        return fields && _date.matches(*fields);
      }
      case Kind::boolTrue:
        return toLowerUtf8(cellValueText(cell).value_or("")) == "true";
      case Kind::boolFalse:
        return cell.is_null() || toLowerUtf8(cellValueText(cell).value_or("")) == "false";
    }
    return true;
  }

 private:
  enum class Kind { none, duration, option, multiOption, text, number, date, boolTrue, boolFalse };

  bool _isOption(const std::string& text) const {
    return std::find(_options.begin(), _options.end(), text) != _options.end();
  }

  CellLocator _cell;
  std::string _filter;
  Kind _kind = Kind::none;
  std::vector<std::string> _options;
  std::string _lowered;
  std::optional<double> _min, _max;
  DateTimeFilter _date;
};

// An instant for ordering; a text without a zone is local wall time.
std::optional<int64_t> instantOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return parseIso8601Ms(*text);
}

const db::TemplateColumn* lastOfType(const std::vector<db::TemplateColumn>& columns, std::string_view type) {
  for (auto it = columns.rbegin(); it != columns.rend(); ++it)
    if (isSemantic(*it, type)) return &*it;
  return nullptr;
}

std::optional<CellLocator> locatorOf(const db::TemplateColumn* column) {
  if (!column) return std::nullopt;
  return CellLocator(column->id);
}

struct EntryTimeColumns {
  std::optional<CellLocator> dateTime, date, time;
};

std::optional<int64_t> entryTime(CellsRef cells, const EntryTimeColumns& columns) {
  if (columns.dateTime) {
    auto text = columns.dateTime->text(cells);
    if (text && !text->empty()) return instantOf(text);
  }
  if (columns.date) {
    auto date = columns.date->text(cells);
    if (date && !date->empty()) {
      std::string joined = *date;
      if (columns.time) {
        auto time = columns.time->text(cells);
        if (time && !time->empty()) joined += "T" + *time;
      }
      return instantOf(joined);
    }
  }
  return std::nullopt;
}

// Newest entry first, trades without an entry time last; the N first are kept.
void keepLatestByEntryTime(TradeList& trades, size_t n, const std::vector<db::TemplateColumn>& columns) {
  EntryTimeColumns entry{locatorOf(lastOfType(columns, "ENTRY_DATETIME")),
                         locatorOf(lastOfType(columns, "ENTRY_DATE")), locatorOf(lastOfType(columns, "ENTRY_TIME"))};
  const TradeList& from = trades;  // read as it is: a shared list is not copied for it
  std::vector<std::pair<std::optional<int64_t>, size_t>> keys;
  keys.reserve(from.size());
  for (size_t i = 0; i < from.size(); ++i) keys.emplace_back(entryTime(from[i]->data, entry), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    if (!a.first || !b.first) return a.first.has_value() && !b.first.has_value();
    return *a.first > *b.first;
  });
  TradeList kept;
  kept.reserve(n);
  for (size_t i = 0; i < n; ++i) kept.push_back(from[keys[i].second]);
  trades = std::move(kept);
}

// A trade's sort key on one column: none, a number or a text.
using SortKey = std::variant<std::monostate, double, std::string>;

SortKey holdingSeconds(CellsRef cells, const CellLocator& cell, const std::optional<CellLocator>& entryCell,
                       const std::optional<CellLocator>& exitCell) {
  auto text = cell.text(cells);
  if (text && !text->empty()) {
    if (auto seconds = parseDurationFlexible(*text)) return double(*seconds);
  }
  if (entryCell && exitCell) {
    auto entry = instantOf(entryCell->text(cells));
    auto exit = instantOf(exitCell->text(cells));
    if (entry && exit && *exit > *entry) return double((*exit - *entry) / 1000);
  }
  return std::monostate{};
}

SortKey sortKey(CellsRef cells, const db::TemplateColumn& column, const CellLocator& cell) {
  auto text = cell.text(cells);
  if (!text) return std::monostate{};
  if (column.dataType == "number") return parseNumber(*text).value_or(0.0);
  if (column.dataType == "date" || column.dataType == "time") return std::move(*text);
  return toLowerUtf8(*text);
}

// -1, 0 or 1 between two present keys of one column (both numbers or both texts).
int compareValues(const SortKey& a, const SortKey& b) {
  if (const double* x = std::get_if<double>(&a)) {
    double y = std::get<double>(b);
    return *x < y ? -1 : *x > y ? 1 : 0;
  }
  int c = std::get<std::string>(a).compare(std::get<std::string>(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The trades of `from` at the places `order` gives, copied on several cores: each copy
// counts a reference on a trade, a cache miss each.
TradeList gather(const TradeList& from, const std::vector<uint32_t>& order) {
  TradeList::Items items(order.size());
  db::forEachSlice(order.size(), kTradesPerSlice, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) items[i] = from[order[i]];
  });
  return TradeList(std::move(items));
}

// A number column's order as the general keys give it (a text that is no number counts as
// 0, missing values go last ascending and first descending, ties keep their order), with
// keys of a double and a flag: the general keys' sort moved each one as a variant.
std::vector<uint32_t> numberOrder(const TradeList& from, const db::TemplateColumn& column, bool ascending) {
  struct Key {
    double value;
    uint32_t index;
    bool none;
  };
  std::vector<Key> keys(from.size());
  db::forEachSlice(from.size(), kTradesPerSlice, [&](size_t begin, size_t end) {
    CellLocator cell(column.id);
    for (size_t i = begin; i < end; ++i) {
      auto text = cell.text(from[i]->data);
      const auto index = static_cast<uint32_t>(i);
      keys[i] = text ? Key{parseNumber(*text).value_or(0.0), index, false} : Key{0.0, index, true};
    }
  });
  std::stable_sort(keys.begin(), keys.end(), [ascending](const Key& a, const Key& b) {
    if (a.none || b.none) {
      if (a.none == b.none) return false;
      return ascending ? b.none : a.none;
    }
    return ascending ? a.value < b.value : a.value > b.value;
  });
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  return order;
}

// One column's sort: how a trade's key is read, and how two keys compare.
class ColumnOrder {
 public:
  ColumnOrder(const db::TemplateColumn& column, bool ascending, const std::vector<db::TemplateColumn>& columns)
      : _column(column),
        _ascending(ascending),
        _holding(isSemantic(column, kHoldingTime)),
        _entry(_holding ? lastOfType(columns, "ENTRY_DATETIME") : nullptr),
        _exit(_holding ? lastOfType(columns, "EXIT_DATETIME") : nullptr) {}

  bool byNumber() const { return !_holding && _column.dataType == "number"; }
  // What the order reads: a list sorted under another one is no start for this one.
  std::string signature() const {
    return _column.id + '\n' + _column.dataType + '\n' + _column.semanticType.value_or("") + '\n' +
           (_ascending ? "a" : "d") + '\n' + (_entry ? _entry->id : "") + '\n' + (_exit ? _exit->id : "");
  }

  // A reader of keys; each keeps its locators' hints, so one per thread.
  class Reader {
   public:
    explicit Reader(const ColumnOrder& order)
        : _order(order), _cell(order._column.id), _entryCell(locatorOf(order._entry)), _exitCell(locatorOf(order._exit)) {}
    SortKey operator()(const db::Trade& trade) const {
      return _order._holding ? holdingSeconds(trade.data, _cell, _entryCell, _exitCell)
                             : sortKey(trade.data, _order._column, _cell);
    }

   private:
    const ColumnOrder& _order;
    CellLocator _cell;
    std::optional<CellLocator> _entryCell, _exitCell;
  };

  bool less(const SortKey& a, const SortKey& b) const {
    const bool aNone = std::holds_alternative<std::monostate>(a);
    const bool bNone = std::holds_alternative<std::monostate>(b);
    if (aNone || bNone) {
      if (aNone == bNone) return false;
      // Missing values go last ascending and first descending.
      return _ascending ? bNone : aNone;
    }
    const int c = compareValues(a, b);
    return _ascending ? c < 0 : c > 0;
  }

  std::vector<uint32_t> order(const TradeList& from) const {
    if (byNumber()) return numberOrder(from, _column, _ascending);
    std::vector<std::pair<SortKey, uint32_t>> keys(from.size());
    db::forEachSlice(from.size(), kTradesPerSlice, [&](size_t begin, size_t end) {
      Reader key(*this);
      for (size_t i = begin; i < end; ++i) keys[i] = {key(*from[i]), static_cast<uint32_t>(i)};
    });
    std::stable_sort(keys.begin(), keys.end(), [this](const auto& a, const auto& b) { return less(a.first, b.first); });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
    return order;
  }

 private:
  const db::TemplateColumn& _column;
  bool _ascending;
  bool _holding;
  const db::TemplateColumn* _entry;
  const db::TemplateColumn* _exit;
};

// Past this many trades changed since the last sort, all are sorted again.
constexpr size_t kMaxTradesReplaced = 128;
constexpr uint32_t kGone = static_cast<uint32_t>(-1);

// The order of `now` from the last sort's, when `now` is the last list with a few trades
// changed, gone or joined: the others keep their order (their keys are those they had),
// and each changed one is put in by a binary search. A stable sort orders equal keys by
// their places in the list, and so does the search. Nullopt when the lists differ more.
std::optional<std::vector<uint32_t>> replaceChanged(const DisplaySortCache& cache, const TradeList& now,
                                                    const ColumnOrder& sort) {
  const TradeList& was = cache.input;
  if (cache.inputAt.size() != was.size()) return std::nullopt;
  // Walked side by side by address: a trade not changed is the same object in both.
  std::vector<uint32_t> placeNow(was.size(), kGone);
  std::vector<uint32_t> joined;
  size_t i = 0, j = 0, changes = 0;
  auto sameTrade = [](const TradePtr& a, const TradePtr& b) { return a.get() == b.get() || a->id == b->id; };
  while (i < was.size() && j < now.size()) {
    if (was[i].get() == now[j].get()) {
      placeNow[i++] = static_cast<uint32_t>(j++);
      continue;
    }
    if (++changes > kMaxTradesReplaced) return std::nullopt;
    if (was[i]->id == now[j]->id) {
      ++i;  // changed: put in again below
      joined.push_back(static_cast<uint32_t>(j++));
    } else if (j + 1 < now.size() && sameTrade(now[j + 1], was[i])) {
      joined.push_back(static_cast<uint32_t>(j++));
    } else if (i + 1 < was.size() && sameTrade(was[i + 1], now[j])) {
      ++i;  // gone
    } else {
      return std::nullopt;
    }
  }
  if (changes + (was.size() - i) + (now.size() - j) > kMaxTradesReplaced) return std::nullopt;
  for (; j < now.size(); ++j) joined.push_back(static_cast<uint32_t>(j));

  std::vector<uint32_t> order;
  order.reserve(now.size());
  for (uint32_t at : cache.inputAt)
    if (placeNow[at] != kGone) order.push_back(placeNow[at]);
  ColumnOrder::Reader key(sort);
  for (uint32_t place : joined) {
    const SortKey joining = key(*now[place]);
    // The first kept trade that goes after the joining one.
    auto at = std::partition_point(order.begin(), order.end(), [&](uint32_t other) {
      const SortKey otherKey = key(*now[other]);
      if (sort.less(otherKey, joining)) return true;
      if (sort.less(joining, otherKey)) return false;
      return other < place;
    });
    order.insert(at, place);
  }
  return order;
}

void sortByColumn(TradeList& trades, const db::TemplateColumn& column, bool ascending,
                  const std::vector<db::TemplateColumn>& columns, DisplaySortCache* cache) {
  const ColumnOrder sort(column, ascending, columns);
  const TradeList& from = trades;  // read through a const list on every core: a shared one is not copied
  std::string signature = sort.signature();
  std::optional<std::vector<uint32_t>> order;
  if (cache && cache->signature == signature) {
    // The very list sorted last: its result as it was.
    if (cache->input.sharesItemsWith(from) && cache->output.size() == from.size()) {
      trades = cache->output;
      return;
    }
    order = replaceChanged(*cache, from, sort);
  }
  if (!order) order = sort.order(from);
  TradeList sorted = gather(from, *order);
  if (cache) {
    cache->signature = std::move(signature);
    cache->input = from;
    cache->output = sorted;
    cache->inputAt = std::move(*order);
  }
  trades = std::move(sorted);
}

}  // namespace

std::optional<DateTimeFields> parseDateTimeFields(std::string_view text) {
  // Wall times are read as UTC so that their fields come back as written.
  auto ms = parseIso8601Ms(text, utcZone());
  if (!ms) return std::nullopt;
  return utcFields(*ms);
}

bool matchesDateTimeFilter(const DateTimeFields& dateTime, std::string_view filter) {
  return DateTimeFilter::parse(filter).matches(dateTime);
}

bool matchesColumnFilter(const db::TemplateColumn& column, CellsRef cells, std::string_view filter) {
  if (filter.empty()) return true;
  return CompiledFilter(column, filter).matches(cells);
}

TradeList computeDisplayTrades(const DisplayPipelineInput& input) {
  const auto& columns = input.visibleColumns;
  std::unordered_map<std::string_view, const db::TemplateColumn*> byId;
  for (const auto& column : columns) byId.emplace(column.id, &column);

  std::vector<CompiledFilter> filters;
  for (const auto& [key, value] : input.filters) {
    if (value.empty()) continue;
    auto it = byId.find(key);
    // The last-N key, filters on hidden columns and those of another sheet do nothing here.
    if (it == byId.end()) continue;
    filters.emplace_back(*it->second, value);
  }

  const TradeList& raw = input.rawTrades;
  const auto keep = [&input](const db::Trade& trade, const std::vector<CompiledFilter>& filters) {
    return !input.hiddenTradeIds.count(trade.id) &&
           std::all_of(filters.begin(), filters.end(), [&](const CompiledFilter& f) { return f.matches(trade.data); }) &&
           (!input.currencyTradeIds || input.currencyTradeIds->count(trade.id));
  };
  TradeList trades;
  if (filters.empty() && input.hiddenTradeIds.empty() && !input.currencyTradeIds) {
    // Every trade kept: the raw list itself, shared (a sort below takes its own copy).
    trades = raw;
  } else if (filters.empty()) {
    trades.reserve(raw.size());
    for (const TradePtr& trade : raw)
      if (keep(*trade, filters)) trades.push_back(trade);
  } else {
    trades.reserve(raw.size());
    std::vector<char> kept(raw.size());
    db::forEachSlice(raw.size(), kTradesPerSlice, [&](size_t begin, size_t end) {
      const std::vector<CompiledFilter> local = filters;
      for (size_t i = begin; i < end; ++i) kept[i] = keep(*raw[i], local);
    });
    for (size_t i = 0; i < raw.size(); ++i)
      if (kept[i]) trades.push_back(raw[i]);
  }

  auto lastN = input.filters.find(kLastNTradesKey);
  if (lastN != input.filters.end() && !lastN->second.empty()) {
    auto n = parseInt(lastN->second);
    if (n && *n > 0 && static_cast<unsigned long long>(*n) < trades.size())
      keepLatestByEntryTime(trades, static_cast<size_t>(*n), columns);
  }

  auto sortColumn = input.sort ? byId.find(input.sort->columnId) : byId.end();
  if (sortColumn == byId.end()) {
    // Nothing kept for a sort that is gone: the lists would hold every trade of their day.
    if (input.sortCache) *input.sortCache = {};
    return trades;
  }
  sortByColumn(trades, *sortColumn->second, input.sort->ascending, columns, input.sortCache);
  return trades;
}

std::vector<std::string> uniqueColumnValues(const TradeList& trades, const std::string& columnId) {
  std::vector<std::string> values;
  CellLocator cell(columnId);
  for (const TradePtr& trade : trades) {
    auto text = cell.text(trade->data);
    if (!text) continue;
    std::string trimmed = trimUtf8(*text);
    if (!trimmed.empty()) values.push_back(std::move(trimmed));
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::map<std::string, int> countByAssetClass(const TradeList& trades,
                                             const std::optional<std::string>& assetClassColumnId, bool liveOnly) {
  std::map<std::string, int> counts;
  if (!assetClassColumnId) return counts;
  CellLocator cell(*assetClassColumnId);
  // Text cells are counted by their stored text first and trimmed once per distinct text.
  std::unordered_map<std::string_view, int> byStoredText;
  for (const TradePtr& trade : trades) {
    if (liveOnly && trade->rare->deletedAt) continue;
    const Json& value = cell.find(trade->data);
    if (value.is_string()) {
      ++byStoredText[value.get_ref<const std::string&>()];
      continue;
    }
    auto text = cellValueText(value);
    if (!text) continue;
    std::string trimmed = trimUtf8(*text);
    if (!trimmed.empty()) ++counts[trimmed];
  }
  for (const auto& [text, n] : byStoredText) {
    std::string trimmed = trimUtf8(text);
    if (!trimmed.empty()) counts[trimmed] += n;
  }
  return counts;
}

namespace {

// One pass over the trades for all members: the trades sit apart in memory, and a pass per
// member read each of them again.
template <class Member, size_t N, class ValueOf, class FieldOf>
std::map<Member, int> countByStoredValue(const TradeList& trades, bool liveOnly, const Member (&members)[N],
                                         ValueOf valueOf, FieldOf fieldOf) {
  std::array<std::string_view, N> values;
  for (size_t i = 0; i < N; ++i) values[i] = valueOf(members[i]);
  std::array<int, N> found{};
  for (const TradePtr& t : trades) {
    if (liveOnly && t->rare->deletedAt) continue;
    const std::string& field = fieldOf(*t);
    for (size_t i = 0; i < N; ++i) {
      if (field == values[i]) {
        ++found[i];
        break;
      }
    }
  }
  std::map<Member, int> counts;
  for (size_t i = 0; i < N; ++i) counts[members[i]] += found[i];
  return counts;
}

}  // namespace

std::map<db::TradeSource, int> countBySource(const TradeList& trades, bool liveOnly) {
  return countByStoredValue(trades, liveOnly, db::kTradeSources, db::tradeSourceValue,
                            [](const db::Trade& t) -> const std::string& { return t.source; });
}

std::map<db::TradeContext, int> countByContext(const TradeList& trades, bool liveOnly) {
  return countByStoredValue(trades, liveOnly, db::kTradeContexts, db::tradeContextValue,
                            [](const db::Trade& t) -> const std::string& { return t.context; });
}

}  // namespace vp::state
