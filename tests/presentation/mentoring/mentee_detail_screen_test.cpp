// The mentee detail screen and its notes tab over a real local database, with the pulls
// and note saves of a recording mentor service: the relationship look-up, the body states,
// the pickers, the canvas widths, tabs that keep their state, and the notes' save delay.
#include "presentation/screens/mentoring/mentee_detail_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include "../trades/sheet_dialogs_fixture.h"
#include "presentation/screens/mentoring/tabs/mentee_notes_tab.h"
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"
#include "services/mentor_service.h"
#include "services/platform/timer_clock.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"

namespace vp::state_tests {
namespace {

using DetailBody = MenteeDetailScreen::Body;
constexpr const char* kDetailMentee = "mentee-1";

// Pulls wait until the test answers them; note saves are recorded.
class HeldPullService : public MentorService {
 public:
  HeldPullService() = default;
  struct Pull {
    std::string connectionId;
    SnapshotDone done;
  };
  std::vector<Pull> pulls;
  std::vector<std::pair<std::string, std::optional<std::string>>> saves;
  bool failSaves = false;

  void pullMenteeSnapshot(const std::string& connectionId, SnapshotDone done) override {
    pulls.push_back({connectionId, std::move(done)});
  }
  void saveMentorNotes(const std::string& relationshipId, const std::optional<std::string>& notes, Done) override {
    if (failSaves) throw std::runtime_error("disk full");
    saves.emplace_back(relationshipId, notes);
  }
  void answer(size_t i, Json snapshot) { pulls.at(i).done(mentoring::normalizeMenteeSnapshot(std::move(snapshot)), nullptr); }
  void fail(size_t i, std::exception_ptr error) { pulls.at(i).done(nullptr, error); }
};

Json menteeSnapshotJson(int trades = 2) {
  Json s = {{"profile", {{"display_name", "Dana Trader"}}},
            {"sheets", Json::array({{{"id", "sh1"}, {"name", "Futures"}, {"template_id", "t1"},
                                     {"created_at", "2025-01-01T00:00:00Z"}, {"updated_at", "2025-02-01T00:00:00Z"}},
                                    {{"id", "sh2"}, {"name", ""}, {"template_id", "t1"},
                                     {"broker_connection_id", "bc1"}}})},
            {"trades", Json::array()},
            {"setups", Json::array({{{"id", "su1"}, {"name", "Opening drive"}}})},
            {"research_studies", Json::array({{{"id", "st1"}, {"name", "Gaps"}}})},
            {"research_entries", Json::array({{{"id", "e1"}, {"study_id", "st1"}}, {{"id", "e2"}, {"study_id", "st1"}}})}};
  for (int i = 0; i < trades; ++i)
    s["trades"].push_back({{"id", "tr" + std::to_string(i)}, {"sheet_id", "sh1"}, {"data", Json::object()}});
  return s;
}

class MenteeDetailTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(service)));
    extraOverrides.push_back(menteeNotesClockProvider.overrideWithValue(std::shared_ptr<TimerClock>(clock)));
  }
  void relationship(const std::string& id, const std::string& status, int64_t createdAt,
                    const std::string& mentee = kDetailMentee, std::optional<std::string> notes = std::nullopt) {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, hide_dollars, "
               "created_at, updated_at, mentor_notes) VALUES (?, ?, ?, 'CODE', ?, 0, ?, ?, ?)",
               id, std::string(kUser), mentee, status, createdAt, createdAt, notes);
  }
  MenteeDetailScreen* open(int width = 1280, int height = 800) {
    auto* s = new MenteeDetailScreen(c(), kDetailMentee, [this](const std::string& to) { navigated.push_back(to); }, &window);
    s->setGeometry(0, 0, width, height);
    s->show();
    test::settle();
    return s;
  }
  // Opens the screen and answers its first pull with `snapshot`.
  MenteeDetailScreen* ready(Json snapshot = menteeSnapshotJson()) {
    relationship("r1", "active", 100);
    auto* s = open();
    EXPECT_EQ(service->pulls.size(), 1u);
    service->answer(0, std::move(snapshot));
    settleLoad(s);
    return s;
  }
  // The pulled comments are written on a worker; the load ends after them.
  void settleLoad(MenteeDetailScreen* s) {
    for (int i = 0; i < 5'000 && s->isLoading(); ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    test::settle();
  }
  MenteeNotesTab* notes(MenteeDetailScreen* s) {
    return s->tabWidget(MenteeDetailScreen::notesTab)->findChild<MenteeNotesTab*>();
  }
  void screenPicture(QWidget* w, const QString& name) {
    QTest::qWait(200);
    EXPECT_TRUE(w->grab().save(test::screensDir() + "/" + name + ".png"));
  }

  std::shared_ptr<HeldPullService> service = std::make_shared<HeldPullService>();
  std::shared_ptr<ManualTimerClock> clock = std::make_shared<ManualTimerClock>();
  std::vector<std::string> navigated;
};

TEST_F(MenteeDetailTest, TheNewestActiveRelationshipIsPulledAndReleasedOnClose) {
  relationship("old-active", "active", 100);
  relationship("new-active", "active", 300);
  relationship("newest-gone", "disconnected", 500);
  relationship("other", "active", 900, "mentee-2");
  auto* s = open();
  ASSERT_EQ(service->pulls.size(), 1u);
  EXPECT_EQ(service->pulls[0].connectionId, "new-active");
  EXPECT_EQ(s->body(), DetailBody::loading);
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(kDetailMentee)), std::optional<std::string>("new-active"));
  service->answer(0, menteeSnapshotJson());
  test::settle();
  EXPECT_EQ(s->body(), DetailBody::tabs);
  EXPECT_EQ(s->title(), "Dana Trader");
  EXPECT_TRUE(c().read(state::menteeDataProvider("new-active")));

  // Closing gives the views back their default connection (the oldest active one); the
  // snapshot stays. Opening again looks up and pulls again.
  delete s;
  test::settle();
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(kDetailMentee)), std::optional<std::string>("old-active"));
  EXPECT_TRUE(c().read(state::menteeDataProvider("new-active")));
  s = open();
  ASSERT_EQ(service->pulls.size(), 2u);
  EXPECT_EQ(service->pulls[1].connectionId, "new-active");
  EXPECT_EQ(s->title(), "Dana Trader") << "the stored snapshot names the mentee at once";
  EXPECT_TRUE(s->exportButton()->isVisible());
  delete s;
}

TEST_F(MenteeDetailTest, WithoutAnActiveRelationshipNothingIsPulled) {
  for (const bool disconnectedOnly : {true, false}) {
    if (disconnectedOnly) relationship("gone", "disconnected", 100);
    auto* s = open();
    EXPECT_EQ(s->body(), DetailBody::error);
    EXPECT_EQ(s->errorLabel()->text(), "Error: No active session with this trader");
    EXPECT_FALSE(s->navTabs()->isVisible());
    EXPECT_EQ(s->tabWidget(0), nullptr);
    QTest::mouseClick(s->retryButton(), Qt::LeftButton);
    QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
    test::settle();
    EXPECT_TRUE(service->pulls.empty());
    EXPECT_EQ(s->body(), DetailBody::error);
    if (disconnectedOnly) screenPicture(s, "mentee_detail_no_session");
    delete s;
    conn().run("DELETE FROM mentor_relationships");
  }
}

TEST_F(MenteeDetailTest, FailuresShowTheirTextAndKeepTheLastSnapshot) {
  auto* s = ready();
  const auto stored = c().read(state::menteeDataProvider("r1"));
  ASSERT_TRUE(stored);
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString text;
  } cases[] = {
      {"the backend refuses", std::make_exception_ptr(MentorFunctionError(400, "connection not active")),
       "Error: No data available for this session"},
      {"no answer", std::make_exception_ptr(MentorFunctionError(0, "Connection refused")), "Error: Connection refused"},
      {"an unreadable answer", std::make_exception_ptr(MentorAnswerError("not an object")), "Error: not an object"},
  };
  size_t pull = 1;
  for (const auto& k : cases) {
    QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(service->pulls.size(), pull + 1) << k.name;
    EXPECT_EQ(s->body(), DetailBody::loading) << k.name;
    service->fail(pull++, k.error);
    test::settle();
    EXPECT_EQ(s->body(), DetailBody::error) << k.name;
    EXPECT_EQ(s->errorLabel()->text(), k.text) << k.name;
    EXPECT_FALSE(s->navTabs()->isVisible()) << k.name;
    EXPECT_EQ(c().read(state::menteeDataProvider("r1")), stored) << k.name;
  }
  screenPicture(s, "mentee_detail_error");
  // Retry pulls again and comes back to the tabs built before.
  QWidget* tables = s->tabWidget(0);
  QTest::mouseClick(s->retryButton(), Qt::LeftButton);
  test::settle();
  service->answer(pull, menteeSnapshotJson());
  test::settle();
  EXPECT_EQ(s->body(), DetailBody::tabs);
  EXPECT_EQ(s->tabWidget(0), tables);
  delete s;

  // No service at all.
  extraOverrides.clear();
  container.reset();
  extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>()));
  s = open();
  EXPECT_EQ(s->errorLabel()->text(), "Error: Exception: Not authenticated");
  delete s;
}

TEST_F(MenteeDetailTest, AnEmptySnapshotWaitsButItsCommentsAreWritten) {
  Json empty = {{"trades", Json::array()},
                {"sheets", Json::array()},
                {"trade_stats_data", Json::array({{{"trade_id", "x"}}})},
                {"trade_comments",
                 Json::array({{{"id", "c1"}, {"trade_id", "not-here"}, {"author_id", kDetailMentee}, {"content", "Nice"},
                               {"created_at", "2025-03-01T10:00:00.250Z"}, {"updated_at", "2025-03-01T10:00:00Z"}},
                              {{"id", "c2"}, {"trade_id", "not-here"}, {"content", "no author: skipped"},
                               {"created_at", "2025-03-01T10:00:00Z"}, {"updated_at", "2025-03-01T10:00:00Z"}}})}};
  auto* s = ready(empty);
  EXPECT_EQ(s->body(), DetailBody::waiting);
  EXPECT_FALSE(s->navTabs()->isVisible());
  EXPECT_EQ(s->title(), "Mentee");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_comments"), 1);
  EXPECT_EQ(count("SELECT created_at FROM trade_comments WHERE id = 'c1'"), 1'740'823'200);
  EXPECT_EQ(count("PRAGMA foreign_keys"), 1);
  screenPicture(s, "mentee_detail_waiting");
  // A comment deleted here stays deleted when the next pull carries it again.
  conn().run("UPDATE trade_comments SET deleted_at = 7 WHERE id = 'c1'");
  QTest::mouseClick(s->waitingRefreshButton(), Qt::LeftButton);
  test::settle();
  service->answer(1, empty);
  settleLoad(s);
  EXPECT_EQ(count("SELECT deleted_at FROM trade_comments WHERE id = 'c1'"), 7);
  delete s;
}

TEST_F(MenteeDetailTest, PickersListTheMenteesItemsAndTheSheetPickReturnsToTheTable) {
  auto* s = ready();
  MenteePickerDropdown* sheets = s->picker();
  ASSERT_NE(sheets, nullptr);
  ASSERT_EQ(sheets->items().size(), 2u);
  EXPECT_EQ(sheets->label(), "Futures");
  const MenteePickerItem& first = sheets->items()[0];
  EXPECT_EQ(first.countText, QStringLiteral("2"));
  EXPECT_EQ(first.badge, QStringLiteral("Manual"));
  EXPECT_EQ(first.createdAt, std::optional<int64_t>(1'735'689'600'000));
  const MenteePickerItem& second = sheets->items()[1];
  EXPECT_EQ(second.name, "Untitled");
  EXPECT_EQ(second.countText, QStringLiteral("0"));
  EXPECT_EQ(second.badge, QStringLiteral("Broker"));
  EXPECT_EQ(second.createdAt, std::nullopt);

  // The sheet already on view, picked from the menu, also goes back to the Table sub-tab.
  c().notifier(state::menteeSelectedSubTabProvider(kDetailMentee)).set(1);
  test::settle();
  EXPECT_EQ(s->frameHolder()->layout()->contentsMargins().top(), 16);
  s->picker()->open();
  test::settle();
  screenPicture(&window, "mentee_detail_picker_open");
  SearchableSheetMenu::activePopup()->closeWith(QStringLiteral("sh1"));
  test::settle();
  EXPECT_EQ(c().read(state::menteeSelectedSubTabProvider(kDetailMentee)), 0);
  EXPECT_EQ(c().read(state::menteeSelectedSheetIdProvider(kDetailMentee)), std::optional<std::string>("sh1"));

  s->setCurrentTab(MenteeDetailScreen::setupsTab);
  test::settle();
  ASSERT_NE(s->picker(), nullptr);
  EXPECT_EQ(s->picker()->label(), QString::fromUtf8("Opening dri…"));
  EXPECT_EQ(s->picker()->items()[0].countText, std::nullopt);
  s->setCurrentTab(MenteeDetailScreen::studiesTab);
  test::settle();
  ASSERT_NE(s->picker(), nullptr);
  EXPECT_EQ(s->picker()->items()[0].countText, QStringLiteral("2"));
  SearchableSheetMenu::dismissActive();
  s->picker()->open();
  test::settle();
  SearchableSheetMenu::activePopup()->closeWith(QStringLiteral("st1"));
  EXPECT_EQ(c().read(state::menteeSelectedStudyIdProvider(kDetailMentee)), std::optional<std::string>("st1"));
  s->setCurrentTab(MenteeDetailScreen::notesTab);
  test::settle();
  EXPECT_EQ(s->picker(), nullptr);
  delete s;
}

TEST_F(MenteeDetailTest, TheTableCanvasFollowsTheTablesWidth) {
  struct Case {
    double content;
    int available;
    MenteeCanvasFrame expected;
  } cases[] = {
      {1400, 1800, {200, 1400}}, {1400, 1200, {0, 1200}}, {1400, 900, {0, 900}},
      {600, 1800, {400, 1000}},  {600, 1000, {0, 1000}},  {1000, 1001, {0, 1000}},
      {0, 1300, {150, 1000}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(menteeCanvasFrame(true, k.content, k.available), k.expected) << k.content << " in " << k.available;
  EXPECT_EQ(menteeCanvasFrame(false, 1400, 1800), (MenteeCanvasFrame{400, 1000}));
  EXPECT_EQ(menteeCanvasFrame(false, 1400, 700), (MenteeCanvasFrame{0, 700}));

  auto* s = ready();
  c().notifier(state::menteeTableContentWidthProvider(kDetailMentee)).set(1400);
  for (const auto& k : {cases[0], cases[1], cases[2]}) {
    s->resize(k.available, 700);
    test::settle();
    EXPECT_EQ(s->canvas()->child()->geometry().x(), k.expected.left) << k.available;
    EXPECT_EQ(s->canvas()->child()->width(), k.expected.width) << k.available;
  }
  EXPECT_TRUE(s->workspaceCanvas()->framed());
  // Notes: no panel, at most 1000 wide; the studies follow their own width.
  s->resize(1800, 700);
  s->setCurrentTab(MenteeDetailScreen::notesTab);
  test::settle();
  EXPECT_FALSE(s->workspaceCanvas()->framed());
  EXPECT_EQ(s->canvas()->child()->width(), 1000);
  EXPECT_FALSE(s->stripHost()->isVisibleTo(s));
  // The studies tab reports its table's own width once it has painted.
  s->setCurrentTab(MenteeDetailScreen::studiesTab);
  test::settle();
  EXPECT_TRUE(s->workspaceCanvas()->framed());
  const double studies = c().read(state::menteeStudiesContentWidthProvider(kDetailMentee));
  EXPECT_EQ(s->canvas()->child()->width(), menteeCanvasFrame(true, studies, s->canvas()->width()).width);
  delete s;
}

TEST_F(MenteeDetailTest, TabsKeepTheirStateAcrossSwitchesAndRefreshes) {
  auto* s = ready();
  s->setCurrentTab(MenteeDetailScreen::notesTab);
  test::settle();
  MenteeNotesTab* tab = notes(s);
  ASSERT_NE(tab, nullptr);
  QStringList lines;
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1").arg(i);
  tab->editor()->setPlainText(lines.join('\n'));
  tab->editor()->verticalScrollBar()->setValue(120);
  screenPicture(s, "mentee_detail_notes");
  for (int t : {0, 1, 2}) {
    s->setCurrentTab(t);
    test::settle();
    screenPicture(s, QStringLiteral("mentee_detail_tab_%1").arg(t));
  }
  QTest::mouseClick(s->refreshButton()->findChild<QWidget*>(), Qt::LeftButton);
  test::settle();
  service->answer(1, menteeSnapshotJson());
  test::settle();
  s->setCurrentTab(MenteeDetailScreen::notesTab);
  test::settle();
  EXPECT_EQ(notes(s), tab);
  EXPECT_EQ(tab->editor()->verticalScrollBar()->value(), 120);
  EXPECT_TRUE(tab->editor()->toPlainText().startsWith("line 0\nline 1"));
  delete s;
}

TEST_F(MenteeDetailTest, APullEndingAfterTheScreenClosedChangesNothing) {
  relationship("r1", "active", 100);
  auto* s = open();
  ASSERT_EQ(service->pulls.size(), 1u);
  delete s;
  test::settle();
  service->answer(0, menteeSnapshotJson());
  test::settle();
  EXPECT_FALSE(c().read(state::menteeDataProvider("r1")));

  // The back button goes to the hub.
  s = open();
  QTest::mouseClick(s->findChild<QWidget*>(QStringLiteral("menteeBack"))->findChild<QWidget*>(), Qt::LeftButton);
  EXPECT_EQ(navigated, std::vector<std::string>{"/mentoring"});
  delete s;
}

// ---------------------------------------------------------------- notes

class MenteeNotesTest : public MenteeDetailTest {
 protected:
  MenteeNotesTab* openNotes() {
    auto* t = new MenteeNotesTab(c(), kDetailMentee, &window);
    t->setGeometry(0, 0, 800, 500);
    t->show();
    test::settle();
    return t;
  }
};

TEST_F(MenteeNotesTest, TheOldestRelationshipsNotesAreSavedASecondAfterTheLastChange) {
  relationship("first", "disconnected", 100, kDetailMentee, "from before");
  relationship("second", "active", 200, kDetailMentee, "newer");
  auto* t = openNotes();
  ASSERT_EQ(t->view(), MenteeNotesTab::View::editor);
  EXPECT_EQ(t->relationshipId(), std::optional<std::string>("first"));
  EXPECT_EQ(t->editor()->toPlainText(), "from before");
  clock->advance(5'000);
  EXPECT_TRUE(service->saves.empty()) << "opening saves nothing";

  t->editor()->setFocus();
  t->editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(t->editor(), " and now");
  clock->advance(999);
  EXPECT_TRUE(service->saves.empty());
  QTest::keyClicks(t->editor(), "!");
  clock->advance(999);
  EXPECT_TRUE(service->saves.empty());
  clock->advance(1);
  ASSERT_EQ(service->saves.size(), 1u);
  EXPECT_EQ(service->saves[0], (std::pair<std::string, std::optional<std::string>>{"first", "from before and now!"}));

  // Cleared: the column is cleared, not set to an empty text.
  t->editor()->selectAll();
  QTest::keyClick(t->editor(), Qt::Key_Delete);
  clock->advance(1'000);
  ASSERT_EQ(service->saves.size(), 2u);
  EXPECT_EQ(service->saves[1].second, std::nullopt);

  // Typed and closed within the second: saved once, at the close.
  QTest::keyClicks(t->editor(), "last words");
  clock->advance(300);
  delete t;
  ASSERT_EQ(service->saves.size(), 3u);
  EXPECT_EQ(service->saves[2].second, std::optional<std::string>("last words"));
  EXPECT_EQ(clock->pendingTimers(), 0u);
  clock->advance(5'000);
  EXPECT_EQ(service->saves.size(), 3u);
}

TEST_F(MenteeNotesTest, NoRelationshipLargeNotesAndAFailingSave) {
  relationship("elsewhere", "active", 100, "mentee-2");
  auto* t = openNotes();
  EXPECT_EQ(t->view(), MenteeNotesTab::View::notFound);
  EXPECT_EQ(t->messageLabel()->text(), "No relationship found");
  delete t;

  relationship("mine", "active", 100);
  t = openNotes();
  // A megabyte of notes in lines of 64 characters.
  QString big;
  while (big.size() < (1 << 20)) big += QString(63, QChar('n')) + QChar('\n');
  big.truncate(1 << 20);
  t->editor()->setPlainText(big);
  clock->advance(1'000);
  ASSERT_EQ(service->saves.size(), 1u);
  EXPECT_EQ(service->saves[0].second->size(), size_t(1) << 20);
  service->failSaves = true;  // the service's own failure reaches nobody and breaks nothing
  QTest::keyClicks(t->editor(), "x");
  clock->advance(1'000);
  EXPECT_EQ(service->saves.size(), 1u);
  delete t;
}


TEST_F(MenteeNotesTest, LeavingAfterTheSaveOrWithoutARelationshipSavesNothingMore) {
  relationship("elsewhere", "active", 100, "mentee-2");
  auto* t = openNotes();
  ASSERT_EQ(t->view(), MenteeNotesTab::View::notFound);
  EXPECT_FALSE(t->savePending());
  delete t;
  EXPECT_TRUE(service->saves.empty());

  relationship("mine", "active", 200, kDetailMentee, "start");
  t = openNotes();
  t->editor()->setFocus();
  t->editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(t->editor(), " more");
  clock->advance(1'000);
  ASSERT_EQ(service->saves.size(), 1u);
  clock->advance(200);
  delete t;
  EXPECT_EQ(service->saves.size(), 1u) << "the second had passed: nothing left to save";

  // Cleared and left at once: saved as no notes, once.
  t = openNotes();
  t->editor()->selectAll();
  QTest::keyClick(t->editor(), Qt::Key_Delete);
  delete t;
  ASSERT_EQ(service->saves.size(), 2u);
  EXPECT_EQ(service->saves[1], (std::pair<std::string, std::optional<std::string>>{"mine", std::nullopt}));
  clock->advance(5'000);
  EXPECT_EQ(service->saves.size(), 2u);
}

}  // namespace
}  // namespace vp::state_tests
