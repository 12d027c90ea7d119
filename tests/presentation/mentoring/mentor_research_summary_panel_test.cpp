// The band over the mentor's table of a mentee's study: the line's items and shares, what
// is left out, and the details area, over plain snapshot maps.
#include "presentation/screens/mentoring/widgets/mentor_research_summary_panel.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/research/detail/study_summary_panel.h"
#include "presentation/screens/research/widgets/research_time_range_card.h"
#include "presentation/widgets/app_icon_button.h"
#include "state/providers/datetime_settings_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

// Feeds plain rows to the summary panel and reads back the texts of its strip. summaryEntries
// gives every data map an id from its position, and the fixture's items() passes the rows on, lets
// the panel settle and returns the strip's line. One panel serves a whole test, so each call
// replaces the study shown before it, and the last test relies on that to see what survives a
// change of study. The local zone is pinned to the formatter's zone before the panel is built.
state::JsonMapList summaryEntries(std::vector<Json> datas) {
  state::JsonMapList::Rows rows;
  for (size_t i = 0; i < datas.size(); ++i) rows.push_back({{"id", "e" + std::to_string(i)}, {"data", datas[i]}});
  return state::JsonMapList(std::move(rows));
}

class MentorSummaryTest : public ::testing::Test {
 protected:
  MentorSummaryTest()
      : container({state::dateTimeFormatterProvider.overrideWithValue(DateTimeFormatter(
            ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, findZone("Europe/Berlin").zone))}) {
    setLocalZoneForTesting(findZone("Europe/Berlin").zone);
    panel = new MentorResearchSummaryPanel(container, &window);
    window.resize(900, 400);
    panel->setGeometry(0, 0, 900, 400);
    window.show();
  }
  // The pinned zone is shared state outside the fixture, so it has to be cleared here or it would
  // reach the tests that run next.
  ~MentorSummaryTest() override { setLocalZoneForTesting(nullptr); }

  QStringList items(std::vector<Json> datas, const state::JsonMapList& columns) {
    panel->setInputs(summaryEntries(std::move(datas)), columns);
    test::settle();
    return panel->strip()->itemTexts();
  }

  // Declared before window, so it is destroyed after it: the panel was built on this container and
  // is deleted along with its parent window.
  state::ProviderContainer container;
  QWidget window;
  MentorResearchSummaryPanel* panel = nullptr;
};

TEST_F(MentorSummaryTest, LineItemsCountAndRoundAsTheStudyPageDoes) {
  const state::JsonMapList columns{{{"id", "tags"}, {"display_name", "Tags"}, {"data_type", "multiselect"}},
                                   {{"id", "mood"}, {"display_name", "Mood"}, {"data_type", "text"}},
                                   {{"id", "ok"}, {"display_name", "Plan"}},
                                   {{"id", "won"}, {"display_name", "Won"}, {"data_type", "boolean"}}};
  // Shares are taken over the answers, not the entries: tags A, B and A make A 2 of 3, or 67%.
  // Yes/no columns round both sides on their own, so 1 of 8 gives 13% and 88% (12.5 and 87.5 both
  // go up), which add up to 101.
  struct Case {
    const char* name;
    std::vector<Json> datas;
    QStringList expected;
  } cases[] = {
      {"multiselect members count each", {{{"tags", {"A", "B"}}}, {{"tags", {"A"}}}}, {"Total Entries: 2", "Tags: A 67%"}},
      {"ties together", {{{"mood", "calm"}}, {{"mood", "tense"}}}, {"Total Entries: 2", "Mood: calm, tense 50%"}},
      {"yes/no of any case on a text column",
       {{{"ok", "Yes"}}, {{"ok", "no"}}, {{"ok", "TRUE"}}},
       {"Total Entries: 3", "Plan: 67% 33%"}},
      {"1 of 8 and 7 of 8",
       {{{"won", true}}, {{"won", false}}, {{"won", false}}, {{"won", false}}, {{"won", false}}, {{"won", false}},
        {{"won", false}}, {{"won", false}}},
       {"Total Entries: 8", "Won: 13% 88%"}},
      {"a key that is no column, and meta keys",
       {{{"gone", "x"}, {"_direction", "Long"}}, {{"gone", "x"}, {"_result", "Win"}}},
       {"Total Entries: 2", "gone: x 100%"}},
      {"odd answers", {{{"mood", Json{{"a", 1}}}}, {{"mood", Json::array({Json::array({"x"}), nullptr, ""})}}},
       {"Total Entries: 2", "Mood: {a: 1}, [x] 50%"}},
  };
  for (const auto& c : cases) EXPECT_EQ(items(c.datas, columns), c.expected) << c.name;
}

TEST_F(MentorSummaryTest, CountsTheSnapshotsRowsWithoutCopyingThem) {
  auto rows = std::make_shared<const state::JsonMapList::Rows>(summaryEntries({{{"q", "a"}}, {{"q", "b"}}}).rows());
  auto columns = std::make_shared<const state::JsonMapList::Rows>(
      state::JsonMapList::Rows{{{"id", "q"}, {"display_name", "Q"}, {"data_type", "text"}}});
  panel->setInputs(state::JsonMapList::sharing(rows), state::JsonMapList::sharing(columns));
  test::settle();
  EXPECT_EQ(panel->strip()->itemTexts(), (QStringList{"Total Entries: 2", "Q: a, b 50%"}));
  // Ours and the panel's: the panel kept the very rows it was given.
  EXPECT_EQ(rows.use_count(), 2);
  // A copy inside the panel would leave the count at 1, and a second holder would raise it to 3.
  EXPECT_EQ(columns.use_count(), 2);
}

TEST_F(MentorSummaryTest, EmptyStudiesShowLittleOrNothing) {
  EXPECT_TRUE(items({}, {}).isEmpty());
  // isVisibleTo asks about the panel's own hidden state relative to the window, whatever the state
  // of the window itself.
  EXPECT_FALSE(panel->isVisibleTo(&window));
  // Entries without answers, or whose data is no map: only the count, no details button.
  EXPECT_EQ(items({Json::object(), {{"q", ""}}, Json::array({1}), {{"q", nullptr}}}, {}),
            (QStringList{"Total Entries: 4"}));
  EXPECT_TRUE(panel->isVisibleTo(&window));
  EXPECT_EQ(panel->strip()->detailsButton(), nullptr);
}

TEST_F(MentorSummaryTest, DetailsOpenOnRequestAndStayOpenAcrossStudies) {
  const state::JsonMapList columns{{{"id", "t"}, {"display_name", "Entry time"}, {"data_type", "time"}},
                                   {{"id", "s"}, {"display_name", "Setup"}, {"data_type", "dropdown"}},
                                   {{"id", "r"}, {"display_name", "R"}, {"data_type", "number"}},
                                   {{"id", "ok"}, {"display_name", "Followed plan"}, {"data_type", "boolean"}}};
  std::vector<Json> datas;
  // Over i = 0 to 8 the time is 14:40 for 0, 3 and 6 and 09:10 for the other six, so 09:10 leads
  // with 6 of 9, or 67%. Breakout leads the setups with the four odd rows, against three for
  // Pullback and two for Range.
  for (int i = 0; i < 9; ++i)
    datas.push_back({{"t", i % 3 ? "2024-03-05T09:10:00" : "2024-03-05T14:40:00"},
                     {"s", i % 2 ? "Breakout" : i % 3 ? "Pullback" : "Range"},
                     {"r", i % 4 ? "1.5" : "-1"},
                     {"ok", i % 3 != 0}});
  const QStringList line = items(datas, columns);
  // One item for the count and one for each of the four columns; the check has to stop the test
  // here because line[1] is read next.
  ASSERT_EQ(line.size(), 5);
  EXPECT_EQ(line[1], "Entry time: Mar 5 09:10 67%");
  EXPECT_FALSE(panel->detailsShown());
  auto* toggle = panel->strip()->detailsButton();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->toolTip(), "Show details");
  QTest::mouseClick(toggle, Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(panel->detailsShown());
  ASSERT_NE(panel->strip()->detailsArea(), nullptr);
  EXPECT_EQ(panel->strip()->detailsButton()->toolTip(), "Hide details");
  // Of the four columns one holds times, so one range card is expected and three distribution
  // columns for the rest.
  EXPECT_EQ(panel->strip()->detailsArea()->findChildren<research::ResearchTimeRangeCard*>().size(), 1);
  EXPECT_EQ(panel->strip()->detailsArea()->findChildren<QWidget*>("distributionColumn").size(), 3);
  // Window and panel are resized to the strip with its details open, so the saved picture shows
  // the whole area and no empty space under it.
  window.resize(900, panel->strip()->height() + 8);
  panel->setGeometry(0, 0, 900, panel->strip()->height());
  test::settle();
  panel->grab().save(test::screensDir() + "/mentor_research_summary.png");
  // Another study keeps the panel and its open details.
  items({{{"s", "A"}}}, columns);
  EXPECT_TRUE(panel->detailsShown());
  EXPECT_NE(panel->strip()->detailsArea(), nullptr);
}

}  // namespace
}  // namespace vp::ui_tests
