/*
 * Runs MentoringDao against a real SQLite file and checks its relationship, share, comment and
 * hidden-item reads, their watches, and the table rules beneath them. Rows with chosen times and
 * states are mostly put in through table companions or raw SQL on conn(), while the DAO does the
 * reading and the writes under test. The watches follow that same connection and deliver before
 * the write returns, so a captured variable can be compared right after it. The tests start on a
 * newly created file; where older files behave differently, useUpgradedFile swaps the database for
 * an upgraded one first.
 */
#include "data/database/daos/mentoring_dao.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "../database/upgrade/legacy_fixture.h"
#include "dao_test_fixture.h"
#include "data/database/tables/mentor_hidden_items.h"
#include "domain/models/bad_state_error.h"

namespace vp::db::sheet_tests {
namespace {

class MentoringDaoTest : public SheetDaoTest {
 protected:
  // Looked up through db on each call and not kept, because useUpgradedFile replaces db and a
  // stored reference would then point into the destroyed database.
  MentoringDao& dao() { return db->mentoringDao(); }

  // Replaces the file with one whose mentoring tables the upgrade steps made.
  void useUpgradedFile() {
    // The order matters: the old database object goes before its directory is removed, so it is
    // not left working on a deleted file. Rows and watches made before this call do not carry
    // over, so tests add their data afterwards.
    db.reset();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // A bare connection, so that the old schema is in place before AppDatabase first sees the
    // file. It has to use kFileName under root, the place where the new AppDatabase will look;
    // under another name the database would start out empty and the test would run on a new file.
    auto c = Connection::open((root / AppDatabase::kFileName).string());
    legacy::createLegacySchema(*c, 19);
    // Closed before AppDatabase takes over, so the upgrade does not share the file with a second
    // open connection.
    c->close();
    db = std::make_unique<AppDatabase>([this] { return root; });
  }

  // Only the six required columns and the status.
  void addRelationship(const std::string& id, const std::string& mentor, const std::string& mentee,
                       const std::string& status = "active", int64_t createdAt = 0) {
    // Fields left unset on the companion are left to the column defaults, which is how
    // TableDefaultsAndConstraintsHoldAsStored and the upgraded-file test see what each schema
    // fills in. Setting more fields here would hide those defaults.
    MentorRelationshipsCompanion r;
    r.id = id;
    r.mentorId = mentor;
    r.menteeId = mentee;
    r.inviteCode = std::string("CODE");
    r.status = status;
    r.createdAt = createdAt;
    // Both times start equal, and at 0 unless the caller says otherwise, so a later stamp such as
    // 500 is plainly the work of the DAO.
    r.updatedAt = createdAt;
    mentorRelationshipsTable().insert(conn(), r);
  }
  // Without uses_count and is_active.
  void addInviteCode(const std::string& id, const std::string& text) {
    // The mentor is fixed to "m", so two calls with the same text differ only in their id. That
    // makes the call a probe for whether the code text has to be unique in a given file.
    InviteCodesCompanion code;
    code.id = id;
    code.mentorId = std::string("m");
    code.code = text;
    code.createdAt = 1;
    inviteCodesTable().insert(conn(), code);
  }
  void addComment(const std::string& id, const std::string& tradeId, const std::string& author, int64_t at,
                  bool deleted = false) {
    // Raw SQL lets the tests choose the times instead of taking the clock's. A deleted comment
    // gets its own creation time as deleted_at; otherwise the optional is empty and NULL is bound.
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, 'c', ?, ?, ?)",
               id, tradeId, author, at, at, deleted ? std::optional<int64_t>(at) : std::nullopt);
  }
  void addHidden(const std::string& id, const std::string& mentor, const std::string& mentee,
                 const std::string& type, const std::string& itemId) {
    conn().run("INSERT INTO mentor_hidden_items (id, mentor_id, mentee_id, item_type, item_id, hidden_at) "
               "VALUES (?, ?, ?, ?, ?, 0)",
               id, mentor, mentee, type, itemId);
  }
};

template <class Row>
std::vector<std::string> idsOf(const std::vector<Row>& rows) {
  // Keeps the order of the rows, so comparing the result with a list of ids also checks the
  // sorting of the query.
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  return ids;
}

// ---------------------------------------------------------------- relationships

TEST_F(MentoringDaoTest, RelationshipStreamsKeepTheirExactStatusesOnEachSide) {
  // The user "u" is mentor of "x" and mentee of "y" in every status, plus one unknown.
  const struct {
    const char* status;
    // The times are deliberately out of step with the order of insertion. Sorted by created_at the
    // statuses run disconnected 10, pending 20, active 30, pending_mentor_reconnect 40, archived
    // 50, so a list in insertion order would not pass.
    int64_t createdAt;
  } rows[] = {{"active", 30}, {"disconnected", 10}, {"pending", 20}, {"pending_mentor_reconnect", 40},
              {"archived", 50}};
  // The id tells which side "u" is on: "m-" rows have "u" as mentor, "e-" rows have "u" as mentee.
  // A query that looked at the wrong column would return ids with the wrong prefix.
  for (const auto& r : rows) {
    addRelationship(std::string("m-") + r.status, "u", "x", r.status, r.createdAt);
    addRelationship(std::string("e-") + r.status, "y", "u", r.status, r.createdAt);
  }
  addRelationship("m-other", "z", "x", "active", 35);  // neither side is "u"
  // Same mentor but another mentee. At 36 it falls between active (30) and
  // pending_mentor_reconnect (40) in the full mentor list, and it must stay out of the sessions of
  // the pair "u" and "x" although its status would fit.
  addRelationship("m-other-mentee", "u", "w", "disconnected", 36);

  using Read = std::function<std::vector<MentorRelationship>()>;
  using Watch = std::function<std::unique_ptr<WatchQuery>(MentoringDao::RelationshipsListener)>;
  // Pairs each one-time read with its watch, so both are held to one expected list. The full lists
  // leave out only the unknown status "archived" and run oldest first; the sessions of a pair keep
  // active and disconnected rows and run newest first, giving 30 before 10.
  const struct Case {
    const char* name;
    Read read;
    Watch watch;
    std::vector<std::string> expected;
  } cases[] = {
      {"as mentor", [&] { return dao().getRelationshipsAsMentor("u"); },
       [&](auto l) { return dao().watchRelationshipsAsMentor("u", l); }, {"m-active"}},
      {"as mentee", [&] { return dao().getRelationshipsAsMentee("u"); },
       [&](auto l) { return dao().watchRelationshipsAsMentee("u", l); }, {"e-active"}},
      {"all as mentor", [&] { return dao().getAllRelationshipsAsMentor("u"); },
       [&](auto l) { return dao().watchAllRelationshipsAsMentor("u", l); },
       {"m-disconnected", "m-pending", "m-active", "m-other-mentee", "m-pending_mentor_reconnect"}},
      {"all as mentee", [&] { return dao().getAllRelationshipsAsMentee("u"); },
       [&](auto l) { return dao().watchAllRelationshipsAsMentee("u", l); },
       {"e-disconnected", "e-pending", "e-active", "e-pending_mentor_reconnect"}},
      {"incoming reconnects", [&] { return dao().getIncomingMentorReconnects("u"); },
       [&](auto l) { return dao().watchIncomingMentorReconnects("u", l); }, {"e-pending_mentor_reconnect"}},
      {"sessions of the pair, newest first", [&] { return dao().getSessionsForMentee("u", "x"); },
       [&](auto l) { return dao().watchSessionsForMentee("u", "x", l); }, {"m-active", "m-disconnected"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(c.read()), c.expected) << c.name;
    // Declared before the watch on purpose: locals are destroyed in reverse order, so the watch
    // goes first and its listener cannot write to a dead vector. It starts empty, so a match
    // proves that the first rows arrived during the watch call.
    std::vector<std::string> emitted;
    auto watch = c.watch([&](const std::vector<MentorRelationship>& rows) { emitted = idsOf(rows); });
    EXPECT_EQ(emitted, c.expected) << c.name;
  }

  // Streams follow a status change in place.
  std::vector<std::string> mentors;
  auto watch = dao().watchRelationshipsAsMentee(
      "u", [&](const std::vector<MentorRelationship>& rows) { mentors = idsOf(rows); });
  // Written past the DAO to show that the watch reacts to the table and not to DAO calls. The row
  // has time 20 against 30 for "e-active", so it joins at the front.
  conn().run("UPDATE mentor_relationships SET status = 'active' WHERE id = 'e-pending'");
  EXPECT_EQ(mentors, (std::vector<std::string>{"e-pending", "e-active"}));
  EXPECT_FALSE(dao().getRelationshipRaw("nothing"));
  // The raw read goes by id alone and so finds the "archived" row that every list above leaves
  // out.
  EXPECT_EQ(dao().getRelationshipRaw("m-archived")->status, "archived");
}

TEST_F(MentoringDaoTest, MentorNotesAreSetAndClearedWithTheTimeOfTheChange) {
  addRelationship("r1", "u", "x");
  setNow(500);
  // The line break and the quotes must come back unchanged.
  dao().updateMentorNotes("r1", std::string("Cuts winners early.\nSays \"fine\"."));
  auto rel = dao().getRelationshipRaw("r1");
  EXPECT_EQ(rel->mentorNotes, "Cuts winners early.\nSays \"fine\".");
  EXPECT_EQ(rel->updatedAt, 500);
  setNow(600);
  // No value means clear: the column becomes NULL and the row is stamped again, 600 after 500, so
  // removing notes counts as a change like writing them.
  dao().updateMentorNotes("r1", std::nullopt);
  rel = dao().getRelationshipRaw("r1");
  EXPECT_EQ(rel->mentorNotes, std::nullopt);
  EXPECT_EQ(rel->updatedAt, 600);
  dao().updateMentorNotes("nothing", std::string("x"));  // no row, no error
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM mentor_relationships"), 1);
}

// ---------------------------------------------------------------- share rows

TEST_F(MentoringDaoTest, ShareStreamsFollowInsertsAndDeletesOfTheirConnectionOnly) {
  // Two relationships between the same two people, so the share streams can only tell them apart
  // by connection id. Filtering by mentor and mentee would mix the rows of "r2" into "r1".
  addRelationship("r1", "m", "u");
  addRelationship("r2", "m", "u");
  std::vector<std::string> setups, studies, sheets;
  auto w1 = dao().watchSharedSetupsForConnection("r1", [&](const auto& rows) { setups = idsOf(rows); });
  auto w2 = dao().watchSharedStudiesForConnection("r1", [&](const auto& rows) { studies = idsOf(rows); });
  auto w3 = dao().watchSharedSheetsForConnection("r1", [&](const auto& rows) { sheets = idsOf(rows); });
  EXPECT_TRUE(setups.empty() && studies.empty() && sheets.empty());

  // The two tables differ only in the name of the item column, so one loop fills both. For "r1"
  // the later row, b at 20, goes in before a at 10, so the expected a, b is not the order of
  // insertion. Row c has the earliest time but belongs to "r2" and must not show up.
  for (const char* table : {"shared_setups", "shared_studies"}) {
    const std::string column = std::string(table) == "shared_setups" ? "setup_id" : "study_id";
    const std::string insert =
        std::string("INSERT INTO ") + table + " (id, connection_id, " + column + ", created_at) VALUES (?, ?, ?, ?)";
    conn().run(insert, std::string("b"), std::string("r1"), std::string("item-b"), int64_t(20));
    conn().run(insert, std::string("a"), std::string("r1"), std::string("item-a"), int64_t(10));
    conn().run(insert, std::string("c"), std::string("r2"), std::string("item-c"), int64_t(5));
  }
  dao().setSheetSharing("s-share", "r1", "s1");
  EXPECT_EQ(setups, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(studies, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sheets, (std::vector<std::string>{"s-share"}));
  EXPECT_EQ(dao().getSharedSetupRaw("c")->setupId, "item-c");
  EXPECT_EQ(dao().getSharedStudyRaw("a")->studyId, "item-a");
  EXPECT_EQ(dao().getSharedTradeSheetRaw("s-share")->sheetId, "s1");

  // These deletes remove the row itself: the raw read of "a" finds nothing afterwards. The unknown
  // id must neither throw nor disturb the two lists.
  dao().deleteSharedSetup("a");
  dao().deleteSharedStudy("b");
  dao().deleteSharedSetup("nothing");
  EXPECT_EQ(setups, (std::vector<std::string>{"b"}));
  EXPECT_EQ(studies, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(dao().getSharedSetupRaw("a"));
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM shared_setups WHERE connection_id = 'r2'"), 1);

  // A share row needs its relationship.
  EXPECT_THROW(conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) "
                          "VALUES ('x', 'gone', 'item', 0)"),
               SqlError);
  EXPECT_THROW(dao().setSheetSharing("x", "gone", "s1"), SqlError);
}

TEST_F(MentoringDaoTest, SheetSharingUpdatesByIdAndRefusesASecondIdForThePairInNewAndUpgradedFiles) {
  // The new file comes first because the fixture already provides one; the second round throws
  // that database away and starts on an upgraded file with no rows, so both rounds can use the
  // same ids.
  for (bool upgraded : {false, true}) {
    SCOPED_TRACE(upgraded ? "upgraded file" : "new file");
    if (upgraded) useUpgradedFile();
    const auto tableSql = conn().queryText("SELECT sql FROM sqlite_master WHERE name = 'shared_trade_sheets'");
    // Only the upgraded table carries the rule in its own CREATE TABLE text. The rest of the loop
    // expects the same refusal from both kinds of file, so callers need not know which one they
    // have.
    EXPECT_EQ(tableSql->find("UNIQUE(connection_id, sheet_id)") != std::string::npos, upgraded);
    addRelationship("r1", "m", "u");
    setNow(100);
    dao().setSheetSharing("share", "r1", "s1");
    // Clears the flag behind the DAO's back, so the next call has something to repair. The share
    // was written at 100; calling again with the same id at 200 must turn the flag back on and
    // move the stored time to 200.
    conn().run("UPDATE shared_trade_sheets SET is_shared = 0");
    setNow(200);
    dao().setSheetSharing("share", "r1", "s1");
    auto row = dao().getSharedTradeSheetRaw("share");
    EXPECT_EQ(row, (SharedTradeSheet{"share", "r1", "s1", true, 200}));

    setNow(300);
    // Caught by hand because the message is checked too: the conflict error has to keep SQLite's
    // own text about the UNIQUE constraint.
    try {
      dao().setSheetSharing("another", "r1", "s1");
      ADD_FAILURE() << "a second id for the same connection and sheet was written";
    } catch (const SheetShareConflictError& e) {
      EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos);
    }
    // The refused write at 300 left no trace: the only row is still the one stamped 200, under its
    // old id.
    EXPECT_EQ(dao().getSharedSheetsForConnection("r1"), std::vector<SharedTradeSheet>{*row});
    // The same pair on another connection, or the same id moved to another sheet, is fine.
    addRelationship("r2", "m", "u");
    dao().setSheetSharing("another", "r2", "s1");
    dao().setSheetSharing("share", "r1", "s2");
    EXPECT_EQ(dao().getSharedTradeSheetRaw("share")->sheetId, "s2");
    // Two rows remain: "another" for r2 with s1, and "share", which moved from s1 to s2 without
    // leaving a copy behind.
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM shared_trade_sheets"), 2);
  }
}

// ---------------------------------------------------------------- comments

TEST_F(MentoringDaoTest, LocalCommentsAreWrittenWithTheConnectionsChecksLeftOn) {
  // The comment's trade has to exist first, and the trade in turn names this sheet and template,
  // so the fixture rows are built from the template down.
  addTemplate("tpl");
  addSheet("s1", "tpl");
  addTrade("t1", "s1", Json::object());
  setNow(1700);
  // newComment only builds the value, taking both times from the test clock; nothing is stored
  // until insertComment. That is why the built value can be compared with the row read back.
  const TradeComment written = MentoringDao::newComment("t1", "u1", "Nice entry");
  dao().insertComment(written);
  EXPECT_EQ(written.id.size(), 26u);
  EXPECT_EQ(written.createdAt, 1700);
  EXPECT_EQ(written.updatedAt, 1700);
  EXPECT_EQ(dao().getCommentsForTrade("t1"), std::vector<TradeComment>{written});
  // Guards against an insert that gets its way by switching the checks off and leaving them off
  // for the whole connection.
  EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1);
  // A trade this journal does not hold is refused, and nothing is written.
  EXPECT_THROW(dao().insertComment(MentoringDao::newComment("remote-trade", "u1", "again")), std::exception);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trade_comments"), 1);

  // Edit and delete change the author's own live comment only.
  setNow(1800);
  // The result tells whether a row was changed, so a wrong author gives false and no exception.
  // The stamp and text checked below come from the second call, made by the real author.
  EXPECT_FALSE(dao().updateCommentContent(written.id, "not yours", std::string("u2")));
  EXPECT_TRUE(dao().updateCommentContent(written.id, "Nicer entry", std::string("u1")));
  auto all = dao().getAllCommentsForTrade("t1");
  EXPECT_EQ(all[0].content, "Nicer entry");
  EXPECT_EQ(all[0].updatedAt, 1800);
  EXPECT_TRUE(dao().softDeleteComment(written.id, std::string("u1")));
  // The second delete finds no live comment and returns false, so the first deletion time, 1800,
  // stays as it was.
  EXPECT_FALSE(dao().softDeleteComment(written.id, std::string("u1")));
  EXPECT_TRUE(dao().getCommentsForTrade("t1").empty());
  EXPECT_EQ(dao().getAllCommentsForTrade("t1")[0].deletedAt, 1800);
}

TEST_F(MentoringDaoTest, InsertRefusesAnExistingIdWhereUpsertReplacesTheWholeRow) {
  addTemplate("tpl");
  addSheet("s1", "tpl");
  addTrade("t1", "s1", Json::object());
  const TradeComment first{"c1", "t1", "mentor", "It's \"late\";\nwhy?", 10, 10, std::nullopt};
  dao().insertComment(first);
  EXPECT_THROW(dao().insertComment(first), SqlError);
  EXPECT_EQ(dao().getCommentRaw("c1"), first);

  setNow(50);
  EXPECT_TRUE(dao().softDeleteComment("c1"));  // without an author: any comment by id
  EXPECT_EQ(dao().getCommentRaw("c1")->deletedAt, 50);
  // The comment is already soft-deleted at this point and the edit still reports success: without
  // an author the id alone decides. Only an id with no row gives false.
  EXPECT_TRUE(dao().updateCommentContent("c1", "edited"));
  EXPECT_FALSE(dao().updateCommentContent("nothing", "edited"));

  // The pulled row wins, its deletion undone.
  const TradeComment pulled{"c1", "t1", "mentor", "from the cloud", 10, 60, std::nullopt};
  // Every column comes from the given value, deleted_at included, so its empty deletion time
  // brings the comment back. A merge that skipped empty fields would leave it deleted.
  dao().upsertComment(pulled);
  EXPECT_EQ(dao().getAllCommentsForTrade("t1"), std::vector<TradeComment>{pulled});
}

TEST_F(MentoringDaoTest, CommentsOnTradesNotStoredHereGoThroughTheUncheckedWriteOnly) {
  const TradeComment remote{"c1", "mentee-trade", "mentor", "Good stop", 10, 10, std::nullopt};
  // The cases share one table and must run in this order: the first leaves "c1" behind, the second
  // replaces it, and the last fails because it is there. Hence the count stays 1 throughout.
  const struct Case {
    const char* name;
    std::function<void()> write;
    bool fails;
    int64_t rowsAfter;
  } cases[] = {
      {"an insert", [&] { dao().insertComment(remote); }, false, 1},
      {"an upsert of the same id", [&] { dao().upsertComment(remote); }, false, 1},
      {"a write that fails half-way",
       [&] {
         // This write succeeds before the throw, so the count of 1 afterwards proves that a
         // failure inside the callback also undoes what was already written.
         dao().upsertComment({"c2", "t", "mentor", "x", 1, 1, std::nullopt});
         throw std::runtime_error("forced");
       },
       true, 1},
      {"a failing insert (existing id)", [&] { dao().insertComment(remote); }, true, 1},
  };
  for (const Case& c : cases) {
    int64_t checksDuringWrite = -1;
    auto write = [&] {
      checksDuringWrite = conn().queryInt("PRAGMA foreign_keys").value_or(-1);
      c.write();
    };
    if (c.fails) {
      EXPECT_ANY_THROW(dao().withForeignKeysOff(write)) << c.name;
    } else {
      EXPECT_NO_THROW(dao().withForeignKeysOff(write)) << c.name;
    }
    EXPECT_EQ(checksDuringWrite, 0) << c.name;
    // The checks must be back on after a throw as well; otherwise one failed write would leave the
    // connection accepting rows without parents from then on.
    EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1) << c.name;
    EXPECT_EQ(countRows("SELECT COUNT(*) FROM trade_comments"), c.rowsAfter) << c.name;
  }
  // Inside a transaction the switch would do nothing, so it is refused.
  conn().transaction([&] {
    EXPECT_THROW(dao().withForeignKeysOff([&] { dao().upsertComment(remote); }), BadStateError);
  });
  EXPECT_EQ(conn().queryInt("PRAGMA foreign_keys"), 1);
}

TEST_F(MentoringDaoTest, LatestCommentsAndTheirCountLeaveOutOwnDeletedAndDeletedTradeComments) {
  addTemplate("tpl");
  addSheet("s1", "tpl");
  addTrade("t1", "s1", Json::object());
  addTrade("t3", "s1", Json::object(), /*deleted=*/true);
  // Raw inserts, because "t2" needs to have no sheet and "t9" needs another user.
  conn().execute("INSERT INTO trades (id, user_id, data, created_at, updated_at) VALUES ('t2', 'u1', '{}', 0, 0)");
  conn().execute("INSERT INTO trades (id, user_id, data, created_at, updated_at) VALUES ('t9', 'u9', '{}', 0, 0)");
  addComment("a", "t1", "mentor", 100);
  addComment("b", "t1", "mentor", 200);
  addComment("c", "t1", "u1", 300);                 // the user's own
  addComment("d", "t1", "mentor", 400, true);       // deleted
  addComment("e", "t2", "mentor", 150);             // a trade without a sheet
  addComment("f", "t3", "mentor", 500);             // a deleted trade
  addComment("g", "t9", "mentor", 600);             // someone else's trade

  using Row = MentoringDao::TradeWithLatestComment;
  // For "t1" the comments at 300 (own) and 400 (deleted) drop out, which leaves 200 as the latest.
  // "t2" has no sheet, so its sheet id is empty, but the trade is still listed.
  const std::vector<Row> expected = {{"t1", "s1", 200}, {"t2", std::nullopt, 150}};
  EXPECT_EQ(dao().getTradesWithLatestComment("u1"), expected);
  std::vector<Row> emitted;
  auto watch = dao().watchTradesWithLatestComment("u1", [&](const auto& rows) { emitted = rows; });
  EXPECT_EQ(emitted, expected);
  // No comment changes here, only the trade. The watch therefore has to follow the trades table as
  // well as the comments.
  conn().execute("UPDATE trades SET deleted_at = 9 WHERE id = 't2'");
  EXPECT_EQ(emitted, (std::vector<Row>{{"t1", "s1", 200}}));

  // "t2" was deleted just above, so only the comments at 100 and 200 on "t1" still count. The
  // bound is exclusive: since 99 gives both, since 100 leaves out the first, and since 200 gives
  // none.
  const struct {
    std::optional<int64_t> since;
    int64_t expected;
  } counts[] = {{std::nullopt, 2}, {99, 2}, {100, 1}, {199, 1}, {200, 0}};
  for (const auto& c : counts)
    EXPECT_EQ(dao().countCommentsOnUserTrades("u1", c.since), c.expected) << "since " << c.since.value_or(-1);
  EXPECT_EQ(dao().countCommentsOnUserTrades("nobody"), 0);
}

// ---------------------------------------------------------------- hidden items

TEST_F(MentoringDaoTest, HiddenItemsAreReadPerPairOfEveryTypeAndClearedForThatPairOnly) {
  // Seeded with a dummy value so that the empty set below proves a delivery. A watch has to report
  // "nothing hidden" at once and not wait for the first row.
  std::set<std::string> hidden = {"not yet"};
  auto watch = dao().watchHiddenItemIds("m1", "e1", [&](const auto& ids) { hidden = ids; });
  EXPECT_TRUE(hidden.empty());
  addHidden("h1", "m1", "e1", "sheet", "s1");
  // A type that nothing here defines is still returned, so the read must not filter on the kinds
  // it knows.
  addHidden("h2", "m1", "e1", "some_future_kind", "x1");
  addHidden("h3", "m1", "e2", "trade", "t1");
  addHidden("h4", "m2", "e1", "trade", "t2");
  EXPECT_EQ(hidden, (std::set<std::string>{"s1", "x1"}));
  EXPECT_EQ(dao().getHiddenItemIds("m1", "e2"), std::set<std::string>{"t1"});

  dao().deleteAllHiddenForMentee("m1", "e1");
  dao().deleteAllHiddenForMentee("m9", "e9");
  EXPECT_TRUE(hidden.empty());
  // The rows left are h3, same mentor with another mentee, and h4, same mentee with another
  // mentor. A delete that matched only one of the two columns would take one of them along.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM mentor_hidden_items"), 2);
}

// ---------------------------------------------------------------- the tables themselves

TEST_F(MentoringDaoTest, TableDefaultsAndConstraintsHoldAsStored) {
  // A relationship with only its required columns.
  addRelationship("r1", "m", "u");
  const auto rel = dao().getRelationshipRaw("r1");
  EXPECT_EQ(rel, (MentorRelationship{"r1", "m", "u", "CODE", "active", false, 0, 0, false, false, false, true,
                                     std::nullopt, "persistent", std::nullopt}));

  addInviteCode("i1", "ABC");
  EXPECT_EQ(dao().getInviteCodeRaw("i1"), (InviteCode{"i1", "m", "ABC", std::nullopt, 0, std::nullopt, std::nullopt,
                                                       true, 1}));
  EXPECT_FALSE(dao().getInviteCodeRaw("nothing"));
  addInviteCode("i2", "ABC");  // the same text under another id: new files allow it

  // A privacy row defaults to private; a second write for the trade replaces it.
  TradePrivacyTableCompanion p;
  // No trade with this id is stored and the checks are on, so the privacy table accepts rows for
  // trades that live elsewhere.
  p.tradeId = "t-remote";
  p.userId = "u";
  p.createdAt = 1;
  tradePrivacyTableTable().upsert(conn(), p);
  EXPECT_EQ(dao().getTradePrivacyRaw("t-remote")->isPrivate, true);
  p.isPrivate = false;
  tradePrivacyTableTable().upsert(conn(), p);
  EXPECT_EQ(dao().getTradePrivacyRaw("t-remote")->isPrivate, false);
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trade_privacy"), 1);

  conn().execute(
      "INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, created_at) VALUES ('x', 'r1', 's', 0)");
  EXPECT_EQ(dao().getSharedTradeSheetRaw("x")->isShared, true);

  // toCompanion fills in every field, and the reset then takes the content away again. The refusal
  // is an InvalidDataError and not an SqlError, so it comes from the table code before SQLite gets
  // to judge the row.
  TradeCommentsCompanion noContent = tradeCommentsTable().toCompanion({"c", "t", "a", "", 0, 0, std::nullopt});
  noContent.content.reset();
  EXPECT_THROW(tradeCommentsTable().insert(conn(), noContent), InvalidDataError);

  // The relationship cannot go while a share row points at it; after the share rows it can.
  conn().execute("INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES ('y', 'r1', 'st', 0)");
  EXPECT_THROW(conn().execute("DELETE FROM mentor_relationships WHERE id = 'r1'"), SqlError);
  // The share rows go first because their foreign keys would block the relationship. Nothing
  // cascades, so code that deletes a relationship has to clear the share tables itself, and the
  // transaction keeps the three steps together.
  conn().transaction([&] {
    conn().execute("DELETE FROM shared_trade_sheets WHERE connection_id = 'r1';"
                   "DELETE FROM shared_studies WHERE connection_id = 'r1';"
                   "DELETE FROM mentor_relationships WHERE id = 'r1'");
  });
  EXPECT_FALSE(dao().getRelationshipRaw("r1"));

  // The relationship and invite-code indexes cover live rows only.
  const struct {
    const char* index;
    const char* where;
  } indexes[] = {{"idx_mentor_rel_mentor", "status = 'active'"},
                 {"idx_mentor_rel_student", "status = 'active'"},
                 {"idx_invite_codes_mentor", "is_active = 1"},
                 {"idx_invite_codes_code", "is_active = 1"}};
  // Compares the stored CREATE INDEX text literally, so even a change of spacing in the condition
  // fails here. A query can use such a partial index only if its own condition implies the one in
  // the index.
  for (const auto& i : indexes) {
    const auto sql = conn().queryText("SELECT sql FROM sqlite_master WHERE name = ?", std::string(i.index));
    ASSERT_TRUE(sql) << i.index;
    EXPECT_NE(sql->find(std::string("WHERE ") + i.where), std::string::npos) << i.index << ": " << *sql;
  }
}

TEST_F(MentoringDaoTest, UpgradedFilesReadByColumnNameWithTheirOwnDefaultsAndUniqueCodes) {
  useUpgradedFile();
  // The relationship table keeps its older column order and shares trades by default.
  EXPECT_EQ(conn().queryText("SELECT name FROM pragma_table_info('mentor_relationships') WHERE cid = 8"),
            "disconnected_at");
  addRelationship("r1", "m", "u");
  const auto rel = dao().getRelationshipRaw("r1");
  EXPECT_TRUE(rel->shareTrades);
  EXPECT_TRUE(rel->realTimeSync);
  EXPECT_EQ(rel->dataRetentionMode, "persistent");
  EXPECT_EQ(idsOf(dao().getRelationshipsAsMentee("u")), std::vector<std::string>{"r1"});

  addInviteCode("i1", "ABC");
  // The upgraded table requires unique code texts, unlike a new one, so code that creates invites
  // has to be ready for this error. The refused row must not be stored.
  EXPECT_THROW(addInviteCode("i2", "ABC"), SqlError);
  EXPECT_FALSE(dao().getInviteCodeRaw("i2"));
}

}  // namespace
}  // namespace vp::db::sheet_tests
