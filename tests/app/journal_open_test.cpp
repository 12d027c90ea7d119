// Start-up on damaged and unusual data folders, through the app object offscreen: what the
// user sees, and that files said to be left untouched are byte for byte the same.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include "app/startup.h"
#include "app_test_support.h"
#include "journal_start_cases.h"
#include "domain/utils/log.h"
#include "data/database/app_database.h"
#include "presentation/screens/startup_error/journal_error_screen.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "services/platform/worker_pool.h"

namespace vp {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::waitFor;

// Starts the app on data folders prepared in advance and checks which page comes up, what it says
// and what happens to the files. The folder cases take hashes after placing their files, run the
// app in an inner scope and compare only once the app and the worker pool are done. The other
// tests click the error page's buttons, build that page directly from chosen errors, and make
// saving the settings fail in a running app.
fs::path dataFolder(const TempHome& home) { return testing::dataFolderIn(home.path); }
fs::path journalFile(const TempHome& home) { return testing::journalFileIn(home.path); }
using testing::hashes;
using testing::kStartCases;
using testing::writeBytes;

TEST(JournalOpen, StartupCasesShowTheShellOrOneErrorPageAndLeaveFilesUntouched) {
  testing::testApp();
  // Saving an image does not create its folder, so this must exist before the first picture. The
  // path is relative to the working directory.
  QDir().mkpath("screens");
  for (const auto& c : kStartCases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    c.place(home.path);
    // Taken after the case has placed its files and before start-up, so every change the app makes
    // counts as a difference.
    const auto before = hashes(home.path);
    {
      // The inner scope destroys the window and then the container before the files are hashed
      // again, so writes made while closing are covered too.
      auto started = app::prepareStartup({});
      ASSERT_FALSE(started.alreadyRunning);
      VornPlixApp w(*started.container);
      w.resize(1280, 800);
      w.show();
      // Either outcome ends the wait, so a wrong one fails at the checks below instead of running
      // into the time limit. The shell is null on the error page and must be tested before use.
      ASSERT_TRUE(waitFor([&] { return w.showsOpenError() || (w.shell() && w.shell()->firstFrameTasksRan()); }));
      if (c.sentence) {
        ASSERT_TRUE(w.showsOpenError());
        EXPECT_EQ(w.shell(), nullptr);
        EXPECT_EQ(w.currentPage(), nullptr);
        auto* page = w.openErrorPage();
        EXPECT_EQ(page->sentence(), QString::fromUtf8(c.sentence));
        EXPECT_EQ(page->filePath(), QString::fromStdString(journalFile(home).string()));
        EXPECT_TRUE(page->pathLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        bool untouchedSaid = false;
        for (auto* label : page->findChildren<QLabel*>())
          untouchedSaid = untouchedSaid || label->text() == "The file was left untouched.";
        EXPECT_TRUE(untouchedSaid);
        QImage shot = w.grab().toImage();
        // A point near the corner lies outside the text and buttons and shows the dark page
        // background.
        EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(0x0C, 0x0C, 0x0E));
        EXPECT_TRUE(shot.save(QStringLiteral("screens/journal_error_%1.png").arg(c.name)));
        // The same error on every later use: nothing can reach the file.
        auto database = started.container->read(state::databaseProvider);
        EXPECT_THROW(database->connection(), db::DatabaseOpenError);
      } else {
        EXPECT_FALSE(w.showsOpenError());
        auto database = started.container->read(state::databaseProvider);
        // Whatever the case placed, a journal that opens must end at schema version 118 with 77
        // registry rows. A schema change has to carry these two numbers along.
        EXPECT_EQ(database->connection().userVersion(), 118);
        EXPECT_EQ(database->connection().queryInt("SELECT COUNT(*) FROM field_registry"), 77);
      }
    }
    // Tasks on the pool can outlive the window, and one still writing would blur the comparison.
    vp::workerPool().waitForDone();
    if (c.untouched) {
      testing::expectFilesUntouched(before, hashes(home.path));
    }
  }
}

TEST(JournalOpen, ErrorPageButtonsShowTheFolderAndQuit) {
  testing::testApp();
  TempHome home;
  writeBytes(journalFile(home), "not a database at all, just some text that is long enough to fill a header......");
  auto started = app::prepareStartup({});
  VornPlixApp w(*started.container);
  // Keeps the shutdown started by the last click short, since the closing wait gives up after 3000
  // ms.
  w.setShutdownStepCapMs(50);
  w.resize(1100, 700);
  w.show();
  ASSERT_TRUE(waitFor([&] { return w.showsOpenError(); }));
  auto* page = w.openErrorPage();
  QString shownFolder;
  // The test takes the folder itself, so the click can be checked by the path it hands over.
  page->setOnShowInFolder([&](const QString& folder) { shownFolder = folder; });
  PrimaryButton* show = nullptr;
  for (auto* b : page->findChildren<PrimaryButton*>()) show = b;
  ASSERT_NE(show, nullptr);
  QTest::mouseClick(show, Qt::LeftButton, {}, show->rect().center());
  // The page shows the path of the file, but the button must pass on the folder that holds it.
  EXPECT_EQ(shownFolder, QString::fromStdString(dataFolder(home).string()));

  auto buttons = page->findChildren<SecondaryButton*>();
  // Exactly one secondary button may exist, which makes index 0 certain to be the one that quits.
  ASSERT_EQ(buttons.size(), 1);
  QTest::mouseClick(buttons[0], Qt::LeftButton, {}, buttons[0]->rect().center());
  EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
}

TEST(JournalOpen, ErrorPageSaysWhatFailedForEachFault) {
  testing::testApp();
  QDir().mkpath("screens");
  // Nothing needs to exist at this path, as the page is built from the error alone. The spaces and
  // the accented letter check that the path survives the conversion to QString.
  const fs::path file = "/home/trader/Données du journal/Vorn Plix/vorn_plix.sqlite";
  struct Case {
    db::DatabaseOpenError error;
    const char* sentence;
    const char* png;
  };
  // The expected sentences show which parts of an error reach the user: the detail text appears
  // only for `other`, and the number only for `newerVersion`. That number is just printed, so 117
  // serves although a fresh journal is at 118.
  const Case cases[] = {
      {{db::DatabaseFault::damaged, file, "file is not a database"},
       "The journal could not be opened: the file is damaged.", nullptr},
      {{db::DatabaseFault::newerVersion, file, "newer", 117},
       "The journal could not be opened: the file was written by a newer version of Vorn Plix (version 117).",
       nullptr},
      {{db::DatabaseFault::unreachable, file, "Permission denied"},
       "The journal could not be opened: the file or its folder cannot be read or written.",
       "screens/journal_error_unreachable.png"},
      {{db::DatabaseFault::other, file, "disk I/O error"}, "The journal could not be opened: disk I/O error.",
       nullptr},
  };
  for (const auto& c : cases) {
    JournalErrorScreen page(c.error);
    page.resize(900, 560);
    EXPECT_EQ(page.sentence(), QString::fromUtf8(c.sentence));
    EXPECT_EQ(page.filePath(), QString::fromStdString(file.string()));
    if (c.png) {
      EXPECT_TRUE(page.grab().save(c.png));
    }
  }
}

TEST(JournalOpen, SettingsThatCannotBeSavedAreSaidOnceInRed) {
  testing::testApp();
  TempHome home;
  auto started = app::prepareStartup({});
  VornPlixApp w(*started.container);
  ASSERT_TRUE(testing::showUntilFirstFrame(w));
  std::vector<std::string> logged;
  // The rfind from position 0 is a prefix test, so log lines from elsewhere do not disturb the
  // count.
  setDebugLogSinkForTesting([&](const std::string& line) {
    if (line.rfind("[Prefs]", 0) == 0) logged.push_back(line);
  });
  // The store's temporary file cannot be made: a folder stands in its place.
  fs::create_directories(dataFolder(home) / "preferences.json.tmp");
  auto store = started.container->read(state::preferencesStoreProvider);
  // Two saves fail in a row so that the counts below can prove that just one message and one log
  // line come of them.
  EXPECT_FALSE(store->setBool("ui_sidebar_collapsed", true));
  EXPECT_FALSE(store->setBool("prop_calc_streaks_collapsed", true));
  QLabel* snack = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* l : w.findChildren<QLabel*>())
      if (l->text().startsWith("Settings could not be saved: ") && l->isVisible()) snack = l;
    return snack != nullptr;
  }));
  // The sink refers to the local vector `logged`, so it must be taken out before the test returns.
  setDebugLogSinkForTesting({});
  EXPECT_TRUE(snack->text().contains("preferences.json.tmp")) << snack->text().toStdString();
  int snacks = 0;
  // Each comparison adds 0 or 1. Hidden labels count here as well, so a second message not yet
  // shown would also be noticed.
  for (auto* l : w.findChildren<QLabel*>()) snacks += l->text().startsWith("Settings could not be saved: ");
  EXPECT_EQ(snacks, 1);
  EXPECT_EQ(logged.size(), 1u);
  EXPECT_TRUE(store->getBool("ui_sidebar_collapsed").value_or(false));  // kept for this run
  EXPECT_TRUE(w.grab().save("screens/settings_not_saved.png"));
}

}  // namespace
}  // namespace vp
