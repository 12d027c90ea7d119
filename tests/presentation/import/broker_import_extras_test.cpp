/*
 * Checks the options panel shown beside a broker import: the timezone row, the plan dropdown and
 * the hint texts. Each panel is built on the state container and reads its zone from the
 * preferences and the profile override, so tests set those first and build the panel afterwards.
 * Picking a zone goes through the real picker by mouse, and the result is checked both in the
 * stored preference and in the row's label. The clock is pinned, as the labels carry a UTC offset
 * that can change with the season.
 */
#include "presentation/screens/import/broker_import_extras.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/timezone_labels.h"
#include "presentation/screens/import/broker_import_timezone_row.h"
#include "presentation/screens/settings/app_timezone_picker.h"
#include "state/providers/broker_import_options_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "presentation/widgets/styled_dropdown.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class BrokerImportExtrasTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    // 1705276800000 is 2024-01-15T00:00:00Z. In winter London is at UTC+0, which the label check
    // below relies on; with a summer date it would read UTC+1.
    setClockForTesting([] { return int64_t(1705276800000); });  // mid-January
    window.resize(520, 620);
    window.setStyleSheet(QStringLiteral("background: #131519;"));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  void TearDown() override {
    // Panels were built on the container, so they go before the base fixture takes the state down.
    // The clock is put back as well, since it would otherwise stay pinned for later tests in the
    // process.
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
    setClockForTesting({});
    StateDbTest::TearDown();
  }
  BrokerImportExtras* panel(ImportPresetExtras extras) {
    // The window owns the panel, so a test may drop the returned pointer and leave the deletion to
    // TearDown.
    auto* p = new BrokerImportExtras(std::move(extras), c(), &window);
    p->setGeometry(20, 20, 460, 240);
    p->show();
    test::settle();
    return p;
  }
  // Chooses a zone as a user would: opens the picker from the row, searches the list for the id
  // and clicks it. An id that is not listed clicks nothing and leaves the picker open, so the
  // caller's own checks have to notice. The ASSERT leaves this helper, not the calling test.
  void pick(BrokerImportExtras* p, const QString& id) {
    QTest::mouseClick(p->timezoneRow()->box(), Qt::LeftButton);
    test::settle();
    auto* body = window.findChild<TimezonePickerBody*>();
    ASSERT_NE(body, nullptr);
    for (int i = 0; i < body->rowCount(); ++i)
      if (body->rowId(i) == id.toStdString()) {
        // The row has to be scrolled into view first, as its rectangle is clicked in viewport
        // coordinates. The break after the click keeps the loop from touching a picker body that
        // the choice may have closed.
        body->listView()->scrollTo(body->listView()->model()->index(i, 0));
        QTest::mouseClick(body->listView()->viewport(), Qt::LeftButton, {}, body->rowRect(i).center());
        break;
      }
    test::settle();
  }
  QWidget window;
};

TEST_F(BrokerImportExtrasTest, RowNamesTheZoneTheImportWillUse) {
  static const struct {
    const char* name;
    const char* display;
    const char* profile;
    const char* expected;
  } cases[] = {
      {"display zone", "America/Chicago", "Asia/Kolkata", "America/Chicago"},
      // "auto": the import uses the profile's zone, and the row says so.
      {"profile zone under auto", "auto", "Asia/Kolkata", "Asia/Kolkata"},
      {"unknown display zone", "Not/AZone", "Asia/Kolkata", "Asia/Kolkata"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    prefs->setString(kDisplayTimezoneKey, cs.display);
    extraOverrides = {profileTimezoneProvider.overrideWithValue(cs.profile)};
    // Overrides are taken up when a container is built, so the old one is dropped and the next c()
    // makes one with this case's profile zone.
    container.reset();
    BrokerImportExtras* p = panel({ImportExtrasPanel::tradovate, "", ""});
    EXPECT_EQ(p->timezoneRow()->labelText().toStdString(), formatTimezoneLabel(cs.expected));
    // Compares with the function that resolves the import's zone, given no explicit choice, so
    // that the label and the zone used cannot drift apart.
    EXPECT_EQ(p->timezoneRow()->labelText().toStdString(),
              formatTimezoneLabel(resolveBrokerImportTimezone(c(), std::nullopt)));
    // The panel has to go before the next pass resets the container it was built on.
    delete p;
  }
}

TEST_F(BrokerImportExtrasTest, PickingAZoneWritesItAndAutoRemovesIt) {
  prefs->setString(kDisplayTimezoneKey, "America/Chicago");
  BrokerImportExtras* p = panel({ImportExtrasPanel::wallClock, "mt5",
                                 "MT5's report writes the broker-server wall-clock with no timezone marker. Pick the "
                                 "zone the report was exported in so trades land at the right hour. Default uses "
                                 "Settings → Display Timezone."});
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_extras_mt5.png"));
  QTest::mouseClick(p->timezoneRow()->box(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/timezone_picker.png"));
  // Removes the picker opened for the screenshot; otherwise pick() could find this body instead of
  // the one it opens itself.
  delete window.findChild<QWidget*>(QStringLiteral("vpTimezonePickerLayer"));
  test::settle();
  pick(p, QStringLiteral("Europe/London"));
  EXPECT_EQ(prefs->getString("mt5_timezone"), "Europe/London");
  EXPECT_EQ(p->timezoneRow()->labelText(), "UTC+0 · London");
  // Choosing auto deletes the key instead of storing the word, so the row falls back to the
  // display zone, here America/Chicago.
  pick(p, QStringLiteral("auto"));
  EXPECT_FALSE(prefs->containsKey("mt5_timezone"));
  EXPECT_EQ(p->timezoneRow()->labelText().toStdString(), formatTimezoneLabel("America/Chicago"));
}

TEST_F(BrokerImportExtrasTest, PlanPanelShowsDontApplyByDefault) {
  panel({ImportExtrasPanel::ninjaTrader, "", ""});
  auto* dropdown = window.findChild<StyledDropdown*>();
  ASSERT_NE(dropdown, nullptr);
  EXPECT_EQ(dropdown->shownText(), "Don't apply");
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_extras_ninjatrader.png"));
}

// Tradovate's orders files and thinkorswim's statements are read in the row's zone, and
// their hints say so.
TEST_F(BrokerImportExtrasTest, OrdersAndStatementZoneHints) {
  // Collects the text of every label under the window, whichever panel it belongs to. That is why
  // the first panel is deleted before the second one is built.
  auto hintTexts = [&] {
    QStringList texts;
    for (auto* label : window.findChildren<QLabel*>()) texts << label->text();
    return texts;
  };
  panel({ImportExtrasPanel::tradovate, "", ""});
  EXPECT_TRUE(hintTexts().contains(QStringLiteral(
      "Orders and Position History times are read in this timezone. Default = Settings → Display Timezone. Override "
      "only if your machine differs from the broker TZ.")));
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_extras_tradovate.png"));
  for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  test::settle();

  // Takes the panel settings from the real preset, so the check follows the preset's own note
  // instead of a copy of its text.
  const ImportPresetInfo& tos = getImportPreset("thinkorswim");
  ASSERT_TRUE(tos.extras.has_value());
  panel(*tos.extras);
  EXPECT_TRUE(hintTexts().contains(QString::fromStdString(tos.extras->note)));
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_extras_thinkorswim.png"));
}

}  // namespace
}  // namespace vp::state_tests
