#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <mutex>

#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "sheet_dialogs_fixture.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state_tests {
namespace {

class CreateSheetDialogTest : public SheetDialogsTest {
 protected:
  CreateSheetDialog* open(CreateSheetDialogOptions options = {}) {
    results.clear();
    closed = false;
    showCreateSheetDialog(&window, c(), options, [this](std::optional<std::string> id) {
      results.push_back(id);
      closed = true;
    });
    test::settle();
    return window.findChild<CreateSheetDialog*>();
  }
  void tapCard(CreateSheetDialog* d, SheetCreationMode mode) {
    QTest::mouseClick(d->modeCard(mode), Qt::LeftButton);
    test::settle();
  }
  void typeName(CreateSheetDialog* d, const QString& name) {
    d->nameField()->clear();
    QTest::keyClicks(d->nameField(), name);
  }
  // Taps "Create" and waits for the worker's answer.
  void create(CreateSheetDialog* d) {
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(closed || !d->creating(), 10000);
    test::settle();
  }
  int64_t sheets() { return count("SELECT COUNT(*) FROM sheets"); }
  int64_t templates() { return count("SELECT COUNT(*) FROM table_templates"); }

  std::vector<std::optional<std::string>> results;
  bool closed = false;
};

TEST_F(CreateSheetDialogTest, CurrencyStartsFromTheDefaultAndCustomCodesOpenInCustomMode) {
  struct Case {
    const char* stored;  // the preference, or none
    const char* currency;
    bool custom;
    const char* shown;
    const char* customText;
  } cases[] = {
      {"CHF", "CHF", true, "Custom…", "CHF"},
      {"EUR", "EUR", false, "€ EUR", ""},
      {"ETH", "ETH", false, "Ξ ETH", ""},
      {nullptr, "USD", false, "$ USD", ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.currency);
    container.reset();
    if (tc.stored) prefs->setString("default_currency", tc.stored);
    else prefs->remove("default_currency");
    auto* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currency(), tc.currency);
    EXPECT_EQ(d->customMode(), tc.custom);
    EXPECT_EQ(d->currencyField()->shownText(), QString::fromUtf8(tc.shown));
    EXPECT_EQ(d->customCodeField()->isVisibleTo(d), tc.custom);
    EXPECT_EQ(d->customCodeField()->text(), tc.customText);
    EXPECT_TRUE(d->nameField()->hasFocus());
    delete barrier();
    test::settle();
  }
}

TEST_F(CreateSheetDialogTest, CustomCodesAreTrimmedUpperCasedAtMostSixAndAnEmptyFieldKeepsTheLast) {
  auto* d = open();
  // The list opens above the dialog, not behind it.
  QTest::mouseClick(d->currencyField(), Qt::LeftButton);
  ASSERT_TRUE(d->currencyField()->isOpen());
  EXPECT_TRUE(onTop(d->currencyField()->listPanel()));
  d->currencyField()->closeList();
  EXPECT_EQ(listLabels(d->currencyField()),
            (QStringList{"$ USD", "€ EUR", "£ GBP", "₮ USDT", "₿ BTC", "Ξ ETH", "Custom…"}));
  choose(d->currencyField(), QStringLiteral("Custom…"));
  EXPECT_TRUE(d->customMode());
  EXPECT_TRUE(d->customCodeField()->isVisibleTo(d));
  EXPECT_TRUE(d->customCodeField()->text().isEmpty());
  EXPECT_EQ(d->currency(), "USD");
  EXPECT_EQ(d->currencyField()->shownText(), QString::fromUtf8("$ USD"));

  QTest::keyClicks(d->customCodeField(), QStringLiteral(" chf "));
  EXPECT_EQ(d->currency(), "CHF");
  EXPECT_EQ(d->currencyField()->shownText(), QString::fromUtf8("Custom…"));
  d->customCodeField()->clear();
  QTest::keyClicks(d->customCodeField(), QStringLiteral("abcdefg"));
  EXPECT_EQ(d->customCodeField()->text(), "abcdef");
  EXPECT_EQ(d->currency(), "ABCDEF");
  d->customCodeField()->selectAll();
  QTest::keyClick(d->customCodeField(), Qt::Key_Backspace);
  EXPECT_EQ(d->currency(), "ABCDEF");
  QTest::keyClicks(d->customCodeField(), QStringLiteral("   "));
  EXPECT_EQ(d->currency(), "ABCDEF");

  choose(d->currencyField(), QString::fromUtf8("£ GBP"));
  EXPECT_FALSE(d->customMode());
  EXPECT_EQ(d->currency(), "GBP");
  EXPECT_TRUE(d->customCodeField()->text().isEmpty());
  EXPECT_FALSE(d->customCodeField()->isVisibleTo(d));

  // The typed code is what the sheet gets.
  choose(d->currencyField(), QStringLiteral("Custom…"));
  QTest::keyClicks(d->customCodeField(), QStringLiteral("sek"));
  typeName(d, QStringLiteral("Nordic"));
  create(d);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(db->sheetsDao().getSheet(*results[0])->defaultCurrency, std::optional<std::string>("SEK"));
}

TEST_F(CreateSheetDialogTest, CreateMakesTheSheetCurrentAndDefaultWithItsOwnTemplate) {
  struct Case {
    SheetCreationMode mode;
    size_t columns;
  } cases[] = {{SheetCreationMode::defaultColumns, 33}, {SheetCreationMode::empty, 0}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(int(tc.mode));
    auto* d = open();
    tapCard(d, tc.mode);
    EXPECT_EQ(d->mode(), tc.mode);
    typeName(d, QStringLiteral("  Live Account  "));
    // Enter in the name field does not create.
    QTest::keyClick(d->nameField(), Qt::Key_Return);
    test::settle();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(d->creating());
    create(d);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    const auto sheet = db->sheetsDao().getSheet(*results[0]);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, "Live Account");
    EXPECT_TRUE(sheet->isDefault);
    EXPECT_EQ(sheet->defaultCurrency, std::optional<std::string>("USD"));
    const auto tpl = db->templateDao().getTemplate(sheet->templateId);
    EXPECT_EQ(tpl->name, "Live Account Template");
    EXPECT_TRUE(tpl->isAutoGenerated);
    EXPECT_EQ(db->templateDao().getColumnsForTemplate(tpl->id).size(), tc.columns);
    EXPECT_EQ(c().read(state::selectedSheetIdProvider), sheet->id);
    EXPECT_EQ(c().read(state::selectedTemplateIdProvider), tpl->id);
    const auto& current = c().read(state::currentSheetProvider);
    ASSERT_TRUE(current.value && *current.value);
    EXPECT_EQ((*current.value)->id, sheet->id);
    EXPECT_EQ(barrier(), nullptr);
  }
  // Neither auto-generated template is offered by "From Template" next time.
  auto* d = open();
  tapCard(d, SheetCreationMode::fromTemplate);
  EXPECT_EQ(listLabels(d->templateField()), QStringList{"Mine"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(CreateSheetDialogTest, BlankNamesAndMissingTemplatesWriteNothingAndKeepTheDialog) {
  conn().run("UPDATE table_templates SET deleted_at = 1");
  const int64_t before = sheets();
  auto* d = open();
  tapCard(d, SheetCreationMode::fromTemplate);
  EXPECT_TRUE(d->noTemplatesLabel()->isVisibleTo(d));
  EXPECT_EQ(d->noTemplatesLabel()->text(), "No templates available.");
  EXPECT_FALSE(d->templateField()->isVisibleTo(d));

  typeName(d, QStringLiteral("   "));
  QTest::mouseClick(d->createButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(d->creating());
  EXPECT_TRUE(snackTexts().isEmpty());

  typeName(d, QStringLiteral("Swing"));
  QTest::mouseClick(d->createButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(snackTexts(), QStringList{"Please select a template."});
  // Snack bars ignore the pointer, so their place in the window's stack is what counts.
  EXPECT_TRUE(stackedAbove(window.findChild<QLabel*>(QStringLiteral("vpSnackBar")), barrier()));
  EXPECT_FALSE(d->creating());
  EXPECT_FALSE(closed);
  EXPECT_EQ(sheets(), before);
  EXPECT_NE(barrier(), nullptr);
}

TEST_F(CreateSheetDialogTest, FromTemplatePreviewsTheChosenTemplatesLiveColumnsInOrder) {
  addColumn("b", "", "text", 1);
  addColumn("a", "", "text", 0);
  conn().run("INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, created_at, "
             "updated_at, deleted_at) VALUES ('gone', 'tpl', 'gone', 'text', 2, 0, 0, 5)");
  addTemplate("t2", "Futures");
  addColumn("x", "", "text", 0, "t2");
  addTemplate("auto", "Auto", false, false, /*autoGenerated=*/true);
  auto* d = open();
  // The first template's preview is ready before the mode is chosen.
  EXPECT_EQ(d->selectedTemplateId(), std::optional<std::string>("tpl"));
  ASSERT_EQ(d->previewColumns().size(), 2u);
  EXPECT_EQ(d->previewColumns()[0].id, "a");
  tapCard(d, SheetCreationMode::fromTemplate);
  EXPECT_EQ(d->templateField()->shownText(), "Mine");
  EXPECT_EQ(listLabels(d->templateField()), (QStringList{"Mine", "Futures"}));
  choose(d->templateField(), QStringLiteral("Futures"));
  EXPECT_EQ(d->selectedTemplateId(), std::optional<std::string>("t2"));
  ASSERT_EQ(d->previewColumns().size(), 1u);
  EXPECT_EQ(d->previewColumns()[0].id, "x");
  EXPECT_EQ(d->templateField()->shownText(), "Futures");

  delete barrier();
  enableSync();
  container.reset();  // the sync override takes effect with a new container
  d = open();
  tapCard(d, SheetCreationMode::fromTemplate);
  choose(d->templateField(), QStringLiteral("Futures"));
  typeName(d, QStringLiteral("Shared"));
  create(d);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(db->sheetsDao().getSheet(*results[0])->templateId, "t2");
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 3);
  // The new sheet silently, then the previous default, which wakes the pusher.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'sheets'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'table_templates'"), 0);
}

TEST_F(CreateSheetDialogTest, HiddenCurrencyAndBrokerOpenersGetTheirSheets) {
  prefs->setString("default_currency", "GBP");
  auto* d = open({std::nullopt, std::nullopt, /*hideCurrency=*/true});
  EXPECT_EQ(d->currencyField(), nullptr);
  EXPECT_EQ(d->customCodeField(), nullptr);
  typeName(d, QStringLiteral("Imported"));
  create(d);
  ASSERT_TRUE(results.at(0));
  EXPECT_EQ(db->sheetsDao().getSheet(*results[0])->defaultCurrency, std::optional<std::string>("GBP"));

  container.reset();
  prefs->remove("default_currency");
  d = open({std::nullopt, std::nullopt, true});
  typeName(d, QStringLiteral("Imported 2"));
  create(d);
  ASSERT_TRUE(results.at(0));
  EXPECT_EQ(db->sheetsDao().getSheet(*results[0])->defaultCurrency, std::optional<std::string>("USD"));

  d = open({std::string("ibkr"), std::string("conn-7"), false});
  typeName(d, QStringLiteral("IBKR"));
  create(d);
  ASSERT_TRUE(results.at(0));
  const auto sheet = db->sheetsDao().getSheet(*results[0]);
  EXPECT_EQ(sheet->brokerType, std::optional<std::string>("ibkr"));
  EXPECT_EQ(sheet->brokerConnectionId, std::optional<std::string>("conn-7"));
  EXPECT_TRUE(sheet->isDefault);
  EXPECT_EQ(db->sheetsDao().getDefaultSheet(kUser)->id, sheet->id);
}

TEST_F(CreateSheetDialogTest, AFailedCreateKeepsTheDialogAsItWasAndARetryMakesOneOfEach) {
  const int64_t sheetsBefore = sheets(), templatesBefore = templates();
  conn().execute("CREATE TRIGGER fail BEFORE INSERT ON sheets BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  auto* d = open();
  typeName(d, QStringLiteral("Retry Me"));
  create(d);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(d->creating());
  EXPECT_FALSE(d->createButton()->isLoading());
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts()[0].startsWith("Failed to create sheet: ")) << snackTexts()[0].toStdString();
  EXPECT_TRUE(snackTexts()[0].contains("disk full"));
  EXPECT_EQ(d->nameField()->text(), "Retry Me");
  EXPECT_EQ(sheets(), sheetsBefore);
  EXPECT_EQ(templates(), templatesBefore);

  conn().execute("DROP TRIGGER fail");
  create(d);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]);
  EXPECT_EQ(sheets(), sheetsBefore + 1);
  EXPECT_EQ(templates(), templatesBefore + 1);
}

TEST_F(CreateSheetDialogTest, CreateIgnoresTapsWhileItRunsAndFinishesWhenTheDialogIsGone) {
  const int64_t before = sheets();
  auto* d = open();
  typeName(d, QStringLiteral("Fast"));
  {
    // The worker's write waits for the connection until the taps are done, however fast
    // it would be: the dialog is gone before it ends.
    std::unique_lock holdWrites(conn().mutex());
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    EXPECT_TRUE(d->creating());
    EXPECT_TRUE(d->createButton()->isLoading());
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    // A tap outside closes the dialog while the write goes on.
    QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  QTRY_COMPARE_WITH_TIMEOUT(sheets(), before + 1, 10000);
  QTRY_VERIFY_WITH_TIMEOUT(c().read(state::selectedSheetIdProvider).has_value(), 10000);
  test::settle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]);
  EXPECT_TRUE(snackTexts().isEmpty()) << snackTexts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(db->sheetsDao().getDefaultSheet(kUser)->name, "Fast");
}

TEST_F(CreateSheetDialogTest, PicturesOfEachMode) {
  addColumn("entry", "ENTRY_DATETIME", "datetime", 0);
  addColumn("ticker", "TICKER", "autocomplete", 1);
  addColumn("direction", "DIRECTION", "dropdown", 2);
  addColumn("net", "PNL_NET", "number", 3);
  addColumn("setup", "SETUP", "dropdown", 4);
  addColumn("notes", "NOTES", "longtext", 5);
  conn().run("UPDATE template_columns SET display_name = CASE id WHEN 'entry' THEN 'Entry Date, Time' WHEN 'ticker' "
             "THEN 'Ticker' WHEN 'direction' THEN 'Direction' WHEN 'net' THEN 'Net PnL' WHEN 'setup' THEN 'Setup' "
             "ELSE 'Notes' END");
  auto* d = open();
  typeName(d, QStringLiteral("2025 Futures"));
  grab(QStringLiteral("create_sheet_default_columns"));
  tapCard(d, SheetCreationMode::empty);
  grab(QStringLiteral("create_sheet_empty"));
  QTest::mouseClick(d->currencyField(), Qt::LeftButton);
  grab(QStringLiteral("create_sheet_currency_list"));
  d->currencyField()->closeList();
  tapCard(d, SheetCreationMode::fromTemplate);
  choose(d->currencyField(), QStringLiteral("Custom…"));
  QTest::keyClicks(d->customCodeField(), QStringLiteral("chf"));
  grab(QStringLiteral("create_sheet_from_template_custom_currency"));
  delete barrier();
  prefs->setString("default_currency", "EUR");
  container.reset();
  conn().run("UPDATE table_templates SET deleted_at = 1");
  d = open({std::nullopt, std::nullopt, true});
  tapCard(d, SheetCreationMode::fromTemplate);
  grab(QStringLiteral("create_sheet_hidden_currency_no_templates"));
}

// The app's window sizes (and one too short for the dialog), the blurred host, several
// templates and one of 33 columns: the picker and its chips stay inside the dialog, and
// Cancel and Create stay clear and clickable.
TEST_F(CreateSheetDialogTest, FromTemplateKeepsThePickerInsideAndCancelAndCreateClearInTheAppsWindowSizes) {
  static const char* const kNames[] = {
      "Entry Date, Time", "Exit Date, Time", "Ticker", "Direction", "Entry Price", "Exit Price", "Quantity",
      "Gross PnL", "Fees", "Net PnL", "Planned Risk", "Net R", "Holding Time", "Setup", "Timeframe",
      "Session", "Emotion", "Mistakes", "Rating", "Account", "Strategy", "Market Condition", "Confluence",
      "Entry Reason", "Exit Reason", "Stop Loss", "Take Profit", "Max Adverse Excursion",
      "Max Favourable Excursion", "Utilisation", "Risk Load", "Screenshots", "Notes"};
  for (int i = 0; i < 33; ++i) {
    addColumn("c" + std::to_string(i), "", "text", i);
    conn().run("UPDATE template_columns SET display_name = ? WHERE id = ?", std::string(kNames[i]),
               "c" + std::to_string(i));
  }
  for (const char* name : {"Futures", "Options", "Swing"}) {
    addTemplate(std::string("t-") + name, name);
    for (int i = 0; i < 4; ++i) addColumn(std::string(name) + std::to_string(i), "", "text", i, std::string("t-") + name);
  }
  struct Size {
    int width, height;
  } sizes[] = {{1280, 800}, {1920, 1080}, {1100, 600}};  // the last one too short: the body scrolls
  for (const auto& size : sizes) {
    const QString tag = QStringLiteral("%1x%2").arg(size.width).arg(size.height);
    SCOPED_TRACE(tag.toStdString());
    window.resize(size.width, size.height);
    test::settle();
    for (const bool viaCreate : {false, true}) {
      auto* d = open();
      ASSERT_NE(d, nullptr);
      typeName(d, QStringLiteral("Big template"));
      tapCard(d, SheetCreationMode::fromTemplate);
      // A short template first, then the long one: the dialog grows with the chips.
      choose(d->templateField(), QStringLiteral("Futures"));
      choose(d->templateField(), QStringLiteral("Mine"));
      ASSERT_EQ(d->previewColumns().size(), 33u);
      auto* cancel = d->findChild<SecondaryButton*>();
      auto* create = d->createButton();
      ASSERT_NE(cancel, nullptr);
      auto* scroll = d->findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      const auto inDialog = [d](QWidget* w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
      // What of the picker shows is what its scroll area shows.
      const QRect picker = inDialog(d->templateField()->parentWidget()).intersected(inDialog(scroll->viewport()));
      EXPECT_FALSE(picker.isEmpty());
      for (QWidget* button : {static_cast<QWidget*>(cancel), static_cast<QWidget*>(create)}) {
        EXPECT_FALSE(inDialog(scroll).intersects(inDialog(button))) << ss(button->objectName());
        EXPECT_FALSE(picker.intersects(inDialog(button)));
        EXPECT_TRUE(d->rect().contains(inDialog(button)));
        EXPECT_TRUE(onTop(button));
      }
      // Laid out as built, nothing squeezed or stretched: the title 22 px from the top, the
      // body 16 px under it, the buttons 24 px under the body.
      auto* title = d->findChild<QLabel*>(QStringLiteral("dialogTitle"));
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(inDialog(title).top(), 22);
      EXPECT_EQ(inDialog(scroll).top() - (inDialog(title).bottom() + 1), 16);
      EXPECT_EQ(inDialog(create).top() - (inDialog(scroll).bottom() + 1), 24);
      EXPECT_EQ(inDialog(cancel).top() - (inDialog(scroll).bottom() + 1), 24);
      // The whole dialog is inside the window.
      EXPECT_TRUE(window.rect().contains(QRect(d->mapTo(&window, QPoint(0, 0)), d->size())));
      if (!viaCreate) grab(QStringLiteral("create_sheet_from_template_33_columns_") + tag);
      // A click at the button's centre, as the window routes it.
      QWidget* target = viaCreate ? static_cast<QWidget*>(create) : cancel;
      const QPoint centre = target->mapTo(&window, target->rect().center());
      QWidget* hit = window.childAt(centre);
      ASSERT_NE(hit, nullptr);
      QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, centre));
      QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
      test::settle();
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0].has_value(), viaCreate);
    }
  }
}

}  // namespace
}  // namespace vp::state_tests
