/*
 * Picks and orders the trades to show, handing back pointers into the caller's vector instead of
 * copies. The steps run in a fixed order: column filters, hidden trades, the latest-N cut, then
 * the chosen sort, so each works on what the one before left. Cells are reduced to text first, and
 * both filtering and sorting treat a missing or null cell as absent rather than as empty text. A
 * separate reader builds a database row from one trade map, tolerating absent fields. The returned
 * pointers hold only while the input vector stays alive and unchanged.
 */
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"

#include <algorithm>
#include <numeric>

#include "domain/compute/cell_readers.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "state/providers/trades_display_pipeline.h"

namespace vp {

namespace {

// Static, so that functions returning a reference to a trade's cells have something lasting to
// refer to when there are none.
const Json& mentorRowsEmptyMap() {
  static const Json kEmpty = Json::object();
  return kEmpty;
}

std::string mentorRowsColumnText(const Json& column, const char* key) {
  if (!column.is_object()) return {};
  const auto it = column.find(key);
  return it != column.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or null type counts as "text". A type that is present but not a string gives the empty
// string, which the sorts below still handle as text.
std::string mentorRowsDataType(const Json& column) {
  if (!column.is_object()) return "text";
  const auto it = column.find("data_type");
  if (it == column.end() || it->is_null()) return "text";
  return it->is_string() ? it->get<std::string>() : std::string();
}

// The cell's text form; none for a missing cell.
std::optional<std::string> mentorRowsCellText(const Json* cell) {
  if (!cell || cell->is_null()) return std::nullopt;
  return cellValueText(*cell);
}

// Folds a missing key and a JSON null into one null pointer, so callers have a single test for "no
// cell".
const Json* mentorRowsCell(const Json& trade, const std::string& columnId) {
  const Json& cells = mentorTradeCells(trade);
  const auto it = cells.find(columnId);
  return it == cells.end() || it->is_null() ? nullptr : &*it;
}

// Handed to applyMentorFilters as its date matcher; a cell that does not read as a date-time
// matches no filter.
bool mentorRowsDateMatches(std::string_view cellText, std::string_view filter) {
  const auto fields = state::parseDateTimeFields(cellText);
  return fields && state::matchesDateTimeFilter(*fields, filter);
}

// Values that are not strings come back as their JSON text: the number 42 gives "42", and an
// object gives its serialised form.
std::optional<std::string> mentorRowsText(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

std::optional<int64_t> mentorRowsInt(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned()) return static_cast<int64_t>(it->get<uint64_t>());
  return std::nullopt;  // a real, a text or anything else is not a whole number here
}

// Epoch seconds of an ISO-8601 text; none when not a text or unreadable.
std::optional<int64_t> mentorRowsSeconds(const Json& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  const auto ms = parseIso8601Ms(it->get_ref<const std::string&>());
  if (!ms) return std::nullopt;
  // Rounds down, also before the epoch, where integer division rounds towards zero: -1500 ms
  // divides to -1 with remainder -500, so 1 is taken off to give -2. 1500 ms gives 1.
  return *ms / 1000 - (*ms % 1000 < 0 ? 1 : 0);
}

}  // namespace

std::string mentorTradeId(const Json& trade) {
  if (!trade.is_object()) return {};
  const auto it = trade.find("id");
  return it != trade.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const Json& mentorTradeCells(const Json& trade) {
  if (!trade.is_object()) return mentorRowsEmptyMap();
  const auto it = trade.find("data");
  return it != trade.end() && it->is_object() ? *it : mentorRowsEmptyMap();
}

MentorEntryColumns mentorEntryColumns(const std::vector<Json>& columns) {
  MentorEntryColumns out;
  for (const Json& c : columns) {
    const std::string type = mentorRowsColumnText(c, "semantic_type");
    const std::string id = mentorRowsColumnText(c, "id");
    // Later columns overwrite earlier ones, which is what makes the last column of a kind win.
    if (type == "ENTRY_DATETIME") out.dateTime = id;
    else if (type == "ENTRY_DATE") out.date = id;
    else if (type == "ENTRY_TIME") out.time = id;
  }
  return out;
}

std::optional<int64_t> mentorEntryTime(const Json& trade, const MentorEntryColumns& columns) {
  // A column that is not configured, a missing cell and an empty text all count as nothing, so the
  // caller falls through to the next source.
  auto nonEmpty = [&trade](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id) return std::nullopt;
    auto text = mentorRowsCellText(mentorRowsCell(trade, *id));
    if (!text || text->empty()) return std::nullopt;
    return text;
  };
  // A date-time cell with text decides alone, even when it does not read.
  if (const auto dt = nonEmpty(columns.dateTime)) return parseIso8601Ms(*dt);
  if (const auto d = nonEmpty(columns.date)) {
    std::string text = *d;
    // The date and time cells are joined with "T" into one ISO text; without a time cell the date
    // is parsed alone.
    if (const auto t = nonEmpty(columns.time)) text += "T" + *t;
    return parseIso8601Ms(text);
  }
  return std::nullopt;
}

int mentorCompareCells(const Json* a, const Json* b, const std::string& dataType, bool ascending) {
  const auto ta = mentorRowsCellText(a);
  const auto tb = mentorRowsCellText(b);
  if (!ta && !tb) return 0;
  // Missing cells are settled before any parsing, so a missing number is not mistaken for 0.
  if (!ta) return ascending ? 1 : -1;
  if (!tb) return ascending ? -1 : 1;
  int result = 0;
  if (dataType == "number") {
    // Text that does not parse as a number sorts as 0, between the negatives and the positives.
    const double x = parseDouble(*ta).value_or(0.0);
    const double y = parseDouble(*tb).value_or(0.0);
    result = x < y ? -1 : (x > y ? 1 : 0);
  } else if (dataType == "date" || dataType == "time") {
    result = ta->compare(*tb);
  } else {
    result = toLowerUtf8(*ta).compare(toLowerUtf8(*tb));
  }
  // Reduced to -1, 0 or 1, since string compare may return any magnitude and the sign is flipped
  // below for descending order.
  result = result < 0 ? -1 : (result > 0 ? 1 : 0);
  return ascending ? result : -result;
}

std::vector<const Json*> mentorProcessedTrades(const MentorRowsInput& input) {
  static const std::vector<Json> kNone;
  const std::vector<Json>& trades = input.trades ? *input.trades : kNone;
  const std::vector<Json>& columns = input.columns ? *input.columns : kNone;

  std::vector<const Json*> rows;
  if (!input.filters.empty()) {
    // This table leaves "time" columns unfiltered (the statistics do filter them).
    mentoring::MentorFilterState applied;
    // Empty filter texts and unsupported time columns are dropped here. A key that matches no
    // column id is passed on, leaving its meaning to applyMentorFilters.
    for (const auto& [key, text] : input.filters) {
      if (text.empty()) continue;
      const auto column = std::find_if(columns.begin(), columns.end(),
                                       [&key](const Json& c) { return mentorRowsColumnText(c, "id") == key; });
      if (column != columns.end() && mentorRowsDataType(*column) == "time" &&
          mentorRowsColumnText(*column, "semantic_type") != "HOLDING_TIME")
        continue;
      applied.emplace(key, text);
    }
    rows = mentoring::applyMentorFilters(trades, columns, applied, mentorRowsDateMatches);
  } else {
    rows.reserve(trades.size());
    for (const Json& t : trades) rows.push_back(&t);
  }

  if (!input.hiddenTradeIds.empty()) {
    // Hidden trades leave before the latest-N count, so hiding one lets the next older trade move
    // up into the N instead of leaving a gap.
    std::erase_if(rows, [&](const Json* t) { return input.hiddenTradeIds.count(mentorTradeId(*t)) > 0; });
  }

  // Reads the caller's filters, not the reduced set built above. The costlier work of reading
  // entry times is done only when the count really cuts something.
  const size_t kept = mentoring::lastNTradesKept(input.filters, rows.size());
  if (kept < rows.size()) {
    const MentorEntryColumns entry = mentorEntryColumns(columns);
    std::vector<std::pair<std::optional<int64_t>, const Json*>> timed;
    timed.reserve(rows.size());
    for (const Json* t : rows) timed.emplace_back(mentorEntryTime(*t, entry), t);
    // Newest first; trades without an entry time after all others.
    auto newer = [](const auto& x, const auto& y) {
      // A timed trade comes before an untimed one, and two untimed trades count as equal, which
      // keeps the ordering consistent for the sort.
      if (!x.first || !y.first) return x.first.has_value() && !y.first.has_value();
      return *x.first > *y.first;
    };
    // Only the first `kept` places need sorting. A partial sort is not stable, so ties are broken
    // by address; the pointers lead into one vector, where address order is snapshot order.
    std::partial_sort(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(kept), timed.end(),
                      [&](const auto& x, const auto& y) {
                        if (newer(x, y)) return true;
                        if (newer(y, x)) return false;
                        return x.second < y.second;  // snapshot order among equals
                      });
    rows.clear();
    // The survivors are now newest first, and they stay that way when no sort follows or its
    // column is unknown.
    for (size_t i = 0; i < kept; ++i) rows.push_back(timed[i].second);
  }

  if (input.sort) {
    const auto column = std::find_if(columns.begin(), columns.end(), [&](const Json& c) {
      return mentorRowsColumnText(c, "id") == input.sort->columnId;
    });
    if (column != columns.end()) {
      const std::string type = mentorRowsDataType(*column);
      const std::string& id = input.sort->columnId;
      const bool ascending = input.sort->ascending;
      if (type == "number") {
        // Parsed once per row: the sort compares each row many times.
        struct Keyed {
          int kind;  // 0 present, 1 missing
          double value;
          const Json* row;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(rows.size());
        for (const Json* r : rows) {
          const auto text = mentorRowsCellText(mentorRowsCell(*r, id));
          keyed.push_back({text ? 0 : 1, text ? parseDouble(*text).value_or(0.0) : 0.0, r});
        }
        // A stable sort keeps the earlier order among equal values. The kind decides before the
        // value, so the 0.0 stored for a missing cell is never compared with a real number;
        // missing rows end up last ascending and first descending.
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const Keyed& x, const Keyed& y) {
          if (x.kind != y.kind) return ascending ? x.kind < y.kind : x.kind > y.kind;
          if (x.kind == 1) return false;
          return ascending ? x.value < y.value : x.value > y.value;
        });
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].row;
      } else {
        // Date and time texts are compared exactly as written; other types are lower-cased once
        // per row here, rather than on each comparison.
        const bool exact = type == "date" || type == "time";
        std::vector<std::pair<std::optional<std::string>, const Json*>> keyed;
        keyed.reserve(rows.size());
        for (const Json* r : rows) {
          auto text = mentorRowsCellText(mentorRowsCell(*r, id));
          if (text && !exact) text = toLowerUtf8(*text);
          keyed.emplace_back(std::move(text), r);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& x, const auto& y) {
          if (!x.first || !y.first) {
            // Two missing cells must count as equal: answering true both ways round would break
            // the ordering std::stable_sort requires.
            if (!x.first && !y.first) return false;
            return ascending ? !y.first.has_value() : !x.first.has_value();
          }
          const int c = x.first->compare(*y.first);
          return ascending ? c < 0 : c > 0;
        });
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
      }
    }
  }
  return rows;
}

std::optional<db::Trade> menteeTradeFromJson(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  const auto id = mentorRowsText(map, "id");
  const auto userId = mentorRowsText(map, "user_id");
  // Both ids are needed to form a row; the remaining fields fall back to a default or stay unset.
  if (!id || !userId) return std::nullopt;
  db::Trade t;
  db::TradeRareFields rare;
  t.id = *id;
  t.userId = *userId;
  t.sheetId = mentorRowsText(map, "sheet_id");
  t.externalId = mentorRowsText(map, "external_id");
  rare.brokerConnectionId = mentorRowsText(map, "broker_connection_id");
  rare.rawData = mentorRowsText(map, "raw_data");
  t.sourceLabel = mentorRowsText(map, "source_label");
  t.fingerprint = mentorRowsText(map, "fingerprint");
  rare.linkedTradeIds = mentorRowsText(map, "linked_trade_ids");
  rare.verifiedHash = mentorRowsText(map, "verified_hash");
  rare.entryTimezone = mentorRowsText(map, "entry_timezone");
  if (const auto it = map.find("original_data"); it != map.end() && !it->is_null()) rare.originalData = *it;
  t.sortOrder = mentorRowsInt(map, "sort_order");
  t.verificationVersion = mentorRowsInt(map, "verification_version");
  t.data = Json::object();
  // The cells may arrive as a map or as a JSON text holding one. Text that does not parse, or
  // parses to something other than an object, leaves the empty object set above.
  if (const auto it = map.find("data"); it != map.end()) {
    if (it->is_object()) {
      t.data = *it;
    } else if (it->is_string() && !it->get_ref<const std::string&>().empty()) {
      if (auto decoded = parseJson(it->get_ref<const std::string&>()); decoded && decoded->is_object())
        t.data = std::move(*decoded);
    }
  }
  // These two times are plain numbers in the row and fall back to 0, while the times below stay
  // unset when missing or unreadable.
  t.createdAt = mentorRowsSeconds(map, "created_at").value_or(0);
  t.updatedAt = mentorRowsSeconds(map, "updated_at").value_or(0);
  rare.deletedAt = mentorRowsSeconds(map, "deleted_at");
  t.importedAt = mentorRowsSeconds(map, "imported_at");
  rare.userEditedAt = mentorRowsSeconds(map, "user_edited_at");
  t.lastSyncedAt = mentorRowsSeconds(map, "last_synced_at");
  rare.verifiedAt = mentorRowsSeconds(map, "verified_at");
  t.context = mentorRowsText(map, "context").value_or("live");
  t.source = mentorRowsText(map, "source").value_or("manual");
  // The rare fields are attached only when at least one differs from its default, so an ordinary
  // trade carries none.
  if (!(rare == db::TradeRareFields{})) t.rare = std::move(rare);
  if (const auto it = map.find("is_edited"); it != map.end() && it->is_boolean()) t.isEdited = it->get<bool>();
  return t;
}

}  // namespace vp
