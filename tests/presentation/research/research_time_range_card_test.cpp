// The time-of-day card of a "time" question: its slots at both steps, the rounding of the
// shares, the emphasised first line, the step toggle and the empty card.
#include "presentation/screens/research/widgets/research_time_range_card.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "domain/utils/time_utils.h"
#include "presentation/kit_test_support.h"
#include "presentation/theme/app_colors.h"
#include "support/screens_dir.h"

namespace vp::research {
namespace {

using std::chrono::minutes;

// Pins the machine's zone (the display zone is the same) for one test.
class TimeRangeCardZone {
 public:
  explicit TimeRangeCardZone(const char* name) { setLocalZoneForTesting(findZone(name).zone); }
  ~TimeRangeCardZone() { setLocalZoneForTesting(nullptr); }
};

DateTimeFormatter berlinClock() {
  return DateTimeFormatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour,
                           findZone("Europe/Berlin").zone);
}

const AnswerCounts kMorning = {{"2025-03-10T09:10:00", 1}, {"2025-03-11T09:50:00", 1}, {"2025-03-12T10:20:00", 1}};

TEST(ResearchTimeRangeCard, LinesByStep) {
  TimeRangeCardZone zone("Europe/Berlin");
  struct Case {
    const char* name;
    AnswerCounts counts;
    minutes step;
    std::vector<TimeRangeLine> expected;
  };
  const Case cases[] = {
      {"three answers by hour", kMorning, minutes(60), {{"09:00\u201310:00", 67}, {"10:00\u201311:00", 33}}},
      {"three answers by half hour",
       kMorning,
       minutes(30),
       {{"09:00\u201309:30", 33}, {"09:30\u201310:00", 33}, {"10:00\u201310:30", 33}}},
      {"the last slot ends at midnight", {{"2025-03-10T23:40:00", 2}}, minutes(60), {{"23:00\u201300:00", 100}}},
      // Slots are listed by start, not in the order met; halves round away from zero, each
      // share on its own (13 + 88 is not 100).
      {"order and halves", {{"2025-03-10T15:05:00", 7}, {"2025-03-10T08:05:00", 1}}, minutes(60),
       {{"08:00\u201309:00", 13}, {"15:00\u201316:00", 88}}},
      // Clock times alone and other text do not count.
      {"only dates count", {{"09:30", 4}, {"soon", 1}, {"2025-03-10T09:45:00", 1}}, minutes(30),
       {{"09:30\u201310:00", 100}}},
      {"nothing counts", {{"09:30", 4}}, minutes(60), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(timeRangeLines(c.counts, c.step, berlinClock()), c.expected) << c.name;
}

TEST(ResearchTimeRangeCard, ToggleRegroupsAndEmphasisesTheFirstLine) {
  TimeRangeCardZone zone("Europe/Berlin");
  QWidget window;
  window.setStyleSheet(QStringLiteral("background: #131519;"));
  window.resize(200, 130);
  auto* card = new ResearchTimeRangeCard(QStringLiteral("Entry time of the setup"), kMorning, berlinClock(), &window);
  card->move(20, 16);
  window.show();
  test::settle();
  EXPECT_EQ(card->width(), ResearchTimeRangeCard::kWidth);
  EXPECT_EQ(card->step(), minutes(60));
  auto labels = card->lineLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].second->text(), QStringLiteral("67%"));
  EXPECT_EQ(labels[0].second->palette().color(QPalette::WindowText), colors::accent);
  EXPECT_EQ(labels[1].second->palette().color(QPalette::WindowText), colors::secondaryText);
  EXPECT_EQ(labels[1].first->palette().color(QPalette::WindowText), colors::secondaryText);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/research_time_range_card_1h.png"));

  // The chosen segment takes no tap; the other switches the step at once.
  QTest::mouseClick(card->toggle()->segment(minutes(60)), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(card->step(), minutes(60));
  QTest::mouseClick(card->toggle()->segment(minutes(30)), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(card->step(), minutes(30));
  labels = card->lineLabels();
  ASSERT_EQ(labels.size(), 3u);
  for (const auto& [range, share] : labels) EXPECT_EQ(share->text(), QStringLiteral("33%"));
  EXPECT_EQ(labels[0].first->palette().color(QPalette::WindowText), colors::text);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/research_time_range_card_30m.png"));
}

TEST(ResearchTimeRangeCard, DashWhenNothingCounts) {
  TimeRangeCardZone zone("Europe/Berlin");
  ResearchTimeRangeCard card(QStringLiteral("Exit"), {{"09:30", 3}, {"", 1}}, berlinClock());
  ASSERT_NE(card.emptyLabel(), nullptr);
  EXPECT_EQ(card.emptyLabel()->text(), QStringLiteral("\u2014"));
  EXPECT_TRUE(card.lineLabels().empty());
  card.setStep(minutes(30));
  EXPECT_NE(card.emptyLabel(), nullptr);
}

}  // namespace
}  // namespace vp::research
