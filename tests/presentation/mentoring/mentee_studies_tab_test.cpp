// The mentee's studies and setups tabs over one fixture snapshot: which study or setup
// shows, the empty texts, the screenshot area's modes and the setup detail's sections.
#include "presentation/screens/mentoring/tabs/mentee_studies_tab.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "../kit_test_support.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/mentoring/widgets/mentor_research_summary_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_research_table_view.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using namespace vp::state;

// Base data for the tests here. Of the six studies, sGone is deleted and sHidden is on the
// fixture's hidden list, so neither should show; sEmpty has no entries, and the prerequisites of
// sPre sit as JSON text inside its trade_filter.
Json studiesTabSnapshot() {
  Json entries = Json::array();
  // e2 has both a trade with images and its own screenshot path, e4 has only the path, and the
  // other entries have neither, which gives the screenshot area its three outcomes. All twelve
  // share one entry date.
  for (int i = 0; i < 12; ++i)
    entries.push_back({{"id", "e" + std::to_string(i)},
                       {"study_id", "sTrades"},
                       {"trade_id", i == 2 ? "t1" : ""},
                       {"screenshot_storage_path", i == 2 || i == 4 ? "m1/research/e.png" : ""},
                       {"entry_date", "2024-03-05T09:30:00"},
                       {"ticker", i % 2 ? "ES" : "NQ"},
                       {"data", {{"q1", i % 3 ? "Win" : "Loss"}, {"q2", i % 4 != 0}, {"_direction", "Long"}}}});
  entries.push_back({{"id", "c1"}, {"study_id", "sCharts"}, {"data", {{"q1", "Loss"}}}});
  // Setup su1 has no name, renames its entry rules to "Trigger" and defines one custom block; su2
  // holds a custom sections text that is not JSON. Of su1's four images one lacks a path, and one
  // has a category that names no block.
  return Json{
      {"research_studies",
       Json::array({{{"id", "sTrades"}, {"name", "Trades"}, {"template_id", "tpl"}, {"source", "trades"},
                     {"trade_filter", R"({"direction":"Long"})"}},
                    {{"id", "sCharts"}, {"name", "Charts"}, {"template_id", "tpl"}},
                    {{"id", "sPre"}, {"name", "Checklist"}, {"template_id", "tpl"}, {"source", "prerequisites"},
                     {"trade_filter", R"({"prerequisites":["Trend up","News clear"]})"}},
                    {{"id", "sEmpty"}, {"name", "Empty"}, {"template_id", "tpl"}, {"source", "trades"}},
                    {{"id", "sGone"}, {"deleted_at", "2024-01-01T00:00:00Z"}},
                    {{"id", "sHidden"}, {"name", "Hidden"}}})},
      {"research_entries", entries},
      {"template_columns", Json::array({{{"id", "q1"}, {"template_id", "tpl"}, {"display_name", "Outcome"},
                                         {"data_type", "dropdown"}, {"sort_order", 0}},
                                        {{"id", "q2"}, {"template_id", "tpl"}, {"display_name", "Followed plan"},
                                         {"data_type", "boolean"}, {"sort_order", 1}}})},
      {"sheets", Json::array({{{"id", "s1"}, {"template_id", "tpl"}}})},
      {"trades", Json::array({{{"id", "t1"}, {"sheet_id", "s1"}, {"data", Json::object()}}})},
      {"trade_images", Json::array({{{"trade_id", "t1"}, {"storage_path", "m1/trades/t1.png"}}, {{"storage_path", "x"}}})},
      {"setups",
       Json::array({{{"id", "su1"}, {"identifier", "BRK"}, {"color", "#6FA8DC"}, {"description", "Opening range break."},
                     {"entry_rules", "Close above the range."}, {"section_title_overrides_json", R"({"entryRules":"Trigger"})"},
                     {"custom_blocks_json", R"([{"key":"custom_1","title":"Misses","sortOrder":0}])"}},
                    {{"id", "suHidden"}}, {{"id", "su2"}, {"custom_sections_json", "not json"}}})},
      {"setup_images",
       Json::array({{{"setup_id", "su1"}, {"storage_path", "m1/setups/a.png"}, {"caption", "First"}, {"category", "good_entry"}},
                    {{"setup_id", "su1"}, {"caption", "No path"}, {"category", "good_entry"}},
                    {{"setup_id", "su1"}, {"storage_path", "m1/setups/b.png"}, {"category", "custom_1"}},
                    {{"setup_id", "su1"}, {"storage_path", "m1/setups/c.png"}, {"category", "odd"}}})},
  };
}

class MenteeTabsTest : public ::testing::Test {
 protected:
  // The local zone is process-wide, so the destructor has to put it back. The container must exist
  // before setSnapshot, which writes through it.
  MenteeTabsTest() {
    setLocalZoneForTesting(findZone("Europe/Berlin").zone);
    // With a null Supabase client there is no storage to load pictures from, so panels that would
    // load one report "Not signed in". Only mentee m1 is given a connection, c1, the key under
    // which setSnapshot stores its data.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        supabaseClientProvider.overrideWithValue(nullptr),
        dateTimeFormatterProvider.overrideWithValue(DateTimeFormatter(
            ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, findZone("Europe/Berlin").zone)),
        selectedConnectionIdProvider.overrideWith([](Ref&, const std::string& mentee) {
          return std::make_shared<ValueNotifier<std::optional<std::string>>>(
              mentee == "m1" ? std::optional<std::string>("c1") : std::nullopt);
        }),
        mentorHiddenItemsProvider.overrideWith([](Ref&, const std::string&) {
          return StreamNotifier<std::set<std::string>>::single({"sHidden", "suHidden"});
        }),
    });
    setSnapshot(studiesTabSnapshot());
  }
  ~MenteeTabsTest() override { setLocalZoneForTesting(nullptr); }

  // Replaces the whole snapshot, also under a tab that is already showing. The data goes through
  // the normaliser first, and the settling afterwards lets a caller assert straight away.
  void setSnapshot(Json snapshot) {
    container->notifier(menteeDataProvider("c1")).set(mentoring::normalizeMenteeSnapshot(std::move(snapshot)));
    test::settle();
  }
  // nullopt means "nothing chosen" and falls back to the first study; an id that matches no study
  // does not fall back and shows "No entries".
  void selectStudy(std::optional<std::string> id) {
    container->notifier(menteeSelectedStudyIdProvider("m1")).set(std::move(id));
    test::settle();
  }
  // The window is the tab's parent and owns it, so callers must not delete the returned pointer.
  MenteeStudiesTab* studies() {
    auto* tab = new MenteeStudiesTab(*container, "m1", &window);
    window.resize(1000, 640);
    tab->setGeometry(0, 0, 1000, 640);
    window.show();
    test::settle();
    return tab;
  }
  // Gives an empty string both when there is no label and when it is hidden. Visibility is asked
  // relative to the tab, so the answer does not depend on the window being on screen.
  template <class Tab>
  QString message(Tab* tab) {
    QLabel* label = tab->messageLabel();
    return label && label->isVisibleTo(tab) ? label->text() : QString();
  }
  // Sends the key press straight to the widget, which therefore needs no keyboard focus.
  void key(QWidget* w, Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    test::settle();
  }

  // Declared before the window so that it is destroyed after it: the tabs inside the window are
  // built with a reference to this container.
  std::unique_ptr<ProviderContainer> container;
  QWidget window;
};

TEST_F(MenteeTabsTest, EmptyStatesAndPrerequisites) {
  // The only two studies are a deleted one and a hidden one, so the list is empty after filtering
  // although the snapshot is not.
  setSnapshot(Json{{"research_studies", Json::array({{{"id", "sGone"}, {"deleted_at", "2024-01-01T00:00:00Z"}},
                                                     {{"id", "sHidden"}}})}});
  auto* tab = studies();
  EXPECT_EQ(message(tab), "No shared research studies");
  // The same tab receives the full snapshot, so it must leave its empty state without being built
  // again.
  setSnapshot(studiesTabSnapshot());
  selectStudy("sEmpty");
  EXPECT_EQ(message(tab), "No entries");
  selectStudy("nowhere");
  EXPECT_EQ(message(tab), "No entries");
  selectStudy("sPre");
  ASSERT_NE(tab->prerequisitesView(), nullptr);
  EXPECT_EQ(tab->prerequisitesView()->items(), (std::vector<std::string>{"Trend up", "News clear"}));
  EXPECT_EQ(tab->tableView(), nullptr);
  selectStudy(std::nullopt);  // the first study
  ASSERT_NE(tab->tableView(), nullptr);
  EXPECT_EQ(tab->tableView()->metaCols().size(), 4u);  // images, date, ticker, Dir
  selectStudy("sCharts");
  EXPECT_EQ(tab->tableView()->metaCols().size(), 1u);  // a study without a source is a chart study
}

TEST_F(MenteeTabsTest, RowsSelectAndTheScreenshotAreaFollowsItsModes) {
  auto* tab = studies();
  auto* table = tab->tableView();
  ASSERT_NE(table, nullptr);
  // Row 1 is e1; the rows follow the order of the fixture's entries. It has no picture of any
  // kind, so selecting it must leave the area closed.
  QTest::mouseClick(table, Qt::LeftButton, {}, table->rowRect(1).center() + QPoint(200, 0));
  test::settle();
  EXPECT_EQ(tab->selectedEntryId(), "e1");
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::hidden);
  EXPECT_EQ(tab->screenshotArea(), nullptr);
  // Moving from e1 to e2 opens the area without any click on it, because e2 has something to show.
  key(table, Qt::Key_Down);
  EXPECT_EQ(tab->selectedEntryId(), "e2");
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::normal);
  ASSERT_NE(tab->screenshotArea(), nullptr);
  // e2's trade has trade images: those show, not the entry's own screenshot.
  EXPECT_NE(tab->screenshotArea()->findChild<QWidget*>("menteeTradeImagesPreview"), nullptr);
  EXPECT_NE(tab->dividerButton("expand"), nullptr);
  tab->grab().save(test::screensDir() + "/mentee_studies_tab_normal.png");
  // Two steps, e2 to e3 to e4. e4 names no trade, so its own stored screenshot is the one to show.
  key(table, Qt::Key_Down);
  key(table, Qt::Key_Down);
  EXPECT_EQ(tab->selectedEntryId(), "e4");
  auto* own = tab->screenshotArea()->findChild<MenteeScreenshotPanel*>("menteeEntryScreenshotPanel");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->storagePath(), "m1/research/e.png");
  EXPECT_EQ(own->errorText(), "Not signed in");  // nobody signed in here: no storage service
  key(table, Qt::Key_Down);
  // e5 has no picture, yet the area that is already open stays open and says so, unlike the
  // selection of e1, which left a closed area closed.
  EXPECT_EQ(tab->screenshotArea()->findChild<QLabel*>("menteeTabMessage")->text(), "No screenshot");

  QTest::mouseClick(tab->dividerButton("expand"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::expanded);
  EXPECT_EQ(tab->dividerButton("expand"), nullptr);  // only in normal mode
  EXPECT_GT(tab->screenshotArea()->height(), 3 * table->height());
  tab->grab().save(test::screensDir() + "/mentee_studies_tab_expanded.png");
  // Opening another entry's screenshot must not shrink an area the user has expanded.
  tab->openScreenshot("e0");
  test::settle();
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::expanded);
  // Collapse goes back one mode at a time, expanded to normal and then normal to hidden, so two
  // clicks are needed. The button is looked up again for each one.
  QTest::mouseClick(tab->dividerButton("collapse"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::normal);
  QTest::mouseClick(tab->dividerButton("collapse"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::hidden);

  // Another study closes the area and clears the selection.
  tab->openScreenshot("e3");
  test::settle();
  selectStudy("sCharts");
  EXPECT_EQ(tab->screenshotMode(), MenteeStudiesTab::ScreenshotMode::hidden);
  EXPECT_EQ(tab->selectedEntryId(), std::nullopt);
}

TEST_F(MenteeTabsTest, SetupsTabShowsTheChosenSetup) {
  auto* tab = new MenteeSetupsTab(*container, "m1", &window);
  window.resize(1000, 700);
  tab->setGeometry(0, 0, 1000, 700);
  window.show();
  test::settle();
  // No setup has been chosen yet, so the detail is that of the first one, su1.
  auto* detail = tab->detail();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->findChild<QLabel*>("identifierPill")->text(), "BRK");
  EXPECT_EQ(detail->findChild<QLabel*>("setupName")->text(), "Untitled");
  QStringList titles;
  for (auto* l : detail->findChildren<QLabel*>("ruleTitle")) titles << l->text();
  // The third title comes from su1's override of entryRules; the other three are the built-in
  // titles.
  EXPECT_EQ(titles, (QStringList{"Overview", "Market Context", "Trigger", "Exit / Management"}));
  const auto& blocks = detail->imageBlocks();
  ASSERT_EQ(blocks.size(), 7u);  // five built-in, the custom one, the raw category
  EXPECT_EQ(blocks[0].title, "Good Entry Examples");
  EXPECT_EQ(blocks[0].images.size(), 2u);  // the one without a path too, for the viewer
  EXPECT_EQ(blocks[5].title, "Misses");
  EXPECT_EQ(blocks[6].title, "odd");
  std::vector<Json> opened;
  int openedAt = -1;
  // The callback writes to locals of this test by reference, so no image may be opened once the
  // body has ended. The -1 in openedAt means that it has not been called.
  detail->onOpenImage = [&](const std::vector<Json>& images, int index) {
    opened = images;
    openedAt = index;
  };
  // Block widgets are in the order of imageBlocks, so index 0 is the good entry block. Its tiles
  // are checked after toggle has opened it.
  auto* good = detail->blockWidgets()[0];
  good->toggle();
  test::settle();
  ASSERT_EQ(good->tiles().size(), 1u);  // but it has no tile
  auto* tile = good->tiles()[0];
  auto* picture = tile->findChild<MenteeScreenshotPanel*>();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->errorText(), "Not signed in");
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(80, 60));  // an image in error retries
  test::settle();
  // The click on the picture was used up by the retry and did not reach the tile, so the viewer
  // was not asked to open.
  EXPECT_EQ(openedAt, -1);
  QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(80, tile->height() - 4));  // the caption
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(openedAt, 0);
  tab->grab().save(test::screensDir() + "/mentee_setup_detail.png");

  // A hidden setup that is chosen by id gives the prompt; the tab does not quietly show another
  // setup in its place.
  container->notifier(menteeSelectedSetupIdProvider("m1")).set(std::string("suHidden"));
  test::settle();
  EXPECT_EQ(message(tab), "Select a setup");
  container->notifier(menteeSelectedSetupIdProvider("m1")).set(std::string("su2"));
  test::settle();
  ASSERT_NE(tab->detail(), nullptr);  // unreadable custom sections are none; the built-in blocks stay
  EXPECT_EQ(tab->detail()->findChildren<QLabel*>("ruleTitle").size(), 4);
  // su2 has no images, so neither a custom nor a raw category block is added to the five built-in
  // ones.
  EXPECT_EQ(tab->detail()->imageBlocks().size(), 5u);
  // su2 is still the chosen id here, but with no setups at all the "No shared setups" text takes
  // the place of the prompt to select one.
  setSnapshot(Json{{"setups", Json::array()}});
  EXPECT_EQ(message(tab), "No shared setups");
}

}  // namespace
}  // namespace vp::ui_tests
