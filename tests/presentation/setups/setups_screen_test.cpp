// The setups page driven as a user drives it, offscreen: the empty state, the cards with
// their strips and summaries, the menu, the delete dialog, the create dialog and the share
// and disconnect flows over a recording mentor service. Pictures go to build/tests/screens.
#include "presentation/screens/setups/setups_screen.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <fstream>
#include <limits>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/mentoring_dao.h"
#include "domain/statistics/statistics_engine.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/setups/create_setup_dialog.h"
#include "presentation/screens/setups/setup_card.h"
#include "presentation/screens/setups/setup_stats_banner.h"
#include "presentation/screens/setups/setup_thumbnails.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/app_paths.h"
#include "services/mentor_service.h"
#include "state/providers/setups_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;

// Records the setup-sharing calls and writes the local rows as the real service does.
class RecordingSetupMentor : public MentorService {
 public:
  // Shares ownership of the test's database, so the rows written below are the ones the screen
  // reads.
  explicit RecordingSetupMentor(std::shared_ptr<db::AppDatabase> db) : _db(std::move(db)) {}
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}
  // Each id is logged as "relationship/setup" and gets a shared_setups row whose id is built from
  // both, so sharing "s" with "r1" logs "r1/s" and writes "share-r1-s". The progress callback is
  // ignored. The same pair can't be inserted twice while its row exists if id is the table's key,
  // so disconnect before sharing it again.
  void shareSetups(const std::string& relationshipId, const std::vector<std::string>& setupIds,
                   std::function<void(std::exception_ptr)> done, Progress) override {
    for (const auto& id : setupIds) {
      shared.push_back(relationshipId + "/" + id);
      _db->connection().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES (?, ?, ?, 0)",
                            "share-" + relationshipId + "-" + id, relationshipId, id);
    }
    // The outcome is reported before the call returns, and after the rows are written, so a set
    // failWith still leaves the rows behind. done is called without a null check: callers must
    // pass one.
    done(failWith.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(failWith)));
  }
  // Takes the id of the share row, not of the setup. It ignores failWith and so reports success,
  // and here done may be empty.
  void removeSharedSetup(const std::string& shareId, Done done) override {
    removed.push_back(shareId);
    _db->mentoringDao().deleteSharedSetup(shareId);
    if (done) done(nullptr);
  }
  // Logs of calls that only grow: a disconnect adds to removed and takes nothing out of shared.
  std::vector<std::string> shared, removed;
  // Empty means success. Other text becomes the message of the exception that shareSetups hands to
  // done.
  std::string failWith;

 private:
  std::shared_ptr<db::AppDatabase> _db;
};

// Each test first adds its rows and provider overrides, then calls open(), which builds the screen
// on the container from c() and settles it. Rows may also be written later, followed by
// test::settle(), to check that the open screen follows the database. Pointers into the screen's
// cards are fetched anew through cardFor() after such changes.
class SetupsScreenTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    // The random suffix gives each test its own home folder. The variable is set before AppPaths
    // is reset and before the base SetUp runs, so that nothing works out a path from an earlier
    // home.
    setenv("VORN_PLIX_HOME", (fs::temp_directory_path() / ("vp_setups_home_" + newHexId32())).c_str(), 1);
    AppPaths::resetForTesting();
    clearSetupThumbnailCache();
    SheetDialogsTest::SetUp();
    // Kept as a member because TearDown needs the folder for its removal, and the tests build
    // picture paths from it.
    images = AppPaths::imagesDir();
  }
  void TearDown() override {
    // The screen was built on the container, so it goes before the base class tears its state
    // down. Deleting it here also takes it out of the window's children, so the window won't
    // delete it again. In tests that never call open() the pointer is null and this does nothing.
    delete screen;
    SheetDialogsTest::TearDown();
    clearSetupThumbnailCache();
    // Removes the parent of the images folder, which also takes files that a test put beside it,
    // such as "elsewhere/g1.png". The variable is unset and the paths are reset only after this.
    fs::remove_all(images.parent_path());
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
  }

  // Writes straight to the table, past the create dialog. deleted_at is not set, so the row counts
  // as live, and a missing description is bound as NULL.
  void addSetup(const std::string& id, const std::string& identifier, const std::string& name, int64_t order,
                std::optional<std::string> description = std::nullopt) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, description, sort_order, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
               id, std::string(kUser), identifier, name, description, order);
  }
  // An image row; `file` "" leaves local_path null, else the file is made as a picture
  // (or as junk when `corrupt`) unless it names a place outside the images folder.
  void addImage(const std::string& setupId, const std::string& id, int64_t order, std::optional<fs::path> file,
                QColor color = QColor(0x4D, 0x9C, 0x76), bool corrupt = false) {
    // Stays empty only when file is nullopt, and is then stored as NULL. With a path, the picture
    // is made wherever the path points, inside the images folder or not, and its folders are
    // created first.
    std::optional<std::string> local;
    if (file) {
      local = file->string();
      fs::create_directories(file->parent_path());
      if (corrupt) {
        // The file exists and has a .png name but its bytes can't be decoded, which is a different
        // case from a missing file.
        std::ofstream(*file, std::ios::binary) << "not a picture";
      } else {
        QImage img(640, 360, QImage::Format_RGB32);
        img.fill(color);
        img.save(QString::fromStdString(file->string()));
      }
    }
    // storage_path is filled in for every row, even one without a local file, so a row with a null
    // local_path still names its remote place.
    conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, category, "
               "sort_order, created_at) VALUES (?, ?, ?, ?, ?, ?, 'general', ?, 0)",
               id, setupId, std::string(kUser), "users/u/setups/" + setupId + "/" + id + ".png", local, id + ".png",
               order);
  }
  // Only builds the path "images/setups/<setup>/<id>.png" and doesn't touch the disk. Tests use it
  // both to place a picture and to look for it afterwards.
  fs::path imageFile(const std::string& setupId, const std::string& id) { return images / "setups" / setupId / (id + ".png"); }
  // Makes the test user the student of an active relationship. The id passed in is that of the
  // relationship, the one that shares refer to, while the mentor's own id is "mentor-" plus it.
  void addMentor(const std::string& id) {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, "
               "created_at, updated_at) VALUES (?, ?, ?, 'code', 'active', 0, 0, 0)",
               id, "mentor-" + id, std::string(kUser));
  }
  // The map is keyed by the setup's identifier, such as "FVG", and not by its row id. An
  // identifier that is not in the map gets an empty summary, not an error. The lambda holds its
  // own copy of the map, so the argument need not outlive the call. Call this before open().
  void withSummaries(std::map<std::string, SummaryMetrics> byIdentifier) {
    extraOverrides.push_back(state::setupSummaryProvider.overrideWith(
        [byIdentifier](state::Ref&, const std::string& identifier) {
          auto it = byIdentifier.find(identifier);
          return state::AsyncValue<SummaryMetrics>::data(it == byIdentifier.end() ? SummaryMetrics::empty() : it->second);
        }));
  }
  // The fixture keeps the recorder in a member so that a test can read its logs and set failWith
  // while the screen uses it. Call this before open(); the returned reference is good for as long
  // as the member holds the recorder.
  RecordingSetupMentor& withMentorService() {
    mentor = std::make_shared<RecordingSetupMentor>(db);
    extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor)));
    return *mentor;
  }

  SetupsScreen* open() {
    // Navigation is not carried out: the callback just collects the locations, which the tests
    // compare. The window is the parent, so dialogs and menus are looked up in the window and not
    // in the screen.
    screen = new SetupsScreen(c(), [this](const std::string& l) { locations.push_back(l); }, &window);
    screen->setGeometry(window.rect());
    screen->show();
    test::settle();
    return screen;
  }
  // Waits for the workers to hand over every card's thumbnails.
  void settleThumbnails() {
    // Polls at most 200 times with 10 ms between, about two seconds. Running out of time is not
    // reported here, so a card that never settles shows up in the checks that follow. With no
    // cards the first pass ends the loop.
    for (int i = 0; i < 200; ++i) {
      bool all = true;
      for (auto* card : screen->grid()->cards()) all = all && card->thumbnailsSettled();
      if (all) break;
      QTest::qWait(10);
    }
    test::settle();
  }
  void tapMenu(SetupCard* card, const QString& value) { card->choose(value); test::settle(); }
  QStringList menuLabels(bool hasMentor, bool isShared) {
    QStringList out;
    // A divider has no label to compare, so it is written as a dash to make its place in the menu
    // part of the expected list.
    for (const auto& item : setupCardMenuItems(hasMentor, isShared)) out << (item.isDivider ? QStringLiteral("—") : item.label);
    return out;
  }
  // Gives the queued changes as "table/record id", for instance "setups/s", in the order they were
  // inserted.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    // The lock is taken before the statement is made, so the statement is also destroyed before
    // the lock is released.
    std::lock_guard lock(conn().mutex());
    db::Statement st = conn().prepare("SELECT target_table || '/' || record_id FROM sync_queue ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
  }

  fs::path images;
  SetupsScreen* screen = nullptr;
  // Null unless the test called withMentorService().
  std::shared_ptr<RecordingSetupMentor> mentor;
  std::vector<std::string> locations;
};

TEST_F(SetupsScreenTest, EmptyStateHasNoHeader) {
  open();
  EXPECT_EQ(screen->view(), SetupsScreen::View::empty);
  // isVisibleTo(screen) asks whether the widget would show if the screen did, so the answer
  // doesn't hang on the state of the windows above it.
  EXPECT_FALSE(screen->header()->isVisibleTo(screen));
  EXPECT_FALSE(screen->newSetupButton()->isVisibleTo(screen));
  EXPECT_TRUE(screen->createSetupButton()->isVisibleTo(screen));
  QStringList texts;
  for (auto* label : screen->findChildren<QLabel*>())
    if (label->isVisibleTo(screen)) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("No trading setups yet")));
  // Every visible text of the empty state has the height its wrapped lines need.
  for (auto* label : screen->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(screen) || !label->wordWrap()) continue;
    SCOPED_TRACE(label->text().toStdString());
    // A word-wrapped label lower than heightForWidth() for its actual width would cut off its last
    // lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  }
  grab(QStringLiteral("setups_empty"));
  // "Create Setup" opens the dialog.
  QTest::mouseClick(screen->createSetupButton(), Qt::LeftButton);
  test::settle();
  EXPECT_NE(window.findChild<CreateSetupDialog*>(), nullptr);
}

TEST_F(SetupsScreenTest, StreamErrorShowsItsText) {
  // Replaces the stream of setups with one that has already failed, so the screen never gets a
  // list. The error view is expected to put "Error: " before the message.
  extraOverrides.push_back(state::userSetupsProvider.overrideWith(
      [](state::Ref&) { return state::StreamNotifier<state::SetupList>::failed("no such table: setups"); }));
  open();
  EXPECT_EQ(screen->view(), SetupsScreen::View::error);
  EXPECT_EQ(screen->errorText(), QStringLiteral("Error: no such table: setups"));
}

TEST_F(SetupsScreenTest, CardsShowTheirStripsAndSummaries) {
  SummaryMetrics twelve;
  twelve.tradesCount = 12;
  // 7 wins of 12 are 58.33 percent, which the card is expected to show as "58%".
  twelve.winRateTrades = 7 * 100.0 / 12;
  twelve.decidedTradesCount = 12;
  // Only the setup with the identifier "FVG", whose row id is "five", gets figures. The others get
  // the empty summary, for which the cards show no text.
  withSummaries({{"FVG", twelve}});
  addSetup("plain", "A", "Plain setup", 0);
  addSetup("one", "B", "One picture", 1, std::string("Sweep of the prior day's high into a fair value gap, then a "
                                                     "displacement back through the range with volume."));
  addSetup("five", "FVG", "Five pictures", 2);
  addSetup("gone", "D", "Missing and stray files", 3);
  addImage("one", "o1", 0, imageFile("one", "o1"));
  const QColor palette[] = {QColor(0x4D, 0x9C, 0x76), QColor(0xF5, 0xB9, 0x45), QColor(0xF0, 0x66, 0x66),
                            QColor(0x60, 0x80, 0xF0), QColor(0x90, 0x60, 0xC0)};
  for (int i = 0; i < 5; ++i)
    addImage("five", "f" + std::to_string(i), i, imageFile("five", "f" + std::to_string(i)), palette[i]);
  addImage("gone", "g0", 0, std::nullopt);                                         // no local path
  addImage("gone", "g1", 1, images.parent_path() / "elsewhere" / "g1.png");        // outside the folder
  addImage("gone", "g2", 2, imageFile("gone", "g2"), QColor(), /*corrupt=*/true);  // not a picture
  addImage("gone", "g3", 3, imageFile("gone", "g3"));
  // The row keeps its local_path while the file behind it is gone.
  fs::remove(imageFile("gone", "g3"));  // deleted since
  open();
  // Thumbnails are loaded by workers, so the missing flags below mean something only once each
  // card has settled.
  settleThumbnails();
  ASSERT_EQ(screen->view(), SetupsScreen::View::grid);
  EXPECT_TRUE(screen->newSetupButton()->isVisibleTo(screen));

  struct Case {
    const char* id;
    SetupCard::StripState strip;
    size_t count;
    // One flag for each thumbnail expected in the strip, true where no picture could be shown. The
    // strip stops at three: five images give three flags, while count still gives the full five.
    std::vector<bool> missing;
    const char* summary;
  };
  const Case cases[] = {
      {"plain", SetupCard::StripState::none, 0, {}, ""},
      {"one", SetupCard::StripState::images, 1, {false}, ""},
      {"five", SetupCard::StripState::images, 5, {false, false, false}, "12 trades  58% win rate"},
      {"gone", SetupCard::StripState::images, 4, {true, true, true}, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    SetupCard* card = screen->cardFor(k.id);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->stripState(), k.strip);
    EXPECT_EQ(card->imageCount(), k.count);
    EXPECT_EQ(card->thumbnailsMissing(), k.missing);
    EXPECT_EQ(card->summaryText(), QString::fromUtf8(k.summary));
    // The height is the same with and without a strip of pictures, so cards in a row line up.
    EXPECT_EQ(card->height(), SetupCard::kHeight);
    EXPECT_LE(card->width(), SetupCard::kMaxWidth);
  }
  EXPECT_EQ(setupCardImageCountText(1), QStringLiteral("1 image"));
  EXPECT_EQ(setupCardImageCountText(5), QStringLiteral("5 images"));
  // Cards come in sort order, left to right.
  EXPECT_LT(screen->cardFor("plain")->x(), screen->cardFor("one")->x());
  grab(QStringLiteral("setups_cards"));

  // A card click opens the setup.
  QTest::mouseClick(screen->cardFor("one"), Qt::LeftButton, {}, QPoint(40, 100));
  test::settle();
  EXPECT_EQ(locations, std::vector<std::string>{"/setups/one"});
}

TEST_F(SetupsScreenTest, GridColumnsFollowTheWidth) {
  // The expected numbers agree with width / 336 rounded up: 336 gives 1, 337 gives 2, 1000 gives 3
  // (2.98), and 1009 gives 4 because three times 336 is 1008. The pairs around these edges catch
  // an off-by-one.
  const std::pair<int, int> cases[] = {{300, 1}, {336, 1}, {337, 2}, {952, 3}, {1000, 3}, {1009, 4}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(SetupCardGrid::columnsFor(width), columns) << width;
}

TEST_F(SetupsScreenTest, MenuItemsDependOnMentorAndShare) {
  EXPECT_EQ(menuLabels(false, false), (QStringList{"Edit Setup", "Delete Setup"}));
  // With a mentor the sharing entry comes first, set off by a divider. Whether the setup is
  // already shared decides between "Share to mentor" and "Disconnect".
  EXPECT_EQ(menuLabels(true, false), (QStringList{"Share to mentor", "—", "Edit Setup", "Delete Setup"}));
  EXPECT_EQ(menuLabels(true, true), (QStringList{"Disconnect", "—", "Edit Setup", "Delete Setup"}));
  EXPECT_TRUE(setupCardMenuItems(false, false).back().destructive);

  addSetup("s", "A", "Shared one", 0);
  addSetup("t", "B", "Not shared", 1);
  addMentor("r1");
  // The share is in the database before the screen opens, so this checks the first load. The share
  // flow test covers changes made while the screen is open.
  conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('x1', 'r1', 's', 0)");
  open();
  EXPECT_TRUE(screen->cardFor("s")->shared());
  EXPECT_FALSE(screen->cardFor("t")->shared());
  EXPECT_TRUE(screen->cardFor("t")->hasMentor());
  QTest::mouseClick(screen->cardFor("s")->menuButton(), Qt::LeftButton);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  grab(QStringLiteral("setups_menu_shared"));
  // The first menu is closed before the next one opens, so that the second picture shows one panel
  // and the click reaches the other card's button.
  dismissAppMenu();
  QTest::mouseClick(screen->cardFor("t")->menuButton(), Qt::LeftButton);
  test::settle();
  grab(QStringLiteral("setups_menu_mentor"));
  dismissAppMenu();
}

TEST_F(SetupsScreenTest, DeleteDialogCancelsOrSoftDeletesAndQueues) {
  // With sync on, a write that should be sent leaves a row in sync_queue, which gives the empty
  // outbox after cancelling its meaning.
  enableSync();
  addSetup("s", "A", "London Sweep", 0);
  addImage("s", "i1", 0, imageFile("s", "i1"));
  open();
  // Returns an empty string when no dialog is open, so a missing dialog fails the comparison and
  // is not a null dereference.
  auto dialogText = [this]() -> QString {
    auto* label = window.findChild<QLabel*>(QStringLiteral("deleteSetupText"));
    return label ? label->text() : QString();
  };
  // Cancel, then the barrier: nothing changes.
  screen->cardFor("s")->choose(QStringLiteral("_delete"));
  test::settle();
  EXPECT_EQ(dialogText(), QStringLiteral("Delete \"London Sweep\"? This cannot be undone."));
  grab(QStringLiteral("setups_delete_dialog"));
  QTest::mouseClick(window.findChild<SecondaryButton*>(QStringLiteral("deleteSetupCancel")), Qt::LeftButton);
  test::settle();
  // Leaves the closing dialog time to go away before the barrier is looked for.
  QTest::qWait(250);
  EXPECT_EQ(barrier(), nullptr);
  screen->cardFor("s")->choose(QStringLiteral("_delete"));
  test::settle();
  ASSERT_NE(barrier(), nullptr);
  // The point near the corner lies on the barrier and clear of the dialog.
  QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  QTest::qWait(250);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setup_images WHERE deleted_at IS NULL"), 1);
  EXPECT_TRUE(outbox().empty());

  screen->cardFor("s")->choose(QStringLiteral("_delete"));
  test::settle();
  QTest::mouseClick(window.findChild<PrimaryButton*>(QStringLiteral("deleteSetupConfirm")), Qt::LeftButton);
  test::settle();
  // The delete is soft: the setup and its image rows stay in their tables with deleted_at set.
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM setup_images WHERE deleted_at IS NOT NULL"), 1);
  // One entry is expected, for the setup itself. The image rows are marked deleted too but queue
  // nothing of their own.
  EXPECT_EQ(outbox(), std::vector<std::string>{"setups/s"});
  // The picture file stays on disk after the soft delete.
  EXPECT_TRUE(fs::exists(imageFile("s", "i1")));
  EXPECT_EQ(screen->view(), SetupsScreen::View::empty);
}

TEST_F(SetupsScreenTest, CreateDialogValidatesCreatesAndReportsFailures) {
  // One setup has to exist, since the empty state hides the header's new setup button that this
  // test clicks.
  addSetup("s", "A", "First", 0);
  open();
  QTest::mouseClick(screen->newSetupButton(), Qt::LeftButton);
  test::settle();
  auto* d = window.findChild<CreateSetupDialog*>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->identifierField()->placeholderText(), QStringLiteral("1, A, FVG Sweep..."));
  EXPECT_EQ(d->nameField()->placeholderText(), QStringLiteral("Fair Value Gap Sweep"));
  // Three spaces must count as no identifier, which the required message below confirms.
  QTest::keyClicks(d->identifierField(), QStringLiteral("   "));
  QTest::keyClick(d->identifierField(), Qt::Key_Return);  // Enter does not submit
  test::settle();
  EXPECT_FALSE(d->identifierError()->isVisibleTo(d));
  QTest::mouseClick(d->createButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->identifierError()->text(), QStringLiteral("Identifier is required"));
  EXPECT_EQ(d->nameError()->text(), QStringLiteral("Name is required"));
  EXPECT_TRUE(d->identifierError()->isVisibleTo(d));
  EXPECT_TRUE(d->nameError()->isVisibleTo(d));
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups"), 1);
  grab(QStringLiteral("setups_create_errors"));
  // Typing in one field clears that field's error and leaves the other's in place.
  QTest::keyClicks(d->nameField(), QStringLiteral("x"));
  test::settle();
  EXPECT_FALSE(d->nameError()->isVisibleTo(d));
  EXPECT_TRUE(d->identifierError()->isVisibleTo(d));

  // The spaces around the identifier and the name are trimmed before saving, and a description of
  // nothing but white space is stored as NULL, not as an empty string.
  d->identifierField()->setText(QStringLiteral("  FVG  "));
  d->nameField()->setText(QStringLiteral(" Fair Value Gap Sweep "));
  d->descriptionField()->setPlainText(QStringLiteral("   \n  "));
  QTest::mouseClick(d->createButton(), Qt::LeftButton);
  test::settle();
  QTest::qWait(250);
  EXPECT_EQ(window.findChild<CreateSetupDialog*>(), nullptr);
  ASSERT_EQ(locations.size(), 1u);
  // The new id is generated, so the row is found as the one that isn't "s". The location must
  // carry this same id.
  const std::string id = conn().queryText("SELECT id FROM setups WHERE id <> 's'").value_or("");
  EXPECT_EQ(locations[0], "/setups/" + id);
  EXPECT_EQ(conn().queryText("SELECT identifier || '|' || name FROM setups WHERE id = ?", id).value_or(""),
            "FVG|Fair Value Gap Sweep");
  EXPECT_EQ(count("SELECT COUNT(*) FROM setups WHERE description IS NULL AND id <> 's'"), 1);

  // A failing write keeps the dialog open with what was typed, says so in red and opens
  // nothing; the button takes another try.
  showCreateSetupDialog(screen, c(), [this](const std::string& l) { locations.push_back(l); },
                        [](const std::string&, const std::string&, const std::optional<std::string>&) -> std::string {
                          // Stands in for the write. The exception's text has to reach the snack
                          // bar after "Failed to create setup: ".
                          throw std::runtime_error("database is locked");
                        });
  test::settle();
  // The first dialog is gone by now, so the old pointer must be replaced before it is used again.
  d = window.findChild<CreateSetupDialog*>();
  ASSERT_NE(d, nullptr);
  d->identifierField()->setText(QStringLiteral("B"));
  d->nameField()->setText(QStringLiteral("Breaker"));
  QTest::mouseClick(d->createButton(), Qt::LeftButton);
  test::settle();
  QTest::qWait(250);
  // Comparing the pointers shows that the same dialog stayed open, not that a new one took its
  // place.
  ASSERT_EQ(window.findChild<CreateSetupDialog*>(), d);
  EXPECT_EQ(d->identifierField()->text(), QStringLiteral("B"));
  EXPECT_EQ(d->nameField()->text(), QStringLiteral("Breaker"));
  EXPECT_TRUE(d->createButton()->isEnabled());
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Failed to create setup: database is locked")));
  // Still the one location from the successful create above.
  EXPECT_EQ(locations.size(), 1u);
  grab(QStringLiteral("setups_create_failed"));
}

TEST_F(SetupsScreenTest, ShareAndDisconnectFlows) {
  auto& service = withMentorService();
  addSetup("s", "A", "Shared", 0);
  open();
  // No relationship: nothing happens.
  screen->cardFor("s")->choose(QStringLiteral("_share"));
  test::settle();
  EXPECT_TRUE(service.shared.empty());

  // The relationship is added while the screen is open, so the share that follows works only if
  // the screen picks up the change by itself.
  addMentor("r1");
  test::settle();
  screen->cardFor("s")->choose(QStringLiteral("_share"));
  test::settle();
  EXPECT_EQ(service.shared, std::vector<std::string>{"r1/s"});
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Setup shared with mentor")));
  // The card's state comes from the row that the recorder inserted, read back from the database.
  EXPECT_TRUE(screen->cardFor("s")->shared());
  clearSnacks();

  screen->cardFor("s")->choose(QStringLiteral("_disconnect"));
  test::settle();
  // This is the id that the recorder gave the share row, so the screen must have looked the row up
  // from the setup.
  EXPECT_EQ(service.removed, std::vector<std::string>{"share-r1-s"});
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Setup disconnected from mentor")));
  EXPECT_FALSE(screen->cardFor("s")->shared());
  clearSnacks();

  // Two mentors: the choice is asked; cancelling it shares nothing.
  addMentor("r2");
  test::settle();
  screen->cardFor("s")->choose(QStringLiteral("_share"));
  test::settle();
  ASSERT_NE(barrier(), nullptr);
  grab(QStringLiteral("setups_mentor_select"));
  QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  QTest::qWait(250);
  // The one entry is the first share to r1. The log keeps it although that share has been
  // disconnected since.
  EXPECT_EQ(service.shared.size(), 1u);

  // A failure the service reports reaches the user; the local row stays.
  service.failWith = "HTTP 503: unavailable";
  // With r2 gone a single mentor is left, so the share goes ahead without asking which one.
  conn().run("DELETE FROM mentor_relationships WHERE id = 'r2'");
  test::settle();
  screen->cardFor("s")->choose(QStringLiteral("_share"));
  test::settle();
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Failed to share setup: HTTP 503: unavailable")));
  // The earlier share row was deleted by the disconnect, so this one was written by the call that
  // then reported the failure.
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_setups"), 1);
}

TEST_F(SetupsScreenTest, BannerItemsAndPicture) {
  SummaryMetrics s;
  s.tradesCount = 8;
  s.tradesWithRCount = 8;
  s.winRateTrades = 62.5;
  s.decidedTradesCount = 8;
  s.expectancy = 0.75;
  // An infinite profit factor is expected as "∞" in the accent colour. The win rate of 62.5 set
  // above rounds up to "63%".
  s.profitFactor = std::numeric_limits<double>::infinity();
  // Every ordered comparison with NaN is false. For this figure the test checks the colour alone
  // and expects the error one.
  s.totalR = std::nan("");
  const auto items = setupStatItems(s);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (SetupStatItem{"Trades", "8", colors::text}));
  EXPECT_EQ(items[1], (SetupStatItem{"Win Rate", "63%", colors::accent}));
  EXPECT_EQ(items[2], (SetupStatItem{"Avg R", "0.75", colors::accent}));
  EXPECT_EQ(items[3], (SetupStatItem{"PF", QStringLiteral("∞"), colors::accent}));
  EXPECT_EQ(items[4].color, colors::error);
  // Each figure is on the losing side: a win rate of 33.3, a negative average and total, and a
  // profit factor below 1. The trade count is left out of the colour check because it is neutral.
  SummaryMetrics losing;
  losing.tradesCount = 3;
  losing.tradesWithRCount = 3;
  losing.winRateTrades = 33.3;
  losing.decidedTradesCount = 3;
  losing.expectancy = -0.2;
  losing.profitFactor = 0.4;
  losing.totalR = -0.6;
  for (const auto& item : setupStatItems(losing))
    if (item.label != QStringLiteral("Trades")) { EXPECT_EQ(item.color, colors::error) << item.label.toStdString(); }

  withSummaries({{"FVG", s}});
  auto* banner = new SetupStatsBanner(c(), "FVG", &window);
  banner->setGeometry(20, 20, 760, 64);
  banner->show();
  // No summary is registered for "none", so this banner is drawn from the empty one.
  auto* empty = new SetupStatsBanner(c(), "none", &window);
  empty->setGeometry(20, 100, 760, 64);
  empty->show();
  test::settle();
  // The area holds both banners with a margin of 20 around them: 100 + 64 + 20 is 184 high and 20
  // + 760 + 20 is 800 wide. Only the saving of the picture is checked, not what it shows.
  EXPECT_TRUE(window.grab(QRect(0, 0, 800, 184)).save(test::screensDir() + "/setups_banner.png"));
}

// The setup's win rate is the share of wins among its trades with a win or loss result
// code, on the card, the banner and the mentee's setups tab; with no such trade it is "—".
TEST(SetupWinRate, ResultCodeRateOrDash) {
  int next = 0;
  // Every trade gets the same positive pnlNet, so a rate that was worked out from the money would
  // come to 100% and fail the cases. The counter gives each trade its own id.
  auto trade = [&next](std::optional<std::string> result, std::optional<std::string> scenario = std::nullopt) {
    TradeStats t;
    t.tradeId = "t" + std::to_string(++next);
    t.tradeResult = std::move(result);
    t.scenarioResult = std::move(scenario);
    t.pnlNet = 1;
    return t;
  };
  struct Case {
    const char* name;
    std::vector<TradeStats> trades;
    const char* card;
    const char* banner;
  };
  // In the first case three of five results count as wins, hence 60%. With two "be" trades the
  // rate is 1 of 2, or 50%, while the card still counts 4 trades. A scenario result of "win"
  // without a result code doesn't enter the rate.
  const Case cases[] = {
      {"wins and losses, no scenario results",
       {trade("take"), trade("stop"), trade("manual_tp"), trade("trailed"), trade("manual_sl")},
       "5 trades  60% win rate", "60%"},
      {"break-even trades do not count", {trade("take"), trade("be"), trade("be"), trade("stop")},
       "4 trades  50% win rate", "50%"},
      {"no trade has a result", {trade(std::nullopt), trade(std::nullopt, "win")}, "2 trades  — win rate",
       "—"},
      {"only break-even", {trade("be")}, "1 trades  — win rate", "—"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const SummaryMetrics s = StatisticsEngine::computeSummary(k.trades);
    EXPECT_EQ(setupCardSummaryText(s), QString::fromUtf8(k.card));
    // Index 1 is the win rate in both lists of items, so changing the order of the items breaks
    // these checks.
    EXPECT_EQ(setupStatItems(s)[1].value, QString::fromUtf8(k.banner));
    EXPECT_EQ(menteeSetupStatItems(s)[1].value, QString::fromUtf8(k.banner));
  }
}

// A setup whose trades have money results but no R has no R figures: the banner and the
// mentee's setups tab show "—" in grey for Avg R, PF and Total R, not a red zero.
TEST(SetupStatItems, WithoutAnyRTheRFiguresAreDashes) {
  std::vector<TradeStats> trades(3);
  const double pnls[] = {120, -40, 15};
  const char* results[] = {"take", "stop", "take"};
  for (int i = 0; i < 3; ++i) {
    trades[size_t(i)].tradeId = "t" + std::to_string(i);
    trades[size_t(i)].pnlNet = pnls[i];
    trades[size_t(i)].tradeResult = results[i];
  }
  const SummaryMetrics s = StatisticsEngine::computeSummary(trades);
  // If this fails the trades do carry an R, and the dashes expected below would no longer apply.
  ASSERT_EQ(s.tradesWithRCount, 0);
  for (const auto& items : {setupStatItems(s), menteeSetupStatItems(s)}) {
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].value, "3");
    // Two "take" results out of three are 66.7 percent, shown as "67%": the win rate needs no R.
    EXPECT_EQ(items[1].value, "67%");
    for (size_t i = 2; i < 5; ++i) {
      SCOPED_TRACE(items[i].label.toStdString());
      EXPECT_EQ(items[i].value, QStringLiteral("—"));
      EXPECT_EQ(items[i].color, colors::secondaryText);
    }
  }
  // One trade with an R brings the figures back.
  trades[0].rValueNet = 2;
  // Only the first trade has an R now, and one is enough for Avg R and Total R to show numbers
  // again.
  const auto withR = setupStatItems(StatisticsEngine::computeSummary(trades));
  EXPECT_NE(withR[2].value, QStringLiteral("—"));
  EXPECT_NE(withR[4].value, QStringLiteral("—"));
}

}  // namespace
}  // namespace vp::state_tests
