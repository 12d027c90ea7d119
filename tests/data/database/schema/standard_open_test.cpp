// The real schema through the database's open sequence: a new file, then a second open
// of the same file that runs only the per-open hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "data/database/app_database.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

TEST(StandardOpenTest, NewFileIsCompleteAndStampedThenRepairedAtTheNextOpen) {
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("vp_std_open_" + std::to_string(rd()));
  const fs::path folder = root / "Vorn Plix";
  const auto count = [](Connection& c, const std::string& sql) { return *c.queryInt(sql); };
  {
    AppDatabase db([&] { return folder; });
    Connection& c = db.connection();
    EXPECT_EQ(c.userVersion(), 118);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                       "AND name NOT LIKE 'sqlite_%'"),
              30);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                       "AND name NOT LIKE 'sqlite_autoindex_%'"),
              38 + 2 + 2);  // the schema's own, the two import look-ups and the two research ones
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM field_registry"), 77);
    EXPECT_TRUE(c.columnExists("trade_stats_data", "actual_rr"));

    c.execute(
        "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
        "VALUES ('t', 'u', 'T', 0, 0);"
        "INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, "
        "sort_order, created_at, updated_at) VALUES ('c', 't', 'Asset', 'ASSET', 'dropdown', 0, "
        "0, 0);"
        "DELETE FROM field_registry WHERE semantic_type = 'CONDITIONS';");
  }
  {
    AppDatabase db([&] { return folder; });
    Connection& c = db.connection();
    EXPECT_EQ(c.queryText("SELECT display_name FROM template_columns WHERE id = 'c'"),
              "Currency");
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM field_registry WHERE semantic_type = 'CONDITIONS'"),
              1);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM field_registry"), 77);
    EXPECT_EQ(c.userVersion(), 118);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vp::db
