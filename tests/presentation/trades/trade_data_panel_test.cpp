/*
 * Checks what the trade data panel sends over a hosted live session: one payload per trade shown,
 * nothing when the same trade is set again, and a clear when the panel goes away. The fixture's
 * controller talks to a fake relay and overrides the session provider, so the panel publishes into
 * a transport whose messages the tests read back. Hosting comes before the panel is built.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "presentation/screens/trades/widgets/trade_images_panel.h"
#include "presentation/kit_test_support.h"
#include "services/live_session/live_session_controller.h"
#include "state/providers/live_session_provider.h"
#include "state/support/state_db_fixture.h"
#include "support/live_session_fakes.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

class TradeDataPanelTest : public state_tests::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    extraOverrides.push_back(state::liveSessionControllerProvider.overrideWithValue(session));
  }
  void TearDown() override {
    // The session is a member and outlives the test body, so it is left before the base fixture is
    // torn down.
    session->leave({});
    StateDbTest::TearDown();
  }
  void host() {
    bool ok = false;
    // ok is read right after the call, so the fake relay has to answer before startHosting
    // returns.
    session->startHosting("Ann", [&](std::optional<live::SessionLink> l, std::string) { ok = l.has_value(); });
    ASSERT_TRUE(ok);
  }
  db::Trade trade(const std::string& id, Json data) {
    db::Trade t;
    t.id = id;
    t.data = std::move(data);
    return t;
  }
  // Must stay above session: members are initialised in order, and the session's initialiser uses
  // the relay.
  test::FakeRelay relay;
  std::shared_ptr<live::LiveSessionController> session =
      std::make_shared<live::LiveSessionController>(relay.factory(), std::make_shared<test::SteppedTimers>());
};

TEST_F(TradeDataPanelTest, OnePayloadPerTradeNoneOnARebuildAndAClearOnRemoval) {
  addColumn("PNL_NET", "PNL_NET", "number", 0);
  addColumn("NOTE", "", "text", 1);
  addColumn("WON", "", "boolean", 2);
  addColumn("TAGS", "", "multiselect", 3);
  host();
  c();
  test::settle();
  auto* panel = new TradeDataPanel(c(), trade("t1", Json{{"PNL_NET", "-12"}, {"NOTE", "Late entry"}, {"WON", "false"},
                                                         {"TAGS", "A-setup, news"}}),
                                   1, 3);
  panel->resize(320, 220);
  panel->show();
  test::settle();
  EXPECT_EQ(panel->rowCount(), 4);
  ASSERT_TRUE(panel->header());
  EXPECT_EQ(panel->header()->text(), "Trade 1 of 3");
  panel->grab().save(test::screensDir() + "/trade_data_panel.png");
  auto& sent = *relay.transport;
  EXPECT_EQ(sent.of("trade:data:set").size(), 1u);

  // A new Trade object with equal data and header. Nothing may be sent, so the panel cannot go by
  // the call alone.
  panel->setTrade(trade("t1", Json{{"PNL_NET", "-12"}, {"NOTE", "Late entry"}, {"WON", "false"},
                                   {"TAGS", "A-setup, news"}}),
                  1, 3);
  test::settle();
  EXPECT_EQ(sent.of("trade:data:set").size(), 1u);  // unchanged: nothing sent

  panel->setTrade(trade("t2", Json{{"PNL_NET", "3"}}), 2, 3);
  test::settle();
  const auto sets = sent.of("trade:data:set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[1]["payload"]["tradeId"], "t2");
  EXPECT_EQ(sets[1]["payload"]["header"]["indexInList"], 2);

  // Destroying the panel sends the clear, which must then be the last message.
  delete panel;
  EXPECT_EQ(sent.types().back(), "trade:data:clear");
}

TEST_F(TradeDataPanelTest, NoVisibleColumnsPublishesNothingAndNoHeaderAtZero) {
  host();
  c();
  test::settle();
  {
    // No column was added, and a count of 0 trades gives no header. The block ends the panel's
    // life before the check for a clear.
    TradeDataPanel panel(c(), trade("t1", Json::object()), 0, 0);
    panel.show();
    test::settle();
    EXPECT_TRUE(panel.showsNoColumns());
    EXPECT_EQ(panel.header(), nullptr);
    EXPECT_TRUE(relay.transport->of("trade:data:set").empty());
  }
  // Removal still clears, but a clear is only sent when something else was last sent.
  EXPECT_TRUE(relay.transport->of("trade:data:clear").empty());
}

}  // namespace
}  // namespace vp::ui_tests
