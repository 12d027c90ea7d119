// The setup page driven as a user drives it, offscreen, over a real database and outbox:
// its states, edit mode and its buffers, the one-press save, the delete dialog, failed
// writes, and the condition analytics card. Pictures go to build/tests/screens.
#include "presentation/screens/setups/detail/setup_detail_screen.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cmath>
#include <limits>

#include "data/database/daos/sync_queue_dao.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/setups/condition_analytics_panel.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "presentation/screens/setups/widgets/conditions_section.h"
#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/screens/setups/widgets/setup_section_editor.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "setups_widgets_fixture.h"

namespace vp::ui_tests {
namespace {

// Queues into the database's real outbox, so a rolled-back save leaves no entry.
class DbSetupOutbox : public SetupOutbox {
 public:
  explicit DbSetupOutbox(std::shared_ptr<db::AppDatabase> db) : _db(std::move(db)) {}
  bool enabled = true;
  bool isEnabled() const override { return enabled; }
  void enqueueRecord(const std::string& table, const std::string& recordId, bool silent) override {
    _db->syncQueueDao().enqueue(
        db::makeOutboxEntry(table, recordId, "upsert", state_tests::StateDbTest::kUser, nowSeconds()), silent);
  }

 private:
  std::shared_ptr<db::AppDatabase> _db;
};

class SetupDetailScreenTest : public SetupWidgetsDbTest {
 protected:
  void SetUp() override {
    SetupWidgetsDbTest::SetUp();
    outbox = std::make_shared<DbSetupOutbox>(db);
    // The fixture's service queues nothing: this one queues into the outbox.
    extraOverrides.clear();
    extraOverrides.push_back(state::setupServiceProvider.overrideWith([this](state::Ref&) {
      return std::make_shared<SetupService>(db, outbox, nullptr, [this] { return images; });
    }));
    extraOverrides.push_back(
        state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker)));
  }
  void TearDown() override {
    delete screen;
    screen = nullptr;
    SetupWidgetsDbTest::TearDown();
  }

  void addSetup(const std::string& id, const std::string& identifier, const std::string& name) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 0, 1741478400, 1741478400)",
               id, std::string(kUser), identifier, name);
  }
  void setColumn(const std::string& id, const std::string& column, std::optional<std::string> value) {
    conn().run("UPDATE setups SET " + column + " = ? WHERE id = ?", value, id);
  }
  std::optional<std::string> stored(const std::string& id, const std::string& column) {
    return conn().queryText("SELECT " + column + " FROM setups WHERE id = '" + id + "'");
  }
  int64_t queued() { return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'setups'"); }
  // A trade tagged with the setup identifier, with its conditions and R.
  void addTagged(const std::string& tradeId, const std::string& setup, const std::string& result, double r,
                 std::optional<std::string> conditions) {
    addTrade(tradeId, Json::object(), 100);
    conn().run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, "
               "r_value_net, setup, conditions) VALUES (?, ?, 's1', 100, ?, ?, ?, ?)",
               tradeId, std::string(kUser), result, r, setup, conditions);
  }

  SetupDetailScreen& open(const std::string& id, QSize size = {1200, 900}) {
    window.resize(size);
    screen = new SetupDetailScreen(c(), id, [this](const std::string& l) { locations.push_back(l); }, &window);
    screen->setGeometry(QRect(QPoint(0, 0), size));
    screen->show();
    test::settle();
    return *screen;
  }
  void grab(const QString& name) {
    test::settle();
    window.grab().save(test::screensDir() + "/" + name);
  }
  // Waits for every tile of the page's images panel to have its picture.
  void waitForPagePictures() {
    waitFor([this] {
      for (auto* section : screen->imagesPanel()->sections())
        for (auto* tile : section->tiles())
          if (!tile->pictureReady()) return false;
      return true;
    });
    test::settle();
  }
  static QStringList editorKeys(const SetupDetailScreen& s) {
    QStringList out;
    for (auto* e : s.sectionEditors()) out << e->key();
    return out;
  }

  std::shared_ptr<DbSetupOutbox> outbox;
  SetupDetailScreen* screen = nullptr;
  std::vector<std::string> locations;
};

// ---------------------------------------------------------------- states and layout

TEST_F(SetupDetailScreenTest, ViewingShowsTheStoredSetupInOrderAndWrapsBelow800) {
  addSetup("S1", "ORB", "Opening range breakout");
  setColumn("S1", "description", "Break of the first 15-minute range.");
  setColumn("S1", "entry_rules", "1. Wait for the range\n2. Enter on the retest");
  setColumn("S1", "section_title_overrides_json", R"({"exitRules":"  Management  "})");
  setColumn("S1", "custom_sections_json",
            R"([{"id":"b","title":"News","body":"Skip CPI days","sortOrder":5},{"id":"a","sortOrder":1}])");
  setColumn("S1", "conditions_json", R"({"must_have":["Trend"],"good":["Volume"],"avoid":["News"]})");
  addImageRow("S1", "img1", "good_entry", 0);
  addTagged("t1", "ORB", "take", 2.0, R"(["Trend"])");
  addTagged("t2", "ORB", "stop", -1.0, R"(["Volume"])");

  auto& s = open("S1");
  ASSERT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(s.identifierLabel()->text(), "ORB");
  EXPECT_EQ(s.nameLabel()->text(), "Opening range breakout");
  EXPECT_EQ(s.backButton()->toolTip(), "Back to setups");
  EXPECT_EQ(s.editButton()->toolTip(), "Edit");
  EXPECT_EQ(s.deleteButton()->toolTip(), "Delete setup");
  EXPECT_EQ(editorKeys(s), QStringList({"builtin_description", "builtin_marketContext", "builtin_entryRules",
                                        "builtin_exitRules", "custom_a", "custom_b"}));
  EXPECT_EQ(s.sectionEditor("builtin_exitRules")->inputs().title, "Management");
  EXPECT_EQ(s.sectionEditor("custom_a")->inputs().title, "New Section");
  EXPECT_EQ(s.sectionEditor("builtin_entryRules")->inputs().placeholder,
            "1. Wait for sweep of prev high/low\n2. FVG forms on M5\n3. Enter on retest...");
  EXPECT_EQ(s.sectionEditor("custom_b")->inputs().placeholder, "Add details...");
  EXPECT_EQ(s.addSectionButton(), nullptr);
  // The conditions stand right after the entry rules.
  EXPECT_GT(s.conditionsSection()->y(), s.sectionEditor("builtin_entryRules")->y());
  EXPECT_LT(s.conditionsSection()->y(), s.sectionEditor("builtin_exitRules")->y());
  EXPECT_LT(s.statsBanner()->y(), s.analyticsPanel()->y());
  EXPECT_EQ(s.statsBanner()->summary().tradesCount, 2);
  EXPECT_EQ(s.analyticsPanel()->view()->stats().size(), 3u);
  EXPECT_TRUE(s.metadataLabel()->text().startsWith("Created: Mar 9, 2025")) << ss(s.metadataLabel()->text());
  EXPECT_TRUE(s.metadataLabel()->text().contains("Updated: Mar 9, 2025"));

  // Wide: text and images side by side.
  EXPECT_TRUE(s.wideLayout());
  EXPECT_GT(s.imagesPanel()->x(), s.textColumn()->x() + s.textColumn()->width());
  EXPECT_LE(s.textColumn()->width() + s.imagesPanel()->width() + 24, 1000 - 48 + 1);
  waitForPagePictures();
  grab("setup_detail_viewing_1200.png");

  window.resize(700, 900);
  s.setGeometry(0, 0, 700, 900);
  test::settle();
  EXPECT_FALSE(s.wideLayout());
  EXPECT_GE(s.imagesPanel()->y(), s.textColumn()->y() + s.textColumn()->height());
  EXPECT_GT(s.metadataLabel()->y(), s.imagesPanel()->y());
  grab("setup_detail_viewing_700.png");
}

TEST_F(SetupDetailScreenTest, IdsWithoutALiveRowShowNotFoundAndGoBack) {
  addSetup("GONE", "G", "Gone");
  conn().run("UPDATE setups SET deleted_at = 5 WHERE id = 'GONE'");
  const std::string ids[] = {"01HZZZZZZZZZZZZZZZZZZZZZZZ", "GONE", std::string(5000, 'x'), "' OR 1=1 --", ""};
  for (const auto& id : ids) {
    auto& s = open(id, {900, 600});
    EXPECT_EQ(s.view(), SetupDetailScreen::View::notFound) << id.substr(0, 20);
    EXPECT_EQ(s.notFoundLabel()->text(), "Setup not found");
    if (id == "GONE") grab("setup_detail_not_found.png");
    click(s.backToSetupsButton());
    delete screen;
    screen = nullptr;
  }
  EXPECT_EQ(locations, std::vector<std::string>(std::size(ids), "/setups"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups"), 1);
}

TEST_F(SetupDetailScreenTest, AReadErrorIsShownInRed) {
  extraOverrides.push_back(state::setupProvider.overrideWith([](state::Ref&, const std::string&) {
    return state::AsyncValue<std::optional<db::Setup>>::failure("database is locked");
  }));
  auto& s = open("S1");
  EXPECT_EQ(s.view(), SetupDetailScreen::View::error);
  EXPECT_EQ(s.errorLabel()->text(), "Error: database is locked");
}

// ---------------------------------------------------------------- edit mode and save

TEST_F(SetupDetailScreenTest, ASaveWithoutChangesRewritesBodiesAndLayoutAndQueuesTwice) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "description", "  Range break  ");
  setColumn("S1", "exit_rules", "Trail");
  setColumn("S1", "custom_sections_json",
            R"([{"id":"x","title":"Nine","body":"n","sortOrder":9},{"id":"y","title":"Zero","sortOrder":0},)"
            R"({"id":"z","title":"Five","body":"","sortOrder":5}])");
  setColumn("S1", "custom_blocks_json", R"([{"key":"custom_2","title":"Sweeps","sortOrder":7}])");
  setColumn("S1", "category_title_overrides_json", R"({"general":"Refs","bad_entry":"Bad Entry Examples"})");
  setColumn("S1", "conditions_json", R"({"must_have":["Trend"],"good":[],"avoid":[]})");
  auto& s = open("S1");
  click(s.editButton());
  ASSERT_EQ(s.view(), SetupDetailScreen::View::editing);
  EXPECT_EQ(s.identifierField()->text(), "ORB");
  EXPECT_EQ(s.identifierField()->width(), 80);
  EXPECT_EQ(s.identifierField()->placeholderText(), "ID");
  EXPECT_EQ(s.nameField()->placeholderText(), "Setup name");
  EXPECT_EQ(s.titleController("entryRules")->text(), "Entry Rules");
  EXPECT_EQ(s.categoryController("general")->text(), "Refs");
  EXPECT_EQ(s.categoryController("custom_2")->text(), "Sweeps");
  EXPECT_EQ(editorKeys(s).mid(4), QStringList({"custom_y", "custom_z", "custom_x"}));

  click(s.saveButton());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(s.idController(), nullptr);
  EXPECT_TRUE(s.customSectionsBuffer().empty());
  EXPECT_EQ(stored("S1", "description"), "Range break");
  EXPECT_EQ(stored("S1", "market_context"), std::nullopt);
  EXPECT_EQ(stored("S1", "exit_rules"), "Trail");
  EXPECT_EQ(stored("S1", "custom_sections_json"),
            R"([{"id":"y","title":"Zero","body":null,"sortOrder":0},{"id":"z","title":"Five","body":null,"sortOrder":1},)"
            R"({"id":"x","title":"Nine","body":"n","sortOrder":2}])");
  EXPECT_EQ(stored("S1", "custom_blocks_json"), R"([{"key":"custom_2","title":"Sweeps","sortOrder":0}])");
  EXPECT_EQ(stored("S1", "category_title_overrides_json"), R"({"general":"Refs"})");
  EXPECT_EQ(stored("S1", "section_title_overrides_json"), std::nullopt);
  EXPECT_EQ(stored("S1", "conditions_json"), R"({"must_have":["Trend"],"good":[],"avoid":[]})");
  EXPECT_GT(count("SELECT updated_at FROM setups WHERE id = 'S1'"), 1741478400);
  EXPECT_EQ(queued(), 2);
  // The page shows the row read again.
  EXPECT_EQ(s.setup()->description, std::optional<std::string>("Range break"));

  // Sync off: nothing is queued.
  outbox->enabled = false;
  click(s.editButton());
  click(s.saveButton());
  EXPECT_EQ(queued(), 2);
}

TEST_F(SetupDetailScreenTest, OverridesEqualToTheDefaultAreDroppedAndClearingRestoresIt) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "section_title_overrides_json", R"({"entryRules":"Triggers","description":"Idea"})");
  setColumn("S1", "category_title_overrides_json", R"({"general":"Refs"})");
  auto& s = open("S1");
  EXPECT_EQ(s.sectionEditor("builtin_entryRules")->inputs().title, "Triggers");
  click(s.editButton());
  s.titleController("entryRules")->setText("  Entry Rules ");
  s.titleController("description")->setText("");
  s.titleController("exitRules")->setText(" Trade management ");
  s.categoryController("general")->setText("");
  click(s.saveButton());
  EXPECT_EQ(stored("S1", "section_title_overrides_json"), R"({"exitRules":"Trade management"})");
  EXPECT_EQ(stored("S1", "category_title_overrides_json"), std::nullopt);
  EXPECT_EQ(s.sectionEditor("builtin_entryRules")->inputs().title, "Entry Rules");
  EXPECT_EQ(s.sectionEditor("builtin_description")->inputs().title, "Overview");
  EXPECT_EQ(s.sectionEditor("builtin_exitRules")->inputs().title, "Trade management");
}

TEST_F(SetupDetailScreenTest, AFreedBlockKeyIsGivenOutAgainWithItsImagesBeforeAndAfterSaving) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "custom_blocks_json",
            R"([{"key":"custom_1","title":"One","sortOrder":0},{"key":"custom_2","title":"Two","sortOrder":1},)"
            R"({"key":"custom_3","title":"Three","sortOrder":2}])");
  addImageRow("S1", "kept2", "custom_2", 0);
  auto& s = open("S1");
  click(s.editButton());
  s.deleteCustomBlock("custom_2");
  EXPECT_EQ(s.imagesPanel()->section("custom_custom_2"), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setup_images WHERE deleted_at IS NULL"), 1);
  s.addCustomBlock();
  ASSERT_EQ(s.customBlocksBuffer().size(), 3u);
  EXPECT_EQ(s.customBlocksBuffer().back()["key"], "custom_2");
  EXPECT_EQ(s.customBlocksBuffer().back()["sortOrder"], 3);
  EXPECT_EQ(s.categoryController("custom_2")->text(), "New Block");
  ASSERT_NE(s.imagesPanel()->section("custom_custom_2"), nullptr);
  EXPECT_EQ(s.imagesPanel()->section("custom_custom_2")->inputs().images.size(), 1u);

  // Deleted and saved, then added in a later edit: the same key and images come back.
  s.deleteCustomBlock("custom_2");
  click(s.saveButton());
  EXPECT_EQ(stored("S1", "custom_blocks_json"),
            R"([{"key":"custom_1","title":"One","sortOrder":0},{"key":"custom_3","title":"Three","sortOrder":1}])");
  click(s.editButton());
  s.addCustomBlock();
  EXPECT_EQ(s.customBlocksBuffer().back()["key"], "custom_2");
  EXPECT_EQ(s.customBlocksBuffer().back()["sortOrder"], 2);
  ASSERT_NE(s.imagesPanel()->section("custom_custom_2"), nullptr);
  EXPECT_EQ(s.imagesPanel()->section("custom_custom_2")->inputs().images.size(), 1u);
}

TEST_F(SetupDetailScreenTest, FourSectionsOrBlocksAreTheLimit) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "custom_sections_json", R"([{"id":"a","sortOrder":0},{"id":"b","sortOrder":4}])");
  setColumn("S1", "custom_blocks_json",
            R"([{"key":"custom_4","sortOrder":0},{"key":"custom_1","sortOrder":1},{"key":"custom_3","sortOrder":2}])");
  auto& s = open("S1");
  click(s.editButton());
  ASSERT_NE(s.addSectionButton(), nullptr);
  EXPECT_EQ(s.addSectionButton()->label(), "Add section");
  click(s.addSectionButton());
  ASSERT_EQ(s.customSectionsBuffer().size(), 3u);
  EXPECT_EQ(s.customSectionsBuffer().back()["sortOrder"], 5);
  EXPECT_EQ(s.customSectionsBuffer().back()["id"].get<std::string>().size(), 26u);
  EXPECT_EQ(s.sectionEditors().back()->titleField()->text(), "New Section");
  s.addCustomSection();
  EXPECT_EQ(s.addSectionButton(), nullptr);
  ASSERT_NE(s.sectionLimitLabel(), nullptr);
  EXPECT_EQ(s.sectionLimitLabel()->text(), "Section limit reached (4)");
  s.addCustomSection();
  EXPECT_EQ(s.customSectionsBuffer().size(), 4u);

  s.addCustomBlock();
  EXPECT_EQ(s.customBlocksBuffer().back()["key"], "custom_2");
  s.addCustomBlock();
  EXPECT_EQ(s.customBlocksBuffer().size(), 4u);
  EXPECT_EQ(queued(), 0);  // nothing is written before Save
  grab("setup_detail_editing_limits.png");
}

TEST_F(SetupDetailScreenTest, EditingWithTwoCustomSectionsAndABlock) {
  addSetup("S1", "ORB", "Opening range breakout");
  setColumn("S1", "description", "Break of the first 15-minute range.");
  setColumn("S1", "custom_sections_json",
            R"([{"id":"a","title":"Risk","body":"1R per trade","sortOrder":0},{"id":"b","title":"News","sortOrder":1}])");
  setColumn("S1", "custom_blocks_json", R"([{"key":"custom_1","title":"Sweeps","sortOrder":0}])");
  addImageRow("S1", "sw1", "custom_1", 0, QColor(120, 60, 40));
  auto& s = open("S1");
  click(s.editButton());
  ASSERT_EQ(s.view(), SetupDetailScreen::View::editing);
  ASSERT_NE(s.imagesPanel()->section("custom_custom_1"), nullptr);
  EXPECT_TRUE(s.imagesPanel()->inputs().isEditing);
  waitForPagePictures();
  grab("setup_detail_editing.png");
}

TEST_F(SetupDetailScreenTest, CancelAndTheBackArrowDropEveryBufferedChange) {
  addSetup("S1", "ORB", "Opening range");
  const char* sections = R"([{"id":"a","title":"Risk","body":"1R","sortOrder":0}])";
  setColumn("S1", "custom_sections_json", sections);
  auto& s = open("S1");
  click(s.editButton());
  click(s.sectionEditor("custom_a")->deleteButton());
  EXPECT_EQ(s.sectionEditor("custom_a"), nullptr);
  s.nameController()->setText("Renamed");
  click(s.cancelButton());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(stored("S1", "custom_sections_json"), sections);
  EXPECT_EQ(stored("S1", "name"), "Opening range");
  ASSERT_NE(s.sectionEditor("custom_a"), nullptr);
  EXPECT_EQ(s.nameLabel()->text(), "Opening range");

  click(s.editButton());
  s.deleteCustomSection("a");
  click(s.backButton());
  EXPECT_EQ(locations, std::vector<std::string>{"/setups"});
  EXPECT_EQ(stored("S1", "custom_sections_json"), sections);
  EXPECT_EQ(queued(), 0);
}

TEST_F(SetupDetailScreenTest, ABlankIdentifierOrNameKeepsEditModeAndWritesNothing) {
  addSetup("S1", "ORB", "Opening range");
  auto& s = open("S1");
  const std::pair<const char*, const char*> cases[] = {{"   ", "Opening range"}, {"ORB", ""}};
  for (const auto& [id, name] : cases) {
    click(s.editButton());
    s.idController()->setText(id);
    s.nameController()->setText(name);
    s.titleController("description")->setText("Changed");
    click(s.saveButton());
    EXPECT_EQ(s.view(), SetupDetailScreen::View::editing);
    EXPECT_EQ(s.titleController("description")->text(), "Changed");
    EXPECT_TRUE(snacks().contains("ID and name cannot be empty")) << ss(snacks().join("|"));
    EXPECT_EQ(count("SELECT updated_at FROM setups WHERE id = 'S1'"), 1741478400);
    EXPECT_EQ(stored("S1", "section_title_overrides_json"), std::nullopt);
    EXPECT_EQ(queued(), 0);
    click(s.cancelButton());
  }
}

TEST_F(SetupDetailScreenTest, ANewIdentifierMovesTheBannerAndAnalyticsAndRewritesNoTrade) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "conditions_json", R"({"must_have":["Trend"],"good":[],"avoid":[]})");
  addTagged("t1", "ORB", "take", 1.0, R"(["Trend"])");
  addTagged("t2", "ORB2", "take", 2.0, R"(["Trend"])");
  addTagged("t3", "ORB2", "stop", -1.0, R"([])");
  addTagged("t4", "ORB2", "take", 1.5, R"(["Trend"])");
  auto& s = open("S1");
  EXPECT_EQ(s.statsBanner()->summary().tradesCount, 1);
  click(s.editButton());
  s.idController()->setText(" ORB2 ");
  click(s.saveButton());
  EXPECT_EQ(stored("S1", "identifier"), "ORB2");
  EXPECT_EQ(s.identifierLabel()->text(), "ORB2");
  EXPECT_EQ(s.statsBanner()->summary().tradesCount, 3);
  ASSERT_EQ(s.analyticsPanel()->identifier(), "ORB2");
  const auto& stats = s.analyticsPanel()->view()->stats();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_NEAR(stats[0].frequency, 2.0 / 3.0, 1e-9);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data WHERE setup = 'ORB'"), 1);
}

TEST_F(SetupDetailScreenTest, MalformedLayoutColumnsStartTheEditorsEmpty) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "custom_sections_json", "{not json");
  setColumn("S1", "custom_blocks_json", R"({"key":"custom_1"})");
  setColumn("S1", "section_title_overrides_json", "[1,2]");
  auto& s = open("S1");
  ASSERT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(s.sectionEditors().size(), 4u);
  click(s.editButton());
  EXPECT_TRUE(s.customSectionsBuffer().empty());
  EXPECT_TRUE(s.customBlocksBuffer().empty());
  EXPECT_EQ(s.titleController("description")->text(), "Overview");
  click(s.saveButton());
  EXPECT_EQ(stored("S1", "custom_sections_json"), std::nullopt);
  EXPECT_EQ(stored("S1", "custom_blocks_json"), std::nullopt);
}

TEST_F(SetupDetailScreenTest, ASetupDeletedElsewhereDuringAnEditShowsNotFoundAfterSave) {
  addSetup("S1", "ORB", "Opening range");
  auto& s = open("S1");
  click(s.editButton());
  conn().run("UPDATE setups SET deleted_at = 5 WHERE id = 'S1'");
  click(s.saveButton());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::notFound);
  EXPECT_EQ(s.idController(), nullptr);
}

// Every write made from the page reads the setup again.
TEST_F(SetupDetailScreenTest, InPlaceWritesAreShownFromTheRowReadAgain) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "custom_sections_json", R"([{"id":"a","title":"Risk","body":"old","sortOrder":0}])");
  auto& s = open("S1");
  s.sectionEditor("builtin_marketContext")->inputs().onSave(std::optional<std::string>("London open"));
  EXPECT_EQ(s.setup()->marketContext, std::optional<std::string>("London open"));
  EXPECT_EQ(s.sectionEditor("builtin_marketContext")->inputs().body, std::optional<std::string>("London open"));
  s.sectionEditor("custom_a")->inputs().onSave(std::nullopt);
  EXPECT_EQ(s.setup()->customSectionsJson,
            std::optional<std::string>(R"([{"id":"a","title":"Risk","body":null,"sortOrder":0}])"));
  SetupConditions conditions;
  conditions.avoid = {"FOMC"};
  state::updateSetupConditions(c(), "S1", conditions);
  EXPECT_EQ(s.conditionsSection()->displayed(), conditions);
  EXPECT_EQ(queued(), 3);
}

// ---------------------------------------------------------------- delete

TEST_F(SetupDetailScreenTest, DeleteAsksThenSoftDeletesQueuesAndLeaves) {
  addSetup("S1", "ORB", "Opening \"range\"");
  addImageRow("S1", "i1", "general", 0);
  auto& s = open("S1");
  click(s.deleteButton());
  auto* text = window.findChild<QLabel*>(QStringLiteral("deleteSetupDetailText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Are you sure you want to delete \"Opening \"range\"\"? This action cannot be undone.");
  click(window.findChild<SecondaryButton*>(QStringLiteral("deleteSetupDetailCancel")));
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE deleted_at IS NULL"), 1);
  EXPECT_TRUE(locations.empty());

  click(s.deleteButton());
  click(window.findChild<PrimaryButton*>(QStringLiteral("deleteSetupDetailConfirm")));
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setup_images WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(locations, std::vector<std::string>{"/setups"});
}

// ---------------------------------------------------------------- failed writes

TEST_F(SetupDetailScreenTest, AFailedLayoutWriteLeavesTheRowAndBuffersAndSaysSoInRed) {
  addSetup("S1", "ORB", "Opening range");
  setColumn("S1", "description", "Stored");
  conn().run("CREATE TRIGGER refuse_layout BEFORE UPDATE OF custom_blocks_json ON setups "
             "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  auto& s = open("S1");
  click(s.editButton());
  s.nameController()->setText("Renamed");
  s.bodyController("description")->setText("Typed");
  s.addCustomSection();
  click(s.saveButton());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::editing);
  EXPECT_EQ(s.nameController()->text(), "Renamed");
  EXPECT_EQ(s.bodyController("description")->text(), "Typed");
  EXPECT_EQ(s.customSectionsBuffer().size(), 1u);
  EXPECT_EQ(stored("S1", "name"), "Opening range");
  EXPECT_EQ(stored("S1", "description"), "Stored");
  EXPECT_EQ(count("SELECT updated_at FROM setups WHERE id = 'S1'"), 1741478400);
  EXPECT_EQ(queued(), 0);
  const QStringList shown = snacks();
  ASSERT_EQ(shown.size(), 1) << ss(shown.join("|"));
  EXPECT_TRUE(shown[0].startsWith("Failed to save setup: ")) << ss(shown[0]);
  EXPECT_TRUE(shown[0].contains("disk I/O error"));
  auto* bar = window.findChild<QLabel*>(QStringLiteral("vpSnackBar"));
  ASSERT_NE(bar, nullptr);

  // Once the store takes it again, the same buffers save.
  conn().run("DROP TRIGGER refuse_layout");
  click(s.saveButton());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(stored("S1", "name"), "Renamed");
  EXPECT_EQ(queued(), 2);
}

TEST_F(SetupDetailScreenTest, AFailedDeleteStaysOnThePageAndSaysSo) {
  addSetup("S1", "ORB", "Opening range");
  conn().run("CREATE TRIGGER refuse_delete BEFORE UPDATE OF deleted_at ON setups "
             "BEGIN SELECT RAISE(ABORT, 'database is locked'); END");
  auto& s = open("S1");
  click(s.deleteButton());
  click(window.findChild<PrimaryButton*>(QStringLiteral("deleteSetupDetailConfirm")));
  test::settle();
  EXPECT_TRUE(locations.empty());
  EXPECT_EQ(s.view(), SetupDetailScreen::View::viewing);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(queued(), 0);
  const QStringList shown = snacks();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Failed to delete setup: ")) << ss(shown[0]);
  EXPECT_TRUE(shown[0].contains("database is locked")) << ss(shown[0]);
}

// ---------------------------------------------------------------- condition analytics

ConditionStat caStat(std::string name, ConditionGroup group, double freq, double win, double abs, double avgR,
                     double edge) {
  return {std::move(name), group, freq, win, abs, avgR, edge};
}

TEST(ConditionStatCellsTest, SignsColoursAndRounding) {
  const QColor green = colors::accent, red = colors::error, plain(0xD4, 0xD4, 0xD4), grey = colors::secondaryText;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ConditionStat stat;
    ConditionStatCells want;
  } cases[] = {
      // Edge exactly 0 and an average R of 0.
      {caStat("a", ConditionGroup::mustHave, 0.5, 50, 50, 0, 0),
       {setups::kMustHaveColor, {"50%", plain}, {"50%", plain}, {"50%", grey}, {"+0.0R", green}, {"+0%", green}}},
      // An edge just below 0 rounds to 0 without a sign, in red.
      {caStat("b", ConditionGroup::good, 0.125, 33.4, 33.7, -0.04, -0.3),
       {setups::kGoodColor, {"13%", plain}, {"33%", plain}, {"34%", grey}, {"0.0R", red}, {"0%", red}}},
      // On every trade: 100% and nothing without it.
      {caStat("c", ConditionGroup::avoid, 1.0, 62.5, 0, 1.25, 62.5),
       {setups::kAvoidColor, {"100%", plain}, {"63%", plain}, {"0%", grey}, {"+1.3R", green}, {"+63%", green}}},
      // Halves away from zero, both ways.
      {caStat("d", ConditionGroup::mustHave, 0.005, 2.5, 97.5, -1.25, -12.5),
       {setups::kMustHaveColor, {"1%", plain}, {"3%", plain}, {"98%", grey}, {"-1.3R", red}, {"-13%", red}}},
      // Not numbers: red dashes, no crash.
      {caStat("e", ConditionGroup::good, nan, nan, nan, nan, nan),
       {setups::kGoodColor, {"—", red}, {"—", red}, {"—", red}, {"—", red}, {"—", red}}},
  };
  for (const auto& c : cases) {
    const auto got = conditionStatCells(c.stat);
    EXPECT_EQ(got.dot, c.want.dot) << c.stat.condition;
    EXPECT_EQ(got.freq, c.want.freq) << c.stat.condition << " freq " << ss(got.freq.text);
    EXPECT_EQ(got.win, c.want.win) << c.stat.condition << " win " << ss(got.win.text);
    EXPECT_EQ(got.abs, c.want.abs) << c.stat.condition << " abs " << ss(got.abs.text);
    EXPECT_EQ(got.avgR, c.want.avgR) << c.stat.condition << " avgR " << ss(got.avgR.text);
    EXPECT_EQ(got.edge, c.want.edge) << c.stat.condition << " edge " << ss(got.edge.text);
  }
}

TEST_F(SetupDetailScreenTest, AnalyticsShowOnlyTheEmptyTextWithoutConditionsOrTrades) {
  addSetup("S1", "NOCOND", "No conditions");
  addTagged("t1", "NOCOND", "take", 1.0, R"(["Trend"])");
  addSetup("S2", "NOTRADES", "No trades");
  setColumn("S2", "conditions_json", R"({"must_have":["Trend"],"good":[],"avoid":[]})");
  for (const char* id : {"S1", "S2"}) {
    auto& s = open(id, {900, 700});
    auto* view = s.analyticsPanel()->view();
    EXPECT_TRUE(view->isEmptyState()) << id;
    EXPECT_FALSE(view->infoIcon()->isVisible());
    delete screen;
    screen = nullptr;
  }
  EXPECT_STREQ(ConditionAnalyticsView::kEmptyText,
               "Add conditions to this setup and tag them on trades to see which ones actually move the result.");
}

TEST_F(SetupDetailScreenTest, FiguresComputedOnAWorkerShowNoHintUntilTheyLand) {
  // Every list of rows goes to the worker here, as a setup on many trades does.
  extraOverrides.push_back(state::setupStatisticsInlineRowsProvider.overrideWithValue(size_t(0)));
  addSetup("S1", "ORB", "Opening range breakout");
  setColumn("S1", "conditions_json", R"({"must_have":["Trend"],"good":[],"avoid":[]})");
  addTagged("t1", "ORB", "take", 2.0, R"(["Trend"])");
  addTagged("t2", "ORB", "stop", -1.0, std::nullopt);
  window.resize(1200, 900);
  screen = new SetupDetailScreen(c(), "S1", nullptr, &window);
  screen->setGeometry(window.rect());
  screen->show();
  SetupStatsBanner* banner = screen->statsBanner();
  ConditionAnalyticsPanel* panel = screen->analyticsPanel();
  ASSERT_TRUE(banner && panel);
  // Built and shown before the figures: neither the no-trades hint nor the empty-state text.
  EXPECT_TRUE(banner->loading());
  EXPECT_EQ(banner->summary().tradesCount, 0);
  EXPECT_TRUE(panel->loading());
  EXPECT_FALSE(panel->view()->isVisible());
  ASSERT_TRUE(waitFor([&] { return !banner->loading() && !panel->loading(); }));
  EXPECT_EQ(banner->summary().tradesCount, 2);
  EXPECT_TRUE(panel->view()->isVisible());
  ASSERT_EQ(panel->view()->stats().size(), 1u);
  EXPECT_EQ(panel->view()->stats()[0].condition, "Trend");
  // A new trade: the figures before stay on screen until the new ones land.
  addTagged("t3", "ORB", "take", 1.0, R"(["Trend"])");
  EXPECT_TRUE(banner->loading());
  EXPECT_EQ(banner->summary().tradesCount, 2);
  EXPECT_TRUE(panel->view()->isVisible());
  ASSERT_TRUE(waitFor([&] { return !banner->loading() && !panel->loading(); }));
  EXPECT_EQ(banner->summary().tradesCount, 3);
}

TEST_F(SetupDetailScreenTest, AnalyticsTableElidesLongNamesAndShowsTheNineLineTooltip) {
  window.resize(760, 520);
  std::vector<ConditionStat> stats = {
      caStat("Trend aligned on H1", ConditionGroup::mustHave, 1.0, 62.5, 0, 1.25, 12.5),
      caStat("A very long condition name that would never fit into its column however wide the card is",
             ConditionGroup::good, 0.42, 48.2, 51.1, 0, -0.3),
      caStat("News within 30 minutes", ConditionGroup::avoid, 0.18, 30, 56.4, -0.62, -26.4),
      caStat("Trend aligned on H1", ConditionGroup::avoid, 0.5, 50, 50, 0.1, 0),
  };
  auto* view = new ConditionAnalyticsView(stats, &window);
  view->setGeometry(20, 20, 600, view->heightForWidth(600));
  view->show();
  test::settle();
  EXPECT_EQ(view->height(), view->heightForWidth(600));
  const QString shown = view->shownName(1);
  EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << ss(shown);
  EXPECT_LE(QFontMetrics(setups::setupFont(12, QFont::Medium)).horizontalAdvance(shown), view->nameRect(1).width());
  // Number columns lie where they lie in every row, long name or not.
  for (int col = 1; col <= 5; ++col) EXPECT_EQ(view->numberRect(1, col).x(), view->numberRect(0, col).x());
  EXPECT_GE(view->numberRect(1, 1).x(), view->nameRect(1).right());
  EXPECT_EQ(view->shownName(0), "Trend aligned on H1");

  EXPECT_EQ(view->infoIcon()->cursor().shape(), Qt::WhatsThisCursor);
  test::hover(view->infoIcon());
  EXPECT_EQ(view->tooltip(), nullptr);  // not before 200 ms
  ASSERT_TRUE(waitFor([&] { return view->tooltip() && view->tooltip()->isVisible(); }, 2000));
  const QStringList lines = view->tooltip()->text().split('\n');
  EXPECT_EQ(lines, QStringList({"Statistical reliability depends on sample size.",
                                "Conditions with less than 50 occurrences may be unstable",
                                "and should be interpreted as early signals, not confirmed edge.", "",
                                "Frequency — how often this condition appears in trades",
                                "Winrate (present) — performance when condition exists",
                                "Abs Winrate — performance when condition is absent",
                                "Edge — impact of condition on performance", "Avg R — profitability impact"}));
  EXPECT_GT(view->tooltip()->y(), view->mapTo(&window, view->infoIcon()->geometry().bottomLeft()).y());
  grab("setup_condition_analytics_tooltip.png");
  test::unhover(view->infoIcon());
  EXPECT_FALSE(view->tooltip()->isVisible());
  delete view;
}

}  // namespace
}  // namespace vp::ui_tests
