// The setups state and operations over a real database, with a recording outbox, a scripted
// cloud store and an images folder in the test's temp folder.
#include "state/providers/setups_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "domain/utils/log.h"
#include "services/sync_service.h"
#include "state/providers/sync_provider.h"
#include "state/providers/user_setups_provider.h"
#include "state/support/core_app.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;
using Entry = std::tuple<std::string, std::string, bool>;  // table, record id, silent
using Entries = std::vector<Entry>;
using Names = std::vector<std::string>;

class RecordingOutbox : public SetupOutbox {
 public:
  bool enabled = true;
  std::string failOnTable;  // enqueueing into it throws
  Entries entries;
  bool isEnabled() const override { return enabled; }
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent) override {
    if (table == failOnTable) throw std::runtime_error("outbox refused " + table);
    entries.emplace_back(table, recordId, silent);
  }
};

class ScriptedCloud : public SetupCloudFiles {
 public:
  bool answer = true;
  std::vector<std::pair<std::string, std::string>> uploads;  // file, storage path
  std::vector<std::string> deletes;
  void uploadFile(const fs::path& file, const std::string& storagePath, std::function<void(bool)> done) override {
    uploads.emplace_back(file.string(), storagePath);
    // Answers later, on the event loop, as the network does.
    QTimer::singleShot(0, [done, ok = answer] { done(ok); });
  }
  void deleteFile(const std::string& storagePath) override { deletes.push_back(storagePath); }
};

class SetupsTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    images = root / "images";
    fs::create_directories(images);
    setDebugLogSinkForTesting([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    setDebugLogSinkForTesting({});
    StateDbTest::TearDown();
  }

  // The container, with the operations over the fakes (the cloud only when `cloud` is set).
  state::ProviderContainer& ops() {
    if (!container) {
      extraOverrides.push_back(state::setupServiceProvider.overrideWith([this](state::Ref&) {
        return std::make_shared<SetupService>(db, outbox, cloud, [this] { return images; });
      }));
    }
    return c();
  }

  void addSetup(const std::string& id, const std::string& identifier, int64_t sortOrder,
                std::optional<int64_t> deletedAt = std::nullopt, const std::string& userId = kUser,
                std::optional<std::string> conditions = std::nullopt) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, conditions_json, created_at, "
               "updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?)",
               id, userId, identifier, identifier, sortOrder, conditions, deletedAt);
  }
  void addTemplateColumn(const std::string& id, const std::string& templateId, const std::string& semanticType,
                         std::optional<std::string> options, int64_t sortOrder = 0) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "dropdown_options, created_at, updated_at) VALUES (?, ?, ?, ?, 'dropdown', ?, ?, 0, 0)",
               id, templateId, id, semanticType, sortOrder, options);
  }
  std::optional<std::string> text(const std::string& sql) { return conn().queryText(sql); }
  // A live trade with its statistics row.
  void addStat(const std::string& tradeId, const std::string& setup, int64_t entryDate,
               std::optional<std::string> result = "take", std::optional<std::string> conditions = std::nullopt,
               const std::string& userId = kUser) {
    addTrade(tradeId, Json::object(), entryDate);
    conn().run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, "
               "r_value_net, setup, conditions) VALUES (?, ?, 's1', ?, ?, 1.0, ?, ?)",
               tradeId, userId, entryDate, result, setup, conditions);
  }
  fs::path writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Runs the image operation to its end.
  std::exception_ptr addImage(const std::string& setupId, const fs::path& source, const std::string& category,
                              const std::function<void()>& meanwhile = {}) {
    bool finished = false;
    std::exception_ptr error;
    state::addSetupImage(ops(), setupId, source.string(), category, [&](std::exception_ptr e) {
      error = e;
      finished = true;
    });
    if (meanwhile) meanwhile();
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(finished) << "the image operation did not end";
    return error;
  }
  static std::string what(std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
      return x.what();
    }
    return {};
  }

  ScopedCoreApplication app;
  fs::path images;
  std::shared_ptr<RecordingOutbox> outbox = std::make_shared<RecordingOutbox>();
  std::shared_ptr<ScriptedCloud> cloud;
  std::vector<std::string> lines;
};

TEST_F(SetupsTest, UserSetupsAreTheLiveOnesInSortOrderAndFollowChanges) {
  addSetup("B", "B", 2);
  addSetup("A", "A", 1);
  addSetup("gone", "gone", 0, 5);
  addSetup("theirs", "theirs", 0, std::nullopt, "someone-else");
  state::Subscription sub = c().listen(state::userSetupsProvider, [](const auto&) {});
  auto identifiers = [&] {
    Names out;
    for (const auto& s : state::StreamNotifier<state::SetupList>::liveValue(c().read(state::userSetupsProvider)))
      out.push_back(s.identifier);
    return out;
  };
  EXPECT_EQ(identifiers(), (Names{"A", "B"}));
  addSetup("C", "C", 3);
  EXPECT_EQ(identifiers(), (Names{"A", "B", "C"}));
}

TEST_F(SetupsTest, CreateSetupPlacesQueuesLogsAndReturnsTheId) {
  const std::string first = state::createSetup(ops(), "ORB", "Opening range", std::string("Breakout"));
  EXPECT_EQ(conn().queryInt("SELECT sort_order FROM setups WHERE id = '" + first + "'"), 0);
  EXPECT_EQ(text("SELECT description FROM setups WHERE id = '" + first + "'"), "Breakout");
  EXPECT_EQ(text("SELECT conditions_json FROM setups WHERE id = '" + first + "'"), std::nullopt);
  // Gaps do not matter, deleted setups do not count.
  addSetup("x", "X", 7);
  addSetup("dead", "D", 40, 5);
  const std::string second = state::createSetup(ops(), "VWAP", "Reclaim");
  EXPECT_EQ(conn().queryInt("SELECT sort_order FROM setups WHERE id = '" + second + "'"), 8);
  EXPECT_EQ(outbox->entries, (Entries{{"setups", first, false}, {"setups", second, false}}));
  const Names expected = {"createSetup: Starting creation - identifier=VWAP, name=Reclaim",
                          "createSetup: userId=dev-local-user",
                          "createSetup: Got DAO, calling createSetup...",
                          "createSetup: Created setup with id=" + second,
                          "createSetup: Enqueueing for sync...",
                          "createSetup: Done!"};
  EXPECT_EQ(Names(lines.end() - 6, lines.end()), expected);

  // Without sync nothing is queued and the enqueue line is not written.
  outbox->enabled = false;
  lines.clear();
  state::createSetup(ops(), "Off", "Off");
  EXPECT_EQ(outbox->entries.size(), 2u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "createSetup: Enqueueing for sync..."), 0);
}

TEST_F(SetupsTest, PropagationOffersTheIdentifierOncePerUserTemplateAndNeverOnASystemOne) {
  // Two sheets on the user's template, one on another user template, one on a system template.
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Sheet 2', 5, 5)", std::string(kUser));
  conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl2', ?, 'B', 0, 0)",
             std::string(kUser));
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s3', ?, 'tpl2', 'Sheet 3', 6, 6)", std::string(kUser));
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', ?, 'System', 1, 0, 0)", std::string(kUser));
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s4', ?, 'sys', 'Sheet 4', 7, 7)", std::string(kUser));
  addTemplateColumn("c1", "tpl", "SETUP", R"(["A"])");
  addTemplateColumn("c2", "tpl", "TICKER", R"(["A"])", 1);
  addTemplateColumn("c3", "tpl2", "SETUP", std::nullopt);
  addTemplateColumn("c4", "sys", "SETUP", R"(["A"])");

  const std::string id = state::createSetup(ops(), "O'Neil \"50%\"", "Quoted");
  EXPECT_EQ(text("SELECT dropdown_options FROM template_columns WHERE id = 'c1'"), R"(["A","O'Neil \"50%\""])");
  EXPECT_EQ(text("SELECT dropdown_options FROM template_columns WHERE id = 'c3'"), R"(["O'Neil \"50%\""])");
  EXPECT_EQ(text("SELECT dropdown_options FROM template_columns WHERE id = 'c2'"), R"(["A"])");
  EXPECT_EQ(text("SELECT dropdown_options FROM template_columns WHERE id = 'c4'"), R"(["A"])") << "system template";
  // Newest sheet first: tpl2, then tpl (once, though two sheets use it).
  EXPECT_EQ(outbox->entries, (Entries{{"setups", id, false}, {"template_columns", "c3", true},
                                      {"template_columns", "c1", true}}));

  // An identifier already offered leaves the column and the outbox alone.
  outbox->entries.clear();
  const std::string updatedBefore = *text("SELECT updated_at FROM template_columns WHERE id = 'c1'");
  const std::string again = state::createSetup(ops(), "A", "Again");
  EXPECT_EQ(text("SELECT dropdown_options FROM template_columns WHERE id = 'c1'"), R"(["A","O'Neil \"50%\""])");
  EXPECT_EQ(text("SELECT updated_at FROM template_columns WHERE id = 'c1'"), updatedBefore);
  EXPECT_EQ(outbox->entries, (Entries{{"setups", again, false}, {"template_columns", "c3", true}}));
}

TEST_F(SetupsTest, CreationSurvivesAFailingPropagation) {
  addTemplateColumn("c1", "tpl", "SETUP", R"([])");
  outbox->failOnTable = "template_columns";
  std::string id;
  ASSERT_NO_THROW(id = state::createSetup(ops(), "ORB", "Opening range"));
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setups WHERE id = '" + id + "' AND deleted_at IS NULL"), 1);
  const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("createSetup: propagation failed (non-fatal): outbox refused template_columns\n", 0) == 0;
  });
  EXPECT_TRUE(logged);
  EXPECT_EQ(lines.back(), "createSetup: Done!");
  // The store's own failure does reach the caller.
  outbox->failOnTable = "setups";
  EXPECT_THROW(state::createSetup(ops(), "Other", "Other"), std::runtime_error);
}

TEST_F(SetupsTest, EveryContentWriterButUpdateSetupInvalidatesTheOneShotRead) {
  addSetup("st", "ORB", 0);
  auto name = [&] { return c().read(state::setupProvider("st")).value->value().name; };
  auto renameBehind = [&](const std::string& n) { conn().run("UPDATE setups SET name = ? WHERE id = 'st'", n); };
  ops();
  struct Case {
    const char* writer;
    std::function<void()> run;
    bool invalidates;
  };
  const Case cases[] = {
      {"updateSetup", [&] { state::updateSetup(c(), "st", db::SetupChanges{}); }, false},
      {"updateSetupField", [&] { state::updateSetupField(c(), "st", "entryRules", "Wait"); }, true},
      {"updateSetupField with an unknown key", [&] { state::updateSetupField(c(), "st", "bogus", "x"); }, true},
      {"updateCustomSection", [&] { conn().run(R"(UPDATE setups SET custom_sections_json = '[{"id":"a"}]')");
                                     state::updateCustomSection(c(), "st", "a", db::present(std::optional<std::string>("b"))); },
       true},
      {"updateSetupConditions", [&] { state::updateSetupConditions(c(), "st", SetupConditions{{"M"}, {}, {}}); }, true},
      {"_enqueueSetupSync", [&] { state::_enqueueSetupSync(c(), "st"); }, true},
  };
  int round = 0;
  for (const auto& tc : cases) {
    const std::string before = name();
    const std::string next = "name " + std::to_string(++round);
    renameBehind(next);
    tc.run();
    EXPECT_EQ(name(), tc.invalidates ? next : before) << tc.writer;
    c().invalidate(state::setupProvider("st"));
  }
  EXPECT_EQ(text("SELECT entry_rules FROM setups WHERE id = 'st'"), "Wait");
  EXPECT_EQ(text("SELECT conditions_json FROM setups WHERE id = 'st'"), R"({"must_have":["M"],"good":[],"avoid":[]})");
}

TEST_F(SetupsTest, SectionWritesAndUnknownKeysOrIdsWriteNothing) {
  addSetup("st", "ORB", 0);
  conn().run(R"(UPDATE setups SET custom_sections_json = ? WHERE id = 'st')",
             std::string(R"([{"id":"s1","title":"One","body":"old","sortOrder":1,"x":[1]},"junk",)"
                         R"({"id":"s2","title":"Two","body":"keep","sortOrder":0}])"));
  auto row = [&] {
    return text("SELECT custom_sections_json || '|' || updated_at || '|' || COALESCE(description, '-') FROM setups");
  };
  const auto before = row();
  state::updateSetupField(ops(), "st", "bogus", "text");
  state::updateCustomSection(c(), "st", "nope", db::present(std::optional<std::string>("x")));
  state::updateCustomSection(c(), "missing-setup", "s1", db::present(std::optional<std::string>("x")));
  EXPECT_EQ(row(), before);
  EXPECT_TRUE(outbox->entries.empty());

  state::updateCustomSection(c(), "st", "s1", db::present(std::optional<std::string>("new ✓")));
  EXPECT_EQ(text("SELECT custom_sections_json FROM setups"),
            R"([{"id":"s1","title":"One","body":"new ✓","sortOrder":1,"x":[1]},{"id":"s2","title":"Two","body":"keep","sortOrder":0}])")
      << "stored order kept, the non-object dropped, unknown keys kept";
  state::updateCustomSection(c(), "st", "s2", db::present(std::optional<std::string>()));
  EXPECT_EQ(text("SELECT json_extract(custom_sections_json, '$[1].body') IS NULL AND "
                 "json_type(custom_sections_json, '$[1].body') = 'null' FROM setups"),
            "1");
  state::updateSetupField(c(), "st", "description", "");
  EXPECT_EQ(text("SELECT description FROM setups"), "") << "stored as passed";
  EXPECT_EQ(outbox->entries, (Entries{{"setups", "st", false}, {"setups", "st", false}, {"setups", "st", false}}));

  state::updateSetupConditions(c(), "st", SetupConditions::empty());
  EXPECT_EQ(text("SELECT conditions_json IS NULL FROM setups"), "1");
}

TEST_F(SetupsTest, DeleteSetupSoftDeletesItAndItsImagesAndQueuesOnlyTheSetup) {
  addSetup("st", "ORB", 0);
  conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, file_name, created_at) "
             "VALUES ('i1', 'st', ?, 'p', 'f.png', 0)", std::string(kUser));
  state::deleteSetup(ops(), "st");
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setups WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setup_images WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(outbox->entries, (Entries{{"setups", "st", false}}));
  EXPECT_FALSE(c().read(state::setupProvider("st")).value->has_value());
}

TEST_F(SetupsTest, AddedImagesAreCopiedIntoTheSetupsFolderQueuedAndUploaded) {
  addSetup("st", "ORB", 0);
  const auto source = writeFile(root / "in" / "Shot.JPG", "jpeg bytes");
  cloud = std::make_shared<ScriptedCloud>();
  for (const bool stored : {true, false}) {
    cloud->answer = stored;
    outbox->entries.clear();
    ASSERT_EQ(addImage("st", source, "good_entry"), nullptr);
    const std::string id = *text("SELECT id FROM setup_images ORDER BY rowid DESC LIMIT 1");
    const fs::path copy = images / "setups" / "st" / (id + ".jpg");
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(text("SELECT local_path FROM setup_images WHERE id = '" + id + "'"), copy.string());
    EXPECT_EQ(text("SELECT file_name || '|' || file_size || '|' || category || '|' || sort_order || '|' || "
                   "COALESCE(caption, 'none') FROM setup_images WHERE id = '" + id + "'"),
              id + ".jpg|10|good_entry|0|none");
    const std::string key = "users/dev-local-user/setups/st/" + id + ".jpg";
    EXPECT_EQ(text("SELECT storage_path FROM setup_images WHERE id = '" + id + "'"), key);
    EXPECT_EQ(cloud->uploads.back(), std::make_pair(copy.string(), key));
    EXPECT_EQ(text("SELECT uploaded_at IS NOT NULL FROM setup_images WHERE id = '" + id + "'"), stored ? "1" : "0")
        << "a failed upload leaves the row pending";
    // A stored file queues its row again: the upload mark must reach the cloud even when the
    // row was pushed while the file was on its way; a failed upload queues nothing more.
    const Entries queued = stored ? Entries{{"setup_images", id, false}, {"setup_images", id, false}}
                                  : Entries{{"setup_images", id, false}};
    EXPECT_EQ(outbox->entries, queued);
  }
  // Without cloud storage nothing is uploaded.
  cloud.reset();
  container.reset();
  extraOverrides.clear();
  ASSERT_EQ(addImage("st", source, "general"), nullptr);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setup_images WHERE uploaded_at IS NULL"), 2);
}

TEST_F(SetupsTest, ImageBadInputs) {
  addSetup("st", "ORB", 0);
  // A picture that cannot be decoded is copied unchanged.
  const std::string garbage(20'000, 'g');
  const auto fake = writeFile(root / "in" / "fake.PNG", garbage);
  ASSERT_EQ(addImage("st", fake, "general"), nullptr);
  const std::string id = *text("SELECT id FROM setup_images");
  EXPECT_EQ(text("SELECT file_size FROM setup_images"), "20000");
  std::ifstream copied(images / "setups" / "st" / (id + ".png"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), garbage);

  // The setup deleted meanwhile: its row still exists, so the image row is written.
  const auto source = writeFile(root / "in" / "a.jpg", "jpeg");
  ASSERT_EQ(addImage("st", source, "general", [&] { state::deleteSetup(c(), "st"); }), nullptr);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setup_images WHERE setup_id = 'st'"), 2);

  // A failed row write removes the copy again.
  addSetup("st2", "Other", 1);
  conn().execute("CREATE TEMP TRIGGER refuse_image BEFORE INSERT ON setup_images BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_NE(what(addImage("st2", source, "general")).find("refused"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(images / "setups" / "st2"));
  conn().execute("DROP TRIGGER refuse_image");

  // An images folder that cannot be written: a clear error and no row.
  fs::remove_all(images / "setups");
  writeFile(images / "setups", "a file where the folder belongs");
  EXPECT_FALSE(what(addImage("st2", source, "general")).empty());
  // A missing source, a setup id that is not one folder name.
  EXPECT_NE(what(addImage("st2", root / "missing.png", "general")).find("not found"), std::string::npos);
  EXPECT_NE(what(addImage("../x", source, "general")).find("Invalid setup id"), std::string::npos);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM setup_images WHERE setup_id <> 'st'"), 0);
}

TEST_F(SetupsTest, DeletingAnImageRemovesOnlyAFileInsideTheImagesFolder) {
  addSetup("st", "ORB", 0);
  cloud = std::make_shared<ScriptedCloud>();
  const fs::path inside = writeFile(images / "setups" / "st" / "in.png", "x");
  const fs::path outside = writeFile(root / "elsewhere" / "keep.png", "mine");
  const fs::path gone = images / "setups" / "st" / "gone.png";
  struct Case {
    const char* id;
    std::optional<std::string> localPath;
    bool fileStays;
  };
  const Case cases[] = {{"inside", inside.string(), false},
                        {"outside", outside.string(), true},
                        {"gone", gone.string(), false},
                        {"none", std::nullopt, false}};
  for (const auto& tc : cases)
    conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, created_at) "
               "VALUES (?, 'st', ?, ?, ?, 'f', 0)",
               std::string(tc.id), std::string(kUser), "users/u/setups/st/" + std::string(tc.id), tc.localPath);
  for (const auto& tc : cases) {
    outbox->entries.clear();
    ASSERT_NO_THROW(state::deleteSetupImage(ops(), tc.id)) << tc.id;
    EXPECT_EQ(text(std::string("SELECT deleted_at IS NOT NULL AND updated_at IS NULL FROM setup_images WHERE id = '") +
                   tc.id + "'"),
              "1")
        << tc.id;
    EXPECT_EQ(outbox->entries, (Entries{{"setup_images", tc.id, false}})) << tc.id;
    EXPECT_EQ(cloud->deletes.back(), "users/u/setups/st/" + std::string(tc.id));
    if (tc.localPath) { EXPECT_EQ(fs::exists(*tc.localPath), tc.fileStays) << tc.id; }
  }
  // Unknown or already deleted: nothing happens.
  outbox->entries.clear();
  state::deleteSetupImage(c(), "inside");
  state::deleteSetupImage(c(), "nope");
  EXPECT_TRUE(outbox->entries.empty());
  EXPECT_EQ(cloud->deletes.size(), 4u);

  state::updateImageCaption(c(), "inside", std::string("Note"));
  EXPECT_EQ(text("SELECT caption FROM setup_images WHERE id = 'inside'"), "Note");
  EXPECT_EQ(outbox->entries, (Entries{{"setup_images", "inside", false}}));
}

TEST_F(SetupsTest, ImagesByCategoryStartWithTheFiveBuiltInKeys) {
  addSetup("st", "ORB", 0);
  state::Subscription keep = c().listen(state::setupImagesByCategoryProvider("st"), [](const auto&) {});
  auto keys = [&] {
    Names out;
    for (const auto& [key, list] : c().read(state::setupImagesByCategoryProvider("st"))) out.push_back(key);
    return out;
  };
  const Names builtIn = {"good_entry", "bad_entry", "good_formation", "bad_formation", "general"};
  EXPECT_EQ(keys(), builtIn);
  for (const char* id : {"a", "b", "c"})
    conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, file_name, category, created_at) "
               "VALUES (?, 'st', ?, 'p', 'f', ?, 0)",
               std::string(id), std::string(kUser), std::string(*id == 'b' ? "general" : "custom_1"));
  Names withCustom = builtIn;
  withCustom.push_back("custom_1");
  EXPECT_EQ(keys(), withCustom);
  const auto& byCategory = c().read(state::setupImagesByCategoryProvider("st"));
  ASSERT_EQ(byCategory[5].second.size(), 2u);
  EXPECT_EQ(byCategory[5].second[0].id, "a");
  EXPECT_EQ(byCategory[4].second.size(), 1u);
}

TEST_F(SetupsTest, StatisticsFollowExactlyTheIdentifiersLiveTrades) {
  const std::string quoted = "O'Neil \"50%\"";
  addStat("t1", quoted, 100, "take", R"(["Trend"])");
  addStat("t2", quoted, 300, "stop", R"(["Gap"])");
  addStat("t3", "O'Neil \"50\"", 200);
  addStat("t4", "o'neil \"50%\"", 200);
  addStat("t5", quoted + " ", 200);
  addStat("t6", quoted, 250);
  conn().run("UPDATE trades SET deleted_at = 9 WHERE id = 't6'");
  addStat("t7", quoted, 260, "take", std::nullopt, "someone-else");
  state::Subscription keep = c().listen(state::setupTradeStatsProvider(quoted), [](const auto&) {});
  auto ids = [&] {
    Names out;
    for (const auto& r : state::setupTradeStatsRowsOf(c().read(state::setupTradeStatsProvider(quoted))))
      out.push_back(r.tradeId);
    return out;
  };
  EXPECT_EQ(ids(), (Names{"t2", "t1"})) << "exact match, live trades, newest entry first";
  const auto& summary = c().read(state::setupSummaryProvider(quoted));
  ASSERT_TRUE(summary.hasValue());
  EXPECT_EQ(summary.value->tradesCount, 2);
  EXPECT_DOUBLE_EQ(summary.value->winRateTrades, 50.0);

  // No live setup with the identifier: no analytics, whatever trades carry it.
  EXPECT_TRUE(c().read(state::setupConditionAnalyticsProvider(quoted)).value->empty());
  addSetup("st", quoted, 0, std::nullopt, kUser, std::string(R"({"must_have":["Trend"],"good":[],"avoid":["Gap"]})"));
  const auto& analytics = *c().read(state::setupConditionAnalyticsProvider(quoted)).value;
  ASSERT_EQ(analytics.size(), 2u);
  EXPECT_EQ(analytics[0].condition, "Trend");
  EXPECT_EQ(analytics[0].group, ConditionGroup::mustHave);
  EXPECT_DOUBLE_EQ(analytics[0].frequency, 0.5);
}

TEST_F(SetupsTest, AnalyticsRecomputeOnlyWhenTheirRowsOrConditionsChange) {
  addSetup("st", "ORB", 0, std::nullopt, kUser, std::string(R"({"must_have":["Trend"]})"));
  addStat("t1", "ORB", 100, "take", R"(["Trend"])");
  int made = 0;
  state::Subscription keep =
      c().listen(state::setupConditionAnalyticsProvider("ORB"), [&](const auto&) { ++made; });
  ASSERT_EQ(c().read(state::setupConditionAnalyticsProvider("ORB")).value->size(), 1u);
  made = 0;
  addSetup("other", "VWAP", 1);                      // another setup
  conn().run("UPDATE setups SET name = 'Renamed' WHERE id = 'st'");  // not its conditions
  addStat("t2", "VWAP", 100);                        // another setup's trade
  EXPECT_EQ(made, 0);
  conn().run(R"(UPDATE setups SET conditions_json = '{"must_have":["Trend","Gap"]}' WHERE id = 'st')");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(c().read(state::setupConditionAnalyticsProvider("ORB")).value->size(), 2u);
  addStat("t3", "ORB", 200, "stop");
  EXPECT_EQ(made, 2);
}

TEST_F(SetupsTest, AStatisticsStreamErrorGivesEmptyValuesAndReachesTheScreen) {
  extraOverrides.push_back(state::setupTradeStatsProvider.overrideWith(
      [](state::Ref&, const std::string&) { return state::StreamNotifier<state::SetupTradeStatsRows>::failed("disk I/O error"); }));
  addSetup("st", "ORB", 0, std::nullopt, kUser, std::string(R"({"must_have":["Trend"]})"));
  const auto& summary = c().read(state::setupSummaryProvider("ORB"));
  EXPECT_TRUE(summary.hasError());
  EXPECT_EQ(summary.error, "disk I/O error");
  EXPECT_EQ(summary.value, SummaryMetrics{});
  const auto& analytics = c().read(state::setupConditionAnalyticsProvider("ORB"));
  EXPECT_TRUE(analytics.hasError());
  EXPECT_TRUE(analytics.value->empty());
}

TEST_F(SetupsTest, LargeStatisticsComeFromAWorkerAsTheyWouldAtOnceAndTheLatestRowsWin) {
  // Over one row the figures go to a worker; the same figures computed at once are the reference.
  extraOverrides.push_back(state::setupStatisticsInlineRowsProvider.overrideWithValue(size_t(1)));
  addSetup("st", "ORB", 0, std::nullopt, kUser, std::string(R"({"must_have":["Trend"],"avoid":["Gap"]})"));
  addStat("t1", "ORB", 100, "take", R"(["Trend"])");
  addStat("t2", "ORB", 200, "stop", R"(["Gap"])");
  addStat("t3", "ORB", 300, "take", R"(["Trend","Gap"])");
  const auto summary = [&] { return c().read(state::setupSummaryProvider("ORB")); };
  const auto analytics = [&] { return c().read(state::setupConditionAnalyticsProvider("ORB")); };
  const auto settled = [&] {
    QElapsedTimer timer;
    timer.start();
    while ((summary().isLoading() || analytics().isLoading()) && timer.elapsed() < 10'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !summary().isLoading() && !analytics().isLoading();
  };
  const auto atOnce = [&] {
    state::ProviderContainer reference({state::databaseProvider.overrideWithValue(db),
                                        state::preferencesStoreProvider.overrideWithValue(prefs)});
    state::Subscription keepRows = reference.listen(state::userSetupsProvider, [](const auto&) {});
    return std::make_pair(*reference.read(state::setupSummaryProvider("ORB")).value,
                          *reference.read(state::setupConditionAnalyticsProvider("ORB")).value);
  };
  int heard = 0;
  state::Subscription keepSummary = c().listen(state::setupSummaryProvider("ORB"), [&](const auto&) { ++heard; });
  state::Subscription keepAnalytics = c().listen(state::setupConditionAnalyticsProvider("ORB"), [](const auto&) {});

  // While the worker computes: loading, with the figures of no trades.
  EXPECT_TRUE(summary().isLoading());
  EXPECT_EQ(summary().value, SummaryMetrics{});
  EXPECT_TRUE(analytics().isLoading());
  EXPECT_TRUE(analytics().value->empty());
  ASSERT_TRUE(settled());
  EXPECT_GE(heard, 1) << "the landing wakes the listeners";
  auto expected = atOnce();
  EXPECT_EQ(expected.first.tradesCount, 3);
  EXPECT_EQ(summary().value, expected.first);
  EXPECT_EQ(analytics().value, expected.second);
  EXPECT_EQ(analytics().value->size(), 2u);

  // A new row: the figures before stay shown while loading; two quick rows, only the last list lands.
  addStat("t4", "ORB", 400, "stop", R"(["Trend"])");
  EXPECT_TRUE(summary().isLoading());
  EXPECT_EQ(summary().value, expected.first);
  addStat("t5", "ORB", 500, "take", std::nullopt);
  ASSERT_TRUE(settled());
  expected = atOnce();
  EXPECT_EQ(expected.first.tradesCount, 5);
  EXPECT_EQ(summary().value, expected.first);
  EXPECT_EQ(analytics().value, expected.second);

  // Only the setup's conditions change: the analytics follow, the summary stays.
  conn().run(R"(UPDATE setups SET conditions_json = '{"good":["Trend"]}' WHERE id = 'st')");
  ASSERT_TRUE(settled());
  ASSERT_EQ(analytics().value->size(), 1u);
  EXPECT_EQ((*analytics().value)[0].group, ConditionGroup::good);
  EXPECT_EQ(analytics().value, atOnce().second);
  EXPECT_EQ(summary().value, expected.first);
}


TEST_F(SetupsTest, OverTheSyncServiceEntriesTakeTheNamespaceOfTheirPushScope) {
  // No override of the operations: they run over the run's sync service, here a local one
  // with a signed-in user.
  extraOverrides.push_back(state::syncServiceProvider.overrideWithValue(
      std::make_shared<SyncService>(*db, std::optional<std::string>(kUser))));
  addSetup("plain", "A", 0);
  addSetup("shared", "B", 1);
  conn().execute("PRAGMA foreign_keys = OFF");
  conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('sh', 'rel', 'shared', 0)");
  conn().execute("PRAGMA foreign_keys = ON");
  state::updateSetup(c(), "plain", db::SetupChanges{});
  state::updateSetup(c(), "shared", db::SetupChanges{});
  EXPECT_EQ(text("SELECT group_concat(target_table || ':' || record_id || ':' || namespace || ':' || operation, ' ') "
                 "FROM (SELECT * FROM sync_queue ORDER BY rowid)"),
            "setups:plain:general:upsert setups:shared:mentor:upsert");
}

}  // namespace
}  // namespace vp::state_tests
