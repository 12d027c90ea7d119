/*
 * Drives the text and long text cell editors with key, mouse and focus events and checks what they
 * report to their host. Editors are placed in an EditorWindow and their callbacks write to a
 * CallLog, whose joined() gives the calls in order with " | " between them. One string comparison
 * therefore checks the content and order of the reports and that none comes twice. The long text
 * tests share a fixture that also finds the dialog the editor opens.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>

#include "editor_test_support.h"
#include "presentation/screens/trades/widgets/cell_editors/longtext_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {
namespace {

using test::CallLog;
using test::EditorWindow;

// The callbacks hold log by reference, so it must exist for as long as the editor can still
// report. The value is logged behind a tag, so committing an empty text reads "commit:" and
// differs from no call at all.
TextCellEditor* makeText(EditorWindow& w, CallLog& log, const std::string& initial, bool numeric) {
  auto* editor = new TextCellEditor(
      initial, numeric,
      [&log](std::string v) { log.add("commit:" + v); },
      [&log] { log.add("cancel"); },
      [&log] { log.add("moveDown"); });
  return w.place(editor);
}

// Zeros go only behind a decimal point, and the point goes too once nothing follows it: "3.000"
// becomes "3", while "1200" keeps its zeros. The helper and the opened field are held to the same
// result.
TEST(TextCellEditor, NumberCellsOpenWithoutTrailingZeros) {
  static const struct {
    const char* stored;
    const char* shown;
  } cases[] = {{"2.50", "2.5"}, {"3.000", "3"}, {"1200", "1200"}, {"", ""}, {"10.10", "10.1"}, {"2.0", "2"},
               {"100", "100"},  {"0.0", "0"}};
  for (const auto& c : cases) {
    EXPECT_EQ(normalizeNumericText(c.stored), c.shown) << c.stored;
    EditorWindow w;
    CallLog log;
    auto* editor = makeText(w, log, c.stored, true);
    EXPECT_EQ(editor->field()->text().toStdString(), c.shown) << c.stored;
    // The whole text is selected and the field has the focus after the first frame.
    EXPECT_TRUE(editor->field()->hasFocus());
    EXPECT_EQ(editor->field()->selectedText().toStdString(), c.shown) << c.stored;
    EXPECT_EQ(editor->field()->alignment() & Qt::AlignRight, Qt::AlignRight);
  }
}

// Digits, comma, point and minus get through. Other characters are dropped one by one instead of
// the whole input being refused, so a pasted amount with its currency still leaves the number.
TEST(TextCellEditor, NumberFieldsDropOtherCharactersTypedOrPasted) {
  EditorWindow w;
  CallLog log;
  auto* editor = makeText(w, log, "", true);
  QTest::keyClicks(editor->field(), QStringLiteral("a1b2,3.5x-"));
  EXPECT_EQ(editor->field()->text(), QStringLiteral("12,3.5-"));
  editor->field()->clear();
  QApplication::clipboard()->setText(QStringLiteral("12 USD"));
  editor->field()->paste();
  // Where the clipboard does not give the text back, paste() proves nothing; insert() then puts
  // the same string through the field.
  if (QApplication::clipboard()->text() != QStringLiteral("12 USD")) editor->field()->insert(QStringLiteral("12 USD"));
  EXPECT_EQ(editor->field()->text(), QStringLiteral("12"));
  // Text cells take everything.
  CallLog textLog;
  auto* text = makeText(w, textLog, "", false);
  QTest::keyClicks(text->field(), QStringLiteral("a1 b"));
  EXPECT_EQ(text->field()->text(), QStringLiteral("a1 b"));
}

// Commas are removed when a number is committed, so "1,5" becomes "15" and not 1.5. The number is
// not parsed: "1.2.3" and "-" come out unchanged, and the host must cope with them. Text cells
// keep commas and outer spaces.
TEST(TextCellEditor, EnterCommitsTheTextAsTypedThenMovesDown) {
  static const struct {
    bool numeric;
    const char* typed;
    const char* committed;
  } cases[] = {
      {true, "1,234.5", "1234.5"}, {true, "1,5", "15"},      {true, "1.2.3", "1.2.3"},  {true, "-", "-"},
      {false, "  a b  ", "  a b  "}, {false, "", ""},       {false, "1,5", "1,5"},
  };
  for (const auto& c : cases) {
    EditorWindow w;
    CallLog log;
    auto* editor = makeText(w, log, "old", c.numeric);
    editor->field()->setText(QString::fromLatin1(c.typed));
    // returnPressed is the line edit's own signal, so a count of one shows that the editor acts on
    // Return without swallowing the event.
    QSignalSpy reached(editor->field(), &QLineEdit::returnPressed);
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_EQ(log.joined(), std::string("commit:") + c.committed + " | moveDown") << c.typed;
    EXPECT_EQ(reached.count(), 1) << "the key also reaches the field";
    // The move down takes the focus away and the host removes the editor: no second report.
    w.other->setFocus();
    delete editor;
    test::settle();
    EXPECT_EQ(log.calls.size(), 2u) << c.typed;
  }
}

// An empty calls string means that nothing may be reported. QLineEdit emits returnPressed for the
// keypad's Enter as well, so a commit tied to that signal would break the keypad case. Every case
// ends with the editor's deletion, so "escape" also shows that no commit follows a cancel when the
// field goes away.
TEST(TextCellEditor, KeysAndFocus) {
  static const struct {
    const char* name;
    std::function<void(EditorWindow&, TextCellEditor*)> act;
    const char* calls;
  } cases[] = {
      {"unchanged enter", [](EditorWindow&, TextCellEditor* e) { QTest::keyClick(e->field(), Qt::Key_Return); },
       "commit:abc | moveDown"},
      {"keypad enter is not bound",
       [](EditorWindow&, TextCellEditor* e) { QTest::keyClick(e->field(), Qt::Key_Enter, Qt::KeypadModifier); }, ""},
      {"escape", [](EditorWindow&, TextCellEditor* e) { QTest::keyClick(e->field(), Qt::Key_Escape); }, "cancel"},
      {"another cell takes the focus", [](EditorWindow& w, TextCellEditor*) { w.other->setFocus(); }, "commit:abc"},
      {"tab moves the focus", [](EditorWindow&, TextCellEditor* e) { QTest::keyClick(e->field(), Qt::Key_Tab); },
       "commit:abc"},
      {"removal alone", [](EditorWindow&, TextCellEditor*) {}, ""},
  };
  for (const auto& c : cases) {
    EditorWindow w;
    CallLog log;
    auto* editor = makeText(w, log, "abc", false);
    c.act(w, editor);
    test::settle();
    delete editor;  // the host removes the editor after the report
    test::settle();
    EXPECT_EQ(log.joined(), c.calls) << c.name;
  }
}

// After the commit callback returns, the editor may no longer exist. It must have what it needs
// for the move down in hand before it commits, and not read its own members afterwards.
TEST(TextCellEditor, AHostThatRemovesTheEditorInsideTheCommitStillGetsTheMoveDown) {
  EditorWindow w;
  CallLog log;
  TextCellEditor* editor = nullptr;
  // The lambda captures the variable editor by reference, which is why that is declared first and
  // filled here. The log entry comes before the delete, since the callback and its captures may go
  // with the editor.
  editor = new TextCellEditor(
      "x", false, [&](std::string v) { log.add("commit:" + v); delete editor; }, [&] { log.add("cancel"); },
      [&] { log.add("moveDown"); });
  w.place(editor);
  QTest::keyClick(editor->field(), Qt::Key_Return);
  test::settle();
  EXPECT_EQ(log.joined(), "commit:x | moveDown");
}

// ---- long text ----------------------------------------------------------------------------

struct LongtextFixture {
  // The callbacks capture this, so a fixture must stay where it was built. The dialog is looked up
  // in the window only after settling; it is null if none opened, hence the ASSERT_NE before a
  // test uses it.
  explicit LongtextFixture(std::optional<std::string> initial) {
    editor = w.place(new LongtextCellEditor(
                         initial, "Notes", [this](std::string v) { log.add("commit:" + v); },
                         [this] { log.add("cancel"); }),
                     QRect(50, 100, 200, 24));
    test::settle();
    dialog = w.window.findChild<LongtextDialog*>();
  }
  EditorWindow w;
  CallLog log;
  LongtextCellEditor* editor = nullptr;
  LongtextDialog* dialog = nullptr;
};

// A missing value and an empty one look alike in the cell. The dots are display only: the dialog's
// field starts empty in both cases, so saving cannot store them as text.
TEST(LongtextCellEditor, CellShowsTheTextOrDotsBehindTheDialog) {
  static const struct {
    std::optional<std::string> initial;
    const char* shown;
  } cases[] = {{std::nullopt, "..."}, {std::string(), "..."}, {std::string("Plan\nheld"), "Plan\nheld"}};
  for (const auto& c : cases) {
    LongtextFixture f(c.initial);
    EXPECT_EQ(f.editor->cellText().toStdString(), c.shown);
    ASSERT_NE(f.dialog, nullptr);
    EXPECT_EQ(f.dialog->field()->toPlainText().toStdString(), c.initial.value_or(""));
    EXPECT_EQ(f.w.window.findChild<QLabel*>(QStringLiteral("longtextTitle"))->text(), QStringLiteral("Notes"));
  }
}

// Qt swaps Control and Meta on macOS, so binding both modifiers makes either key save on every
// platform. Saving does not depend on a change, and each path must report exactly once although
// the dialog closes with it.
TEST(LongtextCellEditor, SaveAndCancelPaths) {
  static const struct {
    const char* name;
    std::function<void(LongtextDialog*)> act;
    const char* calls;
  } cases[] = {
      {"ctrl enter saves unchanged text",
       [](LongtextDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return, Qt::ControlModifier); }, "commit:Plan"},
      {"cmd enter saves", [](LongtextDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return, Qt::MetaModifier); },
       "commit:Plan"},
      {"save button",
       [](LongtextDialog* d) {
         // Typing starts at the end of the text whatever the caret's position was. The trailing
         // blank in "Plan b " shows that saving does not trim.
         d->field()->moveCursor(QTextCursor::End);
         QTest::keyClicks(d->field(), QStringLiteral(" b "));
         QTest::mouseClick(d->findChild<PrimaryButton*>(QStringLiteral("longtextSave")), Qt::LeftButton);
       },
       "commit:Plan b "},
      {"escape", [](LongtextDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); }, "cancel"},
      {"close button", [](LongtextDialog* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }, "cancel"},
      {"cancel button",
       [](LongtextDialog* d) {
         QTest::mouseClick(d->findChild<SecondaryButton*>(QStringLiteral("longtextCancel")), Qt::LeftButton);
       },
       "cancel"},
  };
  for (const auto& c : cases) {
    LongtextFixture f(std::string("Plan"));
    ASSERT_NE(f.dialog, nullptr) << c.name;
    c.act(f.dialog);
    test::settle();
    EXPECT_EQ(f.log.joined(), c.calls) << c.name;
  }
}

TEST(LongtextCellEditor, PlainEnterBreaksTheLineAndAClickOutsideDoesNothing) {
  LongtextFixture f(std::string("a"));
  ASSERT_NE(f.dialog, nullptr);
  EXPECT_TRUE(f.dialog->field()->hasFocus());
  EXPECT_EQ(f.dialog->field()->textCursor().position(), 1);  // caret at the end
  QTest::keyClick(f.dialog->field(), Qt::Key_Return);
  QTest::keyClicks(f.dialog->field(), QStringLiteral("b"));
  EXPECT_EQ(f.dialog->field()->toPlainText(), QStringLiteral("a\nb"));
  auto* layer = qobject_cast<OverlayLayer*>(f.editor->dialogLayer());
  ASSERT_NE(layer, nullptr);
  // A point near the layer's corner lies beside the dialog. The layer must stay visible and the
  // log empty, so a stray click cannot lose typed text.
  test::clickLayer(layer, QPoint(5, 5));
  QTest::qWait(50);
  EXPECT_TRUE(f.editor->dialogLayer() && f.editor->dialogLayer()->isVisible());
  EXPECT_EQ(f.log.joined(), "");
  QTest::qWait(250);  // the opening fade
  test::saveScreen(f.w.window, "longtext_dialog.png");
}

// The unbroken run of 20,000 characters tests the width, the 200 line breaks the height. All
// 20,200 characters must come back from the save, the trailing line breaks included.
TEST(LongtextCellEditor, LongNotesScrollInsideTheDialog) {
  LongtextFixture f(std::string(20000, 'x') + std::string(200, '\n'));
  ASSERT_NE(f.dialog, nullptr);
  EXPECT_LE(f.dialog->height(), LongtextDialog::kMaxHeight);
  EXPECT_EQ(f.dialog->width(), LongtextDialog::kWidth);
  QTest::keyClick(f.dialog->field(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(f.log.calls.size(), 1u);
  EXPECT_EQ(f.log.calls[0].size(), std::string("commit:").size() + 20200);
}

TEST(LongtextCellEditor, RemovalWhileTheDialogIsOpenReportsNothing) {
  LongtextFixture f(std::string("a"));
  ASSERT_NE(f.dialog, nullptr);
  // A QPointer turns null when its widget is destroyed, so the layer can be checked after the
  // editor is gone; a plain pointer would dangle.
  QPointer<QWidget> layer = f.editor->dialogLayer();
  delete f.editor;
  test::settle();
  EXPECT_TRUE(layer.isNull());
  EXPECT_EQ(f.log.joined(), "");
}

}  // namespace
}  // namespace vp
