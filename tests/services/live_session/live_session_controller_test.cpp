/*
 * Exercises the hosting side of a live session without a real relay. The first tests cover helpers
 * that need no session: peer hashes and colours, room ids and annotation diffs. The rest start a
 * controller on a fake relay, whose factory supplies a recording transport. Peers and events are
 * pushed in through that transport, and what the controller sent is read back from it. Delayed
 * work waits in timers that the tests step by hand, so a test decides when a pending chunk or
 * laser point may run.
 */
#include "services/live_session/live_session_controller.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <set>

#include "support/live_session_fakes.h"

namespace vp::live {
namespace {

using annotation::AnnotationController;
using annotation::DrawingBase;
using annotation::DrawingList;
using annotation::DrawingPtr;
using annotation::RectangleDrawing;

// Each call builds a new object, so two calls with equal arguments give equal values behind
// different pointers. The diff cases depend on that distinction.
DrawingPtr rectAt(const std::string& id, double cx) {
  DrawingBase b;
  b.id = id;
  return std::make_shared<RectangleDrawing>(b, cx, 50, 20, 10);
}

// The hash starts at 5381 and takes h * 33 + unit for each code unit. For "abc" that gives 177670,
// then 5863208, then 193485963, and 193485963 % 6 picks palette index 3. The empty id never enters
// the loop and keeps 5381, index 5. For é one step gives 177806, index 2; hashing its two UTF-8
// bytes would take two steps and end at 5866513.
TEST(LivePeerColor, HashesUtf16CodeUnitsIntoTheSixColourPalette) {
  struct Case {
    std::string id;
    uint32_t hash;
    uint32_t color;
  } cases[] = {
      {"abc", 193485963u, 0xFF4D9C76u},
      {"", 5381u, kLivePeerPalette[5381 % 6]},
      // One code unit of é (U+00E9), not its two UTF-8 bytes.
      {"\xC3\xA9", (5381u * 33 + 0xE9) % 2147483648u, kLivePeerPalette[((5381u * 33 + 0xE9) % 2147483648u) % 6]},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(livePeerHash(c.id), c.hash) << c.id;
    EXPECT_EQ(livePeerColorFor(c.id), c.color) << c.id;
  }
  // A long id stays within 2^31 at every step.
  EXPECT_LT(livePeerHash(std::string(5000, 'z')), 2147483648u);
}

TEST(LiveRoomId, TenCharactersOfTheSixtyTwoSymbols) {
  std::set<char> seen;
  for (int i = 0; i < 400; ++i) {
    const std::string id = generateRoomId();
    ASSERT_EQ(id.size(), 10u);
    for (char ch : id) {
      ASSERT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << id;
      seen.insert(ch);
    }
  }
  // 400 ids give 4000 characters. Both letter cases together offer just 52 symbols, so 56 or more
  // distinct ones can only be reached when lowercase, capitals and digits are all drawn from.
  EXPECT_GT(seen.size(), 55u) << "capitals and every digit appear";
}

TEST(LivePeerValue, EqualityOverAllFieldsAndCopyWithChangesOnlyThePermission) {
  const LivePeer a{"p1", "Maya", 5, 0xFF3B82F6u, true};
  EXPECT_EQ(a, (LivePeer{"p1", "Maya", 5, 0xFF3B82F6u, true}));
  EXPECT_NE(a, (LivePeer{"p1", "Maya", 5, 0xFFA8A5FFu, true}));
  const LivePeer b = a.copyWith(false);
  EXPECT_EQ(b, (LivePeer{"p1", "Maya", 5, 0xFF3B82F6u, false}));
  // Equal peers must hash equally, or a hashed container would treat them as different keys.
  EXPECT_EQ(LivePeerHash()(a), LivePeerHash()(LivePeer{"p1", "Maya", 5, 0xFF3B82F6u, true}));
}

// Flattens each event to its type and drawing id, such as "annotation:add c", so that one vector
// comparison checks the kind, the target and the order of events. An event of some other type
// would keep an empty id and so match no expected text.
std::vector<std::string> diffText(const DrawingList& current, const DrawingList& previous) {
  std::vector<std::string> out;
  for (const auto& e : computeAnnotationDiff(current, previous, "host")) {
    EXPECT_EQ(e->sender, "host");
    std::string item;
    if (auto* a = dynamic_cast<const AnnotationAdd*>(e.get())) item = a->drawing->id();
    if (auto* u = dynamic_cast<const AnnotationUpdate*>(e.get())) item = u->drawing->id();
    if (auto* d = dynamic_cast<const AnnotationDelete*>(e.get())) item = d->id;
    out.push_back(std::string(e->type()) + " " + item);
  }
  return out;
}

// The rebuilt "a" is a different object with the same values, so a diff by pointer alone would
// wrongly report an update. Repeated ids collapse to one entry: previous {a, b, a at 7} counts as
// {a at 7, b}, so dropping a yields one delete, not two. With {a at 7} as the current list, the
// later twin matches and nothing is reported.
TEST(AnnotationDiff, ComparesTextOnlyWhereTheObjectChanged) {
  const DrawingPtr a = rectAt("a", 1), b = rectAt("b", 2), c = rectAt("c", 3);
  struct Case {
    const char* name;
    DrawingList current, previous;
    std::vector<std::string> events;
  } cases[] = {
      {"nothing changed", {a, b}, {a, b}, {}},
      {"a new object with the same values", {rectAt("a", 1), b}, {a, b}, {}},
      {"a moved one", {a, rectAt("b", 9)}, {a, b}, {"annotation:update b"}},
      {"added at the end", {a, b, c}, {a, b}, {"annotation:add c"}},
      {"two deleted, in their previous order", {b}, {c, b, a}, {"annotation:delete c", "annotation:delete a"}},
      {"all cleared", {}, {a, b, c}, {"annotation:delete a", "annotation:delete b", "annotation:delete c"}},
      {"a repeated id keeps its first place and its later item", {b}, {a, b, rectAt("a", 7)}, {"annotation:delete a"}},
      {"the later twin is what counts", {rectAt("a", 7)}, {a, rectAt("a", 7)}, {}},
      {"a reorder alone", {b, a}, {a, b}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(diffText(c.current, c.previous), c.events) << c.name;
}

// Members are initialised in declaration order, and the session's initialiser uses both the relay
// and the timers, so it has to stay last. Destruction runs in reverse, which ends the fixture's
// hold on the session while the editor and relay still exist.
class LiveControllerTest : public ::testing::Test {
 protected:
  void start(const std::string& name = "Ann") {
    std::optional<SessionLink> link;
    std::string error;
    // The callback writes to locals by reference, so the relay has to answer before start()
    // returns. Tests that set relay.hold therefore call startHosting themselves.
    session->startHosting(name, [&](std::optional<SessionLink> l, std::string e) {
      link = l;
      error = e;
    });
    // A failed ASSERT here leaves only start(), not the test that called it.
    ASSERT_TRUE(link) << error;
  }
  test::RecordingTransport& room() { return *relay.transport; }
  std::shared_ptr<test::SteppedTimers> timers = std::make_shared<test::SteppedTimers>();
  test::FakeRelay relay;
  AnnotationController editor;
  std::shared_ptr<LiveSessionController> session = LiveSessionController::withTransport(relay.factory(), timers);
};

TEST_F(LiveControllerTest, AFactoryThatFailsStartsNothingAndAFailedSubscribeKeepsTheSession) {
  relay.failWith = "Live sessions need a relay address, which this build does not have.";
  std::string error;
  session->startHosting("Ann", [&](std::optional<SessionLink> l, std::string e) {
    EXPECT_FALSE(l);
    error = e;
  });
  EXPECT_EQ(error, relay.failWith);
  EXPECT_FALSE(session->isActive());
  EXPECT_FALSE(session->roomId());

  relay.failWith.clear();
  // With hold set, the subscription stays open until answer() is called, which makes the state
  // between set-up and the relay's reply observable.
  relay.hold = true;
  int notified = 0;
  session->addListener([&] { ++notified; });
  error.clear();
  session->startHosting("Ann", [&](std::optional<SessionLink>, std::string e) { error = e; });
  EXPECT_TRUE(session->isActive()) << "set up before the relay answers";
  // A text passed to answer() is a failed subscribe. The error reaches the callback, yet the
  // session stays active until leave() ends it.
  room().answer(std::string("Relay closed: full"));
  EXPECT_EQ(error, "Relay closed: full");
  EXPECT_TRUE(session->isActive());
  EXPECT_GE(notified, 1);
  session->leave({});
  EXPECT_FALSE(session->isActive());
  // The transport is closed exactly once even though its subscription never succeeded.
  EXPECT_EQ(relay.requests.back().made->closes, 1);

  LiveSessionController none;
  none.startHosting("Ann", [&](std::optional<SessionLink> l, std::string e) {
    EXPECT_FALSE(l);
    error = e;
  });
  EXPECT_FALSE(error.empty());
}

TEST_F(LiveControllerTest, ARefusalIsKeptWithItsTextUntilTheSessionEnds) {
  start();
  EXPECT_EQ(session->status(), LiveSessionStatus::subscribed);
  EXPECT_EQ(session->refusalText(), "");
  room().refuse("policy violation");
  EXPECT_EQ(session->status(), LiveSessionStatus::error);
  EXPECT_EQ(session->refusalText(), "Relay closed: policy violation");
  EXPECT_TRUE(session->isActive());
  session->leave({});
  // status() is an optional: leaving empties it rather than setting it to closed.
  EXPECT_FALSE(session->status());
  EXPECT_EQ(session->refusalText(), "");
}

// An event must come from a peer present in the room and be either unaddressed or addressed to
// this participant. Of the four adds, "ghost" fails the first condition and the one for V9 fails
// the second, which leaves two drawings.
TEST_F(LiveControllerTest, EventsOfStrangersOrForOthersAreIgnored) {
  start();
  session->attachViewer(&editor, "editor");
  room().join("V1", "Maya");
  const auto add = [&](const std::string& sender, const std::string& id, std::optional<std::string> to = {}) {
    auto e = std::make_shared<AnnotationAdd>();
    e->sender = sender;
    e->to = std::move(to);
    e->drawing = rectAt(id, 1);
    room().deliver(e);
  };
  add("ghost", "from-a-stranger");
  add("V1", "for-someone-else", std::string("V9"));
  EXPECT_TRUE(editor.drawings().empty());
  add("V1", "for-the-host", session->participantId());
  add("V1", "plain");
  ASSERT_EQ(editor.drawings().size(), 2u);

  // A snapshot addressed to someone else is not answered either.
  room().sent.clear();
  auto request = std::make_shared<StateSnapshot>();
  request->sender = "V1";
  request->to = "V9";
  room().deliver(request);
  EXPECT_TRUE(room().sent.empty());
}

// The participant with the smallest joinedAt answers state requests. At 10 below the host's value
// "early" outranks it, so the host stays silent; once "early" leaves, the same request brings
// exactly one snapshot. V2, at 10 above, never outranks the host.
TEST_F(LiveControllerTest, OnlyTheOldestParticipantAnswers) {
  start();
  // A viewer whose clock runs behind looks older than the host.
  room().join("early", "Early", *session->joinedAt() - 10);
  room().sent.clear();
  room().join("V2", "Late", *session->joinedAt() + 10);
  auto request = std::make_shared<StateRequest>();
  request->sender = "V2";
  room().deliver(request);
  EXPECT_TRUE(room().of("state:snapshot").empty());
  // Without it the host is the oldest again.
  auto leave = std::make_shared<PeerLeave>();
  leave->sender = "early";
  room().deliver(leave);
  room().deliver(request);
  EXPECT_EQ(room().of("state:snapshot").size(), 1u);
}

TEST_F(LiveControllerTest, TradeDataFollowsTheScreenshotAndNoneAtTheStartSendsNothing) {
  start();
  session->setTradeData(std::nullopt);
  EXPECT_TRUE(room().sent.empty());
  session->attachViewer(&editor, "editor");
  TradeDataPayload p;
  p.tradeId = "t1";
  session->setTradeData(p);
  session->clearActiveScreenshot("editor");
  // The payload is unchanged, yet it has to go out again because the screenshot was cleared in
  // between.
  session->setTradeData(p);
  EXPECT_EQ(room().types(), (std::vector<std::string>{"trade:data:set", "screenshot:clear", "trade:data:set"}));
}

TEST_F(LiveControllerTest, LeavingMidStreamFeedsOnlyTheDisposedTransportAndADeadControllerIsHarmless) {
  start();
  session->attachViewer(&editor, "editor");
  session->setActiveScreenshot(QSizeF(4, 2), std::make_shared<LiveScreenshotSourceBytes>(QByteArray(160000, 'x'), 4, 2),
                               "editor");
  editor.onLaserPoint({1, 1}, 0xFFFF0000u, 3);
  // Kept because the next start() puts a different transport into relay.transport.
  auto first = relay.transport;
  session->leave({});
  timers->advance(1000);
  // One chunk went out before leave(). The sends that came later are counted as dropped on the
  // closed transport and do not appear among its recorded events.
  EXPECT_EQ(first->of("screenshot:set:chunk").size(), 1u);
  EXPECT_EQ(first->droppedAfterDispose, 3);
  EXPECT_TRUE(first->of("laser:point").empty());

  start();
  session->attachViewer(&editor, "editor");
  session->setActiveScreenshot(QSizeF(4, 2), std::make_shared<LiveScreenshotSourceBytes>(QByteArray(160000, 'x'), 4, 2),
                               "editor");
  editor.onLaserPoint({1, 1}, 0xFFFF0000u, 3);
  // Releases the fixture's reference, so the timers stepped next must cope with a controller that
  // no longer exists.
  session.reset();  // the controller goes while its stream and laser timer are pending
  timers->advance(1000);
  EXPECT_EQ(relay.transport->closes, 1);
  // The editor outlives the controller, so its hook must be empty by now; otherwise the next
  // commit would call into a destroyed object.
  EXPECT_FALSE(editor.onCommitted);
}

TEST(LiveSessionControllerRelayState, FollowsTheLinkAndAPeerBackAfterAnOutageKeepsItsPermission) {
  test::FakeRelay relay;
  auto timers = std::make_shared<test::SteppedTimers>();
  LiveSessionController session(relay.factory(), timers);
  session.startHosting("Ann", {});
  EXPECT_EQ(session.relayState(), LiveRelayState::connecting);
  auto& room = *relay.transport;
  room.link(true);
  room.join("V1", "Maya");
  room.join("V2", "Noor");
  // The permission is set before the outage and has to be remembered by peer id, since V2
  // disappears from the presence list before it joins again.
  session.setPeerCanDraw("V2", false);
  EXPECT_EQ(session.relayState(), LiveRelayState::connected);

  // The socket ends: the transport keeps only the host, the controller says reconnecting.
  room.room.resize(1);
  // resize(1) kept only the first entry, the host, so this announces a room without other peers.
  emit room.presenceChanged(room.room);
  room.link(false, 4);
  EXPECT_EQ(session.relayState(), LiveRelayState::reconnecting);
  EXPECT_EQ(session.reconnectAttempt(), 4);
  EXPECT_EQ(session.otherPeerCount(), 0);

  room.link(true);
  room.join("V2", "Noor");
  EXPECT_EQ(session.relayState(), LiveRelayState::connected);
  ASSERT_EQ(session.otherPeerCount(), 1);
  EXPECT_FALSE(session.otherPeers()[0].canDraw) << "V2 was view-only before the outage";

  // The refusal comes before the link drops. That order turns the drop into lost, where the
  // earlier drop without a refusal gave reconnecting.
  room.refuse("Room has a host");
  room.link(false, 1);
  EXPECT_EQ(session.relayState(), LiveRelayState::lost);
  session.leave({});
  EXPECT_EQ(session.relayState(), LiveRelayState::connecting);
}

// A controller built without a factory reports through canHost() beforehand, and startHosting
// still answers its callback with the fixed text instead of failing silently.
TEST(LiveSessionControllerRelayState, WithoutATransportFactoryNothingCanHost) {
  LiveSessionController session;
  EXPECT_FALSE(session.canHost());
  std::string error;
  session.startHosting("Ann", [&](std::optional<SessionLink>, std::string e) { error = e; });
  EXPECT_EQ(error, LiveSessionController::kNeedsCloud);
  EXPECT_FALSE(session.isActive());
}

}  // namespace
}  // namespace vp::live
