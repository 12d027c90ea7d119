/*
 * Streams a user's saved filters to a listener and turns one filter's JSON into a selection of
 * column texts, context codes and source codes. The two jobs are separate: the watch delivers rows
 * as stored, while decoding works on JSON alone, without the database. Codes that are unknown or
 * not strings are dropped rather than reported.
 */
#include "data/database/daos/saved_filters_dao.h"

#include <string_view>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"

namespace vp::db {

namespace {

// Matching is exact, so "Live" is dropped while "live" is kept.
constexpr std::string_view kContexts[] = {"live", "backtest", "demo", "paper"};
constexpr std::string_view kSources[] = {"manual", "csv_import", "api_sync", "user_organized"};

template <size_t N>
bool known(const std::string& code, const std::string_view (&codes)[N]) {
  for (std::string_view c : codes) {
    if (c == code) return true;
  }
  return false;
}

// The list form wins; the older single-value form is read only when the list is absent.
template <size_t N>
std::set<std::string> codesOf(const Json& data, const char* listKey, const char* singleKey,
                              const std::string_view (&codes)[N]) {
  std::set<std::string> out;
  auto list = data.find(listKey);
  // A null list counts as absent, but an empty or non-array one still wins: {"contexts": [],
  // "context": "live"} selects nothing, {"contexts": null, "context": "live"} selects live.
  if (list != data.end() && !list->is_null()) {
    if (!list->is_array()) return out;
    for (const Json& v : *list) {
      if (v.is_string() && known(v.get<std::string>(), codes)) out.insert(v.get<std::string>());
    }
    return out;
  }
  auto single = data.find(singleKey);
  if (single != data.end() && single->is_string() && known(single->get<std::string>(), codes)) {
    out.insert(single->get<std::string>());
  }
  return out;
}

}  // namespace

std::unique_ptr<WatchQuery> SavedFiltersDao::watchSavedFilters(const std::string& userId,
                                                               FiltersListener onRows,
                                                               ErrorListener onError) {
  // The query runs again after this call has returned, so it holds its own copy of userId; it also
  // holds this DAO, which must outlive the watch.
  return _db.watchRows<std::vector<SavedFilter>>(
      {"saved_filters"},
      [this, userId] {
        return savedFiltersTable().select(
            _db.connection(),
            "WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
            userId);
      },
      std::move(onRows), std::move(onError));
}

SavedFilterSelection decodeSavedFilter(const Json& filterData) {
  SavedFilterSelection s;
  if (!filterData.is_object()) return s;
  if (auto columns = filterData.find("columns"); columns != filterData.end() && columns->is_object()) {
    for (const auto& [key, value] : columns->items()) s.columns[key] = jsonValueText(value);
  }
  s.contexts = codesOf(filterData, "contexts", "context", kContexts);
  s.sources = codesOf(filterData, "sources", "source", kSources);
  return s;
}

}  // namespace vp::db
