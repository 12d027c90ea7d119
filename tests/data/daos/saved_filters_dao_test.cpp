/*
 * Covers the saved filter reads at two levels: the watch query over rows inserted with plain SQL,
 * and the decoder that turns a filter's JSON into column, context and source selections. The
 * assertions sit directly after each write, so they depend on the watch calling back before
 * execute returns.
 */
#include <gtest/gtest.h>

#include "data/database/daos/saved_filters_dao.h"
#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using SavedFiltersDaoTest = SheetDaoTest;

TEST_F(SavedFiltersDaoTest, ListsLiveFiltersOfTheUserOldestFirst) {
  // The row 'early' has the older created_at (10) but the newer updated_at (30), so sorting on
  // updated_at would put 'late' first and fail the test.
  conn().execute("INSERT INTO saved_filters (id, user_id, name, filter_data, created_at, updated_at, "
                 "deleted_at) VALUES ('late', 'u1', 'L', '{}', 20, 20, NULL), "
                 "('early', 'u1', 'E', '{}', 10, 30, NULL), ('gone', 'u1', 'G', '{}', 5, 5, 6), "
                 "('theirs', 'u2', 'T', '{}', 1, 1, NULL)");
  std::vector<std::vector<std::string>> seen;
  auto watch = db->savedFiltersDao().watchSavedFilters("u1", [&](const std::vector<SavedFilter>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    seen.push_back(ids);
  });
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"early", "late"}));
  conn().execute("UPDATE saved_filters SET deleted_at = 40 WHERE id = 'early'");
  EXPECT_EQ(seen.back(), (std::vector<std::string>{"late"}));

  // A row that is not a JSON object reaches the error listener and nothing else breaks.
  bool failed = false;
  // The first watch is still subscribed and has no error listener, so this write must also get
  // through without throwing.
  conn().execute("UPDATE saved_filters SET filter_data = '[1]' WHERE id = 'late'");
  auto broken = db->savedFiltersDao().watchSavedFilters(
      "u1", [](const std::vector<SavedFilter>&) {}, [&](std::exception_ptr) { failed = true; });
  EXPECT_TRUE(failed);
}

struct DecodeCase {
  const char* name;
  const char* filterData;
  // Filled by position in the cases below: column values, then contexts, then sources.
  SavedFilterSelection want;
};

TEST_F(SavedFiltersDaoTest, DecodeReplacesAllThreeSelections) {
  const DecodeCase cases[] = {
      {"empty object", "{}", {}},
      {"older single keys", R"({"context":"demo","source":"manual"})", {{}, {"demo"}, {"manual"}}},
      {"list wins over single", R"({"contexts":["live","paper"],"context":"demo"})",
       {{}, {"live", "paper"}, {}}},
      {"null list falls back", R"({"contexts":null,"context":"backtest"})", {{}, {"backtest"}, {}}},
      {"unknown codes and non-strings dropped",
       R"({"contexts":["live",3,"moon"],"sources":["api_sync","nope",true]})",
       {{}, {"live"}, {"api_sync"}}},
      {"column values become text",
       R"({"columns":{"col1":5,"col2":"AAPL","col3":true,"__last_n_trades__":20}})",
       {{{"col1", "5"}, {"col2", "AAPL"}, {"col3", "true"}, {"__last_n_trades__", "20"}}, {}, {}}},
  };
  for (const auto& c : cases) {
    // The parse result is dereferenced unchecked, so every literal in the table has to be valid
    // JSON.
    EXPECT_EQ(decodeSavedFilter(*parseJson(c.filterData)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vp::db::sheet_tests
