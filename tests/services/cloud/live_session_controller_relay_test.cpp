// The live-session controller hosting a room on the cloud server's relay, driven by
// scripted viewers, with its pacing on a stepped clock.
#include <gtest/gtest.h>

#include <memory>

#include "services/annotation/annotation_controller.h"
#include "services/live_session/live_session_controller.h"
#include "services/live_session/live_session_relay_service.h"
#include "server_config.h"
#include "support/cloud_fixture.h"
#include "support/live_session_fakes.h"
#include "support/live_viewer.h"

namespace vp::test {
namespace {

using annotation::AnnotationController;
using annotation::DrawingBase;
using annotation::DrawingPtr;
using annotation::RectangleDrawing;
using live::LiveScreenshotSourceBytes;
using live::LiveSessionController;
using live::LiveSessionRelayService;

// Only id, cx and author vary; y, width and height stay fixed. Two calls with equal arguments
// therefore give separate objects with equal values, which the diff test relies on.
DrawingPtr rect(const std::string& id, double cx, const std::string& author = "local") {
  DrawingBase b;
  b.id = id;
  b.authorId = author;
  return std::make_shared<RectangleDrawing>(b, cx, 50, 20, 10);
}

// Fills the array with 3, 10, 17 and so on, cut to one byte, so the run repeats after 256 bytes.
// Size 0 gives an empty array. Equal sizes give equal content, so a test can rebuild the expected
// bytes rather than keep them.
QByteArray patterned(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// Each test drives a real controller and relay service against the fixture's server. Network
// traffic moves only while runEventsUntil pumps the event loop, and paced sends move only when a
// test advances the stepped clock. A test often needs both: advance the timers, then flush the
// viewer.
class LiveControllerRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloudFixture::instance().resetData();
    // The session member already exists here, but its factory reads base and token through this
    // when they are needed, so setting them now is early enough.
    base = live::relayBaseFromBackend(CloudFixture::instance().baseUrl().toStdString());
    token = CloudFixture::instance().makeUser().accessToken;
    session->setWebBase(CloudFixture::instance().baseUrl().toStdString());
  }
  void TearDown() override {
    // Leaving comes first, while editor is still alive: members are destroyed in reverse order, so
    // the editor goes before the session it may be attached to. A test may have left already, so
    // leave is also called on an ended session.
    session->leave({});
    viewers.clear();
    // The predicate is never true, so this pumps events for the full limit and lets closing
    // sockets finish before the next test.
    runEventsUntil([] { return false; }, 50);
  }
  // Hosts a room and waits until the relay has the host's socket.
  void host(const std::string& name = "Ann") {
    std::string error;
    bool done = false;
    // The callback writes to locals by reference and done is checked without pumping events, so
    // startHosting has to report before it returns.
    session->startHosting(name, [&](std::optional<live::SessionLink> link, std::string e) {
      done = true;
      error = e;
      if (link) this->link = link->url;
    });
    ASSERT_TRUE(done);
    ASSERT_TRUE(error.empty()) << error;
    // The probe opens its socket but never joins, so it does not appear in the peer or participant
    // counts that tests check.
    probe = std::make_unique<LiveViewer>(room(), "probe");
    ASSERT_TRUE(probe->open());
    // A silent socket of the room: it hears the host without being a peer.
    ASSERT_TRUE(flushed(*probe));
  }
  // Dereferences the room id, so it may only be called while a session is active.
  QString room() const { return QString::fromStdString(base + "/rooms/" + *session->roomId()); }
  // Returns once the host lists the viewer as a peer, not merely once the socket is open. The
  // checks are EXPECT because gtest's fatal assertions need a function returning void.
  LiveViewer& join(const std::string& id, const std::string& name = "Viewer", int64_t joinedAt = 1'714'521'700'000) {
    // Viewers are held by pointer, so a reference returned earlier stays valid when a later join
    // grows the vector.
    viewers.push_back(std::make_unique<LiveViewer>(room(), id));
    LiveViewer& v = *viewers.back();
    EXPECT_TRUE(v.join(name, joinedAt));
    EXPECT_TRUE(runEventsUntil([&] { return hasPeer(id); }));
    return v;
  }
  bool hasPeer(const std::string& id) const {
    for (const auto& p : session->peers())
      if (p.id == id) return true;
    return false;
  }
  // A trade payload nobody sent before: once a viewer has it, everything the host sent
  // earlier has reached that viewer too.
  void marker() {
    live::TradeDataPayload p;
    // The number must be new each time, because the controller drops trade data equal to the last
    // it sent.
    p.tradeId = "marker-" + std::to_string(++markers);
    session->setTradeData(p);
  }
  // Makes "nothing was sent" testable: after a true result, a message missing from v was not sent
  // before the marker, rather than being late. Each call adds one trade data event to v.events,
  // which exact counts must include. The result is false if the marker does not arrive in time.
  bool flushed(LiveViewer& v) {
    marker();
    const std::string id = "marker-" + std::to_string(markers);
    return runEventsUntil([&] {
      for (const auto& t : v.tradeData)
        if (t.tradeId == id) return true;
      return false;
    });
  }
  template <class E>
  std::vector<std::shared_ptr<const E>> got(const LiveViewer& v) const {
    // Selection is by type string and the cast is unchecked, so E::kType must be the type of E's
    // own events. The result is a copy of the list; call again after more events arrive.
    std::vector<std::shared_ptr<const E>> out;
    for (const auto& e : v.of(E::kType)) out.push_back(std::static_pointer_cast<const E>(e));
    return out;
  }
  // The default viewer id matches the one the tests pass to attachViewer; a different id makes the
  // controller ignore the call.
  void publish(const QByteArray& bytes, const std::string& viewerId = "editor") {
    session->setActiveScreenshot(QSizeF(1600, 900), std::make_shared<LiveScreenshotSourceBytes>(bytes, 1600, 900),
                                 viewerId);
  }

  std::string base;
  std::string token;
  std::string link;
  int markers = 0;
  // Declared before session, whose initializer uses it. The controller and the relay service share
  // this one clock, so a single advance moves both.
  std::shared_ptr<SteppedTimers> timers = std::make_shared<SteppedTimers>();
  std::shared_ptr<LiveSessionController> session = LiveSessionController::withTransport(
      [this](const std::string& participantId, const std::string& roomId) {
        return std::make_shared<LiveSessionRelayService>(participantId, roomId, base, timers,
                                                         [this]() -> std::optional<std::string> { return token; });
      },
      timers);
  AnnotationController editor;
  std::unique_ptr<LiveViewer> probe;
  std::vector<std::unique_ptr<LiveViewer>> viewers;
};

TEST_F(LiveControllerRelayTest, AHelloGetsASnapshotForThatViewerAndItsChunks100MsApart) {
  host();
  EXPECT_EQ(link, CloudFixture::instance().baseUrl().toStdString() + "/live#" + *session->roomId());
  session->attachViewer(&editor, "editor");
  editor.addDrawing(rect("r1", 10));
  const QByteArray bytes = patterned(120000);
  publish(bytes);
  // Without this step, chunks of the replacement stream could still be due after V1 joins and mix
  // with the snapshot's pacing.
  timers->advance(1000);  // the replacement stream to an empty room ends

  LiveViewer& v = join("V1", "Maya");
  ASSERT_TRUE(runEventsUntil([&] { return v.snapshot != nullptr; }));
  EXPECT_EQ(v.snapshot->to, "V1");
  ASSERT_TRUE(v.snapshot->screenshot && v.snapshot->screenshot->bytes());
  EXPECT_EQ(v.snapshot->screenshot->bytes()->totalChunks, 3);
  EXPECT_EQ(v.snapshot->intrinsicWidth, 1600.0);
  ASSERT_EQ(v.snapshot->drawings.size(), 1u);
  // Host and V1 only, with the host first.
  ASSERT_EQ(v.snapshot->participants.size(), 2u);
  EXPECT_TRUE(v.snapshot->participants[0].isHost);
  EXPECT_EQ(v.snapshot->participants[1].name, "Maya");
  const auto chunks = [&] { return got<live::StateSnapshotChunk>(v).size(); };
  // The first chunk goes out with no clock step. The second is absent at 99 ms and present at 100,
  // and the third follows at 200.
  ASSERT_TRUE(flushed(v));
  EXPECT_EQ(chunks(), 1u);
  timers->advance(99);
  ASSERT_TRUE(flushed(v));
  EXPECT_EQ(chunks(), 1u);
  timers->advance(1);
  ASSERT_TRUE(runEventsUntil([&] { return chunks() == 2u; }));
  timers->advance(100);
  ASSERT_TRUE(runEventsUntil([&] { return v.snapshotBytes.has_value(); }));
  EXPECT_EQ(*v.snapshotBytes, bytes);
  for (const auto& c : got<live::StateSnapshotChunk>(v)) EXPECT_EQ(c->to, "V1");
}

TEST_F(LiveControllerRelayTest, ANewerScreenshotStopsTheOlderStreamAndClearingDoesNot) {
  host();
  session->attachViewer(&editor, "editor");
  LiveViewer& v = join("V1");
  // Counts by transfer id, since chunks of several screenshots pile up in the same viewer.
  const auto chunksOf = [&](const std::string& transfer) {
    size_t n = 0;
    for (const auto& c : got<live::ScreenshotSetChunk>(v)) n += c->transferId == transfer;
    return n;
  };
  publish(patterned(120000));
  // Copied now because the next publish replaces the controller's current transfer id.
  const std::string first = *session->transferId();
  timers->advance(100);
  publish(patterned(110000));
  const std::string second = *session->transferId();
  timers->advance(1000);
  ASSERT_TRUE(flushed(v));
  // One chunk at once and one at 100 ms; the newer screenshot then cancels the third. The second
  // transfer gets all 3 of its chunks within the 1000 ms.
  EXPECT_EQ(chunksOf(first), 2u);
  EXPECT_EQ(chunksOf(second), 3u);
  EXPECT_EQ(v.screenshots.count(second), 1u);

  publish(patterned(120000));
  const std::string third = *session->transferId();
  session->clearActiveScreenshot("editor");
  // The id is gone at once although the stream still has chunks to send, so a missing transfer id
  // does not mean that no stream is running.
  EXPECT_FALSE(session->transferId());
  timers->advance(1000);
  ASSERT_TRUE(flushed(v));
  EXPECT_EQ(chunksOf(third), 3u) << "a cleared screenshot does not stop its stream";
  EXPECT_EQ(v.screenshotClears, 1);

  // An empty screenshot: its meta says 0 chunks and none follows.
  publish(QByteArray());
  timers->advance(1000);
  ASSERT_TRUE(flushed(v));
  const auto metas = got<live::ScreenshotSetMeta>(v);
  // Three full screenshots and the empty one; the clear sends no meta.
  ASSERT_EQ(metas.size(), 4u);
  EXPECT_EQ(metas.back()->screenshot.bytes()->totalChunks, 0);
  EXPECT_EQ(chunksOf(metas.back()->transferId), 0u);

  // Not the attached viewer: nothing sent, nothing stored.
  const auto before = v.events.size();
  publish(patterned(10), "another viewer");
  EXPECT_EQ(session->transferId(), metas.back()->transferId);
  ASSERT_TRUE(flushed(v));
  // The one extra event is the marker sent by flushed.
  EXPECT_EQ(v.events.size(), before + 1);
}

TEST_F(LiveControllerRelayTest, CommitsGoOutAsTheirDiffAgainstTheLastBroadcast) {
  host();
  // These drawings are in place before the viewer is attached, so they become the baseline of the
  // diff and are not broadcast as adds.
  editor.replaceDrawings({rect("a", 1), rect("b", 2), rect("c", 3)}, false);
  session->attachViewer(&editor, "editor");
  LiveViewer& v = join("V1");
  // Keeps only annotation events, in arrival order; the prefix is 11 characters long. Markers and
  // snapshots drop out.
  const auto types = [&] {
    std::vector<std::string> out;
    for (const auto& e : v.events)
      if (e->type().substr(0, 11) == "annotation:") out.emplace_back(e->type());
    return out;
  };
  editor.replaceDrawings({rect("a", 1), rect("b", 2), rect("c", 3)});  // new objects, same values
  // Only b differs, its cx going from 2 to 20, so one update is expected for the two commits.
  editor.replaceDrawings({rect("a", 1), rect("b", 20), rect("c", 3)});
  ASSERT_TRUE(flushed(v));
  ASSERT_EQ(types(), std::vector<std::string>{"annotation:update"});
  const auto update = got<live::AnnotationUpdate>(v)[0];
  EXPECT_EQ(update->drawing->id(), "b");
  EXPECT_EQ(update->sender, *session->participantId());

  // a and c are missing from the new list, which gives one delete each, in the order of the old
  // list.
  editor.replaceDrawings({rect("b", 20)});
  ASSERT_TRUE(flushed(v));
  auto deletes = got<live::AnnotationDelete>(v);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0]->id, "a");
  EXPECT_EQ(deletes[1]->id, "c");

  // Attaching has set the editor's authorId to the participant id, as the check on the add event
  // shows.
  editor.addDrawing(rect("d", 4, editor.authorId));
  // Clearing has no message of its own here: it goes out as a delete for each remaining drawing, b
  // and d.
  editor.clearAll();
  ASSERT_TRUE(flushed(v));
  EXPECT_EQ(types(), (std::vector<std::string>{"annotation:update", "annotation:delete", "annotation:delete",
                                               "annotation:add", "annotation:delete", "annotation:delete"}));
  const auto add = got<live::AnnotationAdd>(v)[0];
  EXPECT_EQ(add->drawing->authorId(), *session->participantId());
}

TEST_F(LiveControllerRelayTest, TheLaserSendsTheLatestPointEvery66MsAndStartsAStrokeAfterAPause) {
  host();
  session->attachViewer(&editor, "editor");
  LiveViewer& v = join("V1");
  // Points fall at 0, 10 and 20 ms with x of 10, 11 and 12. The next steps reach 65 ms, where
  // nothing may have been sent, and then 66.
  const int64_t t0 = timers->now;
  for (int i = 0; i < 3; ++i) {
    if (i) timers->advance(10);
    editor.onLaserPoint({10.0 + i, 5}, 0xFFFF0000u, 6);
  }
  timers->advance(45);
  ASSERT_TRUE(flushed(v));
  EXPECT_TRUE(got<live::LaserPointEvent>(v).empty()) << "nothing before 66 ms";
  timers->advance(1);
  EXPECT_EQ(timers->now - t0, 66);
  ASSERT_TRUE(flushed(v));
  auto points = got<live::LaserPointEvent>(v);
  ASSERT_EQ(points.size(), 1u);
  // The third point wins, yet the event still carries the start flag of the stroke that began with
  // the first.
  EXPECT_EQ(points[0]->x, 12.0);
  EXPECT_EQ(points[0]->color, 0xFFFF0000u);
  EXPECT_TRUE(points[0]->start);

  editor.onLaserPoint({20, 5}, 0xFFFF0000u, 6);
  timers->advance(66);
  // The point at x 20 has gone out by now, so this is an idle gap. The next point comes 366 ms
  // after the previous one and opens a new stroke.
  timers->advance(300);
  editor.onLaserPoint({30, 5}, 0xFFFF0000u, 6);
  timers->advance(66);
  ASSERT_TRUE(flushed(v));
  points = got<live::LaserPointEvent>(v);
  // Three in total also shows that the idle gap sent no repeats.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FALSE(points[1]->start);
  EXPECT_TRUE(points[2]->start);
}

TEST_F(LiveControllerRelayTest, PermissionsDecideWhoseDrawingsCountAndViewersCannotActAsTheHost) {
  host();
  session->attachViewer(&editor, "editor");
  session->setAllPeersCanDraw(false);
  ASSERT_TRUE(runEventsUntil([&] { return !probe->of("perm:set:all").empty(); })) << "sent with no viewers";
  LiveViewer& v = join("V1");
  ASSERT_EQ(session->otherPeers().size(), 1u);
  // V1 joined after the setting was made, so the setting also covers later arrivals.
  EXPECT_FALSE(session->otherPeers()[0].canDraw);
  ASSERT_TRUE(runEventsUntil([&] { return v.snapshot != nullptr; }));
  EXPECT_FALSE(v.snapshot->participants[0].canDraw) << "the host's own entry is view-only too";

  v.annotate("V1", rect("from-viewer", 5));
  // V1 tries to grant itself drawing rights. The drawing sent afterwards shows whether the host
  // took the grant.
  live::PermSetEvent self;
  self.sender = "V1";
  self.target = "V1";
  self.canDraw = true;
  v.send(self);
  live::ScreenshotClear clear;
  clear.sender = "V1";
  // Gives the viewer's clear something to remove; the transfer id must be unchanged afterwards.
  publish(patterned(10));
  const auto transfer = session->transferId();
  v.send(clear);
  v.annotate("V1", rect("still-ignored", 6));
  // The host answers in order, so its answer means it has read everything before.
  v.requestState();
  // The first snapshot answered the join, so the second answers this request.
  ASSERT_TRUE(runEventsUntil([&] { return v.of("state:snapshot").size() == 2u; }));
  EXPECT_TRUE(editor.drawings().empty());
  EXPECT_EQ(session->transferId(), transfer);

  // The same viewer and the same kind of message now succeed, so the earlier drawings were dropped
  // for lack of permission and not because they failed to arrive.
  session->setPeerCanDraw("V1", true);
  ASSERT_TRUE(runEventsUntil([&] { return !v.of("perm:set").empty(); }));
  v.annotate("V1", rect("now-drawn", 7));
  ASSERT_TRUE(runEventsUntil([&] { return editor.drawings().size() == 1u; }));
  EXPECT_EQ(editor.drawings()[0]->id(), "now-drawn");
  v.laser("V1", 40, 50, true);
  ASSERT_TRUE(runEventsUntil([&] {
    for (const auto& [author, points] : editor.remoteLaserTrails())
      if (author == "V1") return true;
    return false;
  }));
}

TEST_F(LiveControllerRelayTest, TradeDataEqualToTheLastIsNotSentAgain) {
  host();
  session->attachViewer(&editor, "editor");
  LiveViewer& v = join("V1");
  live::TradeDataPayload p;
  p.tradeId = "t1";
  p.header = {1, 2, std::nullopt};
  session->setTradeData(p);
  session->setTradeData(p);
  ASSERT_TRUE(flushed(v));
  size_t t1 = 0;
  // The viewer has also received marker payloads, so only t1 is counted.
  for (const auto& t : v.tradeData) t1 += t.tradeId == "t1";
  EXPECT_EQ(t1, 1u);
  // Clearing follows the same rule: the second call finds nothing set and sends nothing.
  session->setTradeData(std::nullopt);
  session->setTradeData(std::nullopt);
  ASSERT_TRUE(flushed(v));
  EXPECT_EQ(v.tradeDataClears, 1);
}

TEST_F(LiveControllerRelayTest, OneSessionAtATimeAndLeavingEndsItAtOnceEvenWhileStreaming) {
  host();
  const auto room1 = session->roomId();
  const auto id1 = session->participantId();
  std::string error;
  // The refusal arrives inside the call, and the running session keeps its room and ids.
  session->startHosting("Bo", [&](std::optional<live::SessionLink>, std::string e) { error = e; });
  EXPECT_EQ(error, "LiveSessionController: session already active");

  session->attachViewer(&editor, "editor");
  LiveViewer& v = join("V1");
  publish(patterned(200000));
  bool left = false;
  session->leave([&] { left = true; });
  // Checked without pumping events or advancing the clock, so leave must call back before it
  // returns, even with chunks still scheduled.
  EXPECT_TRUE(left) << "well within the exit handler's 3 s";
  EXPECT_FALSE(session->isActive());
  EXPECT_EQ(editor.authorId, "local");
  timers->advance(1000);  // the stream runs on into the disposed transport
  runEventsUntil([] { return false; }, 100);
  // At most the first chunk, sent on publishing, can have reached V1. The later ones fall due
  // after leave and must not arrive.
  EXPECT_LE(got<live::ScreenshotSetChunk>(v).size(), 1u);

  timers->advance(5);
  // The same controller hosts again after leave, with a fresh room and participant id.
  host();
  EXPECT_NE(session->roomId(), room1);
  EXPECT_NE(session->participantId(), id1);
}

TEST_F(LiveControllerRelayTest, AViewerAskingTenTimesHasOneSnapshotStream) {
  host();
  session->attachViewer(&editor, "editor");
  publish(patterned(150000));  // 3 chunks
  // Lets the replacement stream finish, so that only snapshot streams remain to be counted.
  timers->advance(1000);
  LiveViewer& v = join("V1");
  for (int i = 0; i < 10; ++i) v.requestState();
  // One snapshot for the join and ten for the requests: each request is answered, but a new answer
  // replaces that viewer's running chunk stream.
  ASSERT_TRUE(runEventsUntil([&] { return v.of("state:snapshot").size() == 11u; }));
  // The clock has not moved since the join, so the surviving stream is still waiting for its
  // second chunk.
  EXPECT_EQ(session->snapshotStreamCount(), 1u);
  LiveViewer& w = join("V2");
  ASSERT_TRUE(runEventsUntil([&] { return w.snapshot != nullptr; }));
  EXPECT_EQ(session->snapshotStreamCount(), 2u) << "streams to different viewers run side by side";
  timers->advance(1000);
  ASSERT_TRUE(flushed(v));
  size_t later = 0;
  // A 3-chunk stream has two chunks with idx above 0, so two streams give 4. Had V1's 11 answers
  // all streamed to the end, they alone would give 22.
  for (const auto& c : got<live::StateSnapshotChunk>(v)) later += c->idx > 0;
  // Chunks carry no addressee, so V1 also hears V2's: two streams went past their first chunk.
  EXPECT_EQ(later, 4u) << "only the newest stream to each viewer went past its first chunk";
  ASSERT_TRUE(v.snapshotBytes.has_value());
  EXPECT_EQ(*v.snapshotBytes, patterned(150000));
  EXPECT_EQ(session->snapshotStreamCount(), 0u);
}

TEST_F(LiveControllerRelayTest, ARefusalIsKeptAsTheStatusWithTheRelaysText) {
  // The test modes are needed for the control socket used below, which the test runs on a server
  // of its own.
  const QString url = CloudFixture::instance().startExtraServer([](cloud::ServerConfig& c) {
    c.relayTestModes = true;
    c.workerCount = 1;
  });
  base = live::relayBaseFromBackend(url.toStdString());
  // Replaces the fixture's session before anything is hosted, so that the factory can prepare the
  // refusal.
  session = LiveSessionController::withTransport(
      [this](const std::string& participantId, const std::string& roomId) {
        // The room id is first known here, and the refusal must be in place before the service
        // connects. The code therefore waits for the control socket's reply before building the
        // transport.
        LiveViewer control(QString::fromStdString(base + "/control"), "control");
        EXPECT_TRUE(control.open());
        control.sendText(QString::fromStdString(
            Json{{"room", roomId}, {"next", {{{"action", "refuse"}, {"afterFrames", 1}}}}}.dump()));
        EXPECT_TRUE(runEventsUntil([&] { return !control.texts.empty(); }));
        return std::make_shared<LiveSessionRelayService>(participantId, roomId, base, timers,
                                                         [this]() -> std::optional<std::string> { return token; });
      },
      timers);
  bool started = false;
  session->startHosting("Ann", [&](std::optional<live::SessionLink> l, std::string) { started = l.has_value(); });
  EXPECT_TRUE(started) << "the subscribe completes before the relay answers";
  // Hosting succeeded first; the refusal comes later, through the event loop, and shows up as the
  // error status.
  ASSERT_TRUE(runEventsUntil([&] { return session->status() == live::LiveSessionStatus::error; }));
  EXPECT_EQ(session->refusalText(), "Relay closed: policy violation");
  EXPECT_TRUE(session->isActive()) << "only leave ends the session";
  session->leave({});
  // Leaving clears the status altogether instead of keeping the error.
  EXPECT_FALSE(session->status());
  CloudFixture::instance().stopExtraServers();
}

}  // namespace
}  // namespace vp::test
