/*
 * Checks time zone labels, the sorted zone list with its search, and the picker that shows that
 * list under an anchor widget. Offsets depend on the moment, so the label tests pin the clock and
 * the list tests pass the time in. The list is built once for a given time, the search returns
 * positions in it, and the picker puts its leading rows before it. Its answer arrives through a
 * callback, as an id or as no value when the picker is dismissed.
 */
#include "presentation/screens/settings/app_timezone_picker.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <date/tz.h>

#include <algorithm>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"

namespace vp {
namespace {

// One date on each side of northern summer time: Berlin is 60 minutes ahead of UTC on the first
// and 120 on the second.
constexpr int64_t kJan15 = 1705276800000;  // 2024-01-15T00:00:00Z
constexpr int64_t kJul15 = 1721001600000;  // 2024-07-15T00:00:00Z

// Replaces the clock for as long as the object lives. The destructor runs on an early return from
// a failed ASSERT as well, so a pinned time cannot leak into the next test. Do not nest two of
// these: the inner one clears the clock for the outer one too.
struct PinnedClock {
  explicit PinnedClock(int64_t ms) { setClockForTesting([ms] { return ms; }); }
  ~PinnedClock() { setClockForTesting({}); }
};

TEST(TimezoneLabels, FormatTheOffsetTheCityAndTheLabel) {
  PinnedClock clock(kJan15);
  // Whole hours drop the minutes, others keep them. The city is the last part of the id with
  // underscores turned into spaces. An id that is not a known zone has no offset: with a slash it
  // still yields a city, without one the label is the id itself. Case counts, so "UTC" is a zone
  // and "utc" is not.
  static const struct {
    const char* id;
    const char* offset;
    const char* city;
    const char* label;
  } cases[] = {
      {"Asia/Kolkata", "UTC+5:30", "Kolkata", "UTC+5:30 · Kolkata"},
      {"America/St_Johns", "UTC-3:30", "St Johns", "UTC-3:30 · St Johns"},
      {"UTC", "UTC+0", "UTC", "UTC+0 · UTC"},
      {"Europe/Berlin", "UTC+1", "Berlin", "UTC+1 · Berlin"},
      {"Asia/Kathmandu", "UTC+5:45", "Kathmandu", "UTC+5:45 · Kathmandu"},
      {"Pacific/Pago_Pago", "UTC-11", "Pago Pago", "UTC-11 · Pago Pago"},
      {"America/Argentina/Buenos_Aires", "UTC-3", "Buenos Aires", "UTC-3 · Buenos Aires"},
      {"auto", "", "", "auto"},
      {"local", "", "", "local"},
      {"utc", "", "", "utc"},
      {"Mars/Olympus_Mons", "", "Olympus Mons", "Olympus Mons"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatUtcOffset(c.id), c.offset) << c.id;
    EXPECT_EQ(formatTimezoneCity(c.id), c.city) << c.id;
    EXPECT_EQ(formatTimezoneLabel(c.id), c.label) << c.id;
  }
}

// Offsets in minutes on both sides of 2024's changes, as Python's zoneinfo gives them.
TEST(TimezoneLabels, OffsetsAcrossDaylightSavingChangesMatchZoneinfo) {
  // `changeSeconds` is the first second at which the new offset holds; `before` and `after` are
  // minutes east of UTC.
  static const struct {
    const char* id;
    int64_t changeSeconds;
    int before, after;
  } cases[] = {
      {"America/New_York", 1710054000, -300, -240},   // 2024-03-10T07:00Z
      {"America/New_York", 1730613600, -240, -300},   // 2024-11-03T06:00Z
      {"America/St_Johns", 1710048600, -210, -150},   // 2024-03-10T05:30Z
      {"Europe/Berlin", 1711846800, 60, 120},         // 2024-03-31T01:00Z
      {"Europe/Berlin", 1729990800, 120, 60},         // 2024-10-27T01:00Z
      {"Australia/Lord_Howe", 1712415600, 660, 630},  // half-hour change
      {"Pacific/Chatham", 1712412000, 825, 765},
  };
  for (const auto& c : cases) {
    // Tests the last second before the change and the change itself, in milliseconds. For the
    // first row that is 1710053999000 with -300 and 1710054000000 with -240.
    for (const auto& [at, expected] : {std::pair{c.changeSeconds * 1000 - 1000, c.before},
                                       std::pair{c.changeSeconds * 1000, c.after}}) {
      // The two functions below read the pinned clock, while the zone list takes the time as an
      // argument. All of them must agree on the offset.
      PinnedClock clock(at);
      EXPECT_EQ(timezoneOffsetMinutesNow(c.id), expected) << c.id << " at " << at;
      EXPECT_EQ(formatUtcOffset(c.id), utcOffsetText(expected)) << c.id << " at " << at;
      const auto list = buildTimezoneZoneList(at);
      const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == c.id; });
      ASSERT_NE(it, list.end()) << c.id;
      EXPECT_EQ(it->offsetMinutes, expected) << c.id << " at " << at;
    }
  }
}

TEST(TimezoneZoneList, HoldsTheDatabaseByOffsetThenId) {
  const auto list = buildTimezoneZoneList(kJan15);
  size_t databaseZones = 0;
  // Counts the zones independently of the code under test. The two skipped names are system
  // entries that stand for another zone's rules.
  for (const auto& z : date::get_tzdb().zones)
    if (z.name() != "localtime" && z.name() != "posixrules") ++databaseZones;
  EXPECT_EQ(list.size(), databaseZones);
  for (size_t i = 1; i < list.size(); ++i) {
    const auto& a = list[i - 1];
    const auto& b = list[i];
    // The comparison is strict, so it also proves that no id appears twice.
    ASSERT_TRUE(a.offsetMinutes < b.offsetMinutes || (a.offsetMinutes == b.offsetMinutes && a.id < b.id))
        << a.id << " before " << b.id;
  }
  auto position = [&](const char* id) {
    return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; }) - list.begin();
  };
  // Both are at 60 minutes in January, so the id decides. The next pair is decided by the offset,
  // -300 against 0.
  EXPECT_LT(position("Europe/Berlin"), position("Europe/Paris"));
  EXPECT_LT(position("America/New_York"), position("UTC"));
  EXPECT_EQ(list[position("Asia/Kolkata")].label, "UTC+5:30 · Kolkata");
  // Summer moves Berlin past London's winter neighbours.
  const auto summer = buildTimezoneZoneList(kJul15);
  const auto berlin = std::find_if(summer.begin(), summer.end(), [](const auto& e) { return e.id == "Europe/Berlin"; });
  EXPECT_EQ(berlin->offsetMinutes, 120);
}

TEST(TimezoneZoneList, SearchTrimsLowerCasesAndMatchesIdOrLabel) {
  const auto list = buildTimezoneZoneList(kJan15);
  auto found = [&](const std::string& query) {
    std::vector<std::string> ids;
    // The filter returns positions in the list that was passed in, not ids, so they are valid only
    // together with that same list.
    for (int i : filterTimezoneZones(list, query)) ids.emplace_back(list[i].id);
    return ids;
  };
  auto holds = [](const std::vector<std::string>& ids, const char* id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // Each query reaches its zone by one route: spaces and capitals are ignored, "+5:30" and
  // "utc-3:30" are found in the label, "asia/" in the id. "st johns" matches the label and
  // "st_johns" the id.
  static const struct {
    const char* query;
    const char* expected;
  } cases[] = {{" KOLKATA ", "Asia/Kolkata"}, {"+5:30", "Asia/Kolkata"}, {"asia/", "Asia/Kolkata"},
               {"st johns", "America/St_Johns"}, {"st_johns", "America/St_Johns"}, {"utc-3:30", "America/St_Johns"}};
  for (const auto& c : cases) EXPECT_TRUE(holds(found(c.query), c.expected)) << "'" << c.query << "'";
  EXPECT_FALSE(holds(found("+5:30"), "Asia/Tokyo"));
  EXPECT_TRUE(found("no such place").empty());
  // Blanks are trimmed to an empty query, which keeps every zone.
  EXPECT_EQ(found("   ").size(), list.size());
  // Order is the list's.
  const auto asia = filterTimezoneZones(list, "asia/");
  // Rising positions mean that the matches keep the list's own order.
  EXPECT_TRUE(std::is_sorted(asia.begin(), asia.end()));
}

// The window and the anchor have fixed geometry, so the panel's place can be worked out by hand.
class TimezonePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(700, 560);
    anchor = new QWidget(&window);
    anchor->setGeometry(40, 40, 300, 40);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // Removes a picker left open while `done` and `result`, which its callback writes, still
    // exist. They are declared after `window` and so are destroyed before it.
    delete window.findChild<QWidget*>(QStringLiteral("vpTimezonePickerLayer"));
    test::settle();
  }
  // Clears the last answer first, so that an old one cannot pass for a new one. `done` is needed
  // beside `result` because a dismissed picker also answers with no value. The one leading row,
  // "auto", is row 0 and the zones start at row 1.
  TimezonePickerBody* open(std::optional<std::string> current) {
    result.reset();
    done = false;
    showAppTimezonePicker(anchor, std::move(current), {{"auto", "Auto", "System local"}},
                          [this](std::optional<std::string> id) {
                            done = true;
                            result = std::move(id);
                          });
    test::settle();
    return window.findChild<TimezonePickerBody*>();
  }
  // Searches the rows as they are now; a number from before a change of search text may point to
  // another row or none.
  int rowOf(TimezonePickerBody* body, const std::string& id) {
    for (int i = 0; i < body->rowCount(); ++i)
      if (body->rowId(i) == id) return i;
    return -1;
  }
  QWidget window;
  QWidget* anchor = nullptr;
  bool done = false;
  std::optional<std::string> result;
};

TEST_F(TimezonePickerTest, LeadingRowsFirstAndTheCurrentIdSelected) {
  TimezonePickerBody* body = open("auto");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->searchField()->hasFocus());
  EXPECT_EQ(body->rowText(0), "Auto · System local");
  EXPECT_TRUE(body->rowSelected(0));
  EXPECT_EQ(body->rowCount(), int(body->allZones().size()) + 1);
  // Placed 2 px under the anchor's left edge.
  const QWidget* panel = window.findChild<QWidget*>(QStringLiteral("vpTimezonePicker"));
  EXPECT_EQ(panel->geometry().top(), 40 + 40 + 2);
  EXPECT_EQ(panel->geometry().left(), 40);
  // The first picker has to go, or the lookup in open() could return its body instead of the new
  // one.
  delete window.findChild<QWidget*>(QStringLiteral("vpTimezonePickerLayer"));

  body = open("Mars/Olympus_Mons");
  // A current id that is not in the list selects nothing; there is no fallback to the "auto" row.
  for (int i = 0; i < body->rowCount(); ++i) ASSERT_FALSE(body->rowSelected(i)) << body->rowId(i);
}

TEST_F(TimezonePickerTest, SearchKeepsTheLeadingRowsAndATapReturnsTheId) {
  TimezonePickerBody* body = open("Asia/Kolkata");
  QTest::keyClicks(body->searchField(), QStringLiteral("nothing like it"));
  // No zone matches, but the leading row is exempt from the search and stays.
  EXPECT_EQ(body->rowCount(), 1);
  EXPECT_EQ(body->rowId(0), "auto");
  body->searchField()->setText(QStringLiteral(" KOLKATA "));
  test::settle();
  ASSERT_GE(rowOf(body, "Asia/Kolkata"), 1);
  EXPECT_TRUE(body->rowSelected(rowOf(body, "Asia/Kolkata")));
  QPixmap shot = window.grab();
  shot.save(test::screensDir() + QStringLiteral("/timezone_picker_search.png"));
  body->searchField()->setText(QStringLiteral("europe/"));
  test::settle();
  window.grab().save(test::screensDir() + QStringLiteral("/timezone_picker_europe.png"));
  const int berlin = rowOf(body, "Europe/Berlin");
  ASSERT_GE(berlin, 0);
  EXPECT_LT(berlin, rowOf(body, "Europe/Paris"));
  // The row must be inside the viewport before its rectangle is used as a click position.
  body->listView()->scrollTo(body->listView()->model()->index(berlin, 0));
  QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, body->rowRect(berlin).center());
  test::settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(result, "Europe/Berlin");
  EXPECT_EQ(window.findChild<TimezonePickerBody*>(), nullptr);
}

TEST_F(TimezonePickerTest, AClickOutsideOrAHiddenAnchorGivesNone) {
  open("auto");
  auto* layer = window.findChild<QWidget*>(QStringLiteral("vpTimezonePickerLayer"));
  ASSERT_NE(layer, nullptr);
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(650, 520));
  test::settle();
  EXPECT_TRUE(done);
  EXPECT_EQ(result, std::nullopt);

  anchor->hide();
  done = false;
  // Neither `done` nor `result` starts with the expected outcome, so both must be written by the
  // callback. With a hidden anchor it runs before the call returns, which is why nothing settles
  // before the checks.
  result = "unchanged";
  showAppTimezonePicker(anchor, "auto", {}, [this](std::optional<std::string> id) {
    done = true;
    result = std::move(id);
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(window.findChild<TimezonePickerBody*>(), nullptr);
}

}  // namespace
}  // namespace vp
