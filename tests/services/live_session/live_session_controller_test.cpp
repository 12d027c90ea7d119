#include "services/live_session/live_session_controller.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>

#include "support/live_session_fakes.h"

namespace vp::live {
namespace {

using annotation::AnnotationController;
using annotation::DrawingBase;
using annotation::DrawingPtr;
using annotation::RectangleDrawing;

DrawingPtr rect(const std::string& id, double cx, std::string author = "local") {
  DrawingBase b;
  b.id = id;
  b.authorId = std::move(author);
  return std::make_shared<RectangleDrawing>(b, cx, 50, 20, 10);
}

class LiveSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::SteppedTimers> timers = std::make_shared<test::SteppedTimers>();
  test::FakeRelay relay;
  // Editors outlive the session, as a viewer's editor outlives its attachment.
  AnnotationController a, b, c;
  LiveSessionController session{relay.connect(), timers};
  test::RecordingTransport& sent = *relay.transport;
  int notified = 0;
  void SetUp() override { session.addListener([this] { ++notified; }); }
  void start(const std::string& name = "Ann") {
    std::optional<SessionLink> link;
    std::string error;
    session.startHosting(name, [&](std::optional<SessionLink> l, std::string e) {
      link = l;
      error = e;
    });
    ASSERT_TRUE(link) << error;
  }
};

TEST_F(LiveSessionTest, HostingStartsOnceWithARoomAndAParticipantAndLeavingEndsIt) {
  EXPECT_FALSE(session.isActive());
  start("Ann");
  EXPECT_TRUE(session.isActive());
  ASSERT_EQ(relay.requests.size(), 1u);
  EXPECT_EQ(relay.requests[0].roomId.size(), 10u);
  EXPECT_EQ(relay.requests[0].participantId.size(), 26u);
  EXPECT_EQ(relay.requests[0].hostName, "Ann");
  EXPECT_EQ(session.participantId(), relay.requests[0].participantId);
  EXPECT_EQ(session.joinedAtMs(), timers->now);
  EXPECT_GE(notified, 1);

  std::string error;
  session.startHosting("Bo", [&](std::optional<SessionLink> l, std::string e) {
    EXPECT_FALSE(l);
    error = e;
  });
  EXPECT_EQ(error, "LiveSessionController: session already active");
  EXPECT_EQ(relay.requests.size(), 1u);

  session.setPeers({{*session.participantId(), "Ann"}, {"p2", "Viewer 1"}, {"p3", "Viewer 2"}});
  EXPECT_EQ(session.otherPeers().size(), 2u);

  bool left = false;
  session.leave([&] { left = true; });
  EXPECT_TRUE(left);
  EXPECT_FALSE(session.isActive());
  EXPECT_EQ(sent.closes, 1);
  EXPECT_TRUE(session.otherPeers().empty());

  // No relay in this build: a clear error, nothing active.
  LiveSessionController none({}, timers);
  none.startHosting("Ann", [&](std::optional<SessionLink> l, std::string e) {
    EXPECT_FALSE(l);
    error = e;
  });
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(none.isActive());
}

TEST_F(LiveSessionTest, OneEditorIsAttachedAtATimeAndALaterOneReplacesIt) {
  session.attachViewer(&a, "va");
  EXPECT_FALSE(session.attachedViewerId()) << "ignored without a session";
  start();
  session.attachViewer(&a, "va");
  EXPECT_EQ(a.authorId, *session.participantId());
  EXPECT_TRUE(a.onCommitted && a.onLaserPoint);
  session.attachViewer(&b, "vb");
  EXPECT_EQ(a.authorId, "local");
  EXPECT_FALSE(a.onCommitted || a.onLaserPoint);
  EXPECT_EQ(session.attachedViewerId(), "vb");
  session.detachViewer("va");
  EXPECT_EQ(session.attachedViewerId(), "vb") << "only the attached id detaches";
  b.applyRemoteLaserPoint("peer", {1, 1}, 0xFF00FF00u, 4, std::nullopt, true);
  session.detachViewer("vb");
  EXPECT_FALSE(session.attachedViewerId());
  EXPECT_EQ(b.authorId, "local");
  EXPECT_FALSE(b.onCommitted);
  EXPECT_TRUE(b.remoteLaserTrails().empty());
}

TEST_F(LiveSessionTest, CommitsGoOutAsChangesAgainstWhatWasLastBroadcast) {
  c.replaceDrawings({rect("stored", 10)}, false);
  start();
  session.attachViewer(&c, "v");
  c.addDrawing(rect("r1", 20, c.authorId));
  ASSERT_EQ(sent.types(), std::vector<std::string>{"annotation:add"});
  EXPECT_EQ(sent.sent[0].second["item"]["id"], "r1");
  EXPECT_EQ(sent.sent[0].second["item"]["authorId"], *session.participantId());

  // The same values under another object are no update; a moved one is.
  sent.sent.clear();
  c.replaceDrawings({rect("stored", 10), rect("r1", 20, c.authorId)});
  EXPECT_TRUE(sent.sent.empty());
  c.replaceDrawings({rect("stored", 99), rect("r1", 20, c.authorId)});
  ASSERT_EQ(sent.types(), std::vector<std::string>{"annotation:update"});
  EXPECT_EQ(sent.sent[0].second["item"]["cx"], 99.0);

  sent.sent.clear();
  c.replaceDrawings({rect("r1", 20, c.authorId)});
  ASSERT_EQ(sent.types(), std::vector<std::string>{"annotation:delete"});
  EXPECT_EQ(sent.sent[0].second["id"], "stored");

  // A failing relay is swallowed and the baseline still moves on.
  sent.sent.clear();
  sent.failSends = true;
  c.addDrawing(rect("r2", 30));
  sent.failSends = false;
  c.replaceDrawings(c.drawings());
  EXPECT_TRUE(sent.sent.empty());
}

TEST_F(LiveSessionTest, LaserPointsGoOutAtMostEvery66MsWithTheStartFlagAfterAPause) {
  start();
  session.attachViewer(&c, "v");
  for (int i = 0; i < 10; ++i) {
    c.onLaserPoint({static_cast<double>(i), 5}, 0xFFFF0000u, 6);
    timers->advance(6);
  }
  timers->advance(10);
  auto points = sent.of("laser:point");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0]["x"], 9.0);
  EXPECT_EQ(points[0]["color"], 0xFFFF0000u);
  EXPECT_EQ(points[0]["lineWidth"], 6);
  EXPECT_EQ(points[0]["start"], true);

  c.onLaserPoint({20, 5}, 0xFFFF0000u, 6);
  timers->advance(66);
  timers->advance(300);
  c.onLaserPoint({30, 5}, 0xFFFF0000u, 6);
  timers->advance(66);
  points = sent.of("laser:point");
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1]["start"], false) << "66 ms after the last send";
  EXPECT_EQ(points[2]["start"], true) << "after a pause of more than 250 ms";

  c.onLaserPoint({40, 5}, 0xFFFF0000u, 6);
  session.leave({});
  EXPECT_FALSE(c.onLaserPoint) << "the session's end lets the editor go";
  timers->advance(100);
  EXPECT_EQ(sent.of("laser:point").size(), 3u) << "a point pending at the end is never sent";
}

TEST_F(LiveSessionTest, AScreenshotGoesOutAsItsMetadataAndChunks100MsApart) {
  start();
  session.attachViewer(&c, "v");
  QByteArray bytes(120000, '\0');
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  auto source = std::make_shared<LiveScreenshotSourceBytes>(bytes, 1600, 900);

  session.setActiveScreenshot(QSize(1600, 900), source, "other viewer");
  EXPECT_TRUE(sent.sent.empty());

  session.setActiveScreenshot(QSize(1600, 900), source, "v");
  ASSERT_EQ(sent.types(), (std::vector<std::string>{"screenshot:set:meta", "screenshot:set:chunk"}));
  const Json& meta = sent.sent[0].second;
  EXPECT_EQ(meta["screenshot"]["kind"], "bytes");
  EXPECT_EQ(meta["screenshot"]["totalChunks"], 3);
  EXPECT_EQ(meta["screenshot"]["totalBytes"], 120000);
  EXPECT_EQ(meta["intrinsicWidth"], 1600);
  EXPECT_EQ(meta["transferId"].get<std::string>().size(), 26u);
  timers->advance(99);
  EXPECT_EQ(sent.of("screenshot:set:chunk").size(), 1u);
  timers->advance(1);
  EXPECT_EQ(sent.of("screenshot:set:chunk").size(), 2u);
  timers->advance(100);
  auto chunks = sent.of("screenshot:set:chunk");
  ASSERT_EQ(chunks.size(), 3u);
  QByteArray joined;
  for (const Json& ch : chunks) joined += QByteArray::fromBase64(QByteArray::fromStdString(ch["data"].get<std::string>()));
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(chunks[2]["index"], 2);
  timers->advance(1000);
  EXPECT_EQ(sent.of("screenshot:set:chunk").size(), 3u);

  // A newer transfer stops the older one.
  sent.sent.clear();
  session.setActiveScreenshot(QSize(1600, 900), source, "v");
  const std::string first = sent.sent[0].second["transferId"];
  timers->advance(100);
  session.setActiveScreenshot(QSize(1600, 900), source, "v");
  const std::string second = sent.sent.back().second["transferId"];
  EXPECT_NE(first, second);
  timers->advance(1000);
  int ofFirst = 0;
  for (const Json& ch : sent.of("screenshot:set:chunk")) ofFirst += ch["transferId"] == first;
  EXPECT_EQ(ofFirst, 2);

  sent.sent.clear();
  session.clearActiveScreenshot("other viewer");
  EXPECT_TRUE(sent.sent.empty());
  session.clearActiveScreenshot("v");
  EXPECT_EQ(sent.types(), std::vector<std::string>{"screenshot:clear"});
  EXPECT_FALSE(session.transferId());
}

TEST_F(LiveSessionTest, TradeDataGoesOutOnlyWhileHostingAndOnlyWhenItChanged) {
  TradeDataPayload one;
  one.tradeId = "t1";
  one.header = {1, 3, std::string("rithmic")};
  one.rows.push_back({"Net p&l", "number", "45", 0xFF4D9C76u, std::nullopt});
  session.setTradeData(one);  // no session yet
  EXPECT_EQ(session.tradeData(), std::nullopt);

  start();
  session.setTradeData(one);
  session.setTradeData(one);
  TradeDataPayload two = one;
  two.tradeId = "t2";
  two.header.source.reset();
  session.setTradeData(two);
  session.setTradeData(std::nullopt);
  session.setTradeData(std::nullopt);
  ASSERT_EQ(sent.types(), (std::vector<std::string>{"trade:data:set", "trade:data:set", "trade:data:clear"}));
  const Json& first = sent.sent[0].second["payload"];
  EXPECT_EQ(first["header"]["source"], "rithmic");
  EXPECT_EQ(first["rows"][0]["valueColor"], 0xFF4D9C76u);
  EXPECT_FALSE(first["rows"][0].contains("chips"));
  EXPECT_FALSE(sent.sent[1].second["payload"]["header"].contains("source"));
}

TEST_F(LiveSessionTest, TheRithmicFlagMarksTheScreenshotOnlyWhileSet) {
  start();
  session.attachViewer(&c, "v");
  auto source = std::make_shared<LiveScreenshotSourceBytes>(QByteArray(10, 'x'), 4, 2);
  session.setActiveScreenshot(QSize(4, 2), source, "v");
  session.rithmicAttribution = true;
  session.setActiveScreenshot(QSize(4, 2), source, "v");
  const auto metas = sent.of("screenshot:set:meta");
  ASSERT_EQ(metas.size(), 2u);
  EXPECT_FALSE(metas[0].contains("rithmicOrigin"));
  EXPECT_EQ(metas[1]["rithmicOrigin"], true);
}

}  // namespace
}  // namespace vp::live
