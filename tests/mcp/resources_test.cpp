// The three resources and the texts the server sends, against their literal forms.
#include <gtest/gtest.h>

#include <fstream>

#include "mcp/resources/resources.h"
#include "mcp/server/vorn_plix_server.h"
#include "mcp_fixture.h"
#include "support/test_paths.h"

namespace vp::mcp::testing {
namespace {

// Checks the server's instruction text and its JSON resources against a fixture file and against
// literals kept in the tests. Each test first puts the journal into a known state, through the
// fixture's add helpers or raw SQL, then calls a builder function directly and compares the object
// it gives. The current user reaches the builders as a callback that may answer nothing, so the
// tests can vary it without touching the database.
Json expectedTexts() {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/mcp/schema_texts.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // When parseJson yields no value the result is a null Json, which the caller's is_object
  // assertion stops before anything indexes into it.
  return parseJson(text).value_or(Json());
}

class ResourcesTest : public McpFixture {};

TEST_F(ResourcesTest, TextsMatchTheirLiteralForms) {
  const Json expected = expectedTexts();
  ASSERT_TRUE(expected.is_object());
  // The fixture holds the instructions as an array of lines. They are joined with a newline
  // between lines and none at the end: "a", "b" becomes "a\nb".
  std::string instructions;
  for (size_t i = 0; i < expected["instructions"].size(); ++i)
    instructions += (i ? "\n" : "") + expected["instructions"][i].get<std::string>();
  // Pinned apart from the text, so a line dropped from both the server and the fixture still
  // fails.
  EXPECT_EQ(expected["instructions"].size(), 29u);
  EXPECT_EQ(serverInstructions(), instructions);

  Json schema = tableSchemaJson(*db);
  std::vector<std::string> keys;
  // items() walks the object in its stored order, so comparing vectors fixes the sequence of the
  // keys as well as the set.
  for (const auto& [k, v] : schema.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "readOnly", "conventions", "tables", "introspection",
                                            "activeTemplate"}));
  EXPECT_EQ(schema["schemaVersion"], db::AppDatabase::schemaVersion);
  EXPECT_EQ(schema["readOnly"], true);
  // Key order counts: compare the texts, not only the maps.
  EXPECT_EQ(schema["conventions"].dump(), expected["conventions"].dump());
  EXPECT_EQ(schema["tables"].dump(), expected["tables"].dump());
  std::vector<std::string> tables;
  for (const auto& [k, v] : schema["tables"].items()) tables.push_back(k);
  EXPECT_EQ(tables, (std::vector<std::string>{"trade_stats_data", "trades", "template_columns", "table_templates",
                                              "sheets"}));
  // This test adds no template, so the error object takes the template's place while the rest of
  // the schema is still answered.
  EXPECT_EQ(schema["activeTemplate"], Json({{"error", "No template found"}}));
}

// The rows go in as listed, and the third case depends on that: with both templates deleted, "a"
// is expected because it comes first.
struct TemplateCase {
  const char* name;
  // id, user, is_default, deleted
  std::vector<std::tuple<const char*, const char*, bool, bool>> rows;
  const char* chosen;
};

TEST_F(ResourcesTest, TheActiveTemplateIsTheFirstLiveDefaultOfAnyUser) {
  const TemplateCase cases[] = {
      {"live default wins", {{"a", "u1", false, false}, {"b", "u2", true, false}}, "b"},
      {"deleted default skipped", {{"a", "u1", true, true}, {"b", "u1", false, false}}, "b"},
      {"all deleted: the first row", {{"a", "u1", true, true}, {"b", "u1", false, true}}, "a"},
  };
  for (const auto& c : cases) {
    // The cases reuse the ids a and b, so each has to start from an empty table.
    conn().run("DELETE FROM table_templates");
    for (const auto& [id, user, isDefault, deleted] : c.rows) {
      addTemplate(id, isDefault, user);
      if (deleted) conn().run("UPDATE table_templates SET deleted_at = 5 WHERE id = ?", std::string(id));
    }
    Json active = tableSchemaJson(*db)["activeTemplate"];
    EXPECT_EQ(active["templateId"], c.chosen) << c.name;
    EXPECT_EQ(active["templateName"], std::string("Template ") + c.chosen) << c.name;
    EXPECT_TRUE(active["columns"].is_array()) << c.name;
  }
  // Relies on the state the last case left behind, where "a" is the active template. Visibility,
  // the required flag and the dropdown options are not given here, so the expected true, false and
  // null are what an insert without them reads as.
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "created_at, updated_at) VALUES ('c9', 'a', 'Ticker', 'TICKER', 'text', 0, 0, 0)");
  Json column = tableSchemaJson(*db)["activeTemplate"]["columns"][0];
  EXPECT_EQ(column, Json({{"id", "c9"}, {"displayName", "Ticker"}, {"semanticType", "TICKER"}, {"dataType", "text"},
                          {"sortOrder", 0}, {"isVisible", true}, {"isRequired", false}, {"dropdownOptions", nullptr}}))
      << column.dump();
}

TEST_F(ResourcesTest, TheActiveTemplateIsTheOneTheTradesAreKeyedBy) {
  // The default template, and the sheet's own "(Custom)" copy whose column ids key the trades.
  addTemplate("base", true);
  addTemplate("copy", false);
  conn().run("UPDATE table_templates SET name = 'Futures (Custom)' WHERE id = 'copy'");
  addSheet("s1", "copy", "Futures", 100);
  addSheet("s0", "base", "Old", 50);
  addTrade("t1", "s1", {{"ticker", "MNQ"}});
  // Runs once with a user and once without: the template found through the trades must be the
  // same, though "base" carries the default flag.
  for (const auto& user : {std::optional<std::string>("u1"), std::optional<std::string>()}) {
    Json active = tableSchemaJson(*db, [user] { return user; })["activeTemplate"];
    EXPECT_EQ(active["templateId"], "copy");
    EXPECT_EQ(active["templateName"], "Futures (Custom)");
  }
  // A trade written later in another sheet moves it there; a deleted one does not count.
  addTrade("t0", "s0", {{"ticker", "ES"}});
  // Puts t0 ahead of t1 even if both were written within the same tick.
  conn().run("UPDATE trades SET updated_at = updated_at + 10 WHERE id = 't0'");
  EXPECT_EQ(tableSchemaJson(*db, [] { return std::optional<std::string>("u1"); })["activeTemplate"]["templateId"],
            "base");
  // With t0 deleted, t1 is the latest live trade again, so the answer goes back to its sheet's
  // template.
  conn().run("UPDATE trades SET deleted_at = 1 WHERE id = 't0'");
  EXPECT_EQ(tableSchemaJson(*db, [] { return std::optional<std::string>("u1"); })["activeTemplate"]["templateId"],
            "copy");
}

TEST_F(ResourcesTest, NoUserGivesTheErrorObjects) {
  EXPECT_EQ(statisticsSummaryJson(*db, [] { return std::nullopt; }), Json({{"error", "No user found"}}));
  EXPECT_EQ(recentTradesJson(*db, [] { return std::nullopt; }),
            Json({{"error", "No user found"}, {"trades", Json::array()}}));
}

TEST_F(ResourcesTest, RecentTradesShowFiftyNewestFirstWithUndatedLast) {
  addTemplate("tplA", true);
  addSheet("s1", "tplA", "Main", 100);
  // One trade a day: t0 falls on 1 January and t49 on 19 February, so newest first means counting
  // down from t49.
  for (int i = 0; i < 50; ++i)
    addTrade("t" + std::to_string(i), "s1", {{"entry_date", local(2026, 1, 1) + i * 86400}, {"ticker", "MNQ"}});
  // The 51st live trade. It counts in the total but sorts behind the fifty dated ones and so drops
  // off the list.
  addTrade("undated", "s1", {{"ticker", "ES"}});
  // Its March date would put it first if deleted trades were listed, so finding t49 at the top
  // also proves it is left out.
  addTrade("gone", "s1", {{"entry_date", local(2026, 3, 1)}}, /*deleted=*/true);
  currentUser = "u1";
  Json recent = recentTradesJson(*db, [this] { return currentUser; });
  EXPECT_EQ(recent["total"], 51);
  EXPECT_EQ(recent["showing"], 50);
  ASSERT_EQ(recent["trades"].size(), 50u);
  EXPECT_EQ(recent["trades"][0]["tradeId"], "t49");
  EXPECT_EQ(recent["trades"][49]["tradeId"], "t0");
  std::vector<std::string> keys;
  for (const auto& [k, v] : recent["trades"][0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"tradeId", "entryDate", "ticker", "direction", "session", "rValue",
                                            "scenarioResult", "tradeResult", "entryQuality", "pnlNet"}));
  Json summary = statisticsSummaryJson(*db, [this] { return currentUser; });
  EXPECT_FALSE(summary.contains("error")) << summary.dump();
}

}  // namespace
}  // namespace vp::mcp::testing
