/*
 * Drives one drawing controller through its public calls and checks the state it leaves, the steps
 * in its history and the callbacks it makes. The fixture builds a fresh controller for each test
 * and hooks in listeners that count and a commit callback that records ids. To show that a call
 * changed nothing, a test compares a counter from before it with the one after. Laser trails age,
 * so their test supplies its own clock and moves it by hand.
 */
#include "services/annotation/annotation_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "domain/utils/time_utils.h"

namespace vp::annotation {
namespace {

// QCoreApplication keeps a reference to argc and the argv pointer, so these are static and live as
// long as the application object. The early return matters when something else in the process has
// already made one, since Qt allows a single instance.
void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "vp_services_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

DrawingPtr line(const std::string& id, const std::string& author = "local") {
  DrawingBase b;
  b.id = id;
  b.authorId = author;
  return std::make_shared<LineDrawing>(b, Offset{0, 0}, Offset{10, 10});
}

// The width of 12 differs from the 6 the style test gives the controller, so a width lent by the
// selection would show.
DrawingPtr stretch(const std::string& id) {
  DrawingBase b;
  b.id = id;
  b.color = 0xFF112233u;
  b.lineWidth = 12;
  return std::make_shared<StretchDrawing>(b, 0, 0, 60, -120);
}

std::vector<std::string> ids(const DrawingList& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d->id());
  return out;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    c.addListener([this] { ++notified; });
    c.repaintTick().addListener([this] { ++bumped; });
    c.onCommitted = [this](const DrawingList& d) { committed.push_back(ids(d)); };
  }
  // The laser test's clock refers to a local of the test body, which is gone by now, so it must be
  // replaced before anything asks the time again.
  void TearDown() override { setClockForTesting({}); }
  AnnotationController c;
  int notified = 0;
  int bumped = 0;
  std::vector<std::vector<std::string>> committed;
};

TEST_F(ControllerTest, ToolWidthRulesAndSelectionKeeping) {
  // The tools alternate so that each row is a real change of tool. Text lifts 4 to 19 and arrow
  // brings 40 down to 4, but text keeps 40 and arrow keeps 19.
  struct Step {
    DrawTool tool;
    int64_t widthBefore;
    int64_t widthAfter;
  } steps[] = {
      {DrawTool::text, 4, 19}, {DrawTool::arrow, 40, 4}, {DrawTool::text, 40, 40}, {DrawTool::arrow, 19, 19},
  };
  for (const auto& s : steps) {
    c.setLineWidth(s.widthBefore);
    c.setTool(s.tool);
    EXPECT_EQ(c.lineWidth(), s.widthAfter) << drawToolText(s.tool) << " from " << s.widthBefore;
  }
  const int before = notified;
  c.setTool(DrawTool::arrow);  // already current
  EXPECT_EQ(notified, before);

  c.addDrawing(line("a"));
  c.setTool(DrawTool::select);
  c.setSelectedId(std::string("a"));
  c.setTool(DrawTool::select);
  EXPECT_EQ(c.selectedId(), "a");
  c.setTool(DrawTool::line);
  EXPECT_EQ(c.selectedId(), std::nullopt);
}

TEST_F(ControllerTest, SelectionLendsItsStyleAndRestylingPushesAStep) {
  c.addDrawing(stretch("s"));
  c.setLineWidth(6);
  c.setOpacity(50);
  c.setSelectedId(std::string("s"));
  EXPECT_EQ(c.color(), 0xFF112233u);  // a stretch lends only its colour
  EXPECT_EQ(c.lineWidth(), 6);
  EXPECT_EQ(c.opacity(), 50);

  // With nothing selected a colour change is only the current colour.
  c.setSelectedId(std::nullopt);
  // Clears the unsaved flag left by adding the stretch, so that isDirty() below speaks for
  // setColor() alone.
  c.markSaved();
  const auto steps = c.history().snapshots().size();
  c.setColor(7);
  EXPECT_EQ(c.history().snapshots().size(), steps);
  EXPECT_FALSE(c.isDirty());

  // Restyling a selection replaces the item and commits, even for an id no item carries.
  c.setSelectedId(std::string("s"));
  c.setColor(9);
  EXPECT_EQ(c.drawings()[0]->color(), 9u);
  EXPECT_EQ(c.history().snapshots().size(), steps + 1);
  EXPECT_TRUE(c.isDirty());
  c.setSelectedId(std::string("nobody"));
  c.setOpacity(20);
  EXPECT_EQ(c.history().snapshots().size(), steps + 2);
  EXPECT_EQ(c.drawings()[0]->opacity(), 100);
}

TEST_F(ControllerTest, HistoryDropsRedoAndLoadedDrawingsAreTheBaseline) {
  c.addDrawing(line("1"));
  c.addDrawing(line("2"));
  c.addDrawing(line("3"));
  // The snapshots are empty, 1, 1-2 and 1-2-3. Two undos stand at 1, and adding 4 cuts off the two
  // lists after it, which leaves empty, 1 and 1-4: a size of 3 with the new list at index 2.
  c.undo();
  c.undo();
  c.addDrawing(line("4"));
  EXPECT_FALSE(c.canRedo());
  ASSERT_EQ(c.history().snapshots().size(), 3u);
  EXPECT_EQ(ids(c.history().snapshots()[2]), (std::vector<std::string>{"1", "4"}));

  c.reset();
  EXPECT_FALSE(c.isDirty());
  const int before = notified;
  c.undo();  // at index 0
  EXPECT_EQ(notified, before);

  // With no step pushed, the stored drawings become the baseline itself: undoing "new" ends at
  // them instead of an empty canvas, and nothing lies further back.
  c.replaceDrawings({line("stored")}, /*pushHistory=*/false);
  c.markSaved();
  c.addDrawing(line("new"));
  c.undo();
  EXPECT_EQ(ids(c.drawings()), std::vector<std::string>{"stored"});
  EXPECT_FALSE(c.canUndo());
  c.redo();
  EXPECT_EQ(ids(c.drawings()), (std::vector<std::string>{"stored", "new"}));
}

TEST_F(ControllerTest, CommittedChangesReachTheSessionStampedWithItsAuthor) {
  c.authorId = "p-1";
  c.addDrawing(line("a", "local"));
  EXPECT_EQ(c.drawings()[0]->authorId(), "p-1");
  c.setDrawingsEphemeral({line("a", "p-1"), line("b")});
  EXPECT_EQ(committed.size(), 1u);  // ephemeral steps are not committed
  c.commit();
  c.clearAll();
  EXPECT_EQ(committed, (std::vector<std::vector<std::string>>{{"a"}, {"a", "b"}, {}}));
  // Remote operations commit nothing and leave the unsaved flag alone.
  c.markSaved();
  committed.clear();
  c.applyRemoteAdd(line("r"));
  c.applyRemoteAdd(line("r"));
  c.applyRemoteUpdate(line("r", "p-2"));
  c.setSelectedId(std::string("r"));
  c.applyRemoteDelete("r");
  EXPECT_EQ(c.selectedId(), std::nullopt);
  c.applyRemoteSnapshot({line("x"), line("y")});
  c.applyRemoteClear();
  EXPECT_TRUE(c.drawings().empty());
  EXPECT_TRUE(committed.empty());
  EXPECT_FALSE(c.isDirty());
  const int before = notified;
  c.applyRemoteUpdate(line("absent"));
  c.applyRemoteDelete("absent");
  c.applyRemoteClear();
  EXPECT_EQ(notified, before);
}

TEST_F(ControllerTest, ZoomKeepsTheMiddleOfTheCanvasAndClamps) {
  // Asks for 20 and gets the upper limit, 10. Asking for 10 afterwards is then no change and
  // notifies nobody.
  c.zoomTo(20);
  EXPECT_EQ(c.view().scale, 10);
  EXPECT_EQ(c.view().offset, (Offset{0, 0}));  // not laid out yet: the offset stays
  const int before = notified;
  c.zoomTo(10);
  EXPECT_EQ(notified, before);

  c.setView(kIdentityView);
  c.viewportSize = {800, 600};
  c.viewportInsetLeft = 800.0 / 12;
  c.viewportInsetTop = 600.0 / 12;
  // The viewport's middle in canvas coordinates: 400 - 66.67 = 333.33 across and 300 - 50 = 250
  // down, because the insets are taken off.
  const Offset middle{400 - 800.0 / 12, 300 - 600.0 / 12};
  const Offset under = c.view().screenToWorld(middle);
  c.zoomTo(2);
  EXPECT_NEAR(c.view().worldToScreen(under).x, middle.x, 1e-9);
  EXPECT_NEAR(c.view().worldToScreen(under).y, middle.y, 1e-9);
}

TEST_F(ControllerTest, ListenersMayCallBackInAndRemoveThemselves) {
  c.addDrawing(line("a"));
  c.addDrawing(line("b"));
  std::vector<std::vector<std::string>> seen;
  ListenerList::Handle self = 0;
  self = c.addListener([&] {
    seen.push_back(ids(c.drawings()));
    if (c.drawings().size() == 2) c.undo();  // re-enters and notifies again
  });
  int later = 0;
  ListenerList::Handle second = c.addListener([&] { ++later; });
  c.redo();  // nothing to redo: no notification at all
  EXPECT_TRUE(seen.empty());
  c.addDrawing(line("c"));  // three drawings: no undo from the listener
  // The listener records before it undoes, so it sees a-b first and then, in the round its own
  // undo starts, a alone. That nested list is therefore the last in `seen`.
  c.undo();                 // two drawings: the listener undoes once more, to one
  EXPECT_EQ(ids(c.drawings()), std::vector<std::string>{"a"});
  EXPECT_EQ(seen.back(), std::vector<std::string>{"a"});
  EXPECT_GT(later, 0);

  // A listener removing another during a round: the removed one is not called after.
  c.removeListener(self);
  int removedCalls = 0;
  // Captured by reference because the handle exists only once the remover is registered. The
  // remover comes first so that it can act before its victim's turn.
  ListenerList::Handle victim = 0;
  c.addListener([&] { c.removeListener(victim); });
  victim = c.addListener([&] { ++removedCalls; });
  c.addDrawing(line("d"));
  EXPECT_EQ(removedCalls, 0);
  c.removeListener(second);
}

TEST_F(ControllerTest, RemoteLaserTrailsFadeAndTheTimerStopsWithTheLast) {
  int64_t now = 1'000'000;
  setClockForTesting([&] { return now; });
  // Names are trimmed, and the blank one sent for p-3 counts as none, so two trails have one name.
  // The nullopt on p-2's second point leaves Ann in place.
  c.applyRemoteLaserPoint("p-2", {1, 1}, 0xFFFF0000u, 3, std::string("  Ann  "), true);
  now += 500;
  c.applyRemoteLaserPoint("p-2", {2, 2}, 0xFFFF0000u, 3, std::nullopt, false);
  c.applyRemoteLaserPoint("p-3", {5, 5}, 0xFF00FF00u, 3, std::string("   "), true);
  EXPECT_TRUE(c.isLaserPruneTimerActive());
  ASSERT_EQ(c.remoteLaserNames().size(), 1u);
  EXPECT_EQ(c.remoteLaserNames()[0].second, "Ann");

  now += 301;  // the first point is 801 ms old
  const int bumps = bumped;
  c.pruneRemoteLaserTrails();
  ASSERT_EQ(c.remoteLaserTrails().size(), 2u);
  EXPECT_EQ(c.remoteLaserTrails()[0].second.size(), 1u);
  EXPECT_EQ(bumped, bumps + 1);

  // The points that survived at 301 ms are now 801 ms old too, so both trails go and take the name
  // with them.
  now += 500;
  c.pruneRemoteLaserTrails();
  EXPECT_TRUE(c.remoteLaserTrails().empty());
  EXPECT_TRUE(c.remoteLaserNames().empty());
  EXPECT_FALSE(c.isLaserPruneTimerActive());

  // Clearing keeps the names; the next point starts the timer again.
  c.applyRemoteLaserPoint("p-2", {1, 1}, 1, 3, std::string("Ann"), true);
  c.clearRemoteLaserTrails();
  EXPECT_TRUE(c.remoteLaserTrails().empty());
  EXPECT_EQ(c.remoteLaserNames().size(), 1u);
  EXPECT_FALSE(c.isLaserPruneTimerActive());
}

TEST_F(ControllerTest, ResetRestoresTheDefaultsButKeepsTheSession) {
  c.authorId = "p-1";
  // Text lifts a width of 4 to 19, so reset() has the width to put back as well.
  c.setTool(DrawTool::text);
  c.setColor(1);
  c.addDrawing(line("a"));
  c.setView({3, {1, 1}});
  c.reset();
  EXPECT_EQ(c.tool(), DrawTool::pencilPermanent);
  EXPECT_EQ(c.color(), kDefaultColor);
  EXPECT_EQ(c.lineWidth(), 4);
  EXPECT_EQ(c.view(), kIdentityView);
  EXPECT_TRUE(c.drawings().empty());
  EXPECT_FALSE(c.canUndo());
  EXPECT_EQ(c.authorId, "p-1");
  ASSERT_TRUE(c.onCommitted);
}

}  // namespace
}  // namespace vp::annotation
