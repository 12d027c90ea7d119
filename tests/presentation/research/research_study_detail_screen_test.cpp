// The page of one study over a real database: its states, the empty workspaces, the
// preview modes, the hidden meta columns, the checklist entry, undo and delete, what it
// queues, and the summary panel and checklist it shows.
#include "presentation/screens/research/detail/research_study_detail_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <thread>

#include "data/database/daos/sync_queue_dao.h"
#include "presentation/screens/research/detail/prerequisites_table.h"
#include "presentation/screens/research/detail/study_summary_panel.h"
#include "presentation/screens/research/header/study_header.h"
#include "presentation/screens/research/table/research_table.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "research_table_fixture.h"
#include "services/app_paths.h"
#include "state/providers/research_provider.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;
using research::ResearchStudyDetailScreen;
using research::ScreenshotMode;
using Workspace = ResearchStudyDetailScreen::Workspace;
using View = ResearchStudyDetailScreen::View;

// Adds to the table fixture a page builder, entries tied to trades, and a private home folder for
// pictures. Tests mostly write through the page and then compare the page, the tables and the sync
// queue.
class StudyDetailScreenTest : public ResearchTableTest {
 protected:
  void SetUp() override {
    ResearchTableTest::SetUp();
    // Must follow the base SetUp, which provides `root`. The reset after it makes AppPaths work
    // out its folders again from the new value.
    setenv("VORN_PLIX_HOME", (root / "home").c_str(), 1);
    AppPaths::resetForTesting();
  }
  void TearDown() override {
    ResearchTableTest::TearDown();
    // The variable is removed before the reset, so paths resolved later no longer point into this
    // test's folder.
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
  }
  // An empty id means the fixture's current study. The page is a child of window and 1100 wide, a
  // size the width test counts on; tests that open a second page delete the first themselves.
  ResearchStudyDetailScreen* page(const std::string& id = {}) {
    auto* p = new ResearchStudyDetailScreen(
        c(), id.empty() ? studyId : id, [this](const std::string& to) { navigated.push_back(to); }, &window);
    p->setGeometry(0, 0, 1100, 820);
    p->show();
    test::settle();
    return p;
  }
  std::string tradeEntry(const std::string& tradeId, const Json& data = Json::object()) {
    const std::string id = addEntry(data);
    // The trade id is set by SQL after the entry is made. No trade row is created here; tests that
    // need one add it.
    conn().run("UPDATE research_entries SET trade_id = ? WHERE id = ?", tradeId, id);
    return id;
  }
  std::string tradeFilter() {
    // "none" stands for a NULL filter, which keeps it apart from the stored text "{}".
    return conn().queryText("SELECT trade_filter FROM research_studies WHERE id = ?", studyId).value_or("none");
  }
  // Soft-deleted entries are left out, so the size drops when an entry is undone.
  std::vector<std::string> liveEntryIds() { return db::ResearchDao(*db).getEntryIdsForStudy(studyId); }
  static void picture(const fs::path& file, QColor color) {
    fs::create_directories(file.parent_path());
    QImage img(640, 360, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(0, 359, 639, 0);
    // The painter is ended before the image is saved, so that the drawing is finished and the
    // image is no longer in use.
    p.end();
    ASSERT_TRUE(img.save(QString::fromStdString(file.string())));
  }
  std::vector<std::string> navigated;
};

TEST_F(StudyDetailScreenTest, MissingDeletedAndEmptyStudies) {
  // An id that no study has: the page must offer the way back rather than an empty study.
  auto* missing = page("nothing");
  EXPECT_EQ(missing->view(), View::notFound);
  EXPECT_EQ(missing->notFoundLabel()->text(), "Study not found");
  QTest::mouseClick(missing->backToStudiesButton(), Qt::LeftButton);
  EXPECT_EQ(navigated, std::vector<std::string>{"/research"});
  delete missing;

  struct Case {
    const char* source;
    QStringList texts;
    // Whether the empty state offers a button to add a row. A trades study gets its rows from
    // trades, so it has none.
    bool addRow;
  };
  const Case cases[] = {
      {"charts", {"No entries yet", "Add rows to start answering your research questions"}, true},
      {"trades", {"No matching trades found", "Try adjusting your trade filters"}, false},
  };
  for (const auto& cs : cases) {
    makeStudy(cs.source);
    auto* p = page();
    ASSERT_EQ(p->view(), View::study) << cs.source;
    EXPECT_EQ(p->workspace(), Workspace::empty) << cs.source;
    EXPECT_EQ(p->emptyStateTexts(), cs.texts) << cs.source;
    EXPECT_EQ(p->emptyAddRowButton() != nullptr, cs.addRow) << cs.source;
    if (cs.addRow) {
      // One click both stores an entry and takes the page from the empty workspace to the main
      // one.
      QTest::mouseClick(p->emptyAddRowButton(), Qt::LeftButton);
      test::settle();
      EXPECT_EQ(liveEntryIds().size(), 1u);
      EXPECT_EQ(p->workspace(), Workspace::main);
      EXPECT_EQ(p->header()->countLabel()->text(), "1 entries");
    }
    // A study deleted elsewhere reads as gone once it is read again.
    conn().run("UPDATE research_studies SET deleted_at = 5 WHERE id = ?", studyId);
    // The row was changed by raw SQL, so the study's provider is told to read it again.
    c().invalidate(state::researchStudyProvider(studyId));
    test::settle();
    EXPECT_EQ(p->view(), View::notFound) << cs.source;
    delete p;
    // Clears everything the case made, entries first and the template last, because the next
    // makeStudy uses the template id "rt" again.
    conn().run("DELETE FROM research_entries");
    conn().run("DELETE FROM research_studies");
    conn().run("DELETE FROM template_columns WHERE template_id = 'rt'");
    conn().run("DELETE FROM table_templates WHERE id = 'rt'");
  }
}

TEST_F(StudyDetailScreenTest, ChartPreviewFollowsTheModeAndTheSelection) {
  makeStudy("charts");
  addQuestion("q1", "Setup", "dropdown", 0);
  // Two entries, one without a picture and one with, to separate the mode of the preview from
  // whether there is anything to show.
  const std::string plain = addEntry(Json{{"q1", "A"}});
  const std::string shot = addEntry(Json{{"q1", "B"}});
  picture(AppPaths::imagesDir() / "research" / "shot.png", QColor(0x30, 0x60, 0x90));
  db::EntryChanges ch;
  ch.screenshotPath = (AppPaths::imagesDir() / "research" / "shot.png").string();
  db::ResearchDao(*db).updateEntry(shot, ch);
  // Selected before the page exists, so the page does not fall back to choosing a row by itself.
  c().notifier(state::researchSelectedEntryProvider).set(plain);
  auto* p = page();
  ASSERT_EQ(p->workspace(), Workspace::main);
  EXPECT_FALSE(p->previewShown());

  p->togglePreview();  // the eye: hidden -> normal
  test::settle();
  EXPECT_EQ(p->screenshotMode(), ScreenshotMode::normal);
  EXPECT_FALSE(p->previewShown()) << "nothing to preview: the table alone";

  c().notifier(state::researchSelectedEntryProvider).set(shot);
  test::settle();
  ASSERT_TRUE(p->previewShown());
  // In normal mode the preview and the table share the height 60 to 40, a ratio of 1.5; the
  // tolerance leaves room for rounding and spacing.
  const double ratio = double(p->previewPanel()->height()) / p->table()->height();
  EXPECT_NEAR(ratio, 60.0 / 40.0, 0.1);
  EXPECT_TRUE(p->expandButton()->isVisible());

  struct Step {
    const char* action;
    ScreenshotMode after;
    bool shown;
  };
  // Every step starts from the state the previous one left. Collapse goes back one stage, expanded
  // to normal to hidden, while toggle hides from either. Show brings a hidden preview to normal
  // but leaves an expanded one as it is.
  const Step steps[] = {{"expand", ScreenshotMode::expanded, true},   {"show", ScreenshotMode::expanded, true},
                        {"collapse", ScreenshotMode::normal, true},   {"collapse", ScreenshotMode::hidden, false},
                        {"show", ScreenshotMode::normal, true},       {"toggle", ScreenshotMode::hidden, false},
                        {"toggle", ScreenshotMode::normal, true},     {"expand", ScreenshotMode::expanded, true},
                        {"toggle", ScreenshotMode::hidden, false}};
  for (const auto& s : steps) {
    const std::string a = s.action;
    if (a == "expand") p->expandPreview();
    if (a == "collapse") p->collapsePreview();
    if (a == "show") p->showEntry(shot);
    if (a == "toggle") p->togglePreview();
    test::settle();
    EXPECT_EQ(p->screenshotMode(), s.after) << a;
    EXPECT_EQ(p->previewShown(), s.shown) << a;
  }
  p->expandPreview();
  p->showEntry(shot);
  test::settle();
  EXPECT_FALSE(p->expandButton()->isVisible());
  // Expanded splits the height 85 to 15, about 5.67. The table is now so low that a few pixels
  // move the ratio a lot, hence the wider tolerance.
  EXPECT_NEAR(double(p->previewPanel()->height()) / p->table()->height(), 85.0 / 15.0, 0.6);
  grab("research_study_chart_expanded");
}

TEST_F(StudyDetailScreenTest, OpeningAnotherStudyDoesNotCarryTheSelection) {
  makeStudy("charts");
  addQuestion("q1", "Q", "text", 0);
  const std::string a1 = addEntry(Json{{"q1", "x"}});
  const std::string studyA = studyId;
  auto* pa = page();
  test::settle();
  // Nothing had been selected, so the page chose its first row once it was drawn.
  EXPECT_EQ(c().read(state::researchSelectedEntryProvider), std::optional(a1)) << "first row chosen after drawing";
  delete pa;

  db::NewStudy s;
  s.userId = kUser;
  s.name = "B";
  // The second study uses the same template and therefore the same question "q1"; only the entries
  // tell the two apart.
  s.templateId = "rt";
  s.source = "charts";
  // Moves the fixture on to the new study: addEntry and page() both work on studyId.
  studyId = db::ResearchDao(*db).createStudy(s);
  addEntry(Json{{"q1", "y"}});
  auto* pb = page();
  test::settle();
  ASSERT_EQ(pb->table()->entries().size(), 1u);
  EXPECT_NE(pb->table()->entries()[0].id, a1);
  EXPECT_FALSE(pb->previewShown());
  // A's entry is not B's: the page selects nothing of B until a row of B is chosen.
  EXPECT_EQ(c().read(state::researchSelectedEntryProvider), std::optional(a1));
  EXPECT_NE(studyA, studyId);
}

TEST_F(StudyDetailScreenTest, WorkspaceWidthCountsHiddenColumns) {
  makeStudy("trades");
  // The widths are chosen to reach both limits: 40 is counted as 60 and 900 as 500.
  addQuestion("a", "A", "text", 0, 120);
  addQuestion("b", "B", "text", 1, 40);
  addQuestion("c", "C", "text", 2, 900);
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'b'");
  auto* p = page();
  // 230 + 40 for the fixed part, then 120, 60 and 500 make 950, which is raised to the minimum of
  // 1000. The hidden "b" is counted as well.
  EXPECT_EQ(p->workspaceWidth(), 1000);  // 950 raised
  conn().run("UPDATE template_columns SET width = 500 WHERE id = 'a'");
  c().invalidate(state::researchColumnsProvider(studyId));
  test::settle();
  // With "a" at 500 the sum is 1330, above the minimum, so it is used as it is.
  EXPECT_EQ(p->workspaceWidth(), 230 + 40 + 500 + 60 + 500);
  // The canvas gets 1092, the page's 1100 less 8, because that is narrower than the 1330 asked
  // for.
  EXPECT_EQ(p->workspaceCanvas()->width(), 1100 - 8) << "narrower space wins";
  EXPECT_EQ(p->table()->columns().size(), 2u) << "the table shows the visible ones";
}

TEST_F(StudyDetailScreenTest, HiddenMetaIsStoredAndAFailedWriteKeepsTheStoredState) {
  enableSync();
  makeStudy("trades");
  addQuestion("q", "Q", "text", 0);
  tradeEntry("t1");
  auto* p = page();
  p->_updateHiddenMeta("_ticker", true);
  test::settle();
  EXPECT_EQ(tradeFilter(), R"({"_hiddenMeta":["_ticker"]})");
  p->_updateHiddenMeta("_ticker", true);
  EXPECT_EQ(tradeFilter(), R"({"_hiddenMeta":["_ticker"]})") << "no duplicate";
  // The repeated call leaves the list alone but still writes the study, so it is queued a second
  // time.
  EXPECT_EQ(queued("research_studies", studyId), 2);
  p->_updateHiddenMeta("_ticker", false);
  // Showing the last hidden column again removes the key itself, not just its contents, and leaves
  // an empty object.
  EXPECT_EQ(tradeFilter(), "{}");

  // From here each update of a study is refused by the database, which stands for a write that
  // fails halfway.
  conn().run("CREATE TRIGGER refuse_study BEFORE UPDATE ON research_studies BEGIN SELECT RAISE(ABORT, 'disk is "
             "full'); END");
  clearSnacks();
  p->_updateHiddenMeta("_date", true);
  test::settle();
  EXPECT_EQ(tradeFilter(), "{}");
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].contains("disk is full")) << snackTexts()[0].toStdString();
  // Three is the count of the successful writes before the trigger: hide, hide again, show.
  EXPECT_EQ(queued("research_studies", studyId), 3) << "a failed write queues nothing";
  std::vector<std::string> metaKeys;
  for (const auto& m : p->table()->metaCols()) metaKeys.push_back(m.metaKey);
  // The column stays on screen because the page follows what is stored, not what was asked for.
  EXPECT_NE(std::find(metaKeys.begin(), metaKeys.end(), "_date"), metaKeys.end()) << "still shown";
}

// Each refused write of the page says so in red and leaves what the user had: the
// checklist being filled stays with its answers, the study and its rows stay.
TEST_F(StudyDetailScreenTest, EveryRefusedWriteSaysSoInRed) {
  makeStudy("prerequisites", R"({"prerequisites":["Trend"]})");
  addQuestion("c1", "Entry", "boolean", 0);
  auto* p = page();
  // One entry is saved while writes still work, so that the undo case below has something to undo.
  p->startEntry();
  // An answer's key is the column id and the row index of the prerequisite: "c1:0" is column c1
  // for "Trend".
  p->answer("c1:0", true);
  p->_savePrerequisiteEntry();
  test::settle();
  ASSERT_EQ(liveEntryIds().size(), 1u);
  // Nine triggers, one for each kind of write on each of the three tables, so that no action can
  // succeed by another route.
  for (const char* table : {"research_entries", "research_studies", "template_columns"})
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
      conn().run(std::string("CREATE TRIGGER refuse_") + table + "_" + when + " BEFORE " + when + " ON " + table +
                 " BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* snack;
  } cases[] = {
      {"add row", [&] { p->_addChartRow(); }, "Error adding row: "},
      {"checklist entry",
       [&] {
         // This entry is left open by the refused save, and the check after the loop finds it
         // still being filled.
         p->startEntry();
         p->answer("c1:0", false);
         p->_savePrerequisiteEntry();
       },
       "Error saving entry: "},
      {"undo", [&] { p->_undoLastEntry(); }, "Error undoing entry: "},
      {"rename", [&] { p->renamePrerequisiteColumn(visibleColumns()[0], "Entry ok"); },
       "Error renaming question: "},
      {"delete", [&] { p->deleteStudy(); }, "Error deleting study: "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    clearSnacks();
    k.act();
    test::settle();
    // Picks the snack that starts the right way for this action and makes sure the database's own
    // reason is in it.
    EXPECT_TRUE(snackTexts().filter(k.snack).join("|").contains("disk is full")) << snackTexts().join("|").toStdString();
  }
  EXPECT_TRUE(p->addingEntry()) << "the answers stay for another try";
  EXPECT_EQ(liveEntryIds().size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM research_studies WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(conn().queryText("SELECT display_name FROM template_columns WHERE id = 'c1'").value_or(""), "Entry");
}

TEST_F(StudyDetailScreenTest, ChecklistEntrySaveUndoAndRename) {
  enableSync();
  makeStudy("prerequisites", R"({"prerequisites":["Trend","Level","Volume"]})");
  addQuestion("c1", "Entry", "boolean", 0);
  addQuestion("c2", "Exit", "boolean", 1);
  addQuestion("c3", "Hidden", "boolean", 2);
  // A hidden question takes no part in the checklist, so three prerequisites by two visible
  // columns make six cells.
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'c3'");
  auto* p = page();
  ASSERT_EQ(p->workspace(), Workspace::prerequisites);
  auto* header = p->header();
  // Undo with no entries must be harmless.
  p->_undoLastEntry();  // nothing to undo
  EXPECT_TRUE(liveEntryIds().empty());

  // Answers the cells row by row, all true but the last, which takes lastValue. Save must be off
  // before every tap, so it can come on only with the sixth. A failed ASSERT leaves just the
  // lambda.
  auto fill = [&](bool lastValue) {
    p->startEntry();
    test::settle();
    ASSERT_NE(header->saveButton(), nullptr);
    int answered = 0;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 2; ++col) {
        EXPECT_FALSE(header->saveButton()->interactive()) << answered;
        auto* split = qobject_cast<research::SplitButton*>(p->prerequisitesTable()->cell(row, col));
        ASSERT_NE(split, nullptr);
        split->tap(++answered == 6 ? lastValue : true);
        test::settle();
      }
  };
  fill(false);
  EXPECT_TRUE(header->saveButton()->interactive()) << "the sixth answer of 3 x 2";
  // Taking one back disables it again.
  qobject_cast<research::SplitButton*>(p->prerequisitesTable()->cell(0, 0))->tap(true);
  test::settle();
  EXPECT_FALSE(header->saveButton()->interactive());
  // Tapping the value a cell already holds clears it, and tapping once more sets it again.
  qobject_cast<research::SplitButton*>(p->prerequisitesTable()->cell(0, 0))->tap(true);
  test::settle();
  grab("research_study_prerequisites_adding");
  QTest::mouseClick(header->saveButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(liveEntryIds().size(), 1u);
  const auto first = db::ResearchDao(*db).getEntriesForStudy(studyId)[0];
  // Keys keep the order in which the cells were first answered. "c1:0" was cleared and answered
  // again at the end, yet it is still first.
  EXPECT_EQ(first.data.dump(), R"({"c1:0":true,"c2:0":true,"c1:1":true,"c2:1":true,"c1:2":true,"c2:2":false})")
      << "first-answered order, also for c1:0, cleared and answered again";
  EXPECT_FALSE(p->addingEntry());
  // The last cell was the one answered false: none of one entry is 0%. After the second, all true,
  // entry it is one of two, 50%.
  EXPECT_EQ(p->prerequisitesTable()->cellText(2, 1), "0%");
  EXPECT_EQ(p->prerequisitesTable()->cellText(2, 0), "100%");

  fill(true);
  QTest::mouseClick(header->saveButton(), Qt::LeftButton);
  test::settle();
  const auto ids = liveEntryIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(p->prerequisitesTable()->cellText(2, 1), "50%");
  p->_undoLastEntry();
  test::settle();
  EXPECT_EQ(liveEntryIds(), std::vector<std::string>{ids[0]}) << "the newest goes first";
  // Two rows for the undone entry: one from saving it, one from undoing it.
  EXPECT_EQ(queued("research_entries", ids[1]), 2);

  // A rename from the table's header reaches the outbox once, silently.
  int wakes = 0;
  // Counts the announcements of new queue rows. The rename must add its row without one, so wakes
  // stays 0.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  p->renamePrerequisiteColumn(visibleColumns()[0], "Entry ok");
  // An empty name is ignored: the count below is still one and the header keeps the earlier name.
  p->renamePrerequisiteColumn(visibleColumns()[0], "");
  test::settle();
  // The listener refers to the local `wakes`, so it is removed before that variable goes out of
  // scope.
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  EXPECT_EQ(wakes, 0);
  EXPECT_EQ(queued("template_columns", "c1"), 1);
  EXPECT_EQ(p->prerequisitesTable()->headerTexts()[2], "ENTRY OK");
}

TEST_F(StudyDetailScreenTest, SaveStaysOffWithoutCells) {
  struct Case {
    const char* filter;
    bool visibleColumn;
  };
  // Three ways to have no cell: an empty list, a filter without the key, and no visible column.
  // With nothing to answer, "all answered" must be false instead of true by default.
  const Case cases[] = {{R"({"prerequisites":[]})", true}, {R"({"period":"All time"})", true},
                        {R"({"prerequisites":["A"]})", false}};
  for (const auto& cs : cases) {
    makeStudy("prerequisites", cs.filter);
    addQuestion("c1", "Q", "boolean", 0);
    if (!cs.visibleColumn) conn().run("UPDATE template_columns SET is_visible = 0");
    auto* p = page();
    p->startEntry();
    // An answer for a cell that does not exist must not switch Save on either.
    p->answer("c1:0", true);
    test::settle();
    EXPECT_FALSE(p->_computeAllPrereqAnswered()) << cs.filter;
    EXPECT_FALSE(p->header()->saveButton()->interactive()) << cs.filter;
    delete p;
    conn().run("DELETE FROM research_studies");
    conn().run("DELETE FROM template_columns WHERE template_id = 'rt'");
    conn().run("DELETE FROM table_templates WHERE id = 'rt'");
  }
}

TEST_F(StudyDetailScreenTest, DeleteStampsStudyAndEntriesAtOnceAndGoesBack) {
  enableSync();
  makeStudy("charts");
  addQuestion("q", "Q", "text", 0);
  const std::string e1 = addEntry(Json{{"q", "a"}});
  const std::string e2 = addEntry(Json{{"q", "b"}});
  auto* p = page();
  p->_confirmDelete();
  test::settle();
  auto* text = window.findChild<QLabel*>(QStringLiteral("deleteStudyText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Are you sure you want to delete \"S\"? This action cannot be undone.");
  QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("deleteStudyConfirm")), Qt::LeftButton);
  test::settle();
  // Gathers the stamps of the study and its entries and counts the different ones. One means that
  // they all carry the same time; rows without a stamp are filtered out here and checked by the
  // next query.
  const auto stamps = conn().queryInt(
      "SELECT COUNT(DISTINCT deleted_at) FROM (SELECT deleted_at FROM research_studies UNION ALL SELECT deleted_at "
      "FROM research_entries) WHERE deleted_at IS NOT NULL");
  EXPECT_EQ(stamps, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM research_entries WHERE deleted_at IS NULL"), 0);
  EXPECT_EQ(queued("research_studies", studyId), 1);
  EXPECT_EQ(queued("research_entries", e1), 1);
  EXPECT_EQ(queued("research_entries", e2), 1);
  EXPECT_EQ(navigated, std::vector<std::string>{"/research"});
}

TEST_F(StudyDetailScreenTest, TradeStudyBackfillQueuesEveryEntryOnce) {
  enableSync();
  makeStudy("trades");
  addQuestion("q1", "Followed plan", "boolean", 0);
  addQuestion("q2", "Setup", "dropdown", 1);
  addTrade("t1", Json::object(), 1);
  addTrade("t2", Json::object(), 2);
  addTrade("t3", Json::object(), 3);
  // Carries a "_ticker" key besides its answers; the summary below must not list it as a question.
  const std::string e1 = tradeEntry("t1", Json{{"q1", true}, {"q2", "A"}, {"_ticker", "ES"}});
  tradeEntry("t2", Json{{"q1", true}, {"q2", "B"}});
  // "gone" matches no column, as when a question was deleted after being answered.
  tradeEntry("t3", Json{{"q1", false}, {"q2", "A"}, {"gone", "x"}});
  c().notifier(state::researchSelectedEntryProvider).set(e1);
  // Built by hand instead of with page(), because the spy has to be connected before the page is
  // shown and settled.
  auto* p = new ResearchStudyDetailScreen(c(), studyId, [](const std::string&) {}, &window);
  QSignalSpy done(p, &ResearchStudyDetailScreen::backfillFinished);
  p->setGeometry(0, 0, 1100, 820);
  p->show();
  ASSERT_TRUE(done.wait(5000));
  test::settle();
  // Three entries, each queued exactly once, however many values the backfill wrote into it.
  for (const auto& id : liveEntryIds()) EXPECT_EQ(queued("research_entries", id), 1) << id;
  // Rebuilding the page does not run it again.
  c().invalidate(state::researchStudyProvider(studyId));
  test::settle();
  // Gives a second run time to start, so that an unchanged signal count means something.
  QTest::qWait(50);
  EXPECT_EQ(done.count(), 1);

  // Two of three entries say yes, giving 67% and 33%, and two of three chose "A". The orphaned
  // "gone" shows its key as its name, and its share is taken over the one entry that has it.
  EXPECT_EQ(p->summaryPanel()->itemTexts(),
            (QStringList{"Total Entries: 3", "Followed plan: 67% 33%", "Setup: A 67%", "gone: x 100%"}));
  ASSERT_NE(p->summaryPanel()->detailsButton(), nullptr);
  EXPECT_EQ(p->summaryPanel()->detailsButton()->toolTip(), "Show details");
  p->showEntry(e1);
  p->toggleDetails();
  test::settle();
  EXPECT_TRUE(p->previewShown());
  ASSERT_NE(p->summaryPanel()->detailsArea(), nullptr);
  EXPECT_EQ(p->summaryPanel()->detailsButton()->toolTip(), "Hide details");
  grab("research_study_trade_summary_preview");
}

TEST_F(StudyDetailScreenTest, SummaryWithEntriesButNoAnswers) {
  makeStudy("charts");
  addQuestion("q", "Q", "text", 0);
  // An empty string is no answer: the entry is counted in the total but its question gets no line,
  // and so there are no details to open.
  addEntry(Json{{"q", ""}});
  addEntry(Json::object());
  auto* p = page();
  EXPECT_EQ(p->summaryPanel()->itemTexts(), QStringList{"Total Entries: 2"});
  EXPECT_EQ(p->summaryPanel()->detailsButton(), nullptr);
}

// The panel keeps its labels and changes them in place: after every step it must read and
// show as a panel made fresh from the same inputs.
TEST_F(StudyDetailScreenTest, SummaryUpdatedInPlaceReadsAsAFreshOne) {
  auto entry = [](const std::string& id, const Json& data) {
    db::ResearchEntry e;
    e.id = id;
    e.data = data;
    return e;
  };
  auto column = [](const std::string& id, const std::string& name, const std::string& type) {
    db::TemplateColumn c;
    c.id = id;
    c.displayName = name;
    c.dataType = type;
    return c;
  };
  const std::vector<db::TemplateColumn> columns = {column("q1", "Plan", "boolean"), column("q2", "Grade", "dropdown")};
  struct Step {
    const char* name;
    std::vector<db::ResearchEntry> entries;
    bool details;
  };
  // The order matters, since the kept panel goes from each state to the next: values change,
  // questions vanish and return, details open and close, and the panel empties and fills again.
  const Step steps[] = {
      {"two questions", {entry("a", {{"q1", true}, {"q2", "A"}}), entry("b", {{"q1", false}, {"q2", "B"}})}, false},
      {"one answer changed", {entry("a", {{"q1", true}, {"q2", "B"}}), entry("b", {{"q1", false}, {"q2", "B"}})}, false},
      {"a question fewer", {entry("a", {{"q1", true}}), entry("b", {{"q1", false}})}, false},
      {"a question more", {entry("a", {{"q1", true}, {"q2", "A"}, {"q3", "x"}}), entry("b", {{"q2", "C"}})}, false},
      {"details open", {entry("a", {{"q1", true}, {"q2", "A"}}), entry("b", {{"q2", "C"}})}, true},
      {"details closed", {entry("a", {{"q1", true}, {"q2", "A"}})}, false},
      {"no answers", {entry("a", Json::object())}, false},
      {"no entries", {}, false},
      {"answers again", {entry("a", {{"q2", "A"}})}, true},
  };
  research::StudySummaryPanel kept(c(), &window);
  kept.setGeometry(0, 0, 900, 200);
  kept.show();
  // Reads only the labels that are visible now, since the kept panel may hold on to labels it no
  // longer needs. A stale one left showing would make this list differ from the fresh panel's.
  auto shownItems = [](const research::StudySummaryPanel& panel) {
    QStringList out;
    for (auto* label : panel.findChildren<QLabel*>(QStringLiteral("summaryItem")))
      if (label->isVisibleTo(&panel)) out << label->property("plainText").toString();
    return out;
  };
  for (const auto& step : steps) {
    kept.setInputs(step.entries, columns, step.details, [] {});
    // Made anew for each step and destroyed at its end, so it never carries anything over from an
    // earlier step.
    research::StudySummaryPanel fresh(c(), &window);
    fresh.setGeometry(0, 300, 900, 200);
    fresh.show();
    fresh.setInputs(step.entries, columns, step.details, [] {});
    test::settle();
    EXPECT_EQ(kept.itemTexts(), fresh.itemTexts()) << step.name;
    EXPECT_EQ(shownItems(kept), fresh.itemTexts()) << step.name;
    EXPECT_EQ(kept.isEmptyPanel(), fresh.isEmptyPanel()) << step.name;
    EXPECT_EQ(kept.height(), fresh.height()) << step.name;
    // An ASSERT because both pointers are used below; once they are known to agree, testing the
    // kept one is enough.
    ASSERT_EQ(kept.detailsButton() != nullptr, fresh.detailsButton() != nullptr) << step.name;
    if (kept.detailsButton()) {
      EXPECT_EQ(kept.detailsButton()->toolTip(), fresh.detailsButton()->toolTip()) << step.name;
      // Being there is not enough for a kept button: one hidden in an earlier step must have been
      // shown again.
      EXPECT_TRUE(kept.detailsButton()->isVisibleTo(&kept)) << step.name;
    }
    ASSERT_EQ(kept.detailsArea() != nullptr, fresh.detailsArea() != nullptr) << step.name;
    if (kept.detailsArea()) {
      EXPECT_TRUE(kept.detailsArea()->isVisibleTo(&kept)) << step.name;
      EXPECT_EQ(kept.detailsArea()->findChildren<QWidget*>(QStringLiteral("distributionColumn")).size(),
                fresh.detailsArea()->findChildren<QWidget*>(QStringLiteral("distributionColumn")).size())
          << step.name;
    }
  }
}

// Entries written on another thread arrive as the list read there; the page hands the table
// a list only when it changed, and a rebuild for another reason keeps what it shows.
TEST_F(StudyDetailScreenTest, EntriesWrittenOnAnotherThreadReachTheTableAndTheSummary) {
  makeStudy("charts");
  addQuestion("q1", "Grade", "dropdown", 0);
  const std::string first = addEntry(Json{{"q1", "A"}});
  addEntry(Json{{"q1", "A"}});
  auto* p = page();
  ASSERT_EQ(p->workspace(), Workspace::main);
  EXPECT_EQ(p->summaryPanel()->itemTexts(), (QStringList{"Total Entries: 2", "Grade: A 100%"}));
  // The thread changes one entry and adds another through DAOs of its own over the same database.
  std::thread writer([&] {
    db::EntryChanges changes;
    changes.data = Json{{"q1", "B"}};
    db::ResearchDao(*db).updateEntry(first, changes);
    db::ResearchDao(*db).createEntry(Json{{"q1", "B"}}, studyId, kUser);
  });
  // Joined before anything is checked, so both writes are finished; settling then lets their
  // result reach the page on this thread.
  writer.join();
  test::settle();
  EXPECT_EQ(p->table()->entries(), db::ResearchDao(*db).getEntriesForStudy(studyId));
  // The first entry went from A to B and the new one is B, so two of three give 67%.
  EXPECT_EQ(p->summaryPanel()->itemTexts(), (QStringList{"Total Entries: 3", "Grade: B 67%"}));
  p->showEntry(first);
  // Opening the details rebuilds the page for a reason unrelated to the entries, and both the
  // table and the summary must come through unchanged.
  p->toggleDetails();
  test::settle();
  EXPECT_EQ(p->table()->entries(), db::ResearchDao(*db).getEntriesForStudy(studyId));
  EXPECT_EQ(p->summaryPanel()->itemTexts(), (QStringList{"Total Entries: 3", "Grade: B 67%"}));
}

}  // namespace
}  // namespace vp::state_tests
