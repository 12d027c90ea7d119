// The setup section editor: the in-place body edit and its saves, the caller's reloads, and
// the edit mode bound to the page's buffers.
#include "presentation/screens/setups/widgets/setup_section_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/kit_test_support.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using setups::SetupSectionEditor;
using setups::SetupSectionEditorInputs;
using Saves = std::vector<std::optional<std::string>>;

// Plays the page around one editor: a save is recorded, stored and handed back as fresh inputs, so
// a test sees the whole way from click to saved text to rebuilt view. A viewing-mode test calls
// viewing first, then startEditing, types, and calls leave to move the focus away. The edit-mode
// test builds its editors itself around shared text buffers, and there the buffers take the typed
// text while the list of saves must stay empty.
class SetupSectionEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(560, 420);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    window.show();
    // The editor saves on loss of focus, and startEditing asserts that the field has it. Focus
    // goes only to widgets of an active window, so the window is shown and activated first.
    QApplication::setActiveWindow(&window);
    test::settle();
  }

  // A viewing-mode editor whose save writes the stored body and rebuilds it, as the page does.
  SetupSectionEditor* viewing(std::optional<std::string> body) {
    // Must be set before inputs() is called below, which reads the body from here.
    stored = std::move(body);
    auto* e = new SetupSectionEditor(QStringLiteral("builtin_entryRules"), inputs(), &window);
    column->addWidget(e);
    test::settle();
    editor = e;
    return e;
  }
  // Built anew from the stored body on each call, with the callback included, so an editor that
  // was given a reload can still save.
  SetupSectionEditorInputs inputs() {
    SetupSectionEditorInputs in;
    in.title = QStringLiteral("Entry Rules");
    in.body = stored;
    in.placeholder = QStringLiteral("How do you enter?");
    // The text is stored before inputs() reads it again. setInputs runs here inside the editor's
    // own save, so the editor has to cope with being rebuilt before its callback returns.
    in.onSave = [this](std::optional<std::string> text) {
      saves.push_back(text);
      stored = text;
      if (editor) editor->setInputs(inputs());
    };
    return in;
  }
  // Needs an editor from viewing. A failed ASSERT ends only this helper and not the calling test,
  // which then goes on with the failure recorded.
  void startEditing() {
    QTest::mouseClick(editor->bodyBox(), Qt::LeftButton);
    test::settle();
    ASSERT_TRUE(editor->editingBody());
    ASSERT_NE(editor->bodyField(), nullptr);
    ASSERT_TRUE(editor->bodyField()->hasFocus());
  }
  // Moves the focus with an ordinary mouse reason, which counts as leaving the field, unlike the
  // popup reason.
  void leave() {
    elsewhere->setFocus(Qt::MouseFocusReason);
    test::settle();
  }

  QWidget window;
  QVBoxLayout* column = nullptr;
  QLineEdit* elsewhere = nullptr;
  // Becomes null if the editor is destroyed, which is what the check in the save callback relies
  // on.
  QPointer<SetupSectionEditor> editor;
  std::optional<std::string> stored;
  Saves saves;
};

TEST_F(SetupSectionEditorTest, ABlankBodySavesNothingAndThenShowsThePlaceholder) {
  viewing(std::string("Wait for the retest"));
  EXPECT_EQ(editor->bodyBox()->text(), "Wait for the retest");
  EXPECT_EQ(editor->bodyBox()->cursor().shape(), Qt::IBeamCursor);
  startEditing();
  editor->bodyField()->selectAll();
  // With everything selected, the spaces replace the old text. Trimmed, nothing remains, and that
  // is saved as no value, not as an empty string.
  QTest::keyClicks(editor->bodyField(), "   ");
  leave();
  EXPECT_EQ(saves, Saves{std::nullopt});
  EXPECT_FALSE(editor->editingBody());
  ASSERT_NE(editor->bodyBox(), nullptr);
  EXPECT_EQ(editor->bodyBox()->text(), "How do you enter?");
  // The colour is what sets the placeholder apart from a real body, since the same box shows both.
  EXPECT_EQ(editor->bodyBox()->palette().color(QPalette::WindowText), colors::secondaryText);
}

TEST_F(SetupSectionEditorTest, LeavingWithoutChangesStillSavesTheTrimmedText) {
  viewing(std::string("  Break and close above the range \n"));
  startEditing();
  leave();
  EXPECT_EQ(saves, Saves{std::string("Break and close above the range")});
  // A popup of the field's own keeps the focus where it is: nothing saved.
  startEditing();
  // Only the event is sent and the focus does not really move, so the reason alone decides. The
  // count stays at the one save made by the first leave.
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(editor->bodyField(), &popup);
  EXPECT_EQ(saves.size(), 1u);
  EXPECT_TRUE(editor->editingBody());
}

TEST_F(SetupSectionEditorTest, ASubmitFollowedByTheLossOfFocusSavesOnce) {
  viewing(std::nullopt);
  EXPECT_EQ(editor->bodyBox()->text(), "How do you enter?");
  startEditing();
  QTest::keyClicks(editor->bodyField(), "Enter on the pullback");
  // Ctrl+Return submits and ends the edit. The loss of focus that follows would be a second
  // occasion to save, so the list must hold exactly one entry.
  QTest::keyClick(editor->bodyField(), Qt::Key_Return, Qt::ControlModifier);
  test::settle();
  leave();
  EXPECT_EQ(saves, Saves{std::string("Enter on the pullback")});
  EXPECT_EQ(editor->bodyBox()->text(), "Enter on the pullback");
}

TEST_F(SetupSectionEditorTest, AReloadWhileTypingKeepsWhatIsTyped) {
  viewing(std::string("Old"));
  startEditing();
  editor->bodyField()->selectAll();
  QTest::keyClicks(editor->bodyField(), "Typed now");
  stored = std::string("Reloaded from another device");
  // Delivers a reload in the middle of typing. Neither the field's text nor its focus may change,
  // or the next key would be lost or land in the wrong text.
  editor->setInputs(inputs());
  test::settle();
  ASSERT_TRUE(editor->editingBody());
  EXPECT_EQ(editor->bodyField()->toPlainText(), "Typed now");
  EXPECT_TRUE(editor->bodyField()->hasFocus());
  leave();
  // The typed text wins: it is saved over the body that was reloaded meanwhile.
  EXPECT_EQ(saves, Saves{std::string("Typed now")});
  // Outside the in-place edit a reload is taken.
  stored = std::string("Newer");
  editor->setInputs(inputs());
  EXPECT_EQ(editor->bodyText(), "Newer");
  EXPECT_EQ(editor->bodyBox()->text(), "Newer");
}

TEST_F(SetupSectionEditorTest, EditModeBindsTheBuffersAndOnlyCustomSectionsHaveADelete) {
  auto title = std::make_shared<setups::SetupTextBuffer>("Entry Rules");
  auto body = std::make_shared<setups::SetupTextBuffer>("Trend day only");
  SetupSectionEditorInputs in;
  in.title = "Entry Rules";
  in.body = std::string("Trend day only");
  in.placeholder = "How do you enter?";
  in.isEditing = true;
  in.titleController = title;
  in.bodyController = body;
  // Set although edit mode should not call it, so that the check for no saves at the end means
  // something.
  in.onSave = [&](std::optional<std::string> t) { saves.push_back(t); };
  auto* builtin = new SetupSectionEditor("builtin_entryRules", in, &window);
  column->addWidget(builtin);

  auto customTitle = std::make_shared<setups::SetupTextBuffer>("Psychology");
  auto customBody = std::make_shared<setups::SetupTextBuffer>("");
  int deletes = 0;
  in.title = "Psychology";
  in.body = std::nullopt;
  in.placeholder = "Add notes...";
  in.titleController = customTitle;
  in.bodyController = customBody;
  // Set only after the built-in editor was built, so that one got inputs without a delete
  // callback, and only the custom editor shows the button.
  in.onDelete = [&] { ++deletes; };
  auto* custom = new SetupSectionEditor("custom_01HX", in, &window);
  column->addWidget(custom);

  // Viewing mode beside them, for the picture.
  viewing(std::string("Scale out at 2R, trail the rest under the last higher low."));
  column->addStretch();
  test::settle();

  EXPECT_EQ(builtin->deleteButton(), nullptr);
  ASSERT_NE(builtin->titleField(), nullptr);
  EXPECT_EQ(builtin->titleField()->text(), "Entry Rules");
  ASSERT_NE(builtin->bodyField(), nullptr);
  EXPECT_EQ(builtin->bodyField()->toPlainText(), "Trend day only");
  ASSERT_NE(custom->deleteButton(), nullptr);
  EXPECT_EQ(custom->bodyField()->placeholderText(), "Add notes...");
  window.grab().save(test::screensDir() + "/setup_section_editor.png");

  // Typing writes the buffers only; leaving saves nothing.
  builtin->bodyField()->setFocus();
  // Setting the focus does not move the cursor, so it is put at the end for the "!" to follow the
  // text.
  builtin->bodyField()->moveCursor(QTextCursor::End);
  QTest::keyClicks(builtin->bodyField(), "!");
  QTest::keyClicks(builtin->titleField(), "?");
  leave();
  // Both buffers are shared with the editor, so typed text can be read here without any save.
  EXPECT_EQ(body->text(), "Trend day only!");
  EXPECT_EQ(title->text(), "Entry Rules?");
  EXPECT_TRUE(saves.empty());

  QTest::mouseClick(custom->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(deletes, 1) << "no question";
}

}  // namespace
}  // namespace vp::ui_tests
