// The setup images panel over a real database: blocks and their labels, adding picked
// files one after another, deleting, the block-delete question and the failure of a pick.
#include "presentation/screens/setups/widgets/setup_images_panel.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>

#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "setups_widgets_fixture.h"

namespace vp::ui_tests {
namespace {

using setups::_CategorySection;

// Drives the panel with mouse clicks and key presses and checks the outcome in the section
// widgets, the image rows and the snack bars. A test stores its rows first, builds the panel over
// them, then acts. After a change to the rows it calls refresh before it reads tiles, counts or
// labels again. The panel, window, picker and actions are inherited, and tests that need other
// actions or inputs replace the panel with a new one.
class SetupImagesPanelTest : public SetupWidgetsDbTest {
 protected:
  // Lists section names in panel order, so one comparison covers both which sections exist and
  // where they stand. The stored block key custom_1 shows up as custom_custom_1, the category
  // good_entry as builtin_good_entry.
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    for (auto* s : panel->sections()) out.push_back(s->objectName().toStdString());
    return out;
  }
  // Reads the title from the inputs, not from the header label, because the label also carries the
  // image count, as in "Good Entry Examples (1)".
  std::vector<QString> titles() {
    std::vector<QString> out;
    for (auto* s : panel->sections()) out.push_back(s->inputs().title);
    return out;
  }
  // Every picture gets the same colour, so only the name and the size can tell two of them apart
  // later. The name is the file's stem, which the failure test records.
  fs::path source(const std::string& name, QSize size) {
    const fs::path f = root / "picked" / (name + ".png");
    writePicture(f, QColor(90, 60, 30), size);
    return f;
  }
};

TEST_F(SetupImagesPanelTest, BuiltInCategoriesThenStoredBlocksWithTheirLabels) {
  // A blank override keeps the default; a missing block title reads "Custom block"; six
  // blocks and a key stored twice are all shown, in sortOrder order.
  addSetupRow("s1",
              R"([{"key":"custom_2","title":"Breakouts","sortOrder":1},{"key":"custom_1","sortOrder":0},)"
              R"({"key":"custom_3","title":"  ","sortOrder":2},{"key":"custom_4","title":"D","sortOrder":3},)"
              R"({"key":"custom_4","title":"D again","sortOrder":4},{"title":"no key","sortOrder":5},)"
              R"({"key":"custom_9","title":"Sixth","sortOrder":6}])",
              R"({"good_entry":"   ","bad_entry":" Fakeouts ","general":7})");
  mount("s1");
  // Seven entries are stored, but the one without a key gives no section: five categories and six
  // blocks make eleven. custom_1 comes before custom_2 although it is stored after it, because its
  // sortOrder is 0. The second custom_4 gets the suffix #1, which keeps section names unique.
  EXPECT_EQ(keys(), (std::vector<std::string>{"builtin_good_entry", "builtin_bad_entry", "builtin_good_formation",
                                              "builtin_bad_formation", "builtin_general", "custom_custom_1",
                                              "custom_custom_2", "custom_custom_3", "custom_custom_4",
                                              "custom_custom_4#1", "custom_custom_9"}));
  // " Fakeouts " is trimmed. The 7 stored for general is not text, so the default label stands,
  // and the whitespace title of custom_3 counts as missing.
  EXPECT_EQ(titles(), (std::vector<QString>{"Good Entry Examples", "Fakeouts", "Good Formations", "Bad Formations",
                                            "General / Reference", "Custom block", "Breakouts", "Custom block", "D",
                                            "D again", "Sixth"}));
  EXPECT_EQ(panel->section("custom_custom_1")->inputs().emptyHint, QString::fromUtf8("Add screenshots\u2026"));
  EXPECT_EQ(panel->section("builtin_bad_formation")->inputs().emptyHint,
            "Add patterns that look similar but are NOT this setup");
  EXPECT_EQ(panel->addBlockButton(), nullptr) << "no block editing outside edit mode";

  // Unreadable JSON: no blocks and default labels.
  conn().run("UPDATE setups SET custom_blocks_json = '[{', category_title_overrides_json = 'nope' WHERE id = 's1'");
  refresh("s1");
  EXPECT_EQ(panel->sections().size(), 5u);
  // This section was titled "Fakeouts" before the update, so the default label here shows that an
  // unreadable override does not leave the old one behind.
  EXPECT_EQ(panel->sections()[1]->inputs().title, "Bad Entry Examples");
}

TEST_F(SetupImagesPanelTest, ASectionOpensWhenItsFirstImagesArriveButStartsClosedWithImages) {
  addSetupRow("s1", R"([{"key":"custom_1","title":"Mine","sortOrder":0}])");
  addImageRow("s1", "g1", "good_entry", 0, QColor(40, 120, 80), std::string("Clean retest"));
  addImageRow("s1", "c1", "custom_1", 0, QColor(120, 60, 160));
  addImageRow("s1", "x1", "custom_3", 0);  // a deleted block's image: shown nowhere
  mount("s1");
  // The pointer is used again after the refresh below, so a refresh must update this section in
  // place and not replace it.
  auto* good = panel->section("builtin_good_entry");
  EXPECT_FALSE(good->expanded()) << "images given at once leave it closed";
  EXPECT_EQ(good->titleLabel()->text(), "Good Entry Examples (1)");
  EXPECT_FALSE(panel->section("builtin_bad_entry")->expanded());

  addImageRow("s1", "b1", "bad_entry", 0, QColor(150, 50, 50), std::string("Chased the wick"));
  refresh("s1");
  // bad_entry went from no images to one and opens. good_entry had one image before and after the
  // refresh, so nothing arrives there and it stays closed.
  EXPECT_TRUE(panel->section("builtin_bad_entry")->expanded());
  EXPECT_FALSE(good->expanded());

  // The chevron and the title toggle it; the header follows the pointer.
  click(good->titleLabel());
  EXPECT_TRUE(good->expanded());
  EXPECT_EQ(good->tiles().size(), 1u);
  test::hover(good->header());
  EXPECT_TRUE(good->hovered());
  test::unhover(good->header());
  click(panel->section("custom_custom_1")->header()->findChild<QWidget*>(QStringLiteral("vpSetupSectionChevron")));
  EXPECT_TRUE(panel->section("custom_custom_1")->expanded());
  auto* general = panel->section("builtin_general");
  // This category has no images and so nothing opens it; the test does, to reach the hint that an
  // open, empty section shows.
  general->setExpanded(true);
  test::settle();
  ASSERT_NE(general->emptyHintLabel(), nullptr);
  EXPECT_EQ(general->emptyHintLabel()->text(), "Add reference screenshots, charts, notes");
  EXPECT_TRUE(general->emptyHintLabel()->font().italic());
  // Looks through each section, not just for a custom_3 one, so an image that slipped into another
  // category would be found too.
  for (const auto* s : panel->sections())
    for (const auto* t : s->tiles()) EXPECT_NE(t->image().id, "x1");

  // The pictures have to be in place before the window is grabbed. The saved file is compared with
  // nothing; it is there to be looked at.
  waitForPictures();
  window.grab().save(test::screensDir() + "/setup_images_panel.png");
}

TEST_F(SetupImagesPanelTest, ThreePickedFilesAreAddedInPickOrderAndTheBlockOpens) {
  addSetupRow("s1");
  mount("s1");
  auto* section = panel->section("builtin_good_formation");
  // Told apart by their widths after the copy.
  picker->setAnswers({source("a", {300, 200}).string(), source("b", {310, 200}).string(),
                      source("c", {320, 200}).string()});
  click(section->addButton());
  // Waits for both conditions, since the three rows and the opening of the section need not come
  // about at the same moment.
  ASSERT_TRUE(waitFor([&] { return rows("s1").size() == 3 && section->expanded(); }));
  std::vector<int> widths;
  for (const auto& r : rows("s1")) {
    EXPECT_EQ(r.category, "good_formation");
    // Opens the stored copy through its row's path, so the widths 300, 310, 320 prove that each
    // row points at the right file as well as the order.
    widths.push_back(QImage(setups::setupImageFile(r.localPath)).width());
  }
  EXPECT_EQ(widths, (std::vector<int>{300, 310, 320}));
  refresh("s1");
  EXPECT_EQ(section->tiles().size(), 3u);
  EXPECT_TRUE(snacks().isEmpty());

  // A pick of nothing adds nothing.
  picker->setAnswers({});
  click(section->addButton());
  // There is no change to wait for here, so the event loop is drained once before the count is
  // taken.
  test::settle();
  EXPECT_EQ(rows("s1").size(), 3u);
}

TEST_F(SetupImagesPanelTest, AFailureInAPickIsShownAndStopsTheRestOfIt) {
  addSetupRow("s1");
  mount("s1");
  // The second file fails as a full disk would; the first stays and the third is never tried.
  int calls = 0;
  std::vector<std::string> tried;
  // Copied before the member is replaced, and captured by value: the replacement passes the
  // working calls on to it, and calling actions.addImage there would call itself.
  auto real = actions.addImage;
  actions.addImage = [&, real](const std::string& setupId, const std::string& file, const std::string& category,
                               setups::SetupImagesActions::Done done) {
    // Recorded before the outcome is decided, so this list holds attempts while the rows hold
    // successes: two attempts against one row at the end.
    tried.push_back(fs::path(file).stem().string());
    if (++calls == 2) {
      // The error comes back through done on a later turn of the event loop and is not thrown from
      // the call, so the panel has to handle it after the click has returned.
      QTimer::singleShot(0, [done] { done(std::make_exception_ptr(std::runtime_error("No space left on device"))); });
      return;
    }
    real(setupId, file, category, done);
  };
  // Actions are handed over at construction, so the panel is built again to get the failing one.
  panel = std::make_unique<setups::SetupImagesPanel>(c(), inputsFor("s1"), actions, &window);
  panel->setGeometry(16, 16, 720, 700);
  panel->show();
  test::settle();
  picker->setAnswers({source("one", {300, 200}).string(), source("two", {300, 200}).string(),
                      source("three", {300, 200}).string()});
  click(panel->section("builtin_general")->addButton());
  ASSERT_TRUE(waitFor([&] { return !snacks().isEmpty(); }));
  EXPECT_EQ(snacks(), QStringList{"Error: No space left on device"});
  auto* bar = window.findChild<QLabel*>(QStringLiteral("vpSnackBar"));
  EXPECT_TRUE(bar->styleSheet().contains("#f06666")) << "red";
  // The message alone does not prove that the pick has stopped. The pause gives a third file time
  // to turn up before the rows and attempts are counted.
  QTest::qWait(50);
  EXPECT_EQ(rows("s1").size(), 1u);
  EXPECT_EQ(tried, (std::vector<std::string>{"one", "two"}));

  // A failing picker or delete is reported too, and nothing is lost.
  picker->failWith("dialog broke");
  click(panel->section("builtin_general")->addButton());
  // Uses contains and not equality, since the message of the earlier failure may still be listed.
  EXPECT_TRUE(snacks().contains("Error: dialog broke"));
  refresh("s1");
  // Unlike the failing add above, this one throws straight out of the call, so the panel must also
  // catch errors raised during the click itself.
  actions.deleteImage = [](const std::string&) { throw std::runtime_error("database is locked"); };
  panel = std::make_unique<setups::SetupImagesPanel>(c(), inputsFor("s1"), actions, &window);
  panel->show();
  // A newly built panel starts closed even with images, so the section is opened before its tile
  // is clicked.
  panel->section("builtin_general")->setExpanded(true);
  test::settle();
  click(panel->section("builtin_general")->tiles().at(0)->deleteButton());
  EXPECT_TRUE(snacks().contains("Error: database is locked"));
  EXPECT_EQ(rows("s1").size(), 1u);
}

TEST_F(SetupImagesPanelTest, TheXOnAThumbnailDeletesAtOnceAndCaptionsAreSaved) {
  addSetupRow("s1");
  addImageRow("s1", "i1", "good_entry", 0);
  addImageRow("s1", "i2", "good_entry", 1);
  mount("s1");
  auto* section = panel->section("builtin_good_entry");
  section->setExpanded(true);
  test::settle();
  ASSERT_EQ(section->tiles().size(), 2u);
  click(section->tiles()[0]->deleteButton());
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("vpDeleteBlockDialog")), nullptr) << "no question";
  ASSERT_EQ(rows("s1").size(), 1u);
  // The first tile belongs to i1, stored at position 0, so i2 has to be the survivor.
  EXPECT_EQ(rows("s1")[0].id, "i2");
  refresh("s1");
  ASSERT_EQ(section->tiles().size(), 1u);

  // Taken after the refresh that dropped the first tile, and read again after the next one, so a
  // refresh has to keep the tile of an image that is still there.
  auto* tile = section->tiles()[0];
  click(tile->captionLabel());
  ASSERT_TRUE(tile->editingCaption());
  ASSERT_NE(tile->captionField(), nullptr);
  QTest::keyClicks(tile->captionField(), "  Higher low  ");
  QTest::keyClick(tile->captionField(), Qt::Key_Return);
  // Return saves to the row at once, without the outer spaces; the label is checked only after the
  // refresh.
  EXPECT_EQ(rows("s1")[0].caption, std::optional<std::string>("Higher low"));
  refresh("s1");
  EXPECT_EQ(tile->captionLabel()->text(), "Higher low");
}

TEST_F(SetupImagesPanelTest, EditModeOffersBlockTitlesDeletionAndTheBlockLimit) {
  addSetupRow("s1", R"([{"key":"custom_1","title":"Traps","sortOrder":0}])");
  addImageRow("s1", "a", "custom_1", 0);
  addImageRow("s1", "b", "custom_1", 1);
  auto in = inputsFor("s1");
  in.isEditing = true;
  // In edit mode each title is bound to a text buffer, so every category gets one that starts with
  // its default label.
  for (auto key : kSetupCategoryKeys)
    in.categoryControllers[std::string(key)] =
        std::make_shared<setups::SetupTextBuffer>(QString::fromStdString(setupDefaultCategoryLabel(key)));
  // The row stores only custom_1. custom_2 exists just in these inputs, as a block that has been
  // added but not saved yet.
  in.customBlocks = {Json{{"key", "custom_1"}, {"sortOrder", 0}}, Json{{"key", "custom_2"}, {"sortOrder", 1}}};
  in.blockControllers["custom_1"] = std::make_shared<setups::SetupTextBuffer>("Traps");
  in.blockControllers["custom_2"] = std::make_shared<setups::SetupTextBuffer>("New Block");
  std::vector<std::string> deleted;
  int added = 0;
  in.onDeleteBlock = [&](const std::string& key) { deleted.push_back(key); };
  in.onAddBlock = [&] { ++added; };
  actions = setups::setupImagesActionsFor(c());
  panel = std::make_unique<setups::SetupImagesPanel>(c(), in, actions, &window);
  panel->setGeometry(16, 16, 720, 700);
  panel->show();
  test::settle();

  auto* traps = panel->section("custom_custom_1");
  ASSERT_NE(traps->titleField(), nullptr);
  EXPECT_EQ(traps->titleField()->text(), "Traps");
  ASSERT_NE(traps->deleteButton(), nullptr);
  EXPECT_EQ(panel->section("builtin_good_entry")->deleteButton(), nullptr) << "built-in categories stay";
  ASSERT_NE(panel->section("builtin_good_entry")->titleField(), nullptr);
  EXPECT_NE(panel->section("builtin_good_entry")->addButton(), nullptr) << "adding works in both modes";

  // The question names the block by its current title field and counts its images.
  traps->titleField()->setText("Bull traps");
  EXPECT_EQ(traps->deleteQuestion(),
            "Delete \"Bull traps\"? 2 images will become hidden but can be recovered by recreating a block under the "
            "same key.");
  conn().run("UPDATE setup_images SET deleted_at = 5 WHERE id = 'b'");
  refresh("s1");
  // Only images not marked deleted count: with b marked, one of two is left and the wording turns
  // singular. A block without images, like custom_2, gets the bare question.
  EXPECT_EQ(traps->deleteQuestion(),
            "Delete \"Bull traps\"? 1 image will become hidden but can be recovered by recreating a block under the "
            "same key.");
  EXPECT_EQ(panel->section("custom_custom_2")->deleteQuestion(), "Delete \"New Block\"?");

  click(traps->deleteButton());
  auto* text = window.findChild<QLabel*>(QStringLiteral("vpDeleteBlockText"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), traps->deleteQuestion());
  window.grab().save(test::screensDir() + "/setup_images_delete_block.png");
  click(window.findChild<SecondaryButton*>(QStringLiteral("vpDeleteBlockCancel")));
  EXPECT_TRUE(deleted.empty());
  // Cancelling must leave the button usable, so the question is opened a second time. The callback
  // then receives the block's own key, custom_1, and not the section name custom_custom_1.
  click(traps->deleteButton());
  auto* confirm = window.findChild<PrimaryButton*>(QStringLiteral("vpDeleteBlockConfirm"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->fillColor(), QColor(0xA0, 0x27, 0x25)) << "destructive";
  click(confirm);
  EXPECT_EQ(deleted, std::vector<std::string>{"custom_1"});
  // b was marked deleted above, so the one row left is a: confirming reports the key but leaves
  // the image alone.
  EXPECT_EQ(rows("s1").size(), 1u) << "the block's images stay stored";

  ASSERT_NE(panel->addBlockButton(), nullptr);
  EXPECT_EQ(panel->addBlockButton()->label(), "Add screenshot block");
  click(panel->addBlockButton());
  EXPECT_EQ(added, 1);
  in = panel->inputs();
  // Fills the list from two blocks to four. The two new entries share a key, which does not matter
  // to the limit: it goes by the number of entries. At four the button gives way to the label.
  in.customBlocks.resize(4, Json{{"key", "custom_x"}, {"sortOrder", 9}});
  panel->setInputs(in);
  test::settle();
  EXPECT_EQ(panel->addBlockButton(), nullptr);
  ASSERT_NE(panel->blockLimitLabel(), nullptr);
  EXPECT_EQ(panel->blockLimitLabel()->text(), "Block limit reached (4)");
}

}  // namespace
}  // namespace vp::ui_tests
