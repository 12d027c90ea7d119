// A pulled snapshot as it is stored: tidy lists, deleted rows gone, and the realtime
// patches that replace it without touching the snapshot they start from.
#include "domain/mentoring/mentee_snapshot.h"

#include <gtest/gtest.h>

namespace vp::mentoring {
namespace {

// Joins one field of every row in list order with single spaces, so one text comparison checks
// both which rows are left and their order. The blank is added only once out holds something, so
// an empty text in the first row would leave no trace.
std::string snapshotIds(const Json& list, const char* key = "id") {
  std::string out;
  for (const Json& row : list) out += (out.empty() ? "" : " ") + rowText(row, key);
  return out;
}

// Nearly every row breaks a different rule: set and null deleted_at, data as an object, as JSON
// text, as a list and as unreadable text, stray values that are no rows, and tables of the wrong
// shape. The tests below index into the tidied lists by position, so adding or moving a row here
// shifts their expectations.
Json snapshotAnswer() {
  return Json::parse(R"({
    "sheets": [{"id": "s1", "template_id": "tpl"}, {"id": "s2", "deleted_at": "2024-01-01T00:00:00Z"}, 5],
    "trades": [
      {"id": "t1", "sheet_id": "s1", "data": {"c": 1}},
      {"id": "t2", "sheet_id": "s1", "deleted_at": "2024-01-01T00:00:00Z"},
      {"id": "t3", "sheet_id": "s1", "data": "{\"c\": 3}"},
      {"id": "t4", "sheet_id": "s1", "data": [1, 2]},
      {"id": "t5", "sheet_id": "s1", "data": "not json", "deleted_at": null},
      "not a row"
    ],
    "trade_stats_data": [{"trade_id": "t1"}, {"trade_id": "t2"}, {"trade_id": "gone"},
                         {"trade_id": "t3", "deleted_at": "2024-01-01T00:00:00Z"}],
    "trade_images": [{"trade_id": "t2", "storage_path": "x"}, {"trade_id": "t3", "storage_path": "y"}],
    "template_columns": {"id": "not a list"},
    "research_entries": [{"id": "e1", "study_id": "st", "data": "{\"q\": true}"}],
    "setup_images": [{"setup_id": "su", "deleted_at": "2024-01-01T00:00:00Z"}, {"setup_id": "su"}],
    "profile": [1],
    "extra": {"kept": true}
  })");
}

TEST(MenteeSnapshot, StoredSnapshotsAreTidy) {
  const auto s = normalizeMenteeSnapshot(snapshotAnswer());
  EXPECT_EQ(snapshotIds(s->list("sheets")), "s1 s2");  // a deleted sheet stays listed
  // The deleted s2 still counts as a known sheet, while the bare 5 in the list is dropped.
  EXPECT_EQ(s->sheetIds(), (std::set<std::string>{"s1", "s2"}));
  // t2 goes because its deleted_at holds a time. The null deleted_at of t5 does not count as a
  // deletion, and the text row is dropped.
  EXPECT_EQ(snapshotIds(s->list("trades")), "t1 t3 t4 t5");
  // Index 1 is t3, since t2 is gone. Its data came as JSON text and is stored parsed.
  EXPECT_EQ(s->list("trades")[1]["data"], Json({{"c", 3}}));
  // A list (t4) and unreadable text (t5) both become an empty object, so data can be read as an
  // object for each kept trade.
  EXPECT_EQ(s->list("trades")[2]["data"], Json::object());
  EXPECT_EQ(s->list("trades")[3]["data"], Json::object());
  // Rows that belong to a trade go with it: t2 was deleted and "gone" is not among the trades. The
  // row of t3 goes for its own deleted_at although the trade stays.
  EXPECT_EQ(snapshotIds(s->list("trade_stats_data"), "trade_id"), "t1");
  EXPECT_EQ(snapshotIds(s->list("trade_images"), "trade_id"), "t3");
  EXPECT_TRUE(s->list("template_columns").empty());
  EXPECT_EQ(s->list("research_entries")[0]["data"], Json({{"q", true}}));
  // Only the deleted image row goes. The other stays although no setup "su" is in the snapshot, so
  // these rows are not checked against their parent as trade images are.
  EXPECT_EQ(s->list("setup_images").size(), 1u);
  // A profile of the wrong shape becomes an empty object, whereas a key the tidying does not know,
  // such as "extra", passes through as it came.
  EXPECT_EQ(s->at("profile"), Json::object());
  EXPECT_EQ(s->at("extra"), Json({{"kept", true}}));
  EXPECT_TRUE(s->list("setups").empty());  // missing counts as empty
}

TEST(MenteeSnapshot, AnswersThatCannotBeASnapshotAreRefused) {
  // Valid JSON that is not an object, cut-off JSON and plain text must all surface as the same
  // exception type, so a caller needs only one catch.
  for (const char* text : {"[]", "\"text\"", "null", "{", "not json"})
    EXPECT_THROW(parseMenteeSnapshot(text), MenteeSnapshotError) << text;
  // This text is well formed but 14 characters long, so the limit of 10 refuses it. A similar text
  // without an explicit limit is read normally below.
  EXPECT_THROW(parseMenteeSnapshot(R"({"trades": []})", 10), MenteeSnapshotError);
  EXPECT_EQ(parseMenteeSnapshot(R"({"trades": [{"id": "t"}]})")->list("trades").size(), 1u);
}

TEST(MenteeSnapshot, TradeChangesPatchACopy) {
  const auto base = normalizeMenteeSnapshot(snapshotAnswer());
  // Taken before the first patch and compared after the loop, so a patch that wrote into a list
  // shared with the base would show up.
  const Json before = base->toJson();
  struct Case {
    const char* name;
    Json row;
    const char* trades;  // nullptr: the same snapshot back
  };
  // An update keeps the row's place (t3 stays second), while an unknown id goes to the end. The
  // sheet must be one the snapshot holds, which is why the same t9 is appended for s1 but ignored
  // for "other" or without a sheet.
  const Case cases[] = {
      {"an update replaces the row", {{"id", "t3"}, {"sheet_id", "s1"}, {"data", {{"c", 30}}}}, "t1 t3 t4 t5"},
      {"a new trade is appended", {{"id", "t9"}, {"sheet_id", "s1"}}, "t1 t3 t4 t5 t9"},
      {"a deletion removes it", {{"id", "t3"}, {"sheet_id", "s1"}, {"deleted_at", "2024-02-01T00:00:00Z"}},
       "t1 t4 t5"},
      {"a deleted trade not held changes nothing",
       {{"id", "t8"}, {"sheet_id", "s1"}, {"deleted_at", "2024-02-01T00:00:00Z"}}, nullptr},
      {"a trade of a sheet not in the snapshot", {{"id", "t9"}, {"sheet_id", "other"}}, nullptr},
      {"a trade without a sheet", {{"id", "t9"}}, nullptr},
      {"a row without an id", {{"sheet_id", "s1"}}, nullptr},
      {"not a row", Json::array(), nullptr},
  };
  for (const auto& c : cases) {
    const auto patched = withTradeChange(base, c.row);
    if (!c.trades) {
      // This compares pointers: a change with no effect must hand back the same object, not an
      // equal copy.
      EXPECT_EQ(patched, base) << c.name;
      continue;
    }
    ASSERT_NE(patched, base) << c.name;
    EXPECT_EQ(snapshotIds(patched->list("trades")), c.trades) << c.name;
    // The other lists are shared, not copied.
    EXPECT_EQ(&patched->list("sheets"), &base->list("sheets")) << c.name;
  }
  EXPECT_EQ(base->toJson(), before);

  // The data of a patch row is tidied like that of a pulled one: the text {"c": 31} ends up as an
  // object.
  const auto updated = withTradeChange(base, {{"id", "t3"}, {"sheet_id", "s1"}, {"data", "{\"c\": 31}"}});
  EXPECT_EQ(updated->list("trades")[1]["data"], Json({{"c", 31}}));
  // Deleting a trade takes its images along. The image of t3 was the last one left, so the list
  // becomes empty.
  const auto removed = withTradeChange(base, {{"id", "t3"}, {"sheet_id", "s1"}, {"deleted_at", "2024-02-01"}});
  EXPECT_TRUE(removed->list("trade_images").empty());
}

TEST(MenteeSnapshot, ShareRowsAreAppendedOnce) {
  const auto base = normalizeMenteeSnapshot(Json{{"shared_setups", Json::array({{{"id", "a"}}})}});
  const auto added = withSharedRow(base, "shared_setups", {{"id", "b"}, {"connection_id", "c"}});
  EXPECT_EQ(snapshotIds(added->list("shared_setups")), "a b");
  EXPECT_EQ(snapshotIds(base->list("shared_setups")), "a");
  // An id already in the list gives the same snapshot back, even though this row lacks the
  // connection_id of the first: a repeat neither adds nor replaces.
  EXPECT_EQ(withSharedRow(added, "shared_setups", {{"id", "b"}}), added);
  // The base has no such list yet, so the first row has to create it.
  const auto first = withSharedRow(base, "shared_studies", {{"id", "x"}});
  EXPECT_EQ(snapshotIds(first->list("shared_studies")), "x");
  // Without a snapshot there is nothing to add to, and the result stays null instead of a new
  // snapshot with one row.
  EXPECT_EQ(withSharedRow(nullptr, "shared_studies", {{"id", "x"}}), nullptr);
}

}  // namespace
}  // namespace vp::mentoring
