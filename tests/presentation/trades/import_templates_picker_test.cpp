#include <gtest/gtest.h>

#include <QLineEdit>

#include <fstream>
#include <string>

#include "data/database/daos/csv_import_templates_dao.h"
#include "presentation/screens/import/import_templates_picker_dialog.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "services/import/mapped/csv_import_template_store.h"
#include "state/providers/import_provider.h"
#include "state/providers/trades_table_columns.h"
#include "sheet_dialogs_fixture.h"

namespace vp::state_tests {
namespace {

ColumnMapping mapped(int index, const std::string& header, std::optional<std::string> target) {
  ColumnMapping m;
  m.sourceIndex = index;
  m.sourceHeader = header;
  m.targetColumnId = std::move(target);
  return m;
}

class ImportTemplatesPickerTest : public SheetDialogsTest {
 protected:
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
    if (d) EXPECT_TRUE(QTest::qWaitFor([d] { return d->emptyLabel() || !d->rows().isEmpty(); }, 5000));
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
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
  }
  std::string path(const std::string& name, const std::string& bytes) {
    const auto p = root / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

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
  EXPECT_EQ(names(d), (QStringList{"Comma", "Tabbed"}));
  EXPECT_TRUE(d->rows()[0]->subtitleLabel()->text().startsWith("2 columns \u00B7 CSV \u00B7 Updated Mar "));
  EXPECT_TRUE(d->rows()[1]->subtitleLabel()->text().startsWith("0 columns \u00B7 TSV \u00B7 Updated Mar "));
  EXPECT_TRUE(d->rows()[1]->subtitleLabel()->text().endsWith(", 2024"));
  EXPECT_EQ(d->rows()[1]->renameButton()->toolTip(), "Rename");
  EXPECT_EQ(d->rows()[1]->deleteButton()->toolTip(), "Delete");
  grab("import_templates_picker");

  for (const QString& text : {QString("Tabbed"), QString(""), QString("   ")}) {
    renameTo(d, 1, text);
    EXPECT_EQ(count("SELECT updated_at FROM csv_import_templates WHERE name = 'Tabbed'"), 1709600000)
        << text.toStdString();
  }
  renameTo(d, 1, "  Fresh  ");
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE name = 'Fresh'"), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return names(d) == QStringList({"Fresh", "Comma"}); }, 5000))
      << names(d).join(",").toStdString();
  EXPECT_EQ(window.findChild<ImportTemplatesPickerDialog*>(), d);  // stays open

  QTest::mouseClick(d->rows()[1]->deleteButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->rows().size(), 2);  // asks first
  auto buttons = window.findChildren<PrimaryButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  QTest::mouseClick(buttons.last(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return names(d) == QStringList({"Fresh"}); }, 5000));
  EXPECT_EQ(count("SELECT COUNT(*) FROM csv_import_templates WHERE id = '" + comma + "' AND deleted_at IS NOT NULL"),
            1);
}

TEST_F(ImportTemplatesPickerTest, UnreadableFilesShowTheirSnackBar) {
  const auto row = db->csvImportTemplatesDao().getTemplateRaw(save("T", ",", {mapped(0, "Date", "c1")}, 1)).value();
  struct Case {
    const char* name;
    std::string bytes;
    QString snack;
  };
  const Case cases[] = {
      {"empty.csv", "", "Could not read file"},
      {"binary.csv", std::string("\x01\x00\x02\x00", 4), "No valid columns found in file"},
  };
  for (const auto& c : cases) {
    clearSnacks();
    runTemplateImportFromPath(&window, this->c(), row, path(c.name, c.bytes));
    test::settle();
    EXPECT_TRUE(snackTexts().contains(c.snack)) << c.name << ": " << snackTexts().join("|").toStdString();
  }
}

TEST_F(ImportTemplatesPickerTest, ApplyingFitsTheMappingsToTheFileAndKeepsSettingsTheTemplateLacks) {
  addColumn("c1", "", "text", 0);
  addColumn("c2", "", "number", 1);
  CsvImportTemplateValues values;
  values.mappings = {mapped(0, "Date", "c1"), mapped(1, "Price", "c2")};
  values.timezone = "America/New_York";
  const std::string id = createCsvImportTemplate(*db, nullptr, kUser, "T", values);
  const auto row = db->csvImportTemplatesDao().getTemplateRaw(id).value();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c().read(state::allColumnsProvider).value.has_value(); }, 5000));
  c().notifier(state::importFallbackCurrencyProvider).set(std::string("EUR"));

  runTemplateImportFromPath(&window, c(), row, path("trades.csv", "Date,Qty\n2024-01-02,3\n2024-01-03,4\n"));
  const auto mappings = c().read(state::importMappingsProvider);
  int targeted = 0;
  for (const auto& m : mappings) {
    EXPECT_NE(m.sourceHeader, "Price");
    if (m.targetColumnId) {
      ++targeted;
      EXPECT_EQ(m.sourceHeader, "Date");
      EXPECT_EQ(*m.targetColumnId, "c1");
    }
  }
  EXPECT_EQ(targeted, 1);
  EXPECT_EQ(c().read(state::importFallbackCurrencyProvider), std::optional<std::string>("EUR"));
  EXPECT_EQ(c().read(state::importTimezoneProvider), std::optional<std::string>("America/New_York"));
  test::settle();
}

}  // namespace
}  // namespace vp::state_tests
