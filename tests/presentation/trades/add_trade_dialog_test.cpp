/*
 * Drives the add-trade dialog through real key and mouse events and checks the result in the
 * widgets, the database, the sync queue, the log and the snack messages. A test describes its
 * columns, opens the dialog on the fixture's window, edits rows and presses Add, then reads back
 * what was stored. The insert finishes after the click returns, and the comment and the screenshot
 * follow later still, so tests wait on conditions instead of reading at once. Preferences, setups
 * and provider overrides are put in place before the dialog is opened.
 */
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/widgets/pickers/calendar_date_picker.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/holding_time_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/primary_button.h"
#include "services/images/image_service.h"
#include "services/platform/open_file_dialog.h"
#include "sheet_dialogs_fixture.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/user_setups_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"

namespace vp::state_tests {
namespace {

using Editor = AddTradeDialog::Editor;

// Builds a column in memory without touching the database. An empty sem leaves semanticType unset
// rather than holding an empty string, and an empty name falls back to the id, so a test can look
// a row up and read its label by the same word.
db::TemplateColumn col(const std::string& id, const std::string& sem, const std::string& type,
                       std::optional<Json> options = std::nullopt, const std::string& name = "") {
  db::TemplateColumn c;
  c.id = id;
  c.templateId = "tpl";
  c.displayName = name.empty() ? id : name;
  if (!sem.empty()) c.semanticType = sem;
  c.dataType = type;
  c.dropdownOptions = std::move(options);
  return c;
}

// Keeps each comment handed to pushComment so a test can check its trade id and text. The other
// calls do nothing, and postComment answers with an empty string.
struct RecordingMentor : MentorService {
  std::vector<db::TradeComment> pushed;
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  void pushComment(const db::TradeComment& comment) override { pushed.push_back(comment); }
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}
};

class AddTradeDialogTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the lines below build on the fixture's root, database and
    // override list.
    SheetDialogsTest::SetUp();
    picker = std::make_shared<ScriptedOpenFileDialog>();
    auto images = root / "images";
    // The service gets the test's own picker, so a click on the screenshot box is answered by
    // setAnswer instead of a system dialog, and its image folder lies under the test's root. The
    // folder path is captured by value because the lambda outlives this function.
    extraOverrides.push_back(state::imageServiceProvider.overrideWith([this, images](state::Ref&) {
      return std::make_shared<ImageService>(db, picker, [images] { return images; });
    }));
    // The sink writes into a member through this, which is why TearDown has to take it away before
    // the fixture is destroyed.
    setDebugLogSinkForTesting([this](const std::string& line) { logs.push_back(line); });
  }
  void TearDown() override {
    setDebugLogSinkForTesting({});
    // The local zone override is global state. Left in place, it would carry over from a test that
    // sets it into the next one.
    setLocalZoneForTesting(nullptr);
    SheetDialogsTest::TearDown();
  }

  // Opens the dialog and returns the first one found under the window, or null. A test that opens
  // a second dialog must first see the earlier one destroyed, or the search could return the old
  // one.
  AddTradeDialog* open(std::vector<db::TemplateColumn> columns) {
    // Reset on each call, so closed speaks for the dialog opened last.
    closed = false;
    showAddTradeDialogFor(&window, c(), std::move(columns), [this] { closed = true; });
    test::settle();
    return window.findChild<AddTradeDialog*>();
  }
  // Sends the text key by key, so input filters and the derived fields react to each character and
  // see partly typed numbers. The ASSERT leaves this helper only; the calling test goes on after
  // it.
  void type(AddTradeDialog* d, const std::string& id, const QString& text) {
    QLineEdit* edit = d->textField(id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    QTest::keyClicks(edit, text);
  }
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  // "Add", then the wait for the insert (and the dialog's close when it succeeds).
  void add(AddTradeDialog* d) {
    tap(d->addButton());
    // closed is tested first because the dialog may already be destroyed by then, and d must not
    // be touched after that. When the insert fails the dialog stays open, and submitting() turning
    // false ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(closed || !d->submitting(), 10000);
    test::settle();
  }
  // Trades that are marked deleted do not appear here; tests that must prove no row was written
  // count the table directly.
  std::vector<db::Trade> trades() { return db->tradesDao().getTradesForSheet("s1"); }
  // Stores the conditions text as given, without parsing it, so a test can plant malformed JSON.
  // The identifier doubles as the name and, with a prefix, as the row id.
  void addSetup(const std::string& identifier, const std::string& conditionsJson, int64_t sortOrder) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, conditions_json, created_at, "
               "updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
               "id-" + identifier, std::string(kUser), identifier, identifier, sortOrder, conditionsJson);
  }

  std::shared_ptr<ScriptedOpenFileDialog> picker;
  std::vector<std::string> logs;
  bool closed = false;
};

// The semantic type can win over the data type: HOLDING_TIME on a number column gives the holding
// time editor, and ASSET on a text column gives a list. PNL_NET has no editor of its own and falls
// through to its number type. Types without a special editor, such as computed or file, end as
// plain text.
TEST(AddTradeEditors, FirstMatchingRuleChoosesTheEditor) {
  struct Case {
    const char* sem;
    const char* type;
    Editor editor;
  } cases[] = {
      {"HOLDING_TIME", "number", Editor::holdingTime}, {"ASSET", "text", Editor::singleSelect},
      {"", "dropdown", Editor::singleSelect},         {"SETUP", "dropdown", Editor::singleSelect},
      {"", "multiselect", Editor::multiSelect},       {"CONDITIONS", "conditions", Editor::conditions},
      {"", "date", Editor::date},                     {"", "time", Editor::time},
      {"ENTRY_DATETIME", "datetime", Editor::dateTime}, {"", "boolean", Editor::yesNo},
      {"PNL_NET", "number", Editor::number},          {"", "autocomplete", Editor::text},
      {"", "longtext", Editor::text},                 {"", "computed", Editor::text},
      {"", "file", Editor::text},                     {"", "duration", Editor::text},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(AddTradeDialog::editorFor(col("x", tc.sem, tc.type)), tc.editor) << tc.sem << " " << tc.type;
}

// With no columns the trade is still valid: its data is an empty JSON object, not null, and the
// queue entry carries the same '{}'.
TEST_F(AddTradeDialogTest, EmptyFormHasTheFixedRowsAndAddsATradeWithAnEmptyMap) {
  auto* d = open({});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->rowLabels(), (QStringList{"Trade Context", "Screenshot", "Comment"}));
  EXPECT_EQ(d->width(), 440);
  EXPECT_TRUE(d->contextChip(db::TradeContext::live)->selected());
  grab("add_trade_empty");
  add(d);
  EXPECT_TRUE(closed);
  const auto all = trades();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].data, Json::object());
  EXPECT_EQ(all[0].source, "manual");
  EXPECT_EQ(all[0].context, "live");
  // The focus goes to the first column's cell of the new trade, and here there is no column to
  // point at.
  EXPECT_EQ(c().read(state::focusedCellProvider), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create' "
                  "AND record_id = '" + all[0].id + "' AND payload = '{}' AND namespace = 'general'"),
            1);
}

// Only a total fee typed: the net takes it off. The added trade is one step of the table's
// history: undo takes it away, redo brings it back with its cells.
TEST_F(AddTradeDialogTest, ATotalFeeAloneComesOffTheNetAndTheAddIsUndone) {
  auto* d = open({col("in", "ENTRY_PRICE", "number"), col("out", "EXIT_PRICE", "number"),
                  col("qty", "QUANTITY", "number"), col("dir", "DIRECTION", "text"),
                  col("total", "TOTAL_FEE", "number"), col("gross", "PNL_GROSS", "number"),
                  col("net", "PNL_NET", "number")});
  ASSERT_NE(d, nullptr);
  type(d, "dir", "Long");
  type(d, "total", "4.5");
  type(d, "qty", "2");
  type(d, "in", "100");
  // Gross is (110 - 100) * 2 = 20 and net is 20 - 4.5 = 15.5. Typed key by key, the exit price
  // would first read 1, the derived fields would fill from that, and a filled value is not
  // replaced later.
  d->textField("out")->setText(QStringLiteral("110"));  // at once: the first fill stays
  EXPECT_EQ(d->textField("gross")->text(), QStringLiteral("20"));
  EXPECT_EQ(d->textField("net")->text(), QStringLiteral("15.5"));
  add(d);
  ASSERT_TRUE(closed);
  auto all = trades();
  ASSERT_EQ(all.size(), 1u);
  const std::string id = all[0].id;
  EXPECT_EQ(all[0].data["net"], Json("15.5"));
  auto& history = c().notifier(state::undoRedoProvider);
  ASSERT_TRUE(c().read(state::undoRedoProvider).canUndo());
  history.undo();
  test::settle();
  EXPECT_TRUE(trades().empty()) << "undo takes the added trade away";
  // Undo marks the row as deleted instead of removing it, so it can still be fetched by id. Redo
  // clears the mark, which is why the trade returns under the same id.
  EXPECT_TRUE(db->tradesDao().getTradeById(id)->rare->deletedAt.has_value());
  history.redo();
  test::settle();
  all = trades();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].id, id);
  EXPECT_EQ(all[0].data["net"], Json("15.5"));
  EXPECT_FALSE(all[0].rare->deletedAt.has_value());
}

// Runs the dialog on the columns of the real default template, so each row's editor is checked
// against editorFor and not against a fixed list. A template change that alters a column's type is
// followed without editing the loop.
TEST_F(AddTradeDialogTest, DefaultTemplateRowsGetTheirEditorsAndTheEntryTimeStartsNow) {
  const std::string tpl = db::createDefaultTemplate(*db, kUser);
  auto columns = db->templateDao().getColumnsForTemplate(tpl);
  ASSERT_FALSE(columns.empty());
  prefs->setString("datetime_display_timezone", "America/New_York");
  auto* d = open(columns);
  ASSERT_NE(d, nullptr);
  // Read from the provider because New York's abbreviation is EST or EDT depending on the date.
  const std::string abbr = c().read(state::userTimezoneAbbrProvider);
  for (const auto& column : columns) {
    SCOPED_TRACE(column.id + " " + column.dataType);
    const Editor editor = AddTradeDialog::editorFor(column);
    const bool text = editor == Editor::text || editor == Editor::number;
    EXPECT_EQ(d->textField(column.id) != nullptr, text);
    EXPECT_EQ(d->trigger(column.id) != nullptr,
              editor == Editor::date || editor == Editor::time || editor == Editor::dateTime ||
                  editor == Editor::holdingTime);
    QString label = qs(column.displayName);
    if (column.dataType == "datetime") label += qs(" (" + abbr + ")");
    EXPECT_EQ(d->rowLabel(column.id)->text(), label);
    const std::string sem = column.semanticType.value_or("");
    // The entry time is filled in when the dialog opens. The exit time starts blank and is missing
    // from values() altogether, not present as an empty value.
    if (sem == "ENTRY_DATETIME" && editor == Editor::dateTime) {
      EXPECT_FALSE(d->trigger(column.id)->text().isEmpty());
    }
    if (sem == "EXIT_DATETIME") {
      EXPECT_TRUE(d->trigger(column.id)->text().isEmpty());
      EXPECT_EQ(d->values().count(column.id), 0u);
    }
  }
  // Typed numbers fill the derived fields; this is the filled screen.
  auto idOf = [&](const char* sem) {
    // Gives the id of the first column with this semantic type, or an empty string when the
    // template has none.
    for (const auto& column : columns)
      if (column.semanticType.value_or("") == sem) return column.id;
    return std::string();
  };
  // The direction row may be a list or a text field, depending on the template, so both are
  // handled.
  if (auto* dir = d->dropdown(idOf("DIRECTION"))) choose(dir, QStringLiteral("Long"));
  else if (d->textField(idOf("DIRECTION"))) type(d, idOf("DIRECTION"), QStringLiteral("Long"));
  // Quantity is typed last and is a single character. The net therefore fills only once both
  // prices are complete: (110 - 100) * 2 = 20.
  for (const auto& [sem, text] : std::vector<std::pair<const char*, const char*>>{
           {"TICKER", "AAPL"}, {"ENTRY_PRICE", "100"}, {"EXIT_PRICE", "110"}, {"QUANTITY", "2"}}) {
    if (!idOf(sem).empty() && d->textField(idOf(sem))) type(d, idOf(sem), QString::fromLatin1(text));
  }
  ASSERT_NE(d->textField(idOf("PNL_NET")), nullptr);
  EXPECT_EQ(d->textField(idOf("PNL_NET"))->text(), QStringLiteral("20"));
  d->commentField()->setPlainText(QStringLiteral("Clean breakout, held to target."));
  QImage shot(320, 180, QImage::Format_RGB32);
  shot.fill(QColor(0x2A, 0x4F, 0x7A));
  ASSERT_TRUE(shot.save(qs((root / "shot.png").string())));
  picker->setAnswer((root / "shot.png").string());
  tap(d->screenshotBox());
  test::settle();
  // However many rows the template has, the dialog must stay inside the window; the rest is
  // reached by scrolling.
  EXPECT_LE(d->height(), window.height());
  EXPECT_GE(d->y(), 0);
  grab("add_trade_filled");
  auto* scroll = d->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(d->width(), 440);
  scroll->ensureWidgetVisible(d->textField(idOf("PNL_NET")), 0, 200);
  test::settle();
  grab("add_trade_filled_results");
}

TEST_F(AddTradeDialogTest, AssetHoldingTimeSetupAndConditionsRows) {
  // The expected list joins must_have, good and avoid in that order and keeps the first of
  // repeated names. Trend appears again under good but is listed once, giving Trend, Volume, Gap,
  // News.
  addSetup("ORB", R"({"must_have":["Trend","Volume"],"good":["Gap","Trend"],"avoid":["News"]})", 1);
  addSetup("Fade", R"({"must_have":["Range"]})", 2);
  addSetup("Broken", "not json", 3);
  // Held until the end of the test, so the setups provider has a listener before the dialog opens
  // and while it is in use.
  state::Subscription keep = c().listen(state::userSetupsProvider, [](const auto&) {});
  // The asset list is the built-in codes followed by the column's own extras; EUR is already among
  // the codes, so only XAU is appended. The setup row ignores the column's "own option" and lists
  // the user's setups by sort order.
  auto* d = open({col("asset", "ASSET", "text", Json::array({"EUR", "XAU"})),
                  col("hold", "HOLDING_TIME", "number"),
                  col("setup", "SETUP", "dropdown", Json::array({"own option"})),
                  col("cond", "CONDITIONS", "conditions")});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->textField("asset"), nullptr);
  EXPECT_EQ(d->textField("hold"), nullptr);
  ASSERT_NE(d->trigger("hold"), nullptr);

  QStringList assets;
  for (const auto& code : AddTradeDialog::assetCodes()) assets << qs(code);
  assets << "XAU";
  EXPECT_EQ(listLabels(d->dropdown("asset")), assets);
  QTest::mouseClick(d->dropdown("asset"), Qt::LeftButton);
  test::settle();
  EXPECT_LE(d->dropdown("asset")->listPanel()->height(), 152 + 16);
  d->dropdown("asset")->closeList();
  test::settle();

  EXPECT_EQ(listLabels(d->dropdown("setup")), (QStringList{"ORB", "Fade", "Broken"}));
  // Without a chosen setup there are no conditions to offer.
  EXPECT_EQ(listLabels(d->dropdown("cond")), QStringList());
  choose(d->dropdown("setup"), QStringLiteral("ORB"));
  EXPECT_EQ(listLabels(d->dropdown("cond")), (QStringList{"Trend", "Volume", "Gap", "News"}));
  // A condition chosen under one setup stays chosen under the next.
  QTest::mouseClick(d->dropdown("cond"), Qt::LeftButton);
  test::settle();
  for (auto* row : d->dropdown("cond")->listPanel()->findChildren<DropdownListRow*>())
    if (row->label() == "Gap") QTest::mouseClick(row, Qt::LeftButton);
  d->dropdown("cond")->closeList();
  test::settle();
  choose(d->dropdown("setup"), QStringLiteral("Fade"));
  EXPECT_EQ(listLabels(d->dropdown("cond")), (QStringList{"Range"}));
  // values() still holds Gap although Fade's list contains only Range: changing the setup replaces
  // the choices on offer, not what was chosen.
  EXPECT_EQ(std::get<std::vector<std::string>>(d->values().at("cond")), (std::vector<std::string>{"Gap"}));
  // A setup whose conditions are not valid JSON can still be chosen and simply offers no
  // conditions.
  choose(d->dropdown("setup"), QStringLiteral("Broken"));
  EXPECT_EQ(listLabels(d->dropdown("cond")), QStringList());
  grab("add_trade_setup_rows");
}

TEST_F(AddTradeDialogTest, CustomTagsSkipBlankAndRepeatedTexts) {
  auto* d = open({col("tags", "", "multiselect", Json::array({"A", "B"}))});
  ASSERT_NE(d, nullptr);
  // Adds one custom tag the way a user does: open the list, click the custom row, type, press
  // Return.
  auto addCustom = [&](const QString& text, bool shoot = false) {
    QTest::mouseClick(d->dropdown("tags"), Qt::LeftButton);
    test::settle();
    auto* row = d->dropdown("tags")->listPanel()->findChild<QWidget*>(QStringLiteral("vpCustomTagRow"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    test::settle();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("vpCustomEntryField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Tag name"));
    EXPECT_TRUE(field->hasFocus());
    if (shoot) grab("add_trade_custom_tag");
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    // The entry field has to be gone before the next call, which looks it up by the same name and
    // could otherwise find the old one.
    QTRY_VERIFY(window.findChild<QLineEdit*>(QStringLiteral("vpCustomEntryField")) == nullptr);
  };
  addCustom(QStringLiteral("  Revenge  "), true);
  addCustom(QStringLiteral("   "));
  addCustom(QStringLiteral("Revenge"));
  addCustom(QStringLiteral("FOMO"));
  // Four entries leave two tags. "  Revenge  " is trimmed to "Revenge", the blank one is dropped,
  // the second "Revenge" is a repeat, and FOMO is added. Custom tags join the chosen values but
  // not the list of options, which stays A and B.
  EXPECT_EQ(std::get<std::vector<std::string>>(d->values().at("tags")),
            (std::vector<std::string>{"Revenge", "FOMO"}));
  EXPECT_EQ(listLabels(d->dropdown("tags")), (QStringList{"A", "B"}));
  auto* preview = d->dropdown("tags")->findChild<QWidget*>(QStringLiteral("vpTagPreview"));
  EXPECT_NE(preview, nullptr);
  grab("add_trade_tags");
}

TEST_F(AddTradeDialogTest, ClickOutsideDiscardsEverything) {
  auto* d = open({col("note", "", "text")});
  type(d, "note", QStringLiteral("typed"));
  QWidget* layer = barrier();
  ASSERT_NE(layer, nullptr);
  // The point lies near the corner of the layer, away from the dialog, so the click lands on the
  // barrier itself.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_VERIFY(closed);
  EXPECT_TRUE(trades().empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Fills one row of nearly every kind and compares the whole stored map, so a change in how any of
// these editors saves its value shows up here. The stored form is what other readers of the trade
// data get.
TEST_F(AddTradeDialogTest, SubmitStoresEveryEditorsFormWithScreenshotAndLocalComment) {
  const auto* ny = findZone("America/New_York").zone;
  setLocalZoneForTesting(ny);
  prefs->setString("datetime_display_timezone", "America/New_York");
  auto* d = open({col("day", "", "date"), col("when", "", "datetime"), col("tags", "", "multiselect",
                  Json::array({"A", "B"})),
                  col("flag", "", "boolean"), col("cleared", "", "boolean"), col("in", "ENTRY_PRICE", "number"),
                  col("out", "EXIT_PRICE", "number"), col("qty", "QUANTITY", "number"),
                  col("dir", "DIRECTION", "text"), col("com", "COMMISSION", "number"), col("fee", "FEE", "number"),
                  col("net", "PNL_NET", "number"), col("qtext", "", "text"), col("long", "", "longtext")});
  ASSERT_NE(d, nullptr);

  tap(d->trigger("day"));
  auto* datePicker = window.findChild<CalendarDatePickerDialog*>();
  ASSERT_NE(datePicker, nullptr);
  datePicker->calendar()->setSelectedDate(QDate(2024, 5, 3));
  datePicker->submit();
  test::settle();
  EXPECT_EQ(std::get<CalendarDate>(d->values().at("day")), (CalendarDate{2024, 5, 3}));

  tap(d->trigger("when"));
  auto* dtPicker = window.findChild<DateTimePickerDialog*>();
  ASSERT_NE(dtPicker, nullptr);
  // Switches the picker to the mode in which date and time are entered as text.
  dtPicker->switchMode();
  dtPicker->dateField()->setText(QStringLiteral("2024-05-03"));
  dtPicker->timeField()->setText(QStringLiteral("09:30:00"));
  dtPicker->submit();
  test::settle();

  choose(d->dropdown("tags"), QStringLiteral("B"));
  d->dropdown("tags")->closeList();
  test::settle();
  tap(d->yesNoChip("flag", AddTradeDialog::TriState::no));
  // Yes followed by clear must leave the row as if it was never answered, unlike flag, where an
  // explicit no is stored as false.
  tap(d->yesNoChip("cleared", AddTradeDialog::TriState::yes));
  tap(d->yesNoChip("cleared", AddTradeDialog::TriState::clear));
  EXPECT_TRUE(d->yesNoChip("flag", AddTradeDialog::TriState::no)->selected());
  EXPECT_FALSE(d->yesNoChip("cleared", AddTradeDialog::TriState::yes)->selected());

  type(d, "dir", QStringLiteral("Long"));
  type(d, "in", QStringLiteral("100"));
  type(d, "out", QStringLiteral("110"));
  // Quantity comes after both prices, so this keystroke gives the net its first fill: (110 - 100)
  // * 2 = 20.
  type(d, "qty", QStringLiteral("2,"));  // the number field lets no comma through
  EXPECT_EQ(d->textField("qty")->text(), QStringLiteral("2"));
  EXPECT_EQ(d->textField("net")->text(), QStringLiteral("20"));
  type(d, "com", QStringLiteral("2.5"));
  type(d, "fee", QStringLiteral("-1.5"));
  EXPECT_EQ(d->textField("net")->text(), QStringLiteral("20"));  // a filled value stays
  // Emptying the field lets it be filled again, now with the costs: 20 - 2.5 - 1.5 = 16. The fee
  // was typed as -1.5 but is taken off by its size; used with its sign it would have given 19.
  d->textField("net")->clear();
  EXPECT_EQ(d->textField("net")->text(), QStringLiteral("16"));
  type(d, "qtext", QStringLiteral(" 1,5 "));
  type(d, "long", QStringLiteral("kept text"));

  tap(d->contextChip(db::TradeContext::backtest));
  QImage shot(40, 20, QImage::Format_RGB32);
  shot.fill(Qt::darkGreen);
  ASSERT_TRUE(shot.save(qs((root / "pick.png").string())));
  picker->setAnswer((root / "pick.png").string());
  tap(d->screenshotBox());
  EXPECT_EQ(d->screenshot(), (root / "pick.png").string());
  d->commentField()->setPlainText(QStringLiteral("  Nice one  "));

  add(d);
  ASSERT_TRUE(closed);
  const auto all = trades();
  ASSERT_EQ(all.size(), 1u);
  const auto& t = all[0];
  // A plain date is stored as midnight UTC with no zone shift, while 09:30 in New York on that
  // day, four hours behind UTC, becomes 13:30Z. Numbers are kept as strings, the tags as a JSON
  // array inside a string, and the boolean as a real false. The cleared column has no key. The
  // text " 1,5 " loses its outer spaces but keeps its comma.
  const Json expected = Json{{"day", "2024-05-03T00:00:00.000Z"},
                             {"when", "2024-05-03T13:30:00.000Z"},
                             {"tags", "[\"B\"]"},
                             {"flag", false},
                             {"in", "100"},
                             {"out", "110"},
                             {"qty", "2"},
                             {"dir", "Long"},
                             {"com", "2.5"},
                             {"fee", "-1.5"},
                             {"net", "16"},
                             {"qtext", "1,5"},
                             {"long", "kept text"}};
  EXPECT_EQ(t.data.dump(), expected.dump());
  EXPECT_EQ(t.context, "backtest");
  EXPECT_EQ(t.source, "manual");
  // The new trade's first column receives the focus.
  EXPECT_EQ(c().read(state::focusedCellProvider), (state::CellAddress{t.id, "day"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND record_id = '" + t.id +
                  "' AND operation = 'create'"),
            1);
  // The screenshot and the comment follow in the background.
  QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM trade_comments"), int64_t(1), 10000);
  QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM trade_images WHERE trade_id = '" + t.id + "'"), int64_t(1),
                            10000);
  // The comment is stored trimmed, under the current user as author.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_comments WHERE trade_id = '" + t.id + "' AND author_id = '" +
                  std::string(kUser) + "' AND content = 'Nice one'"),
            1);
}

// The trade and its queue entry must be written together or not at all. In the second round the
// trade's own insert is accepted and the queue's is refused, so the trade has to be rolled back as
// well.
TEST_F(AddTradeDialogTest, AFailedInsertOrOutboxEntryWritesNothingAndKeepsTheDialog) {
  for (const char* table : {"trades", "sync_queue"}) {
    SCOPED_TRACE(table);
    // A TEMP trigger exists only on the connection that created it, so this works because the
    // dialog's insert runs through the same connection.
    conn().execute(std::string("CREATE TEMP TRIGGER refuse BEFORE INSERT ON ") + table +
                   " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto* d = open({col("note", "", "text")});
    type(d, "note", QStringLiteral("keep me"));
    add(d);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(trades().empty());
    // Counts the raw table, since trades() would also look empty if the row were merely marked
    // deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
    EXPECT_EQ(d->textField("note")->text(), QStringLiteral("keep me"));
    EXPECT_FALSE(d->submitting());
    ASSERT_FALSE(snackTexts().isEmpty());
    EXPECT_TRUE(snackTexts().last().startsWith(QStringLiteral("Failed to add trade: ")));
    // Dropped before the next round, which creates a trigger of the same name on the other table.
    conn().execute("DROP TRIGGER refuse");
    clearSnacks();
    delete barrier();
    test::settle();
  }
}

TEST_F(AddTradeDialogTest, ACommentPastTenThousandCharactersKeepsTheDialogAndAddsNothing) {
  auto* d = open({col("note", "", "text")});
  type(d, "note", QStringLiteral("keep me"));
  // One character past the limit. The length is checked before anything is written, so the trade
  // is held back too, not just its comment.
  d->commentField()->setPlainText(QString(10'001, QLatin1Char('x')));
  add(d);
  EXPECT_FALSE(closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_comments"), 0);
  EXPECT_EQ(d->commentField()->toPlainText().size(), 10'001);
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Comment is too long: 10,001 characters, at most 10,000 are allowed")))
      << snackTexts().join("|").toStdString();
  // Shortened to the limit, it goes with the trade.
  d->commentField()->setPlainText(QString(10'000, QLatin1Char('x')));
  add(d);
  QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM trade_comments WHERE length(content) = 10000"), int64_t(1), 10000);
}

TEST_F(AddTradeDialogTest, DoubleClickOnAddInsertsOneTradeAndNoSheetIsSaid) {
  // A QPointer turns null when the dialog is destroyed, so the extra click below is sent only if
  // the dialog is still there.
  QPointer<AddTradeDialog> d = open({col("note", "", "text")});
  QTest::mouseDClick(d->addButton(), Qt::LeftButton);
  if (d) QTest::mouseClick(d->addButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
  test::settle();
  // Up to three presses of Add reach the dialog, yet one trade results: presses during a running
  // insert must not start another.
  EXPECT_EQ(trades().size(), 1u);

  // The sheet deleted while the dialog is open, then no sheet at all: the dialog stays and
  // says why, and nothing is written.
  d = open({});
  // Marks the sheet deleted behind the open dialog, so the sheet has to be looked up when Add is
  // pressed and not just when the dialog opens.
  conn().run("UPDATE sheets SET deleted_at = 1");
  tap(d->addButton());
  EXPECT_FALSE(closed);
  EXPECT_FALSE(d->submitting());
  EXPECT_TRUE(snackTexts().contains(QString::fromUtf8(state::kNoSheetForTradeMessage))) << snackTexts().join("|").toStdString();
  clearSnacks();
  delete barrier();  // the dialog goes with its layer, before the container
  test::settle();
  container.reset();
  d = open({});
  tap(d->addButton());
  test::settle();
  EXPECT_FALSE(closed);
  EXPECT_FALSE(d->submitting());
  EXPECT_TRUE(snackTexts().contains(QString::fromUtf8(state::kNoSheetForTradeMessage)));
  // The one row is the trade from the double click; neither attempt without a sheet added another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 1);
}

// The file is never created. Choosing it is accepted as a path, and the failure appears only when
// the image is attached, after the trade has been stored; it is logged and does not undo the
// trade.
TEST_F(AddTradeDialogTest, CancelledPickerKeepsTheScreenshotAndAnUnreadableOneIsLoggedWhileTheTradeStays) {
  auto* d = open({});
  picker->setAnswer((root / "missing.png").string());
  tap(d->screenshotBox());
  ASSERT_TRUE(d->screenshot().has_value());
  // An answer of nullopt stands for a cancelled picker, which must not clear the earlier choice.
  picker->setAnswer(std::nullopt);
  tap(d->screenshotBox());
  EXPECT_EQ(d->screenshot(), (root / "missing.png").string());
  add(d);
  ASSERT_TRUE(closed);
  EXPECT_EQ(trades().size(), 1u);
  QTRY_VERIFY_WITH_TIMEOUT(std::any_of(logs.begin(), logs.end(), [](const std::string& l) {
                             return l.find("AddTrade: screenshot attach failed: ") != std::string::npos;
                           }),
                           10000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images"), 0);
}

TEST_F(AddTradeDialogTest, RemoveBadgeDropsTheScreenshot) {
  auto* d = open({});
  picker->setAnswer((root / "x.png").string());
  tap(d->screenshotBox());
  ASSERT_TRUE(d->screenshotRemoveBadge()->isVisible());
  tap(d->screenshotRemoveBadge());
  EXPECT_FALSE(d->screenshot().has_value());
}

TEST_F(AddTradeDialogTest, ClosedWhileInsertingTheTradeIsStillWrittenFocusedAndItsCommentSent) {
  auto mentor = std::make_shared<RecordingMentor>();
  // Queued before open(), so that the dialog's container is given the recording service.
  extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(mentor));
  auto* d = open({col("note", "", "text")});
  d->commentField()->setPlainText(QStringLiteral("From the road"));
  // Calls submit() directly because the add() helper would wait for the insert to finish, and the
  // dialog has to vanish before that. From the next line on d is dangling and is not used again.
  d->submit();
  delete barrier();  // gone before the worker answers
  QTRY_COMPARE_WITH_TIMEOUT(count("SELECT COUNT(*) FROM trade_comments"), int64_t(1), 10000);
  const auto all = trades();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(c().read(state::focusedCellProvider), (state::CellAddress{all[0].id, "note"}));
  // The push to the mentor is waited for separately, as the comment row can be visible before it
  // happens.
  QTRY_COMPARE_WITH_TIMEOUT(mentor->pushed.size(), size_t(1), 10000);
  EXPECT_EQ(mentor->pushed[0].tradeId, all[0].id);
  EXPECT_EQ(mentor->pushed[0].content, "From the road");
}

TEST_F(AddTradeDialogTest, HoldingTimeSuggestionAndFillFollowTheTwoPickedTimes) {
  prefs->setString("datetime_display_timezone", "UTC");
  auto* d = open({col("t0", "ENTRY_DATETIME", "datetime"), col("t1", "EXIT_DATETIME", "datetime"),
                  col("hold", "HOLDING_TIME", "duration"), col("note", "", "text")});
  ASSERT_NE(d, nullptr);
  // Opens the holding time dialog, reads its five suggested fields and cancels, so that looking at
  // the suggestion stores nothing. If the dialog does not appear the list is empty, which fails
  // the comparison with five blank texts.
  auto holdingFields = [&] {
    tap(d->trigger("hold"));
    auto* dialog = window.findChild<HoldingTimeDialog*>();
    QStringList texts;
    if (!dialog) return texts;
    for (int i = 0; i < 5; ++i) texts << dialog->field(HoldingTimeDialog::Unit(i))->text();
    dialog->cancel();
    test::settle();
    return texts;
  };
  // No exit yet: nothing is suggested.
  EXPECT_EQ(holdingFields(), (QStringList{"", "", "", "", ""}));
  auto pick = [&](const std::string& id, const char* day, const char* time) {
    tap(d->trigger(id));
    // This local hides the fixture's file picker of the same name inside the lambda.
    auto* picker = window.findChild<DateTimePickerDialog*>();
    ASSERT_NE(picker, nullptr);
    picker->switchMode();
    picker->dateField()->setText(QString::fromLatin1(day));
    picker->timeField()->setText(QString::fromLatin1(time));
    picker->submit();
    test::settle();
  };
  pick("t0", "2024-05-03", "09:30:00");
  // An exit not after the entry suggests and fills nothing.
  pick("t1", "2024-05-03", "09:30:00");
  EXPECT_EQ(holdingFields(), (QStringList{"", "", "", "", ""}));
  // Typing in an unrelated field makes the dialog work out its derived values again; with equal
  // times, hold must still get none.
  type(d, "note", QStringLiteral("x"));
  EXPECT_EQ(d->values().count("hold"), 0u);
  pick("t1", "2024-05-03", "11:35:00");
  // From 09:30 to 11:35 is 2 hours and 5 minutes, which fill the third and fourth fields. Units
  // that come to zero are left blank instead of showing 0.
  EXPECT_EQ(holdingFields(), (QStringList{"", "", "2", "5", ""}));
  // The pickers alone fill nothing; the next typed change does.
  EXPECT_EQ(d->values().count("hold"), 0u);
  type(d, "note", QStringLiteral("y"));
  EXPECT_EQ(d->trigger("hold")->text(), QStringLiteral("2h 5m"));
}

}  // namespace
}  // namespace vp::state_tests
