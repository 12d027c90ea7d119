/*
 * Checks how an incoming trade is matched with stored ones by external id and by fingerprint,
 * within one user and one sheet. Trades are inserted directly with chosen ids, fingerprints and
 * deletion state, and the returned DuplicateMatch is compared as a whole. Deleted trades are
 * ignored unless they were merged into another, in which case the match also names that anchor.
 * The last test asks the query planner whether both lookups use their indexes.
 */
#include "services/import/toolkit/import_duplicate_lookup.h"

#include "../inserter/import_db_fixture.h"
#include "data/database/schema/import_indexes.h"

namespace vp::import_tests {
namespace {

class ImportDuplicateLookupTest : public ImportDbTest {
 protected:
  // The base set-up has to run first, as the insert uses its connection. The second sheet gives
  // the tests a place for trades that a search of s1 must not find.
  void SetUp() override {
    ImportDbTest::SetUp();
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', 'u1', 'tpl', 'S2', 0, 0)");
  }
  // A missing id or fingerprint is stored as NULL and an empty one as an empty text, so tests can
  // tell the two apart. The deletion time 9 is arbitrary; only its not being NULL counts.
  void addTrade(const std::string& id, const std::optional<std::string>& externalId,
                const std::optional<std::string>& fingerprint, const Json& data = Json::object(),
                bool deleted = false, const std::string& sheet = "s1",
                const std::string& user = "u1") {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, "
               "deleted_at, external_id, fingerprint) VALUES (?, ?, ?, ?, 0, 0, ?, ?, ?)",
               id, user, sheet, toCompactJson(data),
               deleted ? std::optional<int64_t>(9) : std::optional<int64_t>(), externalId,
               fingerprint);
  }
  // Leaves externalIdNamesTrade at its default, under which a fingerprint match counts even when
  // the ids differ.
  DuplicateMatch find(std::optional<std::string> externalId, bool positional,
                      std::optional<std::string> fingerprint, const std::string& sheet = "s1") {
    return findImportDuplicate(*db, "u1", sheet, externalId, positional, fingerprint);
  }
  const DuplicateMatch none{};
  const DuplicateMatch plain{true, std::nullopt};
};

TEST_F(ImportDuplicateLookupTest, ExternalIdsThenFingerprints) {
  addTrade("t1", "tv:row2", "fp-a");
  addTrade("t2", "ORD-77", "fp-b");
  addTrade("other-sheet", "ORD-88", "fp-c", Json::object(), false, "s2");
  addTrade("other-user", "ORD-99", "fp-d", Json::object(), false, "s1", "u2");
  addTrade("deleted", "ORD-55", "fp-e", Json::object(), /*deleted=*/true);

  struct Case {
    const char* name;
    std::optional<std::string> externalId;
    bool positional;
    std::optional<std::string> fingerprint;
    DuplicateMatch expected;
  };
  // A positional id such as tv:row2 never matches by itself: with fp-new it finds nothing, with
  // fp-a the fingerprint makes the match. The case for other sheets and users takes its id from a
  // trade in s2 and its fingerprint from one of u2, so either leak would fail it.
  const Case cases[] = {
      {"a broker id alone is evidence", "ORD-77", false, "fp-new", {true, std::nullopt}},
      {"a later file's row 2 is another trade", "tv:row2", true, "fp-new", {}},
      {"row 2 of the same file again", "tv:row2", true, "fp-a", {true, std::nullopt}},
      {"a fingerprint alone is evidence", std::nullopt, false, "fp-b", {true, std::nullopt}},
      {"other sheets and users do not count", "ORD-88", false, "fp-d", {}},
      {"deleted trades do not count", "ORD-55", false, "fp-e", {}},
      {"empty texts are not looked up", "", false, "", {}},
      {"nothing to look up", std::nullopt, false, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find(c.externalId, c.positional, c.fingerprint), c.expected) << c.name;
  }
}

TEST_F(ImportDuplicateLookupTest, AnIdThatNamesTheTradeIsPartOfTheKey) {
  addTrade("position", "81001", "fp-twin");
  addTrade("typed", std::nullopt, "fp-typed");
  addTrade("empty-id", "", "fp-empty");
  // With the flag set, two different ids rule out a fingerprint match: 81002 is not the stored
  // 81001 although both have fp-twin. The veto needs a real id on both sides, so a stored NULL or
  // empty id, a missing incoming id or a positional one leaves the decision to the fingerprint.
  auto named = [&](std::optional<std::string> id, std::optional<std::string> fingerprint, bool positional = false) {
    return findImportDuplicate(*db, "u1", "s1", id, positional, fingerprint, /*externalIdNamesTrade=*/true);
  };
  EXPECT_EQ(named("81002", "fp-twin"), none) << "a twin position under its own number";
  EXPECT_EQ(named("81001", "fp-other"), plain) << "the same position again";
  EXPECT_EQ(named("81002", "fp-typed"), plain) << "a trade without an id still matches by fingerprint";
  EXPECT_EQ(named("81002", "fp-empty"), plain);
  EXPECT_EQ(named(std::nullopt, "fp-twin"), plain) << "without an id the fingerprint decides";
  EXPECT_EQ(named("row3", "fp-twin", /*positional=*/true), plain) << "a positional id names nothing";
  EXPECT_EQ(find("81002", false, "fp-twin"), plain) << "other importers keep the fingerprint rule";
}

TEST_F(ImportDuplicateLookupTest, MergedAwayTradesNameTheirAnchor) {
  // Such a trade is deleted but still counts as imported, since its content lives on in the
  // anchor; without this a second import would bring it back beside the merged one.
  const Json child = {{"_provenance", {{"kind", "merge_child"}, {"anchor", "A1"}}}};
  const Json noAnchor = {{"_provenance", {{"kind", "merge_child"}, {"anchor", ""}}}};
  addTrade("merged", "ORD-1", "fp-1", child, /*deleted=*/true);
  addTrade("plain", "ORD-2", "fp-2");
  // Shares its id and fingerprint with the live trade. The result must be a plain match, so an
  // empty anchor text must not be reported as an anchor.
  addTrade("merged-no-anchor", "ORD-2", "fp-2", noAnchor, /*deleted=*/true);
  EXPECT_EQ(find("ORD-1", false, std::nullopt), (DuplicateMatch{true, "A1"}));
  EXPECT_EQ(find(std::nullopt, false, "fp-1"), (DuplicateMatch{true, "A1"}));
  EXPECT_EQ(find("ORD-2", false, std::nullopt), plain);
  // Positional ids still reach the merged trade through its fingerprint.
  EXPECT_EQ(find("ORD-1", true, "fp-1"), (DuplicateMatch{true, "A1"}));
}

TEST_F(ImportDuplicateLookupTest, NewFilesGetLookupIndexes) {
  // Creating the indexes has to be repeatable, so the second call must accept those already there.
  createImportLookupIndexes(conn());
  createImportLookupIndexes(conn());  // again at the next open
  for (const char* key : {"fingerprint", "external_id"}) {
    // Filters by user, sheet and one key, and keeps deleted merge children in reach, the same
    // conditions the lookup tests above exercise. The planner picks an index from the shape of the
    // query, so a changed condition here could change the plan.
    const std::string sql =
        std::string("EXPLAIN QUERY PLAN SELECT 1 FROM trades WHERE user_id = ? AND sheet_id = ? "
                    "AND ") +
        key +
        " = ? AND (deleted_at IS NULL OR json_extract(trades.data, '$._provenance.kind') = "
        "'merge_child')";
    std::string plan;
    {
      // The mutex is held while the statement is prepared and stepped. The statement is declared
      // after the lock, so it is destroyed before the lock is released.
      std::lock_guard lock(conn().mutex());
      auto st = conn().prepare(sql);
      // The values only fill the placeholders: EXPLAIN QUERY PLAN returns the plan and not the
      // trades, so the table can be empty. Column 3 of each plan row is its readable description.
      st.bindAll(std::string("u1"), std::string("s1"), std::string("x"));
      while (st.step()) plan += st.columnText(3) + "\n";
    }
    // The index for external_id ends in external, not in the full column name, hence the case
    // split.
    const std::string index = std::string("idx_trades_sheet_") +
                              (std::string(key) == "fingerprint" ? "fingerprint" : "external");
    EXPECT_NE(plan.find("USING INDEX " + index), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace vp::import_tests
