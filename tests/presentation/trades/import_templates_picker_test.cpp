/*
 * Drives the picker of saved import templates through its dialogs: listing, renaming, deleting,
 * and applying a template to a file until trades land in the sheet. The fixture swaps the file
 * dialog for a scripted one, and some tests swap in a slow parser. Results are checked both in the
 * widgets and in the database. Parsing runs on another thread, so tests poll with waitFor or
 * qWaitFor instead of looking once. A test that reaches the results dialog several times in one
 * window deletes the dialog layers and clears the import notifier between runs.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QThreadPool>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "data/database/daos/csv_import_templates_dao.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_progress_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/import/import_templates_picker_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/mapped/csv_import_template_store.h"
#include "services/import/reading/content_parser.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/trades_table_columns.h"
#include "sheet_dialogs_fixture.h"
#include "services/platform/worker_pool.h"

namespace vp::state_tests {
namespace {

// A target of nullopt stands for a source column that is known but not mapped. The picker leaves
// such columns out of its count: a template with only one of them reads "0 columns".
ColumnMapping mapped(int index, const std::string& header, std::optional<std::string> target) {
  ColumnMapping m;
  m.sourceIndex = index;
  m.sourceHeader = header;
  m.targetColumnId = std::move(target);
  return m;
}

// The file dialog of a run: the answer or the failure it is set to, each request noted.
class CaseFileDialog : public OpenFileDialog {
 public:
  std::optional<std::string> answer, failure;
  std::vector<OpenFileRequest> requests;
  std::optional<std::string> chooseOpenPath(const OpenFileRequest& request) override {
    // The request is noted before the failure is thrown, so a failing dialog still counts as
    // asked. A set failure wins over a set answer.
    requests.push_back(request);
    if (failure) throw std::runtime_error(*failure);
    return answer;
  }
};

class ImportTemplatesPickerTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(picker));
  }
  void TearDown() override {
    // The parse settings are set through a free function and do not go away with the fixture, so
    // they are reset here or the next test would inherit a slow parser. The pool is then drained
    // and the event loop settled while the window and database still exist, and only after that
    // does the base class tear down.
    import_wizard::setParseSettingsForTesting(std::nullopt);
    vp::workerPool().waitForDone();
    test::settle();
    SheetDialogsTest::TearDown();
  }
  // Looks for a T anywhere below the window, running the event loop for 10 ms between looks, so
  // the default allows 2000 looks. Returns null when time runs out, which callers must check.
  template <class T>
  T* waitFor(int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (auto* w = window.findChild<T*>()) return w;
      QTest::qWait(10);
    }
    return nullptr;
  }
  // Waits until a snack bar shows `text`.
  bool snackShown(const QString& text, int ms = 20000) {
    return QTest::qWaitFor([&] { return snackTexts().contains(text); }, ms);
  }
  bool loadingShown() { return window.findChild<BrokerImportLoadingDialog*>() != nullptr; }
  // Calls `atShow` once, the moment a T is shown: a progress dialog whose import is small is
  // gone again within a few milliseconds, before a look at the window may come round (on a
  // loaded machine a poll's turn of the event loop outlasts it).
  template <class T>
  class OnFirstShow : public QObject {
   public:
    // A filter on the application object sees the events of every widget in its thread, so the
    // dialog need not exist yet. A class template cannot carry Q_OBJECT, and this one needs no
    // signals or slots of its own.
    explicit OnFirstShow(std::function<void()> atShow) : _atShow(std::move(atShow)) { qApp->installEventFilter(this); }
    ~OnFirstShow() override { qApp->removeEventFilter(this); }
    bool seen = false;

   protected:
    bool eventFilter(QObject* object, QEvent* event) override {
      if (!seen && event->type() == QEvent::Show && qobject_cast<T*>(object)) {
        // Set before the callback runs, so that another T shown from within it does not call it a
        // second time.
        seen = true;
        _atShow();
      }
      // False passes the event on, so the dialog still handles its own Show.
      return false;
    }

   private:
    std::function<void()> _atShow;
  };
  // Creates the template through the same function the app's store offers, then overwrites
  // updated_at so that row order and the "Updated" text are fixed. The time is in seconds:
  // 1709600000 falls early on 5 March 2024 in UTC, and still on 4 March further west, so the tests
  // check month and year but not the day.
  std::string save(const std::string& name, const std::string& delimiter, std::vector<ColumnMapping> mappings,
                   int64_t updatedAt) {
    CsvImportTemplateValues values;
    values.delimiter = delimiter;
    values.mappings = std::move(mappings);
    const std::string id = createCsvImportTemplate(*db, nullptr, kUser, name, values);
    conn().run("UPDATE csv_import_templates SET updated_at = ? WHERE id = ?", updatedAt, id);
    return id;
  }
  ImportTemplatesPickerDialog* open() {
    openImportTemplatesPickerDialog(&window, c());
    test::settle();
    auto* d = window.findChild<ImportTemplatesPickerDialog*>();
    // The list fills in after the dialog is shown. Either the empty text or a first row means the
    // load is over.
    if (d) { EXPECT_TRUE(QTest::qWaitFor([d] { return d->emptyLabel() || !d->rows().isEmpty(); }, 5000)); }
    return d;
  }
  QStringList names(ImportTemplatesPickerDialog* d) {
    QStringList out;
    for (auto* r : d->rows()) out << r->nameLabel()->text();
    return out;
  }
  // The topmost layer's field, as the rename dialog shows it.
  void renameTo(ImportTemplatesPickerDialog* d, int row, const QString& text) {
    QTest::mouseClick(d->rows()[row]->renameButton(), Qt::LeftButton);
    test::settle();
    auto fields = window.findChildren<QLineEdit*>();
    ASSERT_FALSE(fields.isEmpty());
    QLineEdit* field = fields.last();
    // The field opens with the current name in it. Clearing it first means that an empty text
    // really submits an empty name, and not the old one.
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
  }
  std::string path(const std::string& name, const std::string& bytes) {
    // Binary mode keeps line ends and byte order marks as given. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before its path is returned.
    const auto p = root / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  // Reads the row afresh on each call, so changes made with SQL after save() reach the import. An
  // unknown id throws from value().
  db::CsvImportTemplate rowOf(const std::string& id) { return db->csvImportTemplatesDao().getTemplateRaw(id).value(); }
  void columnsLoaded() {
    // The provider has no value until its load is done. Tests that map onto columns wait here so
    // that the import does not start without them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c().read(state::allColumnsProvider).value.has_value(); }, 5000));
  }
  // The import state's mappings that reach a column, as "header>column".
  QStringList targeted() {
    // Columns without a target are skipped, so an empty list means that nothing is mapped at all.
    QStringList out;
    for (const auto& m : c().read(state::importMappingsProvider))
      if (m.targetColumnId) out << qs(m.sourceHeader + ">" + *m.targetColumnId);
    return out;
  }
  // Runs the template against a file and waits for the progress dialog to take over.
  ImportResultsDialog* runToResults(const db::CsvImportTemplate& row, const std::string& file) {
    runTemplateImportFromPath(&window, c(), row, file);
    return waitFor<ImportResultsDialog>(60000);
  }

  // The provider override holds the same object, so a test can set the answer or failure at any
  // time before the chain asks for a file.
  std::shared_ptr<CaseFileDialog> picker = std::make_shared<CaseFileDialog>();
};

// The two data rows are the "2" expected in the results tile and in the count of trades.
const char* kPickerTradesCsv = "Date,Symbol,Qty\n2024-01-02,AAPL,3\n2024-01-03,MSFT,4\n";

TEST_F(ImportTemplatesPickerTest, WithoutTemplatesShowsTheTwoLineText) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->emptyLabel(), nullptr);
  EXPECT_EQ(d->emptyLabel()->text(),
            "No saved templates yet.\nSave a mapping during your next CSV import to see it here.");
  EXPECT_TRUE(d->rows().isEmpty());
  grab("import_templates_picker_empty");
}

TEST_F(ImportTemplatesPickerTest, RowsRenameAndDelete) {
  save("Tabbed", "\t", {mapped(0, "Date", std::nullopt)}, 1709600000);
  const std::string comma = save("Comma", ";", {mapped(0, "Date", "c1"), mapped(1, "Qty", "c2")}, 1709700000);
  auto* d = open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rows().size(), 2);
  // The newest update comes first: Comma was stamped 100000 seconds after Tabbed. Its subtitle
  // counts two mapped columns, and a semicolon delimiter still reads "CSV"; only the tab turns it
  // into "TSV".
  EXPECT_EQ(names(d), (QStringList{"Comma", "Tabbed"}));
  EXPECT_TRUE(d->rows()[0]->subtitleLabel()->text().startsWith("2 columns \u00B7 CSV \u00B7 Updated Mar "));
  EXPECT_TRUE(d->rows()[1]->subtitleLabel()->text().startsWith("0 columns \u00B7 TSV \u00B7 Updated Mar "));
  EXPECT_TRUE(d->rows()[1]->subtitleLabel()->text().endsWith(", 2024"));
  EXPECT_EQ(d->rows()[1]->renameButton()->toolTip(), "Rename");
  EXPECT_EQ(d->rows()[1]->deleteButton()->toolTip(), "Delete");
  grab("import_templates_picker");

  // The unchanged name, an empty one and one of blanks must not be written. The query finds the
  // row by its old name and compares the seeded timestamp, so either a new name or a needless
  // write would show.
  for (const QString& text : {QString("Tabbed"), QString(""), QString("   ")}) {
    renameTo(d, 1, text);
    EXPECT_EQ(count("SELECT updated_at FROM csv_import_templates WHERE name = 'Tabbed'"), 1709600000)
        << text.toStdString();
  }
  // The blanks around the name are trimmed before it is stored. The write also renews updated_at,
  // which moves the row from second to first place.
  renameTo(d, 1, "  Fresh  ");
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE name = 'Fresh'"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return names(d) == QStringList({"Fresh", "Comma"}); }, 5000))
      << names(d).join(",").toStdString();
  EXPECT_EQ(window.findChild<ImportTemplatesPickerDialog*>(), d);  // stays open

  // Index 1 is Comma by now, since the rename changed the order.
  QTest::mouseClick(d->rows()[1]->deleteButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->rows().size(), 2);  // asks first
  auto buttons = window.findChildren<PrimaryButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  QTest::mouseClick(buttons.last(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return names(d) == QStringList({"Fresh"}); }, 5000));
  // Deleting only stamps deleted_at: the row stays in the table and the list leaves it out.
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE id = '" + comma + "' AND deleted_at IS NOT NULL"),
            1);
}

TEST_F(ImportTemplatesPickerTest, ARefusedRenameOrDeleteSaysSoInRed) {
  save("Tabbed", "\t", {mapped(0, "Date", std::nullopt)}, 1709600000);
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // From here each UPDATE of the table aborts with this message, while reads still work. The
  // trigger comes after save(), which does an UPDATE itself. It stops the delete as well, because
  // deleting a template is also an UPDATE.
  conn().run("CREATE TRIGGER refuse_presets BEFORE UPDATE ON csv_import_templates BEGIN "
             "SELECT RAISE(ABORT, 'disk is full'); END");
  renameTo(d, 0, "Fresh");
  // The filter keeps only the messages that hold the database's reason. If there are none, the
  // joined text is empty and the check fails.
  EXPECT_TRUE(snackTexts().filter("disk is full").join("|").startsWith("Failed to rename template: ")) << snackTexts().join("|").toStdString();
  // In words: no code, no statement.
  for (const QString& text : snackTexts()) {
    EXPECT_FALSE(text.contains("SQLite")) << text.toStdString();
    EXPECT_FALSE(text.contains("UPDATE")) << text.toStdString();
    EXPECT_FALSE(text.contains("csv_import_templates")) << text.toStdString();
  }
  // The failed write keeps the rename dialog open with what was typed.
  auto fields = window.findChildren<QLineEdit*>();
  ASSERT_FALSE(fields.isEmpty());
  EXPECT_TRUE(fields.last()->isVisible());
  EXPECT_EQ(fields.last()->text(), "Fresh");
  SecondaryButton* cancel = nullptr;
  for (auto* b : window.findChildren<SecondaryButton*>())
    if (b->isVisible()) cancel = b;  // the newest: the rename dialog's "Cancel"
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  test::settle();
  QTest::mouseClick(d->rows()[0]->deleteButton(), Qt::LeftButton);
  test::settle();
  auto buttons = window.findChildren<PrimaryButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  QTest::mouseClick(buttons.last(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(snackTexts().filter("Failed to delete template: ").join("|").contains("disk is full")) << snackTexts().join("|").toStdString();
  // The refused delete must leave the row both under its old name and without a deletion stamp.
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE name = 'Tabbed' AND deleted_at IS NULL"), 1);
  conn().run("DROP TRIGGER refuse_presets");
  // Once the write goes through, the dialog closes.
  renameTo(d, 0, "Fresh");
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE name = 'Fresh' AND deleted_at IS NULL"), 1);
  // A closed dialog's field may still exist for a while, so the check is that none is visible, not
  // that none is found.
  bool fieldShown = false;
  for (auto* f : window.findChildren<QLineEdit*>()) fieldShown = fieldShown || f->isVisible();
  EXPECT_FALSE(fieldShown);
  EXPECT_EQ(window.findChild<ImportTemplatesPickerDialog*>(), d);
}

TEST_F(ImportTemplatesPickerTest, UnreadableFilesShowTheirSnackBar) {
  const auto row = db->csvImportTemplatesDao().getTemplateRaw(save("T", ",", {mapped(0, "Date", "c1")}, 1)).value();
  struct Case {
    const char* name;
    std::string bytes;
    QString snack;
  };
  // The length is passed for the binary case because its bytes contain zeros; without it the
  // string would end at the first one.
  const Case cases[] = {
      {"empty.csv", "", "Could not read file"},
      {"binary.csv", std::string("\x01\x00\x02\x00", 4), "No valid columns found in file"},
  };
  for (const auto& c : cases) {
    clearSnacks();
    // The loop variable c hides the fixture's method of that name, hence this->c().
    runTemplateImportFromPath(&window, this->c(), row, path(c.name, c.bytes));
    EXPECT_TRUE(snackShown(c.snack)) << c.name << ": " << snackTexts().join("|").toStdString();
    EXPECT_FALSE(loadingShown()) << c.name;
    EXPECT_FALSE(window.findChild<ImportProgressDialog*>()) << c.name;
  }
  // A path that does not exist gives the same message as an empty file. Clearing first keeps the
  // last case's message from passing for this one.
  clearSnacks();
  runTemplateImportFromPath(&window, this->c(), row, (root / "missing.csv").string());
  EXPECT_TRUE(snackShown("Could not read file")) << snackTexts().join("|").toStdString();
}

TEST_F(ImportTemplatesPickerTest, ApplyingFitsTheMappingsToTheFileAndKeepsSettingsTheTemplateLacks) {
  addColumn("c1", "", "text", 0);
  addColumn("c2", "", "number", 1);
  CsvImportTemplateValues values;
  // The template and the file share only "Date": "Price" is missing from the file and "Qty" from
  // the template. The template names a time zone but no currency, so the EUR set below has to
  // survive while the time zone is taken over.
  values.mappings = {mapped(0, "Date", "c1"), mapped(1, "Price", "c2")};
  values.timezone = "America/New_York";
  const std::string id = createCsvImportTemplate(*db, nullptr, kUser, "T", values);
  const auto row = db->csvImportTemplatesDao().getTemplateRaw(id).value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c().read(state::allColumnsProvider).value.has_value(); }, 5000));
  c().notifier(state::importFallbackCurrencyProvider).set(std::string("EUR"));

  // What the progress dialog is handed, read as it shows, before its import starts.
  std::vector<ColumnMapping> mappings;
  std::optional<std::string> currency, timezone;
  // Declared after the variables its callback writes to, so it is destroyed, and its filter
  // removed, before they are.
  OnFirstShow<ImportProgressDialog> progress([&] {
    mappings = c().read(state::importMappingsProvider);
    currency = c().read(state::importFallbackCurrencyProvider);
    timezone = c().read(state::importTimezoneProvider);
  });
  runTemplateImportFromPath(&window, c(), row, path("trades.csv", "Date,Qty\n2024-01-02,3\n2024-01-03,4\n"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return progress.seen; }, 20000)) << snackTexts().join("|").toStdString();
  int targeted = 0;
  for (const auto& m : mappings) {
    // "Price" must be gone altogether, whereas "Qty" may be listed as long as it has no target.
    EXPECT_NE(m.sourceHeader, "Price");
    if (m.targetColumnId) {
      ++targeted;
      EXPECT_EQ(m.sourceHeader, "Date");
      EXPECT_EQ(*m.targetColumnId, "c1");
    }
  }
  EXPECT_EQ(targeted, 1);
  EXPECT_EQ(currency, std::optional<std::string>("EUR"));
  EXPECT_EQ(timezone, std::optional<std::string>("America/New_York"));
  // Waits for the import to end, so that it is not still running when the fixture is torn down.
  EXPECT_TRUE(waitFor<ImportResultsDialog>(60000));
  test::settle();
}

// A tap on a row, as a user goes through it: the picker closes, the destination, the file
// dialog, the loading dialog while the worker reads and parses, then progress and results.
TEST_F(ImportTemplatesPickerTest, ARowTapRunsTheWholeChainIntoTheCurrentSheet) {
  addColumn("c1", "ENTRY_DATETIME", "datetime", 0);
  addColumn("c2", "TICKER", "text", 1);
  addColumn("c3", "QUANTITY", "number", 2);
  save("Broker", ",", {mapped(0, "Date", "c1"), mapped(1, "Symbol", "c2"), mapped(2, "Qty", "c3")}, 1709600000);
  columnsLoaded();
  picker->answer = path("trades.csv", kPickerTradesCsv);
  // The real parser runs after a pause of 150 ms, which keeps the loading dialog up long enough
  // for a poll to see it. The time-out of 10000 ms is far above that pause.
  import_wizard::setParseSettingsForTesting(import_wizard::ParseSettings{
      [](std::string_view text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return parseContent(text);
      },
      10000});
  auto* d = open();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rows().size(), 1);
  QTest::mouseClick(d->rows()[0], Qt::LeftButton, {}, QPoint(40, 20));
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  // Closed (its fade may still run) before the destination dialog.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<ImportTemplatesPickerDialog*>(); }, 2000));
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return loadingShown(); }, 5000));  // parsing runs off the UI thread
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].allowedExtensions, (std::vector<std::string>{"csv", "tsv"}));
  auto* results = waitFor<ImportResultsDialog>(60000);
  ASSERT_TRUE(results);
  EXPECT_FALSE(loadingShown());
  // All three mappings reach the import state in the file's order, so the fitting dropped none of
  // them.
  EXPECT_EQ(targeted(), (QStringList{"Date>c1", "Symbol>c2", "Qty>c3"}));
  EXPECT_EQ(results->tiles().front(), (QPair<QString, QString>{"Imported", "2"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), 2);
  grab("import_templates_picker_results");
}

// Other ways out of the chain: the file dialog failing or closed, and a cancelled destination.
TEST_F(ImportTemplatesPickerTest, FilePickerErrorsAndCancelsStopTheChain) {
  save("T", ",", {mapped(0, "Date", "c1")}, 1);
  struct Case {
    const char* name;
    std::optional<std::string> failure;
    std::optional<std::string> answer;
    bool cancelDestination;
    QString snack;  // empty: nothing shown
  };
  // A dialog closed without a choice may answer nullopt or an empty path, and both end the chain
  // silently. Only the thrown error is shown, with its text after the prefix.
  const Case cases[] = {
      {"picker throws", "no display", std::nullopt, false, "File picker error: no display"},
      {"no file", std::nullopt, std::nullopt, false, ""},
      {"empty path", std::nullopt, std::string(), false, ""},
      {"destination cancelled", std::nullopt, std::nullopt, true, ""},
  };
  for (const auto& k : cases) {
    clearSnacks();
    picker->answer = k.answer;
    picker->failure = k.failure;
    picker->requests.clear();
    auto* d = open();
    ASSERT_NE(d, nullptr) << k.name;
    // Applies the template directly, without a click on the row; the destination dialog follows
    // just the same.
    d->applyTemplate(rowOf(d->rows()[0]->templateId()));
    auto* target = waitFor<ImportTargetDialog>();
    ASSERT_TRUE(target) << k.name;
    if (k.cancelDestination) {
      QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(4, 4));
    } else {
      QTest::mouseClick(target->continueButton(), Qt::LeftButton);
    }
    test::settle();
    // The destination is asked for before the file, so cancelling it means that the file dialog is
    // never requested.
    EXPECT_EQ(picker->requests.size(), k.cancelDestination ? 0u : 1u) << k.name;
    EXPECT_EQ(snackTexts(), k.snack.isEmpty() ? QStringList() : QStringList{k.snack}) << k.name;
    EXPECT_FALSE(loadingShown()) << k.name;
    EXPECT_FALSE(window.findChild<ImportProgressDialog*>()) << k.name;
    // Deleted at once and not left to close, so that the next case's findChild cannot return a
    // dialog from this one.
    for (auto* layer : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"))) delete layer;
  }
}

// Saved mappings that cannot be decoded are an empty list: the run ends in the results.
TEST_F(ImportTemplatesPickerTest, UndecodableSavedMappingsEndInNoColumnsMapped) {
  addColumn("c1", "", "text", 0);
  const std::string id = save("T", ",", {mapped(0, "Date", "c1")}, 1);
  columnsLoaded();
  const std::string file = path("trades.csv", kPickerTradesCsv);
  // In turn: no JSON at all, an object where an array is expected, an empty text, an array whose
  // items are not objects, and an object whose index is a string. Each must count as no mappings,
  // without an error that stops the run.
  for (const char* stored : {"not json", "{\"sourceHeader\":\"Date\"}", "", "[1, \"x\"]",
                             "[{\"sourceIndex\":\"zero\"}]"}) {
    conn().run("UPDATE csv_import_templates SET mappings_json = ? WHERE id = ?", std::string(stored), id);
    auto* results = runToResults(rowOf(id), file);
    ASSERT_TRUE(results) << stored;
    EXPECT_TRUE(targeted().isEmpty()) << stored;
    EXPECT_TRUE(results->errorLines().join("|").contains("No columns mapped"))
        << stored << ": " << results->errorLines().join("|").toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), 0) << stored;
    for (auto* layer : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"))) delete layer;
    // Empties the import state, so that the next round's checks cannot read what this one left.
    c().notifier(state::importNotifierProvider).clear();
    test::settle();
  }
}

// Files in other encodings are decoded as the wizard decodes them, so their headers match.
TEST_F(ImportTemplatesPickerTest, NonUtf8FilesAreDecodedBeforeTheMappingsAreFitted) {
  addColumn("c1", "", "text", 0);
  addColumn("c2", "", "number", 1);
  const std::string id = save("T", ",", {mapped(0, "Date", "c1"), mapped(1, "Pr\u00E9is", "c2")}, 1);
  columnsLoaded();
  // Writes the byte order mark and then each 16-bit unit as two bytes. U+00E9 splits into hi 00
  // and lo E9, giving 00 E9 in big endian and E9 00 in little endian. The braces build a string of
  // exactly two chars, so zero bytes are kept.
  auto utf16 = [](const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t ch : text) {
      const char hi = char(ch >> 8), lo = char(ch & 0xFF);
      bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
  };
  const std::u16string text = u"Date,Pr\u00E9is\n2024-01-02,3\n2024-01-03,4\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The same table in four encodings. In the Latin-1 case a lone E9 byte followed by "i" is not
  // valid UTF-8, so the header matches only if the decoder falls back. The byte order mark of the
  // last case is a literal of its own because the "Da" of "Date" would otherwise be read as more
  // hex digits of the escape.
  const Case cases[] = {
      {"utf16le.csv", utf16(text, false)},
      {"utf16be.csv", utf16(text, true)},
      {"latin1.csv", "Date,Pr\xE9is\n2024-01-02,3\n2024-01-03,4\n"},
      {"utf8bom.csv", "\xEF\xBB\xBF" "Date,Pr\xC3\xA9is\n2024-01-02,3\n2024-01-03,4\n"},
  };
  for (const auto& k : cases) {
    clearSnacks();
    runTemplateImportFromPath(&window, c(), rowOf(id), path(k.name, k.bytes));
    // A two-row run may be over by the first look: its results dialog says it started too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<ImportProgressDialog*>() || window.findChild<ImportResultsDialog*>(); }, 20000))
        << k.name << ": " << snackTexts().join("|").toStdString();
    // The accented header must match the template's spelling after decoding, and a byte order mark
    // must not stick to "Date", or that column would lose its target.
    EXPECT_EQ(targeted(), (QStringList{"Date>c1", "Pr\u00E9is>c2"})) << k.name;
    ASSERT_TRUE(waitFor<ImportResultsDialog>(60000)) << k.name;
    for (auto* layer : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"))) delete layer;
    c().notifier(state::importNotifierProvider).clear();
    test::settle();
  }
}

// A parse past the time-out reports it once; its late preview neither opens the progress
// dialog nor lands in the import state.
// A slow machine's parse of a good file is waited for, however long it takes: the wizard's
// time-out (here far shorter than the parse) plays no part in a template's import.
TEST_F(ImportTemplatesPickerTest, ASlowParseIsWaitedForAndImports) {
  addColumn("c1", "ENTRY_DATETIME", "datetime", 0);
  const std::string id = save("T", ",", {mapped(0, "Date", "c1")}, 1);
  columnsLoaded();
  import_wizard::setParseSettingsForTesting(import_wizard::ParseSettings{
      [](std::string_view text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return parseContent(text);
      },
      50});
  auto* results = runToResults(rowOf(id), path("slow.csv", kPickerTradesCsv));
  ASSERT_TRUE(results) << snackTexts().join("|").toStdString();
  // Parsing takes at least 400 ms against a limit of 50 ms, so a time-out that did apply would
  // show up here as a snack bar.
  EXPECT_TRUE(snackTexts().isEmpty()) << snackTexts().join("|").toStdString();
  EXPECT_FALSE(loadingShown());
  EXPECT_EQ(results->tiles().front(), (QPair<QString, QString>{"Imported", "2"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), 2);
}

// The rename and delete dialogs open above the picker, which stays below and open.
TEST_F(ImportTemplatesPickerTest, RenameAndDeleteDialogsStackOverThePicker) {
  save("T", ",", {mapped(0, "Date", "c1")}, 1);
  auto* d = open();
  ASSERT_NE(d, nullptr);
  // The starting point: with only the picker open, its button is on top. The same check is
  // expected to fail under each dialog and to hold again once it has closed.
  ASSERT_TRUE(onTop(d->rows()[0]->renameButton()));
  for (int which = 0; which < 2; ++which) {
    auto* button = which == 0 ? d->rows()[0]->renameButton() : d->rows()[0]->deleteButton();
    // Layers are compared as direct children of the window. The one that is in the second list but
    // not in the first belongs to the dialog just opened.
    const auto before = window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"),
                                                      Qt::FindDirectChildrenOnly);
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
    const auto after = window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"),
                                                     Qt::FindDirectChildrenOnly);
    ASSERT_EQ(after.size(), before.size() + 1) << which;
    QWidget* top = nullptr;
    for (auto* layer : after)
      if (!before.contains(layer)) top = layer;
    ASSERT_TRUE(top);
    // Climbs from the picker to its ancestor directly below the window, since stacking order is
    // defined among siblings and the new layer is one at that level.
    QWidget* pickerLayer = d->parentWidget();
    while (pickerLayer && pickerLayer->parentWidget() != &window) pickerLayer = pickerLayer->parentWidget();
    EXPECT_TRUE(stackedAbove(top, pickerLayer)) << which;
    EXPECT_FALSE(onTop(d->rows()[0]->renameButton())) << which;
    auto* cancel = top->findChild<SecondaryButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(onTop(cancel)) << which;
    if (which == 0) grab("import_templates_picker_rename");
    else grab("import_templates_picker_delete");
    QTest::mouseClick(cancel, Qt::LeftButton);
    test::settle();
    // Gives the closed dialog time to fade out; until then its layer could still cover the button.
    QTest::qWait(300);
    EXPECT_EQ(window.findChild<ImportTemplatesPickerDialog*>(), d) << which;
    EXPECT_TRUE(onTop(d->rows()[0]->renameButton())) << which;
  }
  // Both dialogs were cancelled, so the template must have kept its name and must not be marked
  // deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE deleted_at IS NULL AND name = 'T'"), 1);
}

}  // namespace
}  // namespace vp::state_tests
