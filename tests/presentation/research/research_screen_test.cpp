// The research page driven as a user drives it, offscreen: the empty and group-only states,
// search across groups, sorting, the group menu and dialogs, the card flows with sync on and
// off, export, and sharing over a recording mentor service. Pictures go to build/tests/screens.
#include "presentation/screens/research/research_screen.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/research_dao.h"
#include "presentation/screens/research/create_group_dialog.h"
#include "presentation/screens/research/header/study_dialogs.h"
#include "presentation/screens/research/study_card.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/export/save_file_dialog.h"
#include "services/mentor_service.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/research_provider.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;

// Records the study-sharing calls and writes the local rows as the real service does.
class RecordingStudyMentor : public MentorService {
 public:
  // Shares the fixture's database, so the rows written here land in the tables the screen reads
  // its shared state from.
  explicit RecordingStudyMentor(std::shared_ptr<db::AppDatabase> db) : _db(std::move(db)) {}
  // Logs each pair as "relationship/study" and inserts a row whose id is built from both, so
  // sharing "a" over "r1" makes "share-r1-a", the id the disconnect check expects. The progress
  // callback is ignored.
  void shareStudies(const std::string& relationshipId, const std::vector<std::string>& studyIds, Done done,
                    Progress) override {
    for (const auto& id : studyIds) {
      shared.push_back(relationshipId + "/" + id);
      _db->connection().run("INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES (?, ?, ?, 0)",
                            "share-" + relationshipId + "-" + id, relationshipId, id);
    }
    // An empty failWith reports success with a null exception_ptr. Otherwise the text travels as a
    // runtime_error, but the rows above are already inserted by then. The callback runs before
    // shareStudies returns.
    if (done) done(failWith.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(failWith)));
  }
  // Removes the row through the DAO, so the card can go back to not shared, and reports success at
  // once; failWith has no effect here.
  void removeSharedStudy(const std::string& shareId, Done done) override {
    removed.push_back(shareId);
    _db->mentoringDao().deleteSharedStudy(shareId);
    if (done) done(nullptr);
  }
  // Both keep call order. shared holds "relationship/study" pairs, removed holds ids of share rows
  // rather than of studies.
  std::vector<std::string> shared, removed;
  std::string failWith;

 private:
  std::shared_ptr<db::AppDatabase> _db;
};

// Fixed clock for seeded studies: an age is subtracted from it, so a larger "ago" is an older
// study, and 50 is stored as 1749999950.
constexpr int64_t kNow = 1'750'000'000;

// Seeds rows mostly by raw SQL, opens the screen over them and reads back what it shows, stores
// and queues. Seeding leaves no outbox rows, which is why the sync test can compare the whole
// queue with an exact list.
class ResearchScreenTest : public SheetDialogsTest {
 protected:
  // The screen is a child of window, so it is deleted here while its parent still exists; deleting
  // it after the window would free it twice. A test that never called open() deletes a null
  // pointer, which does nothing.
  void TearDown() override {
    delete screen;
    SheetDialogsTest::TearDown();
  }
  // `order` is the sort_order that places the group among the rows; ids and names are taken as
  // given.
  void addGroup(const std::string& id, const std::string& name, int64_t order) {
    conn().run("INSERT INTO research_groups (id, user_id, name, sort_order, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 0, 0)",
               id, std::string(kUser), name, order);
  }
  // A study on its own template "t-<id>"; `updated` and `created` in seconds before kNow.
  void addStudy(const std::string& id, const std::string& name, std::optional<std::string> group = std::nullopt,
                int64_t updatedAgo = 0, int64_t createdAgo = 0, std::string source = "charts",
                std::optional<std::string> filter = std::nullopt) {
    // The template id is derived from the study id, and addColumn derives it the same way, so a
    // column needs only the study's id to land on the right template.
    addTemplate("t-" + id, "Research: " + name, false, false, true);
    // A group of nullopt is bound as NULL, which the page treats as ungrouped and shows at the
    // root.
    conn().run("INSERT INTO research_studies (id, user_id, name, group_id, template_id, source, trade_filter, "
               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, std::string(kUser), name, group, "t-" + id, source, filter, kNow - createdAgo, kNow - updatedAgo);
  }
  // The column is made visible. Its id is also the key under which an entry's JSON stores the
  // answer.
  void addColumn(const std::string& study, const std::string& id, const std::string& name, const std::string& type,
                 int64_t order) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, is_visible, "
               "width, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1, 120, 0, 0)",
               id, "t-" + study, name, type, order);
  }
  // Goes through the DAO and returns the id it generated, which tests need to name the entry in
  // the expected outbox.
  std::string addEntry(const std::string& study, const Json& data) {
    return db::ResearchDao(*db).createEntry(data, study, kUser);
  }
  // An active relationship with the test user on the student side, which is what makes a card
  // offer sharing.
  void addMentor(const std::string& id) {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, "
               "created_at, updated_at) VALUES (?, ?, ?, 'code', 'active', 0, 0, 0)",
               id, "mentor-" + id, std::string(kUser));
  }
  // Installs the recorder in place of the real service through the provider overrides. Call it
  // before open(), so the screen is built with the recorder in place.
  RecordingStudyMentor& withMentorService() {
    mentor = std::make_shared<RecordingStudyMentor>(db);
    extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor)));
    return *mentor;
  }
  // Builds the page at window size with navigation recorded in locations, then lets it settle so
  // that queries have been answered. It overwrites `screen`, so an earlier page must be deleted
  // first.
  ResearchScreen* open() {
    screen = new ResearchScreen(c(), [this](const std::string& l) { locations.push_back(l); }, &window);
    screen->setGeometry(window.rect());
    screen->show();
    test::settle();
    return screen;
  }
  // Ids in the order the grid holds its cards, so one comparison checks both which studies are
  // listed and how they are sorted.
  std::vector<std::string> cardIds() {
    std::vector<std::string> out;
    for (auto* card : screen->grid()->cards()) out.push_back(card->study().id);
    return out;
  }
  std::vector<std::string> groupIds() {
    std::vector<std::string> out;
    for (const auto& [id, count] : screen->groupRows()) out.push_back(id);
    return out;
  }
  // Each queued row as "table/record" in insertion order, repeats included, so tests can check how
  // often and in what order rows were queued.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    // The connection's mutex is held until the statement has been stepped to its end, so no other
    // user of the lock runs in between.
    std::lock_guard lock(conn().mutex());
    db::Statement st = conn().prepare("SELECT target_table || '/' || record_id FROM sync_queue ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
  }
  // Gives nullopt for a NULL value, which the check after taking a study out of its group relies
  // on.
  std::optional<std::string> text(const std::string& sql) { return conn().queryText(sql); }
  template <class W>
  W* find(const char* name) {
    // Searches from the window, not from the screen, so dialogs laid over the page are found too.
    // Returns null when there is none.
    return window.findChild<W*>(QString::fromLatin1(name));
  }
  // Presses a dialog button by object name. A failed ASSERT here leaves only this helper, not the
  // test that called it.
  void confirm(const char* name) {
    auto* button = find<PrimaryButton>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
    // Real time on top of settling, because callers check straight afterwards whether the dialog
    // is still there.
    QTest::qWait(250);
  }

  ResearchScreen* screen = nullptr;
  std::shared_ptr<RecordingStudyMentor> mentor;
  std::vector<std::string> locations;

  // Moves, edits and deletes from the cards; the outbox as they leave it.
  std::vector<std::string> runCardWrites(bool sync) {
    // Sync is switched on before any card action; with it off the same actions must leave the
    // queue empty.
    if (sync) enableSync();
    addGroup("g1", "Morning", 0);
    addStudy("a", "Alpha");
    addStudy("b", "Beta");
    // Kept in a member because the id is generated here, while the caller needs it for its
    // expected list.
    entryB = addEntry("b", Json{{"q", "x"}});
    open();
    // A menu value that is a group id moves the study there; the fixed actions use values with a
    // leading underscore, such as "_remove" or "_edit".
    screen->cardFor("a")->choose(QStringLiteral("g1"));
    // Checked before settling: the move is written by the time choose() returns, and only the
    // page's redraw comes later.
    EXPECT_EQ(text("SELECT group_id FROM research_studies WHERE id = 'a'"), "g1");
    test::settle();
    EXPECT_EQ(screen->cardFor("a"), nullptr);  // grouped now: in its group, not at the root
    screen->openGroupById(std::string("g1"));
    // ASSERT macros cannot be used in a function that returns a value, so a missing card ends the
    // run with a plain return instead of a null dereference.
    if (!screen->cardFor("a")) return {};
    screen->cardFor("a")->choose(QStringLiteral("_remove"));
    EXPECT_EQ(text("SELECT group_id FROM research_studies WHERE id = 'a'"), std::nullopt);
    screen->openGroupById(std::nullopt);
    if (!screen->cardFor("a")) return {};
    // Edit: a blank name keeps the dialog; a cleared description is stored as none.
    conn().run("UPDATE research_studies SET description = 'old' WHERE id = 'a'");
    // Lets the page take in the description written behind its back before the edit dialog is
    // opened from the card.
    test::settle();
    screen->cardFor("a")->choose(QStringLiteral("_edit"));
    test::settle();
    auto* dialog = window.findChild<research::EditStudyDialog*>();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    dialog->nameField()->setText(QStringLiteral("  "));
    dialog->save();
    test::settle();
    EXPECT_NE(window.findChild<research::EditStudyDialog*>(), nullptr);
    // Spaces around the name are trimmed, so " Alpha 2 " is stored as "Alpha 2".
    dialog->nameField()->setText(QStringLiteral(" Alpha 2 "));
    dialog->descriptionField()->setPlainText(QStringLiteral("  "));
    dialog->save();
    test::settle();
    QTest::qWait(250);
    EXPECT_EQ(text("SELECT name FROM research_studies WHERE id = 'a'"), "Alpha 2");
    // IS NULL tells a stored NULL from an empty string: the description of blanks must end up as
    // no value at all.
    EXPECT_EQ(conn().queryInt("SELECT description IS NULL FROM research_studies WHERE id = 'a'"), 1);
    // Delete asks first, then soft-deletes the study and its entries.
    screen->cardFor("b")->choose(QStringLiteral("_delete"));
    test::settle();
    auto* question = find<QLabel>("deleteStudyText");
    EXPECT_TRUE(question && question->text() == QStringLiteral("This will permanently delete \"Beta\" and all its entries."));
    confirm("deleteStudyConfirm");
    EXPECT_EQ(conn().queryInt("SELECT deleted_at IS NOT NULL FROM research_studies WHERE id = 'b'"), 1);
    // Deleting a study stamps its entries too; the rows remain in both tables with deleted_at set.
    EXPECT_EQ(conn().queryInt("SELECT deleted_at IS NOT NULL FROM research_entries WHERE study_id = 'b'"), 1);
    test::settle();
    EXPECT_EQ(screen->cardFor("b"), nullptr);
    // With sync on this holds five rows: study "a" for the move in, the move out and the edit,
    // then study "b" and its entry. The refused blank save adds none.
    return outbox();
  }
  std::string entryB;
};

TEST_F(ResearchScreenTest, EmptyStateThenAGroupAlone) {
  open();
  EXPECT_EQ(screen->view(), ResearchScreen::View::empty);
  EXPECT_TRUE(screen->createStudyButton()->isVisibleTo(screen));
  // Every visible text of the empty state has the height its wrapped lines need.
  for (auto* label : screen->findChildren<QLabel*>()) {
    // Hidden labels have no meaningful geometry and unwrapped ones have no height that depends on
    // width, so both are skipped.
    if (!label->isVisibleTo(screen) || !label->wordWrap()) continue;
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  }
  grab(QStringLiteral("research_empty"));
  addGroup("g1", "NQ Studies", 0);
  // The group was inserted by raw SQL while the page was open, so this also shows that the page
  // follows the tables without being reopened.
  test::settle();
  ASSERT_EQ(screen->view(), ResearchScreen::View::studies);
  EXPECT_EQ(groupIds(), std::vector<std::string>{"g1"});
  EXPECT_TRUE(cardIds().empty());
  // A group without any study is enough to leave the empty state, and the lack of cards at the
  // root brings up no message.
  EXPECT_EQ(screen->messageText(), QString());
}

TEST_F(ResearchScreenTest, SearchListsMatchesOfEveryGroupAndClearingBringsGroupsBack) {
  addGroup("g1", "Morning", 0);
  addGroup("g2", "Afternoon", 1);
  addStudy("a", "NQ open drive", "g1", 50);
  addStudy("b", "ES fade", "g1", 40);
  addStudy("c", "nq lunch chop", "g2", 30);
  addStudy("d", "NQ close", std::nullopt, 60);
  addStudy("e", "Gold", std::nullopt, 10);
  open();
  EXPECT_EQ(groupIds(), (std::vector<std::string>{"g1", "g2"}));
  // The root lists ungrouped studies only, newest change first: "e" changed 10 seconds ago, "d"
  // 60.
  EXPECT_EQ(cardIds(), (std::vector<std::string>{"e", "d"}));
  EXPECT_EQ(screen->groupRows()[0].second, QStringLiteral("2 studies"));
  EXPECT_EQ(screen->groupRows()[1].second, QStringLiteral("1 study"));
  grab(QStringLiteral("research_root"));

  screen->setSearchOpen(true);
  // Matching ignores case both ways: "Nq" finds "NQ open drive", "nq lunch chop" and "NQ close".
  // Ordered by ages 30, 50 and 60 that gives c, a, d, with the group rows gone.
  screen->setSearchText(QStringLiteral("Nq"));
  EXPECT_TRUE(groupIds().empty());
  EXPECT_EQ(cardIds(), (std::vector<std::string>{"c", "a", "d"}));  // all matches, newest change first
  screen->setSearchText(QStringLiteral("zzz"));
  EXPECT_EQ(screen->messageText(), QStringLiteral("No studies match your search"));
  // Inside a group the search filters that group only.
  screen->setSearchText(QStringLiteral("nq"));
  // Opening a group keeps the search text, so of the group's "a" and "b" only "a" is left.
  screen->openGroupById(std::string("g1"));
  EXPECT_EQ(cardIds(), std::vector<std::string>{"a"});
  screen->openGroupById(std::nullopt);
  // Closing the search clears it: groups are back.
  screen->setSearchOpen(false);
  EXPECT_EQ(screen->searchText(), "");
  EXPECT_EQ(groupIds(), (std::vector<std::string>{"g1", "g2"}));
  EXPECT_EQ(cardIds(), (std::vector<std::string>{"e", "d"}));
}

TEST_F(ResearchScreenTest, SortsAreStableAndOnlyTheDefaultLeavesTheButtonGrey) {
  // The two ages are updated, then created. By creation the order is x (10), z (20), y (30); by
  // change it is z (10), y (20), x (30), so the two date sorts cannot be mistaken for each other.
  addStudy("x", "beta", std::nullopt, 30, 10);
  addStudy("y", "Alpha", std::nullopt, 20, 30);
  addStudy("z", "alpha", std::nullopt, 10, 20);
  open();
  struct Case {
    StudySort sort;
    std::vector<std::string> order;
    bool green;
  };
  const Case cases[] = {
      {StudySort::createdDesc, {"x", "z", "y"}, true},
      // "Alpha" and "alpha" tie: they keep the incoming order (newest change first).
      {StudySort::nameAsc, {"z", "y", "x"}, true},
      {StudySort::nameDesc, {"x", "z", "y"}, true},
      {StudySort::updatedDesc, {"z", "y", "x"}, false},
  };
  // Descending by name gives x, z, y and not the reverse of the ascending list: the tied "alpha"
  // and "Alpha" keep z before y in both directions, which a reversed ascending sort would break.
  for (const auto& k : cases) {
    SCOPED_TRACE(studySortLabel(k.sort).toStdString());
    screen->setSort(k.sort);
    EXPECT_EQ(cardIds(), k.order);
    EXPECT_EQ(screen->sortButtonColor(), k.green ? colors::accent : colors::secondaryText);
  }
  // The menu lists the four in order, the current one checked.
  screen->setSort(StudySort::nameAsc);
  screen->showSortMenu();
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  grab(QStringLiteral("research_sort_menu"));
  dismissAppMenu();
  test::settle();
  // Dismissing the menu without a choice leaves the sort as it was.
  EXPECT_EQ(screen->sort(), StudySort::nameAsc);
  // A page made again starts at "Recently modified".
  delete screen;
  // Replaces the pointer that was just deleted. The provider container is the same one, so the
  // sort evidently lives in the page and not in shared state.
  open();
  EXPECT_EQ(screen->sort(), StudySort::updatedDesc);
}

TEST_F(ResearchScreenTest, RenameKeepsBlankOpenAndDeletingTheOpenGroupReturnsToRoot) {
  enableSync();
  addGroup("g1", "Morning", 0);
  addStudy("a", "Alpha", "g1");
  addStudy("b", "Beta", "g1");
  open();
  screen->renameGroupFlow("g1");
  test::settle();
  auto* field = find<QLineEdit>("renameGroupName");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), QStringLiteral("Morning"));
  field->setText(QStringLiteral("   "));
  // A blank name is refused and the dialog stays, so the same field pointer is still valid for the
  // second attempt.
  confirm("renameGroupSave");
  EXPECT_NE(barrier(), nullptr);  // kept open
  EXPECT_EQ(text("SELECT name FROM research_groups WHERE id = 'g1'"), "Morning");
  field->setText(QStringLiteral("  Open drive  "));
  confirm("renameGroupSave");
  EXPECT_EQ(barrier(), nullptr);
  EXPECT_EQ(text("SELECT name FROM research_groups WHERE id = 'g1'"), "Open drive");

  screen->openGroupById(std::string("g1"));
  EXPECT_EQ(screen->breadcrumbName(), QStringLiteral("Open drive"));
  EXPECT_EQ(cardIds().size(), 2u);
  grab(QStringLiteral("research_open_group"));
  // The rename above was queued as well; clearing the queue leaves just what the deletion adds.
  conn().run("DELETE FROM sync_queue");
  screen->deleteGroupFlow("g1");
  test::settle();
  confirm("deleteGroupConfirm");
  EXPECT_EQ(screen->openGroup(), std::nullopt);
  EXPECT_TRUE(groupIds().empty());
  // Deleting a group does not delete its studies: both lose their group and appear at the root.
  EXPECT_EQ(cardIds().size(), 2u);  // ungrouped now
  const auto queued = outbox();
  // One row for the group and one for each of its two studies. The group must come first, while
  // the order of the studies is left open.
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0], "research_groups/g1");
}

TEST_F(ResearchScreenTest, AGroupDeletedElsewhereLeavesAnEmptyCrumbAndTheWayBack) {
  addGroup("g1", "Morning", 0);
  addGroup("g2", "Other", 1);
  addStudy("a", "Alpha", "g1");
  open();
  screen->openGroupById(std::string("g1"));
  // Deleted through the DAO and not through the page's own flow, so the page still has "g1" open
  // and must cope with an id that no longer names a group.
  db::ResearchDao(*db).deleteGroup("g1");
  test::settle();
  EXPECT_EQ(screen->breadcrumbName(), QString());
  EXPECT_EQ(screen->messageText(), QStringLiteral("No studies in this group yet"));
  screen->openGroupById(std::nullopt);
  // The deletion also ungrouped the study, so it is waiting at the root.
  EXPECT_EQ(cardIds(), std::vector<std::string>{"a"});
}

TEST_F(ResearchScreenTest, WithSyncOffCardWritesChangeTheDatabaseAndQueueNothing) {
  EXPECT_TRUE(runCardWrites(false).empty());
}

TEST_F(ResearchScreenTest, WithSyncOnCardWritesQueueTheirRows) {
  const auto queued = runCardWrites(true);
  EXPECT_EQ(queued, (std::vector<std::string>{"research_studies/a", "research_studies/a", "research_studies/a",
                                                          "research_studies/b", "research_entries/" + entryB}));
}

TEST_F(ResearchScreenTest, CardTapOpensTheStudyRoute) {
  addStudy("a", "Alpha");
  open();
  QTest::mouseClick(screen->cardFor("a"), Qt::LeftButton, {}, QPoint(40, 120));
  test::settle();
  EXPECT_EQ(locations, std::vector<std::string>{"/research/a"});
  // The tap also records the study in the shared selection provider, besides asking for the route.
  EXPECT_EQ(c().read(state::selectedResearchStudyIdProvider), std::optional<std::string>("a"));
}

TEST_F(ResearchScreenTest, ExportWritesTheFileOrShowsWhyNot) {
  addStudy("a", "Open Drive");
  addColumn("a", "q1", "Held?", "boolean", 0);
  addEntry("a", Json{{"q1", true}});
  open();
  const fs::path target = root / "out.csv";
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    ExportOutcome::Kind kind;
  };
  // The answer is what the scripted dialog returns: a path, nullopt for a cancelled dialog, or a
  // path in a folder that does not exist, which makes the write fail.
  const Case cases[] = {
      {"written", target.string(), ExportOutcome::Kind::exported},
      {"cancelled", std::nullopt, ExportOutcome::Kind::cancelled},
      {"unwritable", (root / "missing-folder" / "x.csv").string(), ExportOutcome::Kind::failed},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh dialog for each case, so exactly one recorded request proves that this export asked
    // once.
    auto dialog = std::make_shared<ScriptedSaveFileDialog>(k.answer);
    screen->setSaveFileDialog(dialog);
    screen->cardFor("a")->choose(QStringLiteral("_export"));
    ASSERT_TRUE(screen->lastExport());
    EXPECT_EQ(screen->lastExport()->kind, k.kind);
    ASSERT_EQ(dialog->requests.size(), 1u);
    EXPECT_NE(dialog->requests[0].suggestedFileName.find("_research_"), std::string::npos)
        << dialog->requests[0].suggestedFileName;
  }
  EXPECT_TRUE(fs::exists(target));
  // Snack texts are gathered over all three cases, so they are joined and searched for the one
  // failure.
  EXPECT_TRUE(snackTexts().join("|").contains(QStringLiteral("Export failed: ")));
}

TEST_F(ResearchScreenTest, ShareWithOneMentorQueuesInOrderAndDisconnectRemovesEveryRow) {
  enableSync();
  auto& recorder = withMentorService();
  addMentor("r1");
  addGroup("g1", "Morning", 0);
  addStudy("a", "Alpha", "g1");
  addColumn("a", "q1", "Held?", "boolean", 0);
  addColumn("a", "q2", "Notes", "text", 1);
  const std::string e1 = addEntry("a", Json{{"q1", true}});
  // Empties the queue so that the first rows seen later are those the share itself put there.
  conn().run("DELETE FROM sync_queue");
  open();
  screen->openGroupById(std::string("g1"));
  EXPECT_TRUE(screen->cardFor("a")->hasMentor());
  QTest::mouseClick(screen->cardFor("a")->menuButton(), Qt::LeftButton);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  grab(QStringLiteral("research_card_menu_mentor"));
  dismissAppMenu();
  test::settle();
  screen->cardFor("a")->choose(QStringLiteral("_share"));
  test::settle();
  // With a single mentor there is nothing to choose, so the share goes ahead without the selection
  // dialog.
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("mentorSelectDialog")), nullptr);
  EXPECT_EQ(recorder.shared, std::vector<std::string>{"r1/a"});
  const auto queued = outbox();
  // Also guards the begin() + 6 below. More rows may follow, but the first six are fixed:
  // template, its columns by sort order, group, study, entry, so that a row is queued after those
  // it refers to.
  ASSERT_GE(queued.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(queued.begin(), queued.begin() + 6),
            (std::vector<std::string>{"table_templates/t-a", "template_columns/q1", "template_columns/q2",
                                      "research_groups/g1", "research_studies/a", "research_entries/" + e1}));
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Study shared with mentor")));
  test::settle();
  EXPECT_TRUE(screen->cardFor("a")->shared());
  screen->cardFor("a")->menuButton()->setFocus();
  QTest::mouseClick(screen->cardFor("a")->menuButton(), Qt::LeftButton);
  test::settle();
  grab(QStringLiteral("research_card_menu_shared"));
  dismissAppMenu();

  screen->cardFor("a")->choose(QStringLiteral("_disconnect"));
  test::settle();
  // Disconnecting passes the id of the share row, not the study's id.
  EXPECT_EQ(recorder.removed, std::vector<std::string>{"share-r1-a"});
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Study disconnected from mentor")));
  test::settle();
  EXPECT_FALSE(screen->cardFor("a")->shared());

  // A failure the service reports reaches a red snack bar, not the mentor's success text.
  clearSnacks();
  // From here the recorder reports an error; its text must reach the user after the "Failed to
  // share study: " prefix.
  recorder.failWith = "server gone";
  screen->cardFor("a")->choose(QStringLiteral("_share"));
  test::settle();
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Failed to share study: server gone")));
  EXPECT_FALSE(snackTexts().contains(QStringLiteral("Study shared with mentor")));
}

// ---------------------------------------------------------------- create group dialog

class CreateGroupDialogTest : public ResearchScreenTest {};

TEST_F(CreateGroupDialogTest, OneTransactionWritesTheGroupTheMovesAndTheQueueInSelectionOrder) {
  enableSync();
  addGroup("g0", "Existing", 0);
  addStudy("a", "Alpha", std::nullopt, 30);
  addStudy("b", "Beta", std::nullopt, 20);
  addStudy("c", "Gamma", std::nullopt, 10);
  addStudy("d", "Grouped", "g0", 5);
  open();
  screen->openCreateGroupDialog();
  test::settle();
  auto* dialog = window.findChild<CreateGroupDialog*>();
  ASSERT_NE(dialog, nullptr);
  // Only ungrouped studies are offered.
  EXPECT_NE(window.findChild<QWidget*>(QStringLiteral("groupStudyRow:a")), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("groupStudyRow:d")), nullptr);
  QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("groupStudyRow:c")), Qt::LeftButton);
  // The first row was chosen by a click and the rest by toggle(), both feeding one selection. It
  // grows to c, a, b, drops to c, b and ends as c, b, a, so selecting again puts a study last.
  dialog->toggle("a");
  dialog->toggle("b");
  dialog->toggle("a");  // unselected...
  dialog->toggle("a");  // ...and selected again: last
  EXPECT_EQ(dialog->selection(), (std::vector<std::string>{"c", "b", "a"}));
  dialog->nameField()->setText(QStringLiteral("   "));
  dialog->submit();
  // Still only "g0": a blank name writes nothing.
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_groups"), 1);
  dialog->nameField()->setText(QStringLiteral("  NQ Studies  "));
  grab(QStringLiteral("research_create_group"));
  conn().run("DELETE FROM sync_queue");
  dialog->submit();
  test::settle();
  QTest::qWait(250);
  EXPECT_EQ(window.findChild<CreateGroupDialog*>(), nullptr);
  const auto id = text("SELECT id FROM research_groups WHERE name = 'NQ Studies'");
  // Stops here if the trimmed name was not stored, since the id is dereferenced below.
  ASSERT_TRUE(id);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_groups"), 2);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_studies WHERE group_id = ?", *id), 3);
  // The group precedes the studies that point to it, and these follow in the order they were
  // selected, not by name or age.
  EXPECT_EQ(outbox(), (std::vector<std::string>{"research_groups/" + *id, "research_studies/c", "research_studies/b",
                                                "research_studies/a"}));
}

TEST_F(CreateGroupDialogTest, AFailedCreateLeavesNothingAndARetryMakesOneGroup) {
  addStudy("a", "Alpha");
  open();
  // Refuses only changes of group_id, so inserting the group itself succeeds and the move fails
  // after it. Finding no group afterwards shows that the insert was rolled back with it.
  conn().run("CREATE TRIGGER refuse_moves BEFORE UPDATE OF group_id ON research_studies "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  screen->openCreateGroupDialog();
  test::settle();
  auto* dialog = window.findChild<CreateGroupDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->toggle("a");
  dialog->nameField()->setText(QStringLiteral("NQ"));
  dialog->submit();
  test::settle();
  EXPECT_TRUE(snackTexts().join("|").contains(QStringLiteral("Error creating group: ")));
  // The dialog must be ready to submit again, or the retry below would do nothing.
  EXPECT_FALSE(dialog->submitting());
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_groups"), 0);
  conn().run("DROP TRIGGER refuse_moves");
  // The same dialog is submitted again with its name and selection intact, and exactly one group
  // results from the two attempts.
  dialog->submit();
  test::settle();
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_groups"), 1);
  EXPECT_EQ(conn().queryInt("SELECT COUNT(*) FROM research_studies WHERE group_id IS NOT NULL"), 1);
}

TEST_F(CreateGroupDialogTest, WithoutUngroupedStudiesOnlyTheNameIsAsked) {
  addGroup("g0", "Existing", 0);
  addStudy("d", "Grouped", "g0");
  open();
  screen->openCreateGroupDialog();
  test::settle();
  auto* dialog = window.findChild<CreateGroupDialog*>();
  ASSERT_NE(dialog, nullptr);
  // The only study already belongs to a group, so there is none to offer and the list is not built
  // at all.
  EXPECT_FALSE(dialog->offersStudies());
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("groupStudyList")), nullptr);
}

}  // namespace
}  // namespace vp::state_tests
