// The study page's header and its dialogs: the controls per source, the edit-study save,
// a new question (options, colours, type switches, the insert with its shift) and the
// column visibility dialog with what it queues.
#include "presentation/screens/research/header/study_header.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "data/database/daos/sync_queue_dao.h"
#include "presentation/screens/research/header/study_dialogs.h"
#include "presentation/screens/research/header/study_question_writes.h"
#include "presentation/screens/research/system_column_picker/system_column_picker_dialog.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "research_table_fixture.h"
#include "state/providers/research_provider.h"

namespace vp::state_tests {
namespace {

using research::AddQuestionDialog;
using research::ColumnVisibilityDialog;
using research::EditStudyDialog;
using research::StudyHeader;
using research::StudyHeaderInputs;

// Drives the study header and its dialogs as live widgets over the fixture's database, then checks
// the rows and the sync queue entries they leave. A test stores a study with makeStudy, opens a
// widget on the fixture's window, acts on it by clicks or direct calls, and reads the result back
// through the DAOs, so most checks compare stored state and not a dialog's own copy. Everything
// hangs on studyId, so makeStudy has to run before study() or an opener. Tests that expect queue
// rows call enableSync before that.
class StudyHeaderTest : public ResearchTableTest {
 protected:
  // Reads the row again on each call, so a check after a save sees the stored values. The result
  // is dereferenced directly, so a study must already be stored under studyId.
  db::ResearchStudy study() { return *db::ResearchDao(*db).getStudy(studyId); }
  // Callers take back() as the column added last and expect index i to hold sortOrder i, so they
  // depend on the rows coming back in ascending sort order.
  std::vector<db::TemplateColumn> columns(const std::string& templateId = "rt") {
    return db::TemplateDao(*db).getColumnsForTemplate(templateId);
  }
  // Settles before searching because both outcomes are used as evidence: a pointer means the
  // dialog is open, null means it has closed. The search covers every descendant of the window.
  template <typename T>
  T* dialog() {
    test::settle();
    return window.findChild<T*>();
  }
  // Without a position the question is appended; with one it takes that sort order and the columns
  // from there on move up by one.
  AddQuestionDialog* openAddQuestion(std::optional<int64_t> position = std::nullopt) {
    research::showAddQuestionDialog(&window, c(), study(), position);
    return dialog<AddQuestionDialog>();
  }
  // Looks the fields up again on each call, since adding a row or switching the type changes which
  // ones exist.
  QList<QLineEdit*> optionFields(QWidget* d) {
    test::settle();
    return d->findChildren<QLineEdit*>(QStringLiteral("optionField"));
  }
  // The assertion needs a void function, and when it fails it ends only this helper; the calling
  // test runs on.
  void chip(QWidget* d, const char* type) {
    auto* w = d->findChild<QWidget*>(QStringLiteral("typeChip:") + QString::fromLatin1(type));
    ASSERT_NE(w, nullptr) << type;
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  // Types the options into the dialog's rows, adding rows as needed.
  void typeOptions(AddQuestionDialog* d, const std::vector<QString>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) {
      // Adds a row only when row i is missing. A dialog that starts with one row and gets three
      // texts adds at i = 1 and i = 2. The next line fetches the list again so that it includes
      // the new field.
      if (optionFields(d).size() <= static_cast<int>(i)) d->addOption();
      optionFields(d)[static_cast<int>(i)]->setText(texts[i]);
    }
  }
  // The window is passed as the parent, but a caller may delete the header sooner, as the looping
  // tests do to start each round without the previous one.
  StudyHeader* header(StudyHeaderInputs in) {
    auto* h = new StudyHeader(c(), std::move(in), &window);
    h->setGeometry(0, 0, 900, 56);
    h->show();
    test::settle();
    return h;
  }
};

TEST_F(StudyHeaderTest, ControlsPerSource) {
  struct Case {
    const char* source;
    bool adding;
    bool addEntry, saveCancel, addRow, undo, columnButtons;
  };
  // Prerequisites appears twice because its buttons also depend on whether an entry is being
  // added: "add entry" gives way to save and cancel, while undo stays in both states.
  const Case cases[] = {
      {"trades", false, false, false, false, false, true},
      {"charts", false, false, false, true, false, true},
      {"prerequisites", false, true, false, false, true, false},
      {"prerequisites", true, false, true, false, true, false},
  };
  // The stored study stays a charts study throughout. Each case changes the source on a copy, so
  // the header has to follow its inputs and not the database row.
  makeStudy("charts");
  for (const auto& k : cases) {
    db::ResearchStudy s = study();
    s.source = k.source;
    s.description = std::string("Which pullbacks hold the 20 EMA");
    StudyHeaderInputs in;
    in.study = s;
    in.entryCount = 1;
    const bool prerequisites = std::string(k.source) == "prerequisites";
    // Only the charts case gets this callback, and only that case expects an add-row button.
    if (std::string(k.source) == "charts") in.onAddRow = [] {};
    in.isPrerequisites = prerequisites;
    in.isAddingEntry = k.adding;
    if (prerequisites) {
      in.onStartEntry = [] {};
      in.onSave = [] {};
      in.onCancel = [] {};
      in.onUndo = [] {};
    }
    auto* h = header(in);
    const std::string name = std::string(k.source) + (k.adding ? " adding" : "");
    // The label has no singular form, so a count of one still reads "entries".
    EXPECT_EQ(h->countLabel()->text(), QStringLiteral("1 entries")) << name;
    EXPECT_EQ(h->addEntryButton() != nullptr, k.addEntry) << name;
    EXPECT_EQ(h->saveButton() != nullptr && h->cancelButton() != nullptr, k.saveCancel) << name;
    EXPECT_EQ(h->addRowButton() != nullptr, k.addRow) << name;
    EXPECT_EQ(h->undoButton() != nullptr, k.undo) << name;
    EXPECT_EQ(h->addColumnButton() != nullptr, k.columnButtons) << name;
    EXPECT_EQ(h->visibilityButton() != nullptr, k.columnButtons) << name;
    EXPECT_NE(h->editButton(), nullptr);
    EXPECT_NE(h->deleteButton(), nullptr);
    ASSERT_NE(h->descriptionLabel(), nullptr);
    EXPECT_EQ(h->badge()->text(), research::sourceBadgeStyle(k.source).text);
    QTest::qWait(50);
    // The "_adding" suffix keeps the two prerequisites images apart; with the source alone in the
    // name the second would overwrite the first.
    EXPECT_TRUE(h->grab().save(test::screensDir() + QString::fromStdString("/research_study_header_" + std::string(k.source) +
                                                                          (k.adding ? "_adding" : "") + ".png")));
    delete h;
  }
  EXPECT_EQ(research::sourceBadgeStyle("trades").text, QStringLiteral("Trades"));
  EXPECT_EQ(research::sourceBadgeStyle("prerequisites").text, QStringLiteral("Prerequisites"));
  // A source without a badge of its own falls back to the charts badge.
  EXPECT_EQ(research::sourceBadgeStyle("something").text, QStringLiteral("Charts"));
}

TEST_F(StudyHeaderTest, SaveIsDisabledUntilEveryPrerequisiteIsAnswered) {
  makeStudy("prerequisites");
  // Counts over both rounds. The first click, with answers outstanding, must leave it at 0, and
  // the second brings it to 1.
  int saves = 0;
  for (const bool answered : {false, true}) {
    StudyHeaderInputs in;
    in.study = study();
    in.isPrerequisites = true;
    in.isAddingEntry = true;
    in.allAnswered = answered;
    in.onSave = [&] { ++saves; };
    in.onCancel = [] {};
    auto* h = header(in);
    QTest::mouseClick(h->saveButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(saves, answered ? 1 : 0);
    delete h;
  }
}

TEST_F(StudyHeaderTest, AddColumnMenuOpensBothDialogs) {
  makeStudy("charts");
  StudyHeaderInputs in;
  in.study = study();
  auto* h = header(in);
  QTest::mouseClick(h->addColumnButton(), Qt::LeftButton);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  // The menu is only checked for opening. Its choices are then made by calling chooseAddColumn
  // with the value of each item, so the panel has to be gone first.
  dismissAppMenu();
  h->chooseAddColumn(QStringLiteral("question"));
  EXPECT_NE(dialog<AddQuestionDialog>(), nullptr);
  // Clears the question dialog away before the second choice, so the two do not stack on the
  // window.
  delete barrier();
  test::settle();
  h->chooseAddColumn(QStringLiteral("column"));
  EXPECT_NE(dialog<research::SystemColumnPickerDialog>(), nullptr);
}

TEST_F(StudyHeaderTest, EditStudyTrimsTheNameAndClearsABlankDescription) {
  enableSync();
  makeStudy("charts");
  // Stores a description first, so that the empty one at the end proves a clear and not merely a
  // value that was never set.
  db::StudyChanges withDescription;
  withDescription.description = std::string("Old");
  db::ResearchDao(*db).updateStudy(studyId, withDescription);
  research::showEditStudyDialog(&window, c(), study());
  auto* d = dialog<EditStudyDialog>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->descriptionField()->toPlainText(), QStringLiteral("Old"));
  // A name that trims to nothing is refused: the stored name stays "S" and the dialog stays open
  // for another try.
  d->nameField()->setText(QStringLiteral("   "));
  d->save();
  EXPECT_NE(dialog<EditStudyDialog>(), nullptr);  // blank: nothing happens
  EXPECT_EQ(study().name, "S");
  d->nameField()->setText(QStringLiteral("  Pullback study  "));
  // A description of blanks is stored as no value at all, not as an empty text.
  d->descriptionField()->setPlainText(QStringLiteral("   "));
  d->save();
  EXPECT_EQ(study().name, "Pullback study");
  EXPECT_FALSE(study().description.has_value());
  EXPECT_EQ(queued("research_studies", studyId), 1);
  EXPECT_EQ(dialog<EditStudyDialog>(), nullptr);
}

TEST_F(StudyHeaderTest, KeptOptionsTakeThePaletteByPosition) {
  // Blanks are dropped before colours are handed out. "B" is third in the input but second among
  // the kept options, so it takes the second colour.
  const auto kept = research::keptQuestionOptions({"A", "  ", "B"});
  EXPECT_EQ(kept.options, Json::parse(R"(["A","B"])"));
  EXPECT_EQ(kept.colors, Json::parse(R"({"A":"#4A86C8","B":"#93C47D"})"));
  std::vector<std::string> thirteen;
  for (int i = 0; i < 13; ++i) thirteen.push_back("o" + std::to_string(i));
  // "o12" sits at index 12 and gets the first colour again: the palette repeats when there are
  // more options than colours.
  EXPECT_EQ(research::keptQuestionOptions(thirteen).colors["o12"], "#4A86C8");
  // A repeated text takes the colour of its later place.
  EXPECT_EQ(research::keptQuestionOptions({"A", "B", "A"}).colors, Json::parse(R"({"A":"#E06666","B":"#93C47D"})"));
}

// The cases share one study, so their columns pile up and the loop at the end can check the
// appended orders. Inside the loop back() is the column just added.
TEST_F(StudyHeaderTest, AddQuestionStoresKeptOptionsAndColours) {
  makeStudy("charts");
  struct Case {
    const char* name;
    const char* type;
    std::vector<QString> options;
    const char* storedOptions;  // null: none stored
    const char* storedColors;
  };
  const Case cases[] = {
      {"dropdown", "dropdown", {"A", "  ", "B"}, R"(["A","B"])", R"({"A":"#4A86C8","B":"#93C47D"})"},
      {"all blank", "multiselect", {" ", ""}, nullptr, nullptr},
      {"yes or no", "boolean", {}, nullptr, nullptr},
  };
  for (const auto& k : cases) {
    auto* d = openAddQuestion();
    ASSERT_NE(d, nullptr);
    // The blanks around the label must not reach the database; the stored name for the first case
    // is "Q dropdown".
    d->labelField()->setText(QStringLiteral("  Q %1 ").arg(QString::fromLatin1(k.name)));
    chip(d, k.type);
    if (!k.options.empty()) typeOptions(d, k.options);
    d->_submit();
    EXPECT_EQ(dialog<AddQuestionDialog>(), nullptr) << k.name;
    const auto stored = columns().back();
    EXPECT_EQ(stored.displayName, "Q " + std::string(k.name));
    EXPECT_EQ(stored.dataType, k.type);
    EXPECT_EQ(stored.isVisible, true);
    EXPECT_EQ(stored.width, 120);
    EXPECT_FALSE(stored.semanticType.has_value());
    // With no option left after trimming, both fields are stored as absent and not as an empty
    // list and an empty object.
    if (k.storedOptions) {
      EXPECT_EQ(stored.dropdownOptions, Json::parse(k.storedOptions)) << k.name;
      EXPECT_EQ(stored.dropdownOptionColors, Json::parse(k.storedColors)) << k.name;
    } else {
      EXPECT_FALSE(stored.dropdownOptions.has_value()) << k.name;
      EXPECT_FALSE(stored.dropdownOptionColors.has_value()) << k.name;
    }
  }
  // Appended in turn: 0, 1, 2.
  const auto all = columns();
  ASSERT_EQ(all.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i].sortOrder, i);
}

TEST_F(StudyHeaderTest, OptionsSurviveTypeSwitchesButTextStoresNone) {
  makeStudy("charts");
  auto* d = openAddQuestion();
  EXPECT_EQ(d->type(), "boolean");
  chip(d, "dropdown");
  // Switching to a type with options starts with one row ready to type in.
  ASSERT_EQ(optionFields(d).size(), 1);
  EXPECT_TRUE(d->findChildren<QWidget*>(QStringLiteral("removeOption")).isEmpty());  // one row: no close icon
  typeOptions(d, {"Long", "Short"});
  EXPECT_EQ(d->findChildren<QWidget*>(QStringLiteral("removeOption")).size(), 2);
  // Text has no option rows, so the fields vanish, yet the dialog has to remember the texts for
  // the switch to multiselect below.
  chip(d, "text");
  EXPECT_TRUE(optionFields(d).isEmpty());
  chip(d, "multiselect");
  const auto fields = optionFields(d);
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0]->text(), QStringLiteral("Long"));
  EXPECT_EQ(fields[1]->text(), QStringLiteral("Short"));
  grab(QStringLiteral("research_add_question_dialog"));
  // The dialog still remembers "Long" and "Short" here. The stored column must have no options
  // because the type at the time of submitting decides, not what was typed earlier.
  chip(d, "text");
  d->labelField()->setText(QStringLiteral("Notes"));
  d->_submit();
  const auto stored = columns().back();
  EXPECT_EQ(stored.dataType, "text");
  EXPECT_FALSE(stored.dropdownOptions.has_value());
}

// A label that trims to nothing writes no column. The dialog must stay open with saving() false,
// so the user can correct the label and submit again.
TEST_F(StudyHeaderTest, BlankLabelDoesNothing) {
  makeStudy("charts");
  auto* d = openAddQuestion();
  d->labelField()->setText(QStringLiteral("   "));
  d->_submit();
  EXPECT_NE(dialog<AddQuestionDialog>(), nullptr);
  EXPECT_FALSE(d->saving());
  EXPECT_TRUE(columns().empty());
}

TEST_F(StudyHeaderTest, InsertAtAPositionShiftsTheRestAndQueuesThemSilently) {
  enableSync();
  makeStudy("charts");
  for (int i = 0; i < 4; ++i) addQuestion("q" + std::to_string(i), "Q" + std::to_string(i), "text", i);
  int wakes = 0;
  // Counts enqueue notifications separately from queue rows: the insert has to leave rows in the
  // queue without a single notification.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  // Position 2 is taken by Q2, so Q2 moves from 2 to 3 and Q3 from 3 to 4, while Q0 and Q1 stay
  // where they are.
  auto* d = openAddQuestion(2);
  d->labelField()->setText(QStringLiteral("Inserted"));
  d->_submit();
  // The callback holds a reference to the local counter, so it has to be removed before the test
  // ends.
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  std::map<std::string, int64_t> orders;
  std::string inserted;
  for (const auto& col : columns()) {
    orders[col.displayName] = col.sortOrder;
    if (col.displayName == "Inserted") inserted = col.id;
  }
  EXPECT_EQ(orders, (std::map<std::string, int64_t>{{"Q0", 0}, {"Q1", 1}, {"Inserted", 2}, {"Q2", 3}, {"Q3", 4}}));
  // Each of the five columns has exactly one queue row, including Q0 and Q1, which did not move.
  for (const auto& col : columns()) EXPECT_EQ(queued("template_columns", col.id), 1) << col.displayName;
  EXPECT_EQ(wakes, 0);

  // Appended: one above the highest, and only the new column is queued.
  auto* e = openAddQuestion();
  e->labelField()->setText(QStringLiteral("Last"));
  e->_submit();
  EXPECT_EQ(columns().back().displayName, "Last");
  // The highest order after the insert is 4, so the appended column gets 5.
  EXPECT_EQ(columns().back().sortOrder, 5);
  EXPECT_EQ(queued("template_columns", "q0"), 1);
  EXPECT_EQ(queued("template_columns", columns().back().id), 1);
}

// There is no highest order to add one to in an empty template, so the first column has to start
// at 0 and not at 1.
TEST_F(StudyHeaderTest, FirstQuestionOfAnEmptyTemplateGetsZero) {
  makeStudy("charts");
  auto* d = openAddQuestion();
  d->labelField()->setText(QStringLiteral("First"));
  d->_submit();
  ASSERT_EQ(columns().size(), 1u);
  EXPECT_EQ(columns()[0].sortOrder, 0);
  EXPECT_EQ(queued("template_columns", columns()[0].id), 0);  // sync off: nothing queued
}

TEST_F(StudyHeaderTest, FailedInsertKeepsTheOrdersAndTheDialog) {
  makeStudy("charts");
  for (int i = 0; i < 3; ++i) addQuestion("q" + std::to_string(i), "Q" + std::to_string(i), "text", i);
  // Refuses inserts but lets updates through, so moving the later columns can succeed before the
  // new one fails. ABORT undoes only the failing statement; the moved orders return only if both
  // steps share one transaction. As a TEMP trigger it belongs to this connection alone.
  conn().run("CREATE TEMP TRIGGER refuse_column BEFORE INSERT ON template_columns "
             "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  auto* d = openAddQuestion(1);
  d->labelField()->setText(QStringLiteral("Inserted"));
  chip(d, "dropdown");
  typeOptions(d, {"A"});
  d->_submit();
  // After the failure the dialog has to keep its type and label and stop saving, so the user can
  // submit again without retyping.
  ASSERT_NE(dialog<AddQuestionDialog>(), nullptr);
  EXPECT_FALSE(d->saving());
  EXPECT_EQ(d->type(), "dropdown");
  EXPECT_EQ(d->labelField()->text(), QStringLiteral("Inserted"));
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith(QStringLiteral("Error adding question: "))) << snackTexts()[0].toStdString();
  const auto after = columns();
  ASSERT_EQ(after.size(), 3u);
  // An insert at 1 would have moved Q1 to 2 and Q2 to 3; finding 0, 1, 2 shows that no partial
  // shift was kept.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i].sortOrder, i);
}

TEST_F(StudyHeaderTest, VisibilityDialogListsMetaRowsForTradeStudiesOnly) {
  for (const char* source : {"charts", "trades"}) {
    makeStudy(source);
    addQuestion(std::string(source) + "a", "Setup quality", "text", 0);
    addQuestion(std::string(source) + "b", "Hidden one", "text", 1);
    // Sets only the visibility field, so the update leaves the column's label and order as they
    // were.
    db::TemplateColumnsCompanion hide;
    hide.isVisible = false;
    db::TemplateDao(*db).updateColumnFields(std::string(source) + "b", hide);
    research::showColumnVisibilityDialog(&window, c(), studyId);
    auto* d = dialog<ColumnVisibilityDialog>();
    ASSERT_NE(d, nullptr);
    QStringList labels;
    QList<bool> checked;
    for (const auto& row : d->rows()) {
      labels << row.label;
      checked << row.checked;
    }
    // The two meta rows come before the questions. The hidden question is listed unchecked and not
    // left out, since this dialog is where it can be shown again.
    if (std::string(source) == "trades") {
      EXPECT_EQ(labels, (QStringList{"Date / Time", "Ticker", "Setup quality", "Hidden one"}));
      EXPECT_EQ(checked, (QList<bool>{true, true, true, false}));
      grab(QStringLiteral("research_column_visibility_dialog"));
    } else {
      EXPECT_EQ(labels, (QStringList{"Setup quality", "Hidden one"}));
    }
    // The dialog goes before the rows it lists are deleted, and the columns go before their
    // template. The second round then builds its study from an empty start.
    delete barrier();
    test::settle();
    conn().run("DELETE FROM template_columns");
    conn().run("DELETE FROM research_studies");
    conn().run("DELETE FROM table_templates WHERE id = 'rt'");
  }
}

TEST_F(StudyHeaderTest, TogglingAQuestionQueuesItOnceSilently) {
  enableSync();
  makeStudy("charts");
  // The options and colours are there to be preserved: a toggle that wrote the whole column
  // without them would lose the list checked below.
  addQuestion("q", "Q", "dropdown", 0, 120, R"(["A"])", R"({"A":"#4A86C8"})");
  research::showColumnVisibilityDialog(&window, c(), studyId);
  auto* d = dialog<ColumnVisibilityDialog>();
  int wakes = 0;
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  QTest::mouseClick(d->rows()[0].box, Qt::LeftButton);
  test::settle();
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  EXPECT_FALSE(columns()[0].isVisible);
  EXPECT_EQ(columns()[0].dropdownOptions, Json::parse(R"(["A"])"));
  EXPECT_EQ(queued("template_columns", "q"), 1);
  EXPECT_EQ(wakes, 0);
  ASSERT_EQ(d->rows().size(), 1u);
  EXPECT_FALSE(d->rows()[0].checked);  // the dialog follows the stored flag
  // Tapping the row's label shows it again.
  QTest::mouseClick(d->rows()[0].widget, Qt::LeftButton, {}, QPoint(d->rows()[0].widget->width() - 20, 10));
  test::settle();
  EXPECT_TRUE(columns()[0].isVisible);
}

TEST_F(StudyHeaderTest, MetaTogglesKeepTheFilterKeys) {
  enableSync();
  // The filter text holds real filter keys and the hidden meta list side by side, so each toggle
  // has to rewrite one key and carry the others over.
  makeStudy("trades", R"({"direction":"long","_hiddenMeta":["_ticker"]})");
  research::showColumnVisibilityDialog(&window, c(), studyId);
  auto* d = dialog<ColumnVisibilityDialog>();
  ASSERT_GE(d->rows().size(), 2u);
  EXPECT_TRUE(d->rows()[0].checked);
  EXPECT_FALSE(d->rows()[1].checked);
  QTest::mouseClick(d->rows()[0].box, Qt::LeftButton);  // hide "Date / Time"
  test::settle();
  // "_date" joins the end of the list after "_ticker", and "direction" is untouched.
  EXPECT_EQ(Json::parse(*study().tradeFilter), Json::parse(R"({"direction":"long","_hiddenMeta":["_ticker","_date"]})"));
  EXPECT_FALSE(d->rows()[0].checked);
  // The second argument says whether to hide, so false shows the field again.
  d->_toggleMeta("_ticker", false);
  d->_toggleMeta("_date", false);
  test::settle();
  // Once the last hidden field is shown, the "_hiddenMeta" key disappears instead of staying
  // behind as an empty list.
  EXPECT_EQ(Json::parse(*study().tradeFilter), Json::parse(R"({"direction":"long"})"));
  EXPECT_GE(queued("research_studies", studyId), 1);
}

}  // namespace
}  // namespace vp::state_tests
