/*
 * Drives a typed table definition against an in-memory SQLite database, from the generated CREATE
 * statement through inserts, updates, batches and reads to the text and JSON forms. One column
 * list ties a row struct to a companion struct whose members can be absent, and the fixture
 * creates its table from that same list. Writes go in as companions and come back as rows, which
 * are mostly compared whole. Raw SQL is used where the typed layer would not produce the wanted
 * input, such as a flag of 2 or malformed stored data.
 */
#include "data/database/table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/database/connection.h"

namespace vp::db {
namespace {

// Optional members become nullable columns and the others NOT NULL ones. The defaulted equality
// compares each member, so a new member joins the whole-row checks by itself.
struct Note {
  std::string id;
  std::string userId;
  std::optional<std::string> title;
  int64_t createdAt = 0;
  std::optional<int64_t> deletedAt;
  double score = 0;
  std::optional<double> weight;
  bool pinned = false;
  std::vector<uint8_t> thumb;
  Json data;
  std::optional<std::string> signingKey;
  bool operator==(const Note&) const = default;
};

// Value adds a state of its own: an optional member can be absent, present with NULL, or present
// with a value. Inserts and updates skip absent members, so absent and NULL must not be confused.
struct NotesCompanion {
  Value<std::string> id;
  Value<std::string> userId;
  Value<std::optional<std::string>> title;
  Value<int64_t> createdAt;
  Value<std::optional<int64_t>> deletedAt;
  Value<double> score;
  Value<std::optional<double>> weight;
  Value<bool> pinned;
  Value<std::vector<uint8_t>> thumb;
  Value<Json> data;
  Value<std::optional<std::string>> signingKey;
};

// The table is built at the first call and shared by later ones. The order of this list is also
// the column order of the SQL and of readRow, so moving an entry breaks the hand-written SELECT in
// UnreadableRowsFailClearly.
const Table<Note, NotesCompanion>& notesTable() {
  static const Table<Note, NotesCompanion> t(
      "notes", {
                   col("id", &Note::id, &NotesCompanion::id).primaryKey(),
                   col("user_id", &Note::userId, &NotesCompanion::userId),
                   col("title", &Note::title, &NotesCompanion::title),
                   col("created_at", &Note::createdAt, &NotesCompanion::createdAt).dateTime(),
                   col("deleted_at", &Note::deletedAt, &NotesCompanion::deletedAt).dateTime(),
                   col("score", &Note::score, &NotesCompanion::score).defaultSql("0"),
                   col("weight", &Note::weight, &NotesCompanion::weight),
                   col("pinned", &Note::pinned, &NotesCompanion::pinned).defaultSql("0"),
                   col("thumb", &Note::thumb, &NotesCompanion::thumb).defaultSql("X''"),
                   col("data", &Note::data, &NotesCompanion::data).jsonObject().defaultSql("'{}'"),
                   col("signing_key", &Note::signingKey, &NotesCompanion::signingKey).secret(),
               },
      {"UNIQUE (user_id, title)"});
  return t;
}

// Each case gets a new in-memory database, so rows and ids such as "n1" never carry over between
// cases.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Connection::open(":memory:");
    db->execute(notesTable().createSql());
  }
  Note sample() const {
    Note n;
    n.id = "n1";
    n.userId = "u1";
    n.title = "First";
    n.createdAt = 1704153600;
    n.score = 2.5;
    n.pinned = true;
    n.thumb = {1, 2, 3};
    // The key b stands before a on purpose: the text and JSON checks expect the insertion order,
    // not a sorted one.
    n.data = Json{{"b", 1}, {"a", "x"}};
    // Sixteen characters, so the masked form is twelve asterisks and the last four, "mnop".
    n.signingKey = "abcdefghijklmnop";
    return n;
  }
  std::unique_ptr<Connection> db;
};

TEST_F(TableTest, CreateSqlFollowsDeclarationOrderAndTypes) {
  // The bool member brings its own CHECK, and the table constraint follows the last column. The
  // dateTime and secret marks leave no trace in the SQL; they show only in the JSON and text
  // forms.
  EXPECT_EQ(notesTable().createSql(),
            "CREATE TABLE IF NOT EXISTS \"notes\" (\"id\" TEXT NOT NULL PRIMARY KEY, "
            "\"user_id\" TEXT NOT NULL, \"title\" TEXT, \"created_at\" INTEGER NOT NULL, "
            "\"deleted_at\" INTEGER, \"score\" REAL NOT NULL DEFAULT 0, \"weight\" REAL, "
            "\"pinned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"pinned\" IN (0, 1)), "
            "\"thumb\" BLOB NOT NULL DEFAULT X'', \"data\" TEXT NOT NULL DEFAULT '{}', "
            "\"signing_key\" TEXT, UNIQUE (user_id, title))");
  EXPECT_EQ(notesTable().columnNames().size(), 11u);
  EXPECT_EQ(notesTable().rowClassName(), "Note");
  EXPECT_EQ(notesTable().primaryKeyColumns(), std::vector<std::string>{"id"});
}

TEST_F(TableTest, RoundTripOfEveryMemberType) {
  Note n = sample();
  notesTable().insert(*db, notesTable().toCompanion(n));
  auto back = notesTable().selectOne(*db, "WHERE id = ?", "n1");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, n);
  EXPECT_EQ(notesTable().select(*db).size(), 1u);
}

TEST_F(TableTest, InsertWritesOnlyPresentValuesAndDefaultsTheRest) {
  NotesCompanion c;
  c.id = "n2";
  c.userId = "u1";
  c.createdAt = 10;
  notesTable().insert(*db, c);
  auto row = notesTable().selectOne(*db, "WHERE id = ?", std::string("n2"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->title);
  EXPECT_FALSE(row->pinned);
  EXPECT_EQ(row->score, 0.0);
  EXPECT_TRUE(row->thumb.empty());
  EXPECT_EQ(row->data, Json::object());
}

TEST_F(TableTest, MissingRequiredValuesAreNamedByField) {
  NotesCompanion c;
  c.id = "n3";
  // The message itself is examined, so the exception is caught by hand. It names struct fields,
  // userId and not user_id.
  try {
    notesTable().insert(*db, c);
    FAIL() << "insert without required values succeeded";
  } catch (const InvalidDataError& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("userId: This value was required"), std::string::npos) << text;
    EXPECT_NE(text.find("createdAt: This value was required"), std::string::npos) << text;
    // title is nullable, so its absence is no error and must not be reported.
    EXPECT_EQ(text.find("title"), std::string::npos) << text;
  }
  EXPECT_EQ(notesTable().count(*db), 0);
}

TEST_F(TableTest, UpdateChangesOnlyPresentColumnsAndPresentNullClears) {
  notesTable().insert(*db, notesTable().toCompanion(sample()));
  NotesCompanion change;
  change.title = std::optional<std::string>{};  // present, NULL
  change.score = 7.0;
  EXPECT_EQ(notesTable().update(*db, change, "id = ?", "n1"), 1);
  auto row = *notesTable().selectOne(*db, "WHERE id = ?", "n1");
  Note expected = sample();
  expected.title.reset();
  expected.score = 7.0;
  EXPECT_EQ(row, expected);
  // A companion with nothing present has no column to set, so the result is 0 although row n1
  // exists.
  EXPECT_EQ(notesTable().update(*db, NotesCompanion{}, "id = ?", "n1"), 0);
}

TEST_F(TableTest, ConflictModes) {
  Note n = sample();
  notesTable().insert(*db, notesTable().toCompanion(n));
  // The copy clashes twice, on the primary key and on the (user_id, title) pair.
  EXPECT_THROW(notesTable().insert(*db, notesTable().toCompanion(n)), SqlError);

  Note other = n;
  other.score = 9;
  notesTable().insertOrIgnore(*db, notesTable().toCompanion(other));
  // The row offered with score 9 was dropped, so the stored 2.5 remains.
  EXPECT_EQ(notesTable().selectOne(*db)->score, 2.5);

  NotesCompanion partial;
  partial.id = "n1";
  partial.userId = "u1";
  partial.createdAt = 5;
  partial.weight = std::optional<double>(1.5);
  // The id already exists, so this takes the update path and touches the columns present in
  // partial.
  notesTable().upsert(*db, partial);
  auto up = *notesTable().selectOne(*db);
  EXPECT_EQ(up.createdAt, 5);
  EXPECT_EQ(up.weight, 1.5);
  EXPECT_EQ(up.title, "First");  // absent in the upsert: kept

  notesTable().insertOrReplace(*db, notesTable().toCompanion(other));
  EXPECT_EQ(notesTable().selectOne(*db)->score, 9);
  EXPECT_EQ(notesTable().count(*db), 1);
  EXPECT_EQ(notesTable().deleteWhere(*db, "id = ?", "n1"), 1);
}

// A batch stores what one insert per row stores, in the given order, whatever its count;
// a failing statement undoes its own rows only.
TEST_F(TableTest, BatchInsertStoresWhatSingleInsertsStore) {
  // Ids and titles differ per row to satisfy both unique keys. Weight alternates between NULL and
  // a number: i = 3 gives id n1003 and weight 1.5, i = 4 gives NULL. The text holds a two-byte
  // UTF-8 character.
  auto note = [&](size_t i) {
    Note n = sample();
    n.id = "n" + std::to_string(1000 + i);
    n.title = "Title " + std::to_string(i);
    n.weight = i % 2 ? std::optional<double>(0.5 * static_cast<double>(i)) : std::nullopt;
    n.data = Json{{"i", static_cast<int64_t>(i)}, {"text", "caf\xc3\xa9"}};
    return notesTable().toCompanion(n);
  };
  // The counts cover an empty batch, small ones, exactly one statement of 64 rows, and one that
  // needs more than a single statement.
  for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{64}, size_t{100}}) {
    db->execute("DELETE FROM notes");
    std::vector<NotesCompanion> rows;
    for (size_t i = 0; i < count; ++i) rows.push_back(note(i));
    notesTable().insertBatch(*db, rows.data(), rows.size());
    const auto stored = notesTable().select(*db, "ORDER BY rowid");
    ASSERT_EQ(stored.size(), count);
    // A second database filled row by row is the reference; ordering by rowid compares the
    // insertion order as well as the contents.
    auto single = Connection::open(":memory:");
    single->execute(notesTable().createSql());
    for (const auto& row : rows) notesTable().insert(*single, row);
    EXPECT_EQ(stored, notesTable().select(*single, "ORDER BY rowid")) << count;
  }

  // 70 rows go in as 64 and then 4 and 2: a clash in the second statement keeps the first's.
  db->execute("DELETE FROM notes");
  std::vector<NotesCompanion> rows;
  for (size_t i = 0; i < 70; ++i) rows.push_back(note(i));
  // Row 66 takes the title of row 65 under the same user. Both lie in the second statement, rows
  // 64 to 67, so that one fails whole and 64 rows remain.
  rows[66].title = std::optional<std::string>("Title 65");
  EXPECT_THROW(notesTable().insertBatch(*db, rows.data(), rows.size()), SqlError);
  EXPECT_EQ(notesTable().count(*db), 64);

  // Rows of other columns go in their own statements, in order; a missing value is named.
  NotesCompanion partial;
  partial.id = "p";
  partial.userId = "u1";
  partial.createdAt = 1;
  // The partial row splits the batch between rows of equal columns; grouping by column set would
  // break the order checked below. Numbers from 200 avoid the ids and titles of the 64 rows still
  // stored.
  const NotesCompanion mixed[] = {note(200), note(201), partial, note(202)};
  notesTable().insertBatch(*db, mixed, 4);
  const auto last = notesTable().select(*db, "ORDER BY rowid DESC LIMIT 4");
  ASSERT_EQ(last.size(), 4u);
  EXPECT_EQ(last[0].id, "n1202");
  EXPECT_EQ(last[1].id, "p");
  EXPECT_EQ(last[1].score, 0.0);
  EXPECT_EQ(last[3].id, "n1200");
  // Assigning an empty Value makes the member absent again.
  partial.userId = Value<std::string>();
  EXPECT_THROW(notesTable().insertBatch(*db, &partial, 1), InvalidDataError);
}

TEST_F(TableTest, BooleanColumnRefusesOtherValues) {
  // The other required columns are filled, so the flag of 2 is what the database refuses.
  EXPECT_THROW(db->run("INSERT INTO notes (id, user_id, created_at, pinned) VALUES ('x', 'u', 1, 2)"),
               SqlError);
}

TEST_F(TableTest, UnreadableRowsFailClearly) {
  struct Case {
    const char* name;
    const char* sql;
  };
  static const Case cases[] = {
      {"NULL in a required column", "INSERT INTO bad VALUES ('b1', NULL)"},
      {"data not JSON", "INSERT INTO bad VALUES ('b1', 'not json')"},
      {"data not an object", "INSERT INTO bad VALUES ('b1', '[]')"},
  };
  for (const auto& c : cases) {
    // This table has no constraints, so it can hold a NULL or malformed text that the real one or
    // the typed insert would refuse.
    db->execute("DROP TABLE IF EXISTS bad; CREATE TABLE bad (id TEXT, data TEXT)");
    db->execute(c.sql);
    // Eleven values in declaration order, with literals that are valid for their columns; only
    // data can make readRow fail.
    auto st = db->prepare("SELECT id, 'u', NULL, 1, NULL, 0, NULL, 0, X'', data, NULL FROM bad");
    ASSERT_TRUE(st.step()) << c.name;
    EXPECT_THROW(notesTable().readRow(st), InvalidDataError) << c.name;
  }
}

TEST_F(TableTest, TextAndJsonForms) {
  Note n = sample();
  EXPECT_EQ(notesTable().toText(n),
            "Note(id: n1, userId: u1, title: First, createdAt: 1704153600, deletedAt: null, "
            "score: 2.5, weight: null, pinned: true, thumb: [1, 2, 3], data: {\"b\":1,\"a\":\"x\"}, "
            "signingKey: ************mnop)");
  Json j = notesTable().toJson(n);
  // Dates are seconds in the row and in the text form but milliseconds here: 1704153600 becomes
  // 1704153600000. The key is masked in both forms.
  EXPECT_EQ(toCompactJson(j),
            "{\"id\":\"n1\",\"userId\":\"u1\",\"title\":\"First\",\"createdAt\":1704153600000,"
            "\"deletedAt\":null,\"score\":2.5,\"weight\":null,\"pinned\":true,\"thumb\":[1,2,3],"
            "\"data\":{\"b\":1,\"a\":\"x\"},\"signingKey\":\"************mnop\"}");
  NotesCompanion c;
  c.id = "n1";
  c.title = std::optional<std::string>{};
  std::string text = notesTable().toText(c);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(text.rfind("NotesCompanion(id: Value(n1), userId: Value.absent(), title: Value(null)", 0), 0u)
      << text;
  // The companion text ends with a rowid entry although no such column is declared.
  EXPECT_NE(text.find(", rowid: Value.absent())"), std::string::npos) << text;
}

TEST_F(TableTest, JoinsUsePrefixedColumns) {
  notesTable().insert(*db, notesTable().toCompanion(sample()));
  auto st = db->prepare("SELECT 'extra', " + notesTable().selectColumnsSql("n") + " FROM notes n");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.columnText(0), "extra");
  // The offset 1 skips the leading 'extra' column; from there the columns must follow in
  // declaration order.
  EXPECT_EQ(notesTable().readRow(st, 1), sample());
}

}  // namespace
}  // namespace vp::db
