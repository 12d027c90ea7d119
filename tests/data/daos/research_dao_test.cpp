// Studies, entries and groups: what each write stamps and recounts, the answer counts of a
// study, and the reads that must fail or stay silent.
#include "data/database/daos/research_dao.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/daos/setups_dao.h"
#include "research_fixture.h"

namespace vp::db::sheet_tests {
namespace {

TEST_F(ResearchDaoTest, StudiesAreWrittenStampedAndListedNewestUpdateFirst) {
  // All times are written as offsets from the starting clock, and the clock moves only through
  // setNow, so each expected stamp names the step that made it.
  const int64_t t0 = clockSeconds.load();
  const std::string a = addStudy("A");
  setNow(t0 + 10);
  NewStudy full;
  full.userId = "u1";
  full.name = "B";
  full.description = "why";
  full.templateId = "tpl";
  full.source = "charts";
  full.tradeFilter = R"({"period":"All time"})";
  const std::string b = dao().createStudy(full);
  const auto study = *dao().getStudy(b);
  EXPECT_EQ(study.name, "B");
  EXPECT_EQ(study.description, "why");
  EXPECT_EQ(study.source, "charts");
  EXPECT_EQ(study.tradeFilter, full.tradeFilter);
  // Not set on the NewStudy: the icon falls back to a default, while ticker and color stay empty.
  EXPECT_EQ(study.icon, "bar_chart");
  EXPECT_EQ(study.entryCount, 0);
  EXPECT_EQ(study.ticker, std::nullopt);
  EXPECT_EQ(study.color, std::nullopt);
  EXPECT_EQ(study.createdAt, t0 + 10);
  EXPECT_EQ(study.updatedAt, t0 + 10);

  std::vector<std::vector<ResearchStudy>> seen;
  // Keeps each delivery, not only the last one, so that both the number of runs and the order at
  // each point can be checked.
  auto watch = dao().watchStudies("u1", [&](const std::vector<ResearchStudy>& rows) { seen.push_back(rows); });
  setNow(t0 + 20);
  StudyChanges clear;
  clear.clearDescription = true;
  dao().updateStudy(b, clear);  // nothing but the stamp and the cleared description
  StudyChanges rename;
  rename.name = "A2";
  // A new description together with the clear flag: the given value wins. The flag only has an
  // effect when no value comes with it.
  rename.description = "kept over clear";
  rename.clearDescription = true;
  setNow(t0 + 30);
  dao().updateStudy(a, rename);
  EXPECT_EQ(dao().getStudy(b)->description, std::nullopt);
  EXPECT_EQ(dao().getStudy(b)->tradeFilter, full.tradeFilter);
  EXPECT_EQ(dao().getStudy(b)->updatedAt, t0 + 20);
  EXPECT_EQ(dao().getStudy(a)->description, "kept over clear");
  // One delivery at the start and one for each of the two updates. At first B leads with t0+10
  // against t0; after the rename A leads with t0+30 against t0+20. The assertion stops the test
  // before seen[2] could be read out of range.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].front().id, b);
  EXPECT_EQ(seen[2].front().id, a);
  EXPECT_EQ(seen[2].front().name, "A2");
  watch->stop();

  // The entries of a deleted study go with it, stamped alike; updated_at stays.
  const std::string kept = dao().createEntry(Json::object(), a, "u1");
  // Deleted at t0+30, well before its study. Deleting the study stamps this entry again, so its
  // deletion time ends up as t0+50 like that of the live one.
  dao().deleteEntry(kept);
  setNow(t0 + 40);
  const std::string live = dao().createEntry(Json::object(), a, "u1");
  setNow(t0 + 50);
  dao().deleteStudy(a);
  EXPECT_EQ(dao().getStudy(a)->deletedAt, t0 + 50);
  // The t0+40 comes from creating the last entry, which touches the study. The deletion itself is
  // recorded only in deleted_at.
  EXPECT_EQ(dao().getStudy(a)->updatedAt, t0 + 40);
  EXPECT_EQ(dao().getEntryRaw(live)->deletedAt, t0 + 50);
  EXPECT_EQ(dao().getEntryRaw(kept)->deletedAt, t0 + 50);
  EXPECT_EQ(dao().getEntryRaw(live)->updatedAt, t0 + 40);
  // The plain list and the count see live studies only, whereas the two "ForUser" lists also
  // return the deleted study and its deleted entries. A lookup by id, as above, finds deleted
  // studies too.
  EXPECT_EQ(dao().getStudies("u1").size(), 1u);
  EXPECT_EQ(dao().countStudiesForUser("u1"), 1);
  EXPECT_EQ(dao().getAllStudiesForUser("u1").size(), 2u);
  EXPECT_EQ(dao().getAllEntriesForUser("u1").size(), 2u);
  EXPECT_TRUE(dao().getStudyRaw(a).has_value());
}

TEST_F(ResearchDaoTest, EntriesTakeTheNextLiveSortOrderAndRecountTheirStudy) {
  const std::string study = addStudy();
  const int64_t t0 = clockSeconds.load();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    setNow(t0 + i);
    // The clock moves by one for each entry, so the last one has updated_at t0+2, which the delete
    // below must leave alone.
    ids.push_back(dao().createEntry(*parseJson(R"({"q":"x"})"), study, "u1", ny(2024, 3, 1), std::string("ES")));
  }
  EXPECT_EQ(dao().getStudy(study)->entryCount, 3);
  setNow(t0 + 10);
  dao().deleteEntry(ids[2]);
  EXPECT_EQ(dao().getEntryRaw(ids[2])->deletedAt, t0 + 10);
  EXPECT_EQ(dao().getEntryRaw(ids[2])->updatedAt, t0 + 2);
  // A delete lowers the stored count from 3 to 2 and stamps the study, although the entry itself
  // keeps its own updated_at.
  EXPECT_EQ(dao().getStudy(study)->entryCount, 2);
  EXPECT_EQ(dao().getStudy(study)->updatedAt, t0 + 10);
  setNow(t0 + 20);
  const std::string next = dao().createEntry(Json::object(), study, "u1");
  const auto entry = *dao().getEntryRaw(next);
  // The live entries hold 0 and 1, so the new one gets 2, the same number as the deleted entry.
  // Sort orders are therefore not unique once deleted rows are looked at as well.
  EXPECT_EQ(entry.sortOrder, 2);
  EXPECT_EQ(entry.entryDate, std::nullopt);
  EXPECT_EQ(entry.ticker, std::nullopt);
  EXPECT_EQ(entry.tradeId, std::nullopt);
  EXPECT_TRUE(entry.annotationsVisible);
  EXPECT_EQ(dao().getStudy(study)->entryCount, 3);
  EXPECT_EQ(dao().getStudy(study)->updatedAt, t0 + 20);
  // Display order: sort order, then newest entry date.
  conn().run("UPDATE research_entries SET sort_order = 0, entry_date = ? WHERE id = ?", ny(2024, 3, 2), ids[1]);
  EXPECT_EQ(idsOf(dao().getEntriesForStudy(study)), (std::vector<std::string>{ids[1], ids[0], next}));
}

TEST_F(ResearchDaoTest, EntryUpdatesWriteOnlyWhatIsGiven) {
  const std::string study = addStudy();
  const std::string id = dao().createEntry(*parseJson(R"({"q":"x"})"), study, "u1", int64_t{100}, std::string("ES"));
  EntryChanges first;
  // A given session is written without setting updateSession; the flag is needed only to store "no
  // session", as clearSession does below.
  first.session = "NY";
  first.screenshotPath = "/shots/a.png";
  dao().updateEntry(id, first);
  // Storage path, annotations and visibility each have their own setters. They get values other
  // than the defaults here, so that an updateEntry which reset them would be noticed in the loop.
  dao().setScreenshotStoragePath(id, "users/u1/research/a.png");
  dao().updateEntryAnnotations(id, std::string(R"({"shapes":[]})"), false);

  struct Step {
    const char* name;
    EntryChanges changes;
    std::function<void(const ResearchEntry&)> check;
  };
  EntryChanges data;
  data.data = *parseJson(R"({"q":"y"})");
  EntryChanges clearSession;
  clearSession.updateSession = true;
  EntryChanges clearShot;
  clearShot.clearScreenshot = true;
  EntryChanges dateAndTicker;
  dateAndTicker.entryDate = 200;
  dateAndTicker.ticker = "NQ";
  // The steps run in order on one entry, so each check can also look at what an earlier step left:
  // after the data step the session is still "NY", and after clearing the session the ticker is
  // still "ES".
  const Step steps[] = {
      {"data", data, [](const ResearchEntry& e) { EXPECT_EQ(e.data, *parseJson(R"({"q":"y"})")); EXPECT_EQ(e.session, "NY"); }},
      {"clear session", clearSession, [](const ResearchEntry& e) { EXPECT_EQ(e.session, std::nullopt); EXPECT_EQ(e.ticker, "ES"); }},
      {"clear screenshot", clearShot, [](const ResearchEntry& e) { EXPECT_EQ(e.screenshotPath, std::nullopt); }},
      {"date and ticker", dateAndTicker, [](const ResearchEntry& e) { EXPECT_EQ(e.entryDate, 200); EXPECT_EQ(e.ticker, "NQ"); }},
  };
  int64_t now = clockSeconds.load();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Moved on before each step; with a standing clock, a step that forgot to stamp would still
    // match.
    setNow(++now);
    dao().updateEntry(id, s.changes);
    const auto e = *dao().getEntryRaw(id);
    s.check(e);
    EXPECT_EQ(e.updatedAt, now);
    // Never touched by updateEntry.
    EXPECT_EQ(e.screenshotStoragePath, "users/u1/research/a.png");
    EXPECT_EQ(e.annotationsJson, R"({"shapes":[]})");
    EXPECT_FALSE(e.annotationsVisible);
    EXPECT_EQ(e.sortOrder, 0);
  }
}

TEST_F(ResearchDaoTest, PendingScreenshotsAreLiveUnuploadedEntriesInStoredOrder) {
  const std::string a = addStudy("A");
  const std::string b = addStudy("B");
  std::vector<std::string> ids;
  for (int i = 0; i < 14; ++i) {
    // Odd numbers go to study b and even ones to a, so the entries of the two studies alternate in
    // stored order.
    const std::string id = dao().createEntry(Json::object(), i % 2 ? b : a, "u1");
    EntryChanges shot;
    shot.screenshotPath = "/s/" + std::to_string(i) + ".png";
    dao().updateEntry(id, shot);
    ids.push_back(id);
  }
  dao().createEntry(Json::object(), a, "u1");  // no screenshot
  dao().setScreenshotStoragePath(ids[0], "key0");
  dao().deleteEntry(ids[1]);
  const auto pending = dao().getEntriesWithPendingScreenshots("u1");
  // Entry 0 is uploaded and entry 1 deleted, which leaves twelve candidates, 2 to 13. Ten come
  // back, 2 to 11, so a single call does not return them all, and the rest have to wait for a
  // later call.
  EXPECT_EQ(idsOf(pending), std::vector<std::string>(ids.begin() + 2, ids.begin() + 12));
  EXPECT_TRUE(dao().getEntriesWithPendingScreenshots("u2").empty());
  // A study named twice does not double its entries, and an unknown one adds none. Entry 13 is
  // included although the call above stopped at 11, so the studies are filtered before any
  // cut-off.
  const auto ofB = dao().getEntriesWithPendingScreenshotsForStudies("u1", {b, b, "unknown"});
  EXPECT_EQ(idsOf(ofB), (std::vector<std::string>{ids[3], ids[5], ids[7], ids[9], ids[11], ids[13]}));
  // An empty list of studies means no entries, not "no filter".
  EXPECT_TRUE(dao().getEntriesWithPendingScreenshotsForStudies("u1", {}).empty());
}

TEST_F(ResearchDaoTest, RenamingAnOptionRewritesSingleAnswersAndListElements) {
  const std::string study = addStudy();
  const int64_t t0 = clockSeconds.load();
  struct Row {
    const char* data;
    const char* after;  // null: unchanged and not written
  };
  // The first two rows show that only the named field changes and that each matching list element
  // is replaced, even twice in one list. The others must stay as they are: another answer, another
  // letter case, another field, and null.
  const Row rows[] = {
      {R"({"c":"A","d":"A"})", R"({"c":"Alpha","d":"A"})"},
      {R"({"c":["B","A","A"]})", R"({"c":["B","Alpha","Alpha"]})"},
      {R"({"c":"B"})", nullptr},
      {R"({"c":"a"})", nullptr},
      {R"({"d":"A"})", nullptr},
      {R"({"c":null})", nullptr},
  };
  std::vector<std::string> ids;
  for (const Row& r : rows) ids.push_back(dao().createEntry(*parseJson(r.data), study, "u1"));
  const std::string deleted = dao().createEntry(*parseJson(R"({"c":"A"})"), study, "u1");
  // A deleted entry keeps the old option text, so bringing such an entry back would also bring
  // back an answer that is no longer among the options.
  dao().deleteEntry(deleted);
  setNow(t0 + 5);
  dao().renameOptionInEntries(study, "c", "A", "Alpha");
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(rows[i].data);
    const auto e = *dao().getEntryRaw(ids[i]);
    EXPECT_EQ(toCompactJson(e.data), rows[i].after ? rows[i].after : rows[i].data);
    // Entries without a match keep their old stamp, t0, so a rename does not make untouched
    // entries look changed.
    EXPECT_EQ(e.updatedAt, rows[i].after ? t0 + 5 : t0);
  }
  EXPECT_EQ(toCompactJson(dao().getEntryRaw(deleted)->data), R"({"c":"A"})");
  // A list element is matched by its text form.
  const std::string numbers = dao().createEntry(*parseJson(R"({"c":[1,2.0,true]})"), study, "u1");
  dao().renameOptionInEntries(study, "c", "2.0", "two");
  dao().renameOptionInEntries(study, "c", "true", "yes");
  EXPECT_EQ(toCompactJson(dao().getEntryRaw(numbers)->data), R"({"c":[1,"two","yes"]})");
}

TEST_F(ResearchDaoTest, StatisticsCountAnswerTextsInFirstMetOrder) {
  const std::string study = addStudy();
  // The keys come in a different order in each entry and are not sorted, so the expected order b,
  // a, e, c, n, i can only come from where each key was first met.
  for (const char* data : {R"({"b":"x","a":true,"e":[]})", R"({"a":false,"b":null,"c":[]})",
                           R"({"b":"x","c":["p","q","p"],"n":2.0,"i":3,"a":true})"}) {
    dao().createEntry(*parseJson(data), study, "u1");
  }
  // The key "z" occurs only in this deleted entry, so the missing "z" below shows that deleted
  // entries are not counted.
  dao().deleteEntry(dao().createEntry(*parseJson(R"({"z":"gone"})"), study, "u1"));
  using K = StudyStatistics::KeyCounts;
  // A null answer counts under the text "null", and an empty list counts nothing but still lists
  // its key, as "e" shows. Each list element counts by itself, so the one entry with p, q, p gives
  // p 2 and q 1. The number 2.0 keeps its decimal in the text, while 3 has none.
  const StudyStatistics expected{{
      K{"b", {{"x", 2}, {"null", 1}}},
      K{"a", {{"true", 2}, {"false", 1}}},
      K{"e", {}},
      K{"c", {{"p", 2}, {"q", 1}}},
      K{"n", {{"2.0", 1}}},
      K{"i", {{"3", 1}}},
  }};
  const auto stats = dao().getStudyStatistics(study);
  EXPECT_EQ(stats, expected);
  ASSERT_NE(stats.find("c"), nullptr);
  EXPECT_EQ(stats.find("z"), nullptr);
  EXPECT_TRUE(dao().getStudyStatistics("no-such-study").keys.empty());
}

TEST_F(ResearchDaoTest, GroupsHoldStudiesUntilTheGroupGoes) {
  const int64_t t0 = clockSeconds.load();
  const std::string g = dao().createGroup("Ideas", "u1");
  const std::string other = dao().createGroup("Other", "u1");
  EXPECT_EQ(dao().getGroupRaw(g)->sortOrder, 0);
  const std::string a = addStudy("A");
  const std::string b = addStudy("B");
  // Sits in the other group the whole time, to show that deleting "g" releases only its own
  // studies.
  const std::string c = addStudy("C", other);
  setNow(t0 + 10);
  dao().addStudiesToGroup({a, b}, g);
  EXPECT_EQ(dao().getStudiesInGroup(g).size(), 2u);
  EXPECT_EQ(dao().getStudy(a)->updatedAt, t0 + 10);
  // Deleted while still in the group: it drops out of getStudiesInGroup, but its row keeps the
  // group id until the group is deleted.
  dao().deleteStudy(b);
  setNow(t0 + 20);
  dao().updateGroup(g, "Better ideas");
  EXPECT_EQ(dao().getGroupRaw(g)->name, "Better ideas");
  EXPECT_EQ(dao().getGroupRaw(g)->updatedAt, t0 + 20);
  EXPECT_EQ(dao().getStudiesInGroup(g).size(), 1u);

  std::vector<size_t> sizes;
  auto watch = dao().watchGroups("u1", [&](const std::vector<ResearchGroup>& rows) { sizes.push_back(rows.size()); });
  setNow(t0 + 30);
  dao().deleteGroup(g);
  // Two groups at first, then one after the delete. Exactly one further delivery is expected,
  // although the delete also rewrites the studies of the group.
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(dao().getGroupRaw(g)->deletedAt, t0 + 30);
  EXPECT_EQ(dao().getGroupRaw(g)->updatedAt, t0 + 20);
  // The soft-deleted study "b" is released and stamped as well, hence the raw read. Otherwise it
  // would go on pointing at a deleted group.
  for (const std::string& id : {a, b}) {
    EXPECT_EQ(dao().getStudyRaw(id)->groupId, std::nullopt);
    EXPECT_EQ(dao().getStudyRaw(id)->updatedAt, t0 + 30);
  }
  EXPECT_EQ(dao().getStudy(c)->groupId, other);
  EXPECT_EQ(dao().getAllGroupsForUser("u1").size(), 2u);
  setNow(t0 + 40);
  dao().removeStudyFromGroup(c);
  EXPECT_EQ(dao().getStudy(c)->groupId, std::nullopt);
  EXPECT_EQ(dao().getStudy(c)->updatedAt, t0 + 40);
}

TEST_F(ResearchDaoTest, UnknownIdsChangeNothingAndDoNotThrow) {
  const std::string study = addStudy();
  // Holds the answer "A" under "q" on purpose: the rename for the unknown study "nope" uses the
  // same key and option, and must not reach this entry.
  dao().createEntry(*parseJson(R"({"q":"A"})"), study, "u1");
  const std::string group = dao().createGroup("G", "u1");
  const std::string setup = db->setupsDao().createSetup("ORB", "Opening range", "u1");
  // Moves the clock away from the times of the setup, so that a call which stamps some row by
  // mistake shows up as a difference in the snapshot.
  setNow(clockSeconds.load() + 100);
  const std::string before = snapshot();
  SetupsDao& setups = db->setupsDao();
  SetupChanges setupChanges;
  setupChanges.name = "x";
  EntryChanges entryChanges;
  entryChanges.data = Json::object();
  StudyChanges studyChanges;
  studyChanges.name = "x";
  // The change sets carry valid values, and addStudiesToGroup gets a group that exists, so the
  // unknown id is the only thing each call can stumble over.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"updateStudy", [&] { dao().updateStudy("nope", studyChanges); }},
      {"deleteStudy", [&] { dao().deleteStudy("nope"); }},
      {"backfillTradeMetadata", [&] { dao().backfillTradeMetadata("nope"); }},
      {"updateEntry", [&] { dao().updateEntry("nope", entryChanges); }},
      {"deleteEntry", [&] { dao().deleteEntry("nope"); }},
      {"renameOptionInEntries", [&] { dao().renameOptionInEntries("nope", "q", "A", "B"); }},
      {"updateEntryAnnotations", [&] { dao().updateEntryAnnotations("nope", std::nullopt, true); }},
      {"setScreenshotStoragePath", [&] { dao().setScreenshotStoragePath("nope", "key"); }},
      {"updateGroup", [&] { dao().updateGroup("nope", "x"); }},
      {"deleteGroup", [&] { dao().deleteGroup("nope"); }},
      {"addStudiesToGroup", [&] { dao().addStudiesToGroup({"nope"}, group); }},
      {"removeStudyFromGroup", [&] { dao().removeStudyFromGroup("nope"); }},
      {"updateSetup", [&] { setups.updateSetup("nope", setupChanges); }},
      {"updateSetupCustomFields", [&] { setups.updateSetupCustomFields("nope", {}); }},
      {"softDeleteSetup", [&] { setups.softDeleteSetup("nope"); }},
      {"updateImageCaption", [&] { setups.updateImageCaption("nope", "c"); }},
      {"softDeleteImage", [&] { setups.softDeleteImage("nope"); }},
      {"markImageAsUploaded", [&] { setups.markImageAsUploaded("nope"); }},
      {"updateImageAnnotations", [&] { setups.updateImageAnnotations("nope", std::nullopt, false); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(call());
    // Compared after every single call, so the trace names the call that wrote something.
    EXPECT_EQ(snapshot(), before);
  }
  EXPECT_EQ(dao().getStudy("nope"), std::nullopt);
  EXPECT_EQ(dao().getEntryRaw("nope"), std::nullopt);
  EXPECT_EQ(setups.getSetup(setup)->name, "Opening range");
}

TEST_F(ResearchDaoTest, EntryDataThatIsNotAMapIsRefusedOnWriteAndNamedOnRead) {
  const std::string study = addStudy();
  const std::string before = snapshot();
  EXPECT_THROW(dao().createEntry(Json::array(), study, "u1"), InvalidDataError);
  // The refusal comes before anything is written, so the study's entry count and stamp are
  // unchanged too.
  EXPECT_EQ(snapshot(), before);

  const std::string good = dao().createEntry(Json::object(), study, "u1");
  EntryChanges list;
  list.data = Json::array({"a"});
  EXPECT_THROW(dao().updateEntry(good, list), InvalidDataError);
  // Raw SQL goes around the check on write and stores valid JSON that is a list. That is the only
  // way here to get a row that the reads must refuse.
  conn().run("INSERT INTO research_entries (id, study_id, user_id, data, created_at, updated_at) "
             "VALUES ('broken-row', ?, 'u1', '[1, 2]', 0, 0)",
             study);
  // One read for each path to the row: by study, through the statistics, by user and by id. A list
  // read fails as a whole and does not skip the broken row, so the good entry is not returned
  // either.
  const std::function<void()> reads[] = {
      [&] { dao().getEntriesForStudy(study); },
      [&] { dao().getStudyStatistics(study); },
      [&] { dao().getAllEntriesForUser("u1"); },
      [&] { dao().getEntryRaw("broken-row"); },
  };
  for (const auto& read : reads) {
    try {
      read();
      ADD_FAILURE() << "read a broken row";
    } catch (const InvalidDataError& e) {
      // The message has to name both the table and the row id, since a read over many rows gives
      // no other hint as to which one is broken.
      const std::string message = e.what();
      EXPECT_NE(message.find("research_entries"), std::string::npos) << message;
      EXPECT_NE(message.find("broken-row"), std::string::npos) << message;
    }
  }
  std::vector<std::exception_ptr> errors;
  // A watch does not throw at its caller. The failure of the first run goes to the error callback,
  // exactly once, and the row listener is not called at all.
  auto watch = dao().watchEntries(
      study, [](const std::vector<ResearchEntry>&) { ADD_FAILURE() << "delivered"; },
      [&](std::exception_ptr e) { errors.push_back(e); });
  EXPECT_EQ(errors.size(), 1u);
  watch->stop();
}

// The entry watch keeps its rows between runs and re-reads only those written since: after
// every kind of write its list must be the one a fresh read gives, order included.
TEST_F(ResearchDaoTest, EntryWatchMatchesAFreshReadAfterEveryKindOfWrite) {
  const std::string study = addStudy();
  const std::string other = addStudy();
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i)
    ids.push_back(dao().createEntry(Json{{"q", "v" + std::to_string(i)}}, study, "u1", int64_t(1000 + i)));
  std::vector<ResearchEntry> delivered;
  // Counted separately because the list alone cannot show a missed run when a write leaves it the
  // same.
  int deliveries = 0;
  auto watch = dao().watchEntries(study, [&](const std::vector<ResearchEntry>& rows) {
    delivered = rows;
    ++deliveries;
  });
  ASSERT_EQ(delivered.size(), 6u);

  EntryChanges edit;
  edit.data = Json{{"q", "edited"}};
  // The writes run in order and build on each other, so they cannot be rearranged: the "added"
  // step creates ids[6], which the last step uses. For the tie, ids[0] gets the sort order 3 that
  // ids[3] already has, and its date 5000 beats 1003. An empty sort order comes first because
  // SQLite sorts NULL before numbers.
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"one answer edited", [&] { dao().updateEntry(ids[2], edit); }},
      {"moved to the front by sort order",
       [&] { conn().run("UPDATE research_entries SET sort_order = -1 WHERE id = ?", ids[4]); }},
      {"same sort order, dates decide",
       [&] { conn().run("UPDATE research_entries SET sort_order = 3, entry_date = 5000 WHERE id = ?", ids[0]); }},
      {"no sort order goes first", [&] { conn().run("UPDATE research_entries SET sort_order = NULL WHERE id = ?", ids[5]); }},
      {"soft-deleted", [&] { dao().deleteEntry(ids[1]); }},
      {"added", [&] { ids.push_back(dao().createEntry(Json{{"q", "new"}}, study, "u1", int64_t(9))); }},
      {"moved to another study",
       [&] { conn().run("UPDATE research_entries SET study_id = ? WHERE id = ?", other, ids[3]); }},
      {"moved back", [&] { conn().run("UPDATE research_entries SET study_id = ? WHERE id = ?", study, ids[3]); }},
      {"another study's entry", [&] { dao().createEntry(Json::object(), other, "u1"); }},
      {"hard-deleted", [&] { conn().run("DELETE FROM research_entries WHERE id = ?", ids[0]); }},
      {"several in one transaction",
       [&] {
         // An edit, a reorder and a new entry arrive together, so the watch has to pick up all
         // three kinds of change from one commit.
         conn().transaction([&] {
           dao().updateEntry(ids[2], edit);
           conn().run("UPDATE research_entries SET sort_order = 100 WHERE id = ?", ids[4]);
           dao().createEntry(Json{{"q", "late"}}, study, "u1");
         });
       }},
      {"a rolled-back transaction",
       [&] {
         try {
           conn().transaction([&] {
             // Was written and then undone, so the text "lost" must not turn up in the delivered
             // list. Rows the watch re-read or marked during the transaction must not outlive the
             // rollback.
             conn().run("UPDATE research_entries SET data = '{\"q\":\"lost\"}' WHERE id = ?", ids[2]);
             throw std::runtime_error("rolled back");
           });
         } catch (const std::runtime_error&) {
         }
         // A later write wakes the watch.
         dao().updateEntry(ids[5], edit);
       }},
      {"another connection, then this one",
       [&] {
         {
           // The inner block closes this connection before the next write. A change made through
           // another connection does not pass through this one's update hooks, so the watch cannot
           // know from them that ids[6] is out of date.
           auto second = Connection::open(db->filePath().string());
           second->run("UPDATE research_entries SET data = '{\"q\":\"elsewhere\"}' WHERE id = ?", ids[6]);
         }
         // Touches a different entry only to wake the watch. The delivered list must then also
         // hold "elsewhere" for ids[6], so trusting the kept rows alone is not enough here.
         dao().updateEntry(ids[5], edit);
       }},
  };
  for (const auto& [what, write] : writes) {
    // Each step must cause at least one delivery, even the entry added to another study, which
    // leaves the list as it was. More than one is accepted.
    const int before = deliveries;
    write();
    EXPECT_GT(deliveries, before) << what;
    // The fresh read is the yardstick, so no expected lists have to be kept up for each step. It
    // compares whole rows and their order.
    EXPECT_EQ(delivered, dao().getEntriesForStudy(study)) << what;
  }
  watch->stop();
}

}  // namespace
}  // namespace vp::db::sheet_tests
