/*
 * Builds the psyche engine's input from trade statistics, column definitions and raw trade rows,
 * and runs the engine for the user's own profile and for a mentee's. The columns are first reduced
 * to one id per semantic type, a row's cells are then scanned once for those ids, and the values
 * go either into maps by trade id or into a table whose i-th entry belongs to the i-th trade. Own
 * records and mentee JSON are read by separate functions but end in the same row and id types, so
 * the later steps are shared. The positional path needs the same set of ids for reading, sizing
 * and writing. The own profile goes through a cache that keeps row values, the trade-to-row
 * mapping and the last table between calls, while the mentee path starts afresh each time.
 */
#include "state/providers/psyche_provider.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "domain/compute/trade_stats_readers.h"
#include "domain/utils/date_time_formatter.h"
#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

namespace psyche_cells {

std::optional<std::string> readText(const Json* cell) {
  auto text = trade_stats_cells::readText(cell);
  if (!text) return std::nullopt;
  std::string trimmed = trimUtf8(*text);
  // A cell holding only blanks counts as unanswered, so callers need to test for none and not for
  // an empty string as well.
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<double> readNumber(const Json* cell) {
  if (cell == nullptr || cell->is_null()) return std::nullopt;
  std::optional<double> value;
  if (cell->is_number()) {
    value = cell->get<double>();
  } else {
    auto text = trade_stats_cells::readText(cell);
    if (!text) return std::nullopt;
    // Commas are taken as digit grouping wherever they stand: "1,234.5" is parsed as 1234.5, and
    // "1,5" as 15, not as one and a half.
    std::string plain;
    plain.reserve(text->size());
    for (char c : *text)
      if (c != ',') plain.push_back(c);
    value = parseDouble(trimUtf8(plain));
  }
  // "NaN" and "Infinity" read as numbers but would poison every ratio after them.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace psyche_cells

std::unordered_map<std::string, std::string> parseCatMap(const Json* raw) {
  std::unordered_map<std::string, std::string> out;
  if (raw == nullptr || raw->is_null()) return out;
  // Declared outside the branch because `map` may point into it until the loop below has finished.
  std::optional<Json> decoded;
  const Json* map = raw;
  if (raw->is_string()) {
    const std::string text = trimUtf8(raw->get_ref<const std::string&>());
    if (text.empty()) return out;
    decoded = parseJson(text);
    if (!decoded) return out;
    map = &*decoded;
  }
  // Text is decoded only once, so a JSON string that itself contains an encoded map ends here with
  // an empty result.
  if (!map->is_object()) return out;
  for (const auto& [key, value] : map->items()) {
    if (value.is_null()) continue;
    // A value that cannot be read as text still keeps its key, with an empty category; a null
    // value leaves no key at all.
    out[key] = trade_stats_cells::readText(&value).value_or(std::string());
  }
  return out;
}

namespace {

// These are compared with a column's semantic type exactly, case included; a column with any other
// type is passed over.
constexpr const char* kExitReason = "EXIT_REASON";
constexpr const char* kEntryPrice = "ENTRY_PRICE";
constexpr const char* kExitPrice = "EXIT_PRICE";
constexpr const char* kStopPrice = "STOP_LOSS_PRICE";
constexpr const char* kTargetPrice = "TAKE_PROFIT_PRICE";
constexpr const char* kStopAtr = "STOP_ATR";
constexpr const char* kEmotionAfter = "EMOTION_AFTER";
constexpr const char* kTradeContext = "TRADE_CONTEXT";
constexpr const char* kMarketCondition = "MARKET_CONDITION";

// Visits (semantic type, id) pairs in column order and keeps the first id of each type.
template <class Visit>
PsycheColumnIds firstIds(Visit&& visitColumns, bool withStopAtr) {
  PsycheColumnIds ids;
  // Filling only an empty slot makes column order decide: with two entry-price columns the earlier
  // one is used and the later one has no effect.
  auto take = [](std::optional<std::string>& slot, const std::string& id) {
    if (!slot) slot = id;
  };
  // The caller supplies just the loop and calls this with each pair, so typed columns and JSON
  // column maps share one dispatch. With `withStopAtr` false, a stop-ATR column matches none of
  // the branches and its slot stays empty.
  visitColumns([&](std::string_view type, const std::string& id) {
    if (type == kExitReason) take(ids.exitReason, id);
    else if (type == kEntryPrice) take(ids.entryPrice, id);
    else if (type == kExitPrice) take(ids.exitPrice, id);
    else if (type == kStopPrice) take(ids.stopPrice, id);
    else if (type == kTargetPrice) take(ids.targetPrice, id);
    else if (type == kStopAtr && withStopAtr) take(ids.stopAtr, id);
    else if (type == kEmotionAfter) take(ids.emotionAfter, id);
    else if (type == kTradeContext) take(ids.tradeContext, id);
    else if (type == kMarketCondition) take(ids.marketCondition, id);
  });
  return ids;
}

bool menteeColumnLive(const Json& column) {
  // A missing key and a null both mean the column is live; a present value of any other kind, even
  // false or an empty string, marks it as deleted.
  auto it = column.find("deleted_at");
  return it == column.end() || it->is_null();
}

std::optional<std::string> jsonString(const Json& map, const char* key) {
  if (!map.is_object()) return std::nullopt;
  auto it = map.find(key);
  // Absent and null are folded into none here, so callers can compare the result directly with a
  // wanted text and a missing field simply fails to match.
  if (it == map.end() || it->is_null()) return std::nullopt;
  return jsonText(*it);
}

void mergeCategories(std::unordered_map<std::string, std::string>& into, const Json* raw) {
  // Keys are normalised before they are stored, so " News " and "news" share one entry; whoever
  // looks a category up has to normalise the option in the same way.
  for (auto& [option, category] : parseCatMap(raw)) into[toLowerUtf8(trimUtf8(option))] = std::move(category);
}

// Static storage lets a resolved sheet point at this list after the resolving function has
// returned.
const JsonMapList& emptyList() {
  static const JsonMapList empty;
  return empty;
}

const Json& emptyMap() {
  static const Json empty = Json::object();
  return empty;
}

bool uses24HourClock(Ref& ref) {
  return ref.watch(dateTimeFormatterProvider).timeFormat() == ResolvedTimeFormat::twentyFourHour;
}

}  // namespace

PsycheColumnIds psycheColumnIds(const ColumnList& columns, bool withStopAtr) {
  return firstIds(
      [&](auto&& visit) {
        for (const auto& c : columns)
          if (c.semanticType) visit(*c.semanticType, c.id);
      },
      withStopAtr);
}

PsycheColumnIds menteePsycheColumnIds(const JsonMapList& columns, bool withStopAtr) {
  return firstIds(
      [&](auto&& visit) {
        for (const auto& c : columns) {
          // The object test comes first because the helpers after it look up keys.
          if (!c.is_object() || !menteeColumnLive(c)) continue;
          auto type = jsonString(c, "semantic_type");
          auto id = jsonString(c, "id");
          // A column that lacks either its type or its id is skipped entirely, so it cannot occupy
          // the slot of a usable column further on.
          if (type && id) visit(*type, *id);
        }
      },
      withStopAtr);
}

std::unordered_map<std::string, std::string> psycheContextCategories(const ColumnList& columns) {
  std::unordered_map<std::string, std::string> out;
  for (const auto& c : columns)
    if (c.semanticType == kTradeContext && c.dropdownOptionCategories)
      mergeCategories(out, &*c.dropdownOptionCategories);
  return out;
}

std::unordered_map<std::string, std::string> menteePsycheContextCategories(const JsonMapList& columns) {
  std::unordered_map<std::string, std::string> out;
  for (const auto& c : columns) {
    // A missing semantic type reads as none, which differs from the wanted type, so such columns
    // are skipped as well.
    if (!c.is_object() || !menteeColumnLive(c) || jsonString(c, "semantic_type") != kTradeContext) continue;
    auto it = c.find("dropdown_option_categories");
    if (it != c.end()) mergeCategories(out, &*it);
  }
  return out;
}

// The result holds views into the trades and must not outlive them. Null entries are dropped, so a
// position in the result need not be the same position in `trades`.
std::vector<PsycheCellRow> psycheCellRows(const TradeList& trades) {
  std::vector<PsycheCellRow> rows;
  rows.reserve(trades.size());
  for (const auto& t : trades)
    if (t) rows.push_back({t->id, CellsRef(t->data)});
  return rows;
}

std::vector<PsycheCellRow> menteePsycheCellRows(const JsonMapList& trades) {
  std::vector<PsycheCellRow> rows;
  rows.reserve(trades.size());
  for (const auto& t : trades) {
    if (!t.is_object()) continue;
    auto id = t.find("id");
    // The id must be a JSON string because the row keeps a view of the stored characters; a
    // numeric id has none to point at and the trade is skipped.
    if (id == t.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    auto data = t.find("data");
    rows.push_back({id->get_ref<const std::string&>(), data != t.end() && data->is_object() ? CellsRef(*data) : CellsRef(emptyMap())});
  }
  return rows;
}

void fillPsycheCells(PsycheInput& input, const PsycheColumnIds& ids, const std::vector<PsycheCellRow>& rows) {
  struct TextSlot {
    const std::optional<std::string>* id;
    PsycheTextById* map;
  };
  struct NumberSlot {
    const std::optional<std::string>* id;
    PsycheNumberById* map;
  };
  std::vector<TextSlot> texts;
  std::vector<NumberSlot> numbers;
  // Pairs each column id with the map it fills. Only columns that exist get a slot, so the map of
  // a missing column stays empty instead of holding a none for each row.
  for (TextSlot s : {TextSlot{&ids.exitReason, &input.exitReasonById}, TextSlot{&ids.emotionAfter, &input.emotionAfterById},
                     TextSlot{&ids.tradeContext, &input.tradeContextById},
                     TextSlot{&ids.marketCondition, &input.marketConditionById}})
    if (*s.id) texts.push_back(s);
  for (NumberSlot s : {NumberSlot{&ids.entryPrice, &input.entryPriceById}, NumberSlot{&ids.exitPrice, &input.exitPriceById},
                       NumberSlot{&ids.stopPrice, &input.stopPriceById}, NumberSlot{&ids.targetPrice, &input.targetPriceById},
                       NumberSlot{&ids.stopAtr, &input.stopAtrById}})
    if (*s.id) numbers.push_back(s);
  for (auto& s : texts) s.map->reserve(rows.size());
  for (auto& s : numbers) s.map->reserve(rows.size());

  // One pass over each row's cells finds all of its columns at once.
  const size_t nText = texts.size(), nNumber = numbers.size();
  // One scratch array serves all rows: text slots take positions 0 to nText - 1 and number slot i
  // sits at nText + i. With 2 text and 3 number columns, the second number is at index 3.
  std::vector<const Json*> cells(nText + nNumber);
  for (const auto& row : rows) {
    // Without this reset, a row lacking a cell would inherit the pointer found for the row before
    // it.
    std::fill(cells.begin(), cells.end(), nullptr);
    if (row.data.is_object()) {
      for (auto it = row.data.begin(); it != row.data.end(); ++it) {
        const std::string& key = it.key();
        // The scan goes on after a match, so an id that appears in several slots fills all of
        // them.
        for (size_t i = 0; i < nText; ++i)
          if (!cells[i] && key == **texts[i].id) cells[i] = &*it;
        for (size_t i = 0; i < nNumber; ++i)
          if (!cells[nText + i] && key == **numbers[i].id) cells[nText + i] = &*it;
      }
    }
    const std::string id(row.id);
    // A cell that was not found is still a null pointer here and is stored as none. When an id
    // repeats, the later row replaces the earlier values, including with none.
    for (size_t i = 0; i < nText; ++i) texts[i].map->insert_or_assign(id, psyche_cells::readText(cells[i]));
    for (size_t i = 0; i < nNumber; ++i)
      numbers[i].map->insert_or_assign(id, psyche_cells::readNumber(cells[nText + i]));
  }
}

PsycheRowCells readPsycheRowCells(const PsycheColumnIds& ids, CellsRef data) {
  // The nine columns found in one pass over the row's cells.
  const std::optional<std::string>* wanted[] = {&ids.exitReason,  &ids.emotionAfter, &ids.tradeContext,
                                                &ids.marketCondition, &ids.entryPrice, &ids.exitPrice,
                                                &ids.stopPrice,   &ids.targetPrice,  &ids.stopAtr};
  // Starts as all nulls, which the readers turn into none; that covers both a column the template
  // lacks and a cell this row lacks.
  const Json* found[std::size(wanted)] = {};
  if (data.is_object()) {
    for (auto it = data.begin(); it != data.end(); ++it) {
      const std::string& key = it.key();
      for (size_t i = 0; i < std::size(wanted); ++i)
        if (!found[i] && *wanted[i] && key == **wanted[i]) found[i] = &*it;
    }
  }
  using psyche_cells::readNumber;
  using psyche_cells::readText;
  // The positions follow `wanted`, four texts and then five numbers, and must also match the field
  // order of PsycheRowCells, because the values are assigned by position. Reordering one of these
  // lists alone would silently swap fields of the same type.
  return PsycheRowCells{readText(found[0]),   readText(found[1]),   readText(found[2]),
                        readText(found[3]),   readNumber(found[4]), readNumber(found[5]),
                        readNumber(found[6]), readNumber(found[7]), readNumber(found[8])};
}

PsycheRowIndex psycheRowIndex(const std::vector<PsycheCellRow>& rows) {
  PsycheRowIndex index;
  index.reserve(rows.size());
  // The keys are views into the id strings the rows refer to, not into the row vector, so the
  // vector may go away but the underlying trades must stay.
  for (const auto& row : rows) index.insert_or_assign(row.id, row.data);
  return index;
}

namespace {

// Every column the template has, at trade i, from its row's cells (none without a row).
void writeTrade(PsycheCells& cells, const PsycheColumnIds& ids, size_t i, const PsycheRowCells* row) {
  // Taking the field as a member pointer lets text and number columns share this code. Values are
  // copied, since the same row cells may serve several trades or a later call.
  const auto put = [&](const std::optional<std::string>& id, auto& column, auto field) {
    if (!id) return;  // the template lacks the column: none for every trade
    if (row)
      column[i] = row->*field;
    else
      column[i].reset();
  };
  put(ids.exitReason, cells.exitReason, &PsycheRowCells::exitReason);
  put(ids.emotionAfter, cells.emotionAfter, &PsycheRowCells::emotionAfter);
  put(ids.tradeContext, cells.tradeContext, &PsycheRowCells::tradeContext);
  put(ids.marketCondition, cells.marketCondition, &PsycheRowCells::marketCondition);
  put(ids.entryPrice, cells.entryPrice, &PsycheRowCells::entryPrice);
  put(ids.exitPrice, cells.exitPrice, &PsycheRowCells::exitPrice);
  put(ids.stopPrice, cells.stopPrice, &PsycheRowCells::stopPrice);
  put(ids.targetPrice, cells.targetPrice, &PsycheRowCells::targetPrice);
  put(ids.stopAtr, cells.stopAtr, &PsycheRowCells::stopAtr);
}

// Lays the row cells out by trade; `rowOf(i)` is the i-th trade's row cells or null.
template <class RowOf>
std::shared_ptr<PsycheCells> layOut(size_t count, const PsycheColumnIds& ids, RowOf&& rowOf) {
  auto cells = std::make_shared<PsycheCells>();
  // A column the template lacks keeps length zero while the others get one entry per trade. That
  // is why writeTrade tests the id before indexing, and why both must be given the same ids.
  const auto size = [&](const std::optional<std::string>& id, auto& column) {
    if (id) column.resize(count);
  };
  size(ids.exitReason, cells->exitReason);
  size(ids.emotionAfter, cells->emotionAfter);
  size(ids.tradeContext, cells->tradeContext);
  size(ids.marketCondition, cells->marketCondition);
  size(ids.entryPrice, cells->entryPrice);
  size(ids.exitPrice, cells->exitPrice);
  size(ids.stopPrice, cells->stopPrice);
  size(ids.targetPrice, cells->targetPrice);
  size(ids.stopAtr, cells->stopAtr);
  // Trades without a row need no write, as resizing has already left none in their entries.
  for (size_t i = 0; i < count; ++i)
    if (const PsycheRowCells* row = rowOf(i)) writeTrade(*cells, ids, i, row);
  return cells;
}

}  // namespace

std::shared_ptr<const PsycheCells> psychePositionalCells(const std::vector<TradeStats>& trades,
                                                         const PsycheColumnIds& ids, const PsycheRowIndex& rows) {
  // Rows are read by trade position. For trades a, b with a row for b only, read[0] stays none and
  // read[1] is filled, so each existing column has two entries with the first one none.
  std::vector<std::optional<PsycheRowCells>> read(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    auto it = rows.find(trades[i].tradeId);
    if (it != rows.end()) read[i] = readPsycheRowCells(ids, it->second);
  }
  // The pointers handed out lead into `read`, which is no longer resized at this point and lives
  // until the layout is done.
  return layOut(trades.size(), ids, [&](size_t i) { return read[i] ? &*read[i] : nullptr; });
}

// Reuse happens at three levels: cells of unchanged rows, the mapping from trades to rows, and the
// table itself. The steps depend on their order, because each level may be kept only if the checks
// before it held.
std::shared_ptr<const PsycheCells> PsycheCellCache::cellsFor(const std::shared_ptr<const std::vector<TradeStats>>& trades,
                                                             const PsycheColumnIds& ids, const TradeList& rows) {
  // Gives a null trade list something to refer to, so the rest of the function handles it as an
  // empty one.
  static const std::vector<TradeStats> noTrades;
  const std::vector<TradeStats>& list = trades ? *trades : noTrades;
  // Stored cells were read under the old ids, so a changed column set makes all of them
  // meaningless, along with the mapping and the table.
  if (!(ids == _ids)) {
    _ids = ids;
    _rows.clear();
    _cells.clear();
    _rowById.clear();
    _trades.reset();
    _table.reset();
  }
  // Row cells: the same object at the same position is the common case after an edit.
  // Rows that are not are looked for by address once there are many (a sort or an insert
  // moves them); a handful are cheaper to read again.
  std::vector<std::shared_ptr<const PsycheRowCells>> cells(rows.size());
  // Positions whose row is a different object than before, whether it was edited, inserted or
  // merely shifted. Putting N in front of A, B, C yields 0, 1, 2 and 3, although only N is new.
  std::vector<size_t> moved;
  bool sameIds = rows.size() == _rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const db::Trade* row = rows[i].get();
    const db::Trade* before = i < _rows.size() ? _rows[i].get() : nullptr;
    // An edited row is a new object with its old id, so it leaves this true; a swap, an insertion,
    // a removal or a null on one side only makes it false.
    if (sameIds && row != before && (!row || !before || row->id != before->id)) sameIds = false;
    if (!row) continue;
    if (row == before)
      cells[i] = _cells[i];
    else
      moved.push_back(i);
  }
  std::unordered_map<const db::Trade*, size_t> previousAt;
  // With exactly 64 such rows they are read again one by one; from 65 on the address index is
  // built. An address identifies a row here because `_rows` still holds the previous objects, so
  // none of them can have been freed and its address reused.
  if (moved.size() > 64) {
    previousAt.reserve(_rows.size());
    for (size_t j = 0; j < _rows.size(); ++j)
      if (_rows[j]) previousAt.emplace(_rows[j].get(), j);
  }
  for (size_t i : moved) {
    const db::Trade* row = rows[i].get();
    if (auto it = previousAt.find(row); it != previousAt.end())
      cells[i] = _cells[it->second];
    else
      cells[i] = std::make_shared<const PsycheRowCells>(readPsycheRowCells(ids, CellsRef(row->data)));
  }
  // Replaced only after the lookups above, which need the old rows and cells at matching
  // positions.
  _rows = rows;
  _cells = std::move(cells);
  if (!sameIds) {
    // Views into the ids of the rows just kept; a later row with the same id wins.
    _rowById.clear();
    _rowById.reserve(_rows.size());
    for (size_t i = 0; i < _rows.size(); ++i)
      if (_rows[i]) _rowById.insert_or_assign(_rows[i]->id, i);
    // Forgetting the trades makes the next check fail, which forces the trade-to-row positions to
    // be computed again for the new row order.
    _trades.reset();
  }
  // Trade -> row, kept while the trades carry the same ids in the same order.
  bool sameTrades = _trades && _trades->size() == list.size();
  // The same list object needs no comparison. A different one of equal length is compared id by
  // id, as recomputed statistics often concern the same trades.
  if (sameTrades && _trades != trades)
    for (size_t i = 0; i < list.size() && sameTrades; ++i) sameTrades = list[i].tradeId == (*_trades)[i].tradeId;
  if (!sameTrades) {
    // Starts at -1, the mark for a trade without a row, so only the trades found below need a
    // position.
    _rowOfTrade.assign(list.size(), -1);
    for (size_t i = 0; i < list.size(); ++i)
      if (auto it = _rowById.find(list[i].tradeId); it != _rowById.end())
        _rowOfTrade[i] = static_cast<int64_t>(it->second);
  }
  _trades = trades;
  const auto rowOf = [&](size_t i) -> const PsycheRowCells* {
    return _rowOfTrade[i] < 0 ? nullptr : _cells[static_cast<size_t>(_rowOfTrade[i])].get();
  };
  // The table handed out last time, when nobody holds it any more and only a few rows
  // changed under the same mapping, is patched where those rows' trades sit.
  if (sameTrades && _table && _table.use_count() == 1 && moved.size() <= 64) {
    // The binary search below requires ascending order.
    std::sort(moved.begin(), moved.end());
    // Walks the trades and not the changed rows, because several trades may map to one row. If row
    // 1 was edited, each trade whose mapped position is 1 is rewritten and the rest of the table
    // stays as it is.
    for (size_t i = 0; i < list.size(); ++i) {
      const int64_t r = _rowOfTrade[i];
      if (r >= 0 && std::binary_search(moved.begin(), moved.end(), static_cast<size_t>(r)))
        writeTrade(*_table, ids, i, rowOf(i));
    }
    return _table;
  }
  // Builds a new table and leaves the previous one untouched, so anyone still holding that one
  // keeps a consistent result.
  _table = layOut(list.size(), ids, rowOf);
  return _table;
}

MenteePsycheSheet resolveMenteePsycheSheet(const JsonMapList& sheets, const std::optional<std::string>& selectedSheetId,
                                           const JsonMapListById& templateColumns,
                                           const JsonMapListById& tradesBySheet) {
  // Both sides start at the shared empty list, so callers can dereference the pointers whichever
  // return is taken.
  MenteePsycheSheet out{&emptyList(), &emptyList()};
  std::optional<std::string> sheetId = selectedSheetId;
  // Only the first sheet is tried as a fallback; if it has no id, the result stays empty even when
  // later sheets have one.
  if (!sheetId && !sheets.empty()) sheetId = jsonString(sheets.front(), "id");
  if (!sheetId) return out;
  std::optional<std::string> templateId;
  for (const auto& s : sheets)
    if (jsonString(s, "id") == sheetId) {
      // The first sheet with a matching id decides, even if it has no template.
      templateId = jsonString(s, "template_id");
      break;
    }
  if (templateId) {
    auto it = templateColumns.find(*templateId);
    if (it != templateColumns.end()) out.columns = &it->second;
  }
  // Looked up by sheet id alone, independently of the template. A sheet with trades but no known
  // template therefore yields its trades with no columns, and no extra cells are read from them.
  auto trades = tradesBySheet.find(*sheetId);
  if (trades != tradesBySheet.end()) out.trades = &trades->second;
  return out;
}

PsycheInput ownPsycheInput(TradeStatsListPtr trades, const ColumnList& columns, const TradeList& rows,
                           bool use24HourClock, const date::time_zone* zone) {
  PsycheInput input;
  // A null list is replaced by an empty one, so the input carries a valid list in either case.
  input.trades = trades ? std::move(trades) : std::make_shared<const TradeStatsList>();
  fillPsycheCells(input, psycheColumnIds(columns), psycheCellRows(rows));
  input.contextCategories = psycheContextCategories(columns);
  input.use24HourClock = use24HourClock;
  input.displayZone = zone;
  return input;
}

PsycheInput menteePsycheInput(TradeStatsListPtr trades, const JsonMapList& sheets,
                              const std::optional<std::string>& selectedSheetId, const JsonMapListById& templateColumns,
                              const JsonMapListById& tradesBySheet, bool use24HourClock, const date::time_zone* zone) {
  PsycheInput input;
  input.trades = trades ? std::move(trades) : std::make_shared<const TradeStatsList>();
  const MenteePsycheSheet sheet = resolveMenteePsycheSheet(sheets, selectedSheetId, templateColumns, tradesBySheet);
  fillPsycheCells(input, menteePsycheColumnIds(*sheet.columns), menteePsycheCellRows(*sheet.trades));
  input.contextCategories = menteePsycheContextCategories(*sheet.columns);
  input.use24HourClock = use24HourClock;
  input.displayZone = zone;
  return input;
}

PsycheInput ownPsycheInputByPosition(TradeStatsListPtr trades, const ColumnList& columns, const TradeList& rows,
                                     bool use24HourClock, const date::time_zone* zone, PsycheCellCache* cache) {
  PsycheInput input;
  input.trades = trades ? std::move(trades) : std::make_shared<const TradeStatsList>();
  const PsycheColumnIds ids = psycheColumnIds(columns);
  // Both branches use `input.trades`, since the parameter may have been moved from by now. The
  // table must also be laid out for exactly this list, because its entries are matched to trades
  // by position.
  if (cache)
    input.cells = cache->cellsFor(input.trades, ids, rows);
  else
    input.cells = psychePositionalCells(*input.trades, ids, psycheRowIndex(psycheCellRows(rows)));
  input.contextCategories = psycheContextCategories(columns);
  input.use24HourClock = use24HourClock;
  input.displayZone = zone;
  return input;
}

PsycheInput menteePsycheInputByPosition(TradeStatsListPtr trades, const JsonMapList& sheets,
                                        const std::optional<std::string>& selectedSheetId,
                                        const JsonMapListById& templateColumns, const JsonMapListById& tradesBySheet,
                                        bool use24HourClock, const date::time_zone* zone) {
  PsycheInput input;
  input.trades = trades ? std::move(trades) : std::make_shared<const TradeStatsList>();
  const MenteePsycheSheet sheet = resolveMenteePsycheSheet(sheets, selectedSheetId, templateColumns, tradesBySheet);
  // The temporary row list ends with this statement, but the index and the finished table do not
  // depend on it: the index refers to the mentee's JSON, and the table holds copied values.
  input.cells = psychePositionalCells(*input.trades, menteePsycheColumnIds(*sheet.columns),
                                      psycheRowIndex(menteePsycheCellRows(*sheet.trades)));
  input.contextCategories = menteePsycheContextCategories(*sheet.columns);
  input.use24HourClock = use24HourClock;
  input.displayZone = zone;
  return input;
}

namespace {

// Lives as long as the container: the own profile's cells between recomputes.
const Provider<std::shared_ptr<PsycheCellCache>> psycheCellCacheProvider(
    "psycheCellCacheProvider", [](Ref&) { return std::make_shared<PsycheCellCache>(); });

}  // namespace

const Provider<PsycheProfile> psycheProfileProvider("psycheProfileProvider", [](Ref& ref) {
  // The input is a temporary, so its hold on the cell table ends with this expression. If nothing
  // else has kept the table, the cache is its sole owner at the next recompute and can patch it in
  // place. The cache itself is read and not watched, as it is a working aid and not a source of
  // the result.
  return PsycheEngine::analyze(ownPsycheInputByPosition(
      ref.watch(dashboard::filteredTradeStatsProvider),
      StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider)),
      StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider)), uses24HourClock(ref),
      ref.watch(userTimezoneProvider), ref.read(psycheCellCacheProvider).get()));
});

const Family<PsycheProfile, std::string> menteePsycheProfileProvider(
    "menteePsycheProfileProvider", [](Ref& ref, const std::string& menteeId) {
      // All sources are looked up by this mentee's id, except the clock style and time zone, which
      // are the viewing user's own settings.
      return PsycheEngine::analyze(menteePsycheInputByPosition(
          ref.watch(menteeDomainTradeStatsProvider(menteeId)), ref.watch(menteeSheetsProvider(menteeId)),
          ref.watch(menteeSelectedSheetIdProvider(menteeId)), ref.watch(menteeTemplateColumnsProvider(menteeId)),
          ref.watch(menteeTradesBySheetProvider(menteeId)), uses24HourClock(ref), ref.watch(userTimezoneProvider)));
    });

}  // namespace vp::state
