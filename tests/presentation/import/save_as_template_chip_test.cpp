#include "presentation/screens/import/save_as_template_chip.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/mapped/csv_import_template_store.h"
#include "state/providers/import_provider.h"

namespace vp::state_tests {
namespace {

db::CsvImportTemplate named(const std::string& name) {
  db::CsvImportTemplate t;
  t.name = name;
  return t;
}

TEST(TemplateNameRulesTest, NextSuffixedName) {
  static const struct {
    const char* name;
    std::vector<std::string> stored;
    const char* expected;
  } cases[] = {
      {"broker a", {"Broker A"}, "broker a (2)"},
      {"Broker A", {"Broker A", "Broker A (2)", "Broker A (3)"}, "Broker A (4)"},
      {"Broker A", {"Broker A", "broker a (3)"}, "Broker A (2)"},
      {"Börse", {"BÖRSE", "BÖRSE (2)"}, "Börse (3)"},
      {"X", {}, "X (2)"},
  };
  for (const auto& k : cases) {
    std::vector<db::CsvImportTemplate> stored;
    for (const auto& s : k.stored) stored.push_back(named(s));
    EXPECT_EQ(nextSuffixedName(k.name, stored), k.expected) << k.name;
  }
  std::vector<db::CsvImportTemplate> full = {named("N")};
  for (int n = 2; n <= 999; ++n) full.push_back(named("N (" + std::to_string(n) + ")"));
  EXPECT_EQ(nextSuffixedName("N", full), "N (copy)");
}

TEST(TemplateNameRulesTest, ValidNames) {
  static const struct {
    QString text;
    bool valid, tooLong;
  } cases[] = {
      {"", false, false},
      {"   \t ", false, false},
      {"A", true, false},
      {QString(50, 'x'), true, false},
      {"  " + QString(50, 'x') + "  ", true, false},
      {QString(51, 'x'), false, true},
      {QString::fromUtf8("Börse Ünïcode 日本"), true, false},
      // 50 characters outside the basic plane: 100 UTF-16 units, still within the limit.
      {QString::fromUtf8("😀").repeated(50), true, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(isValidTemplateName(k.text), k.valid) << k.text.toStdString();
    EXPECT_EQ(isTemplateNameTooLong(k.text), k.tooLong) << k.text.toStdString();
  }
}

class SaveTemplateTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    ASSERT_TRUE(c().notifier(state::importNotifierProvider).parseFileContent("Symbol;Qty\nES;1\n"));
    c().notifier(state::importFallbackCurrencyProvider).set(std::string("USD"));
  }
  SaveAsTemplateChip* chip() {
    if (!_chip) {
      _chip = new SaveAsTemplateChip(c(), c().read(state::importPreviewProvider), &window);
      _chip->move(40, 40);
      _chip->resize(_chip->sizeHint());
      _chip->show();
      (void)c().read(state::userCsvImportTemplatesProvider);
      test::settle();
    }
    return _chip;
  }
  std::string store(const std::string& name) {
    CsvImportTemplateValues v;
    v.delimiter = "\t";
    v.headerRowIndex = 3;
    v.fallbackCurrency = "EUR";
    v.timezone = "Europe/Berlin";
    v.dateFormat = "DD/MM/YYYY";
    return createCsvImportTemplate(*db, nullptr, kUser, name, v);
  }
  std::vector<db::CsvImportTemplate> stored() {
    std::vector<db::CsvImportTemplate> out;
    std::vector<std::string> ids;
    {
      auto st = conn().prepare("SELECT id FROM csv_import_templates WHERE deleted_at IS NULL ORDER BY rowid");
      while (st.step()) ids.push_back(st.columnText(0));
    }
    for (const auto& id : ids)
      if (auto t = db->csvImportTemplatesDao().getTemplateRaw(id)) out.push_back(*t);
    return out;
  }
  std::optional<db::CsvImportTemplate> storedNamed(const std::string& name) {
    for (auto& t : stored())
      if (t.name == name) return t;
    return std::nullopt;
  }
  NameTemplateDialog* nameDialog() { return window.findChild<NameTemplateDialog*>(); }
  QString nameInUseText() {
    auto* l = window.findChild<QLabel*>(QStringLiteral("vpNameInUseText"));
    return l ? l->text() : QString();
  }
  void clickButton(const QString& label) {
    auto* b = window.findChild<QWidget*>(label);
    ASSERT_TRUE(b) << "no button " << label.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void typeAndSave(const QString& text) {
    QTest::mouseClick(chip(), Qt::LeftButton);
    QTest::qWait(50);
    ASSERT_TRUE(nameDialog());
    QTest::keyClicks(nameDialog()->field(), text);
    QTest::keyClick(nameDialog()->field(), Qt::Key_Return);
    QTest::qWait(250);
  }
  SaveAsTemplateChip* _chip = nullptr;
};

TEST_F(SaveTemplateTest, TheNameFieldStopsAtFiftyOneAndTrims) {
  QTest::mouseClick(chip(), Qt::LeftButton);
  QTest::qWait(50);
  auto* d = nameDialog();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->field()->hasFocus());
  EXPECT_FALSE(d->saveButton()->isEnabled());
  QTest::keyClicks(d->field(), QString(55, 'n'));
  EXPECT_EQ(d->field()->text().size(), 51);
  EXPECT_FALSE(d->saveButton()->isEnabled());
  EXPECT_TRUE(d->tooLongLabel()->isVisible());
  grab("save_template_too_long");
  QTest::keyClick(d->field(), Qt::Key_Return);
  QTest::qWait(50);
  EXPECT_TRUE(nameDialog());  // Enter does nothing while the name is invalid
  QTest::keyClick(d->field(), Qt::Key_Backspace);
  EXPECT_TRUE(d->saveButton()->isEnabled());
  EXPECT_FALSE(d->tooLongLabel()->isVisible());
  d->field()->setText(QStringLiteral("   Acme Broker  "));
  QTest::keyClick(d->field(), Qt::Key_Return);
  QTest::qWait(250);
  EXPECT_FALSE(nameDialog());
  auto saved = storedNamed("Acme Broker");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->delimiter, ";");
  EXPECT_EQ(saved->fallbackCurrency, "USD");
  EXPECT_FALSE(saved->timezone);    // never picked
  EXPECT_FALSE(saved->dateFormat);  // never picked
  EXPECT_EQ(chip()->savedName(), "Acme Broker");
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Saved template \"Acme Broker\""))) << snackTexts().join("|").toStdString();
  grab("save_template_saved");
}

TEST_F(SaveTemplateTest, AClashAsksAndKeepBothNumbers) {
  store("Broker A");
  typeAndSave(QStringLiteral("broker a"));
  EXPECT_EQ(nameInUseText(), "A template named \"Broker A\" already exists.");
  grab("save_template_name_in_use");
  clickButton(QStringLiteral("Keep both"));
  QTest::qWait(250);
  EXPECT_TRUE(storedNamed("broker a (2)"));
  EXPECT_EQ(chip()->savedName(), "broker a (2)");

  store("Broker A (2)");
  store("Broker A (3)");
  auto* again = new SaveAsTemplateChip(c(), c().read(state::importPreviewProvider), &window);
  test::settle();
  again->persist(QStringLiteral("Broker A"));
  test::settle();
  clickButton(QStringLiteral("Keep both"));
  QTest::qWait(250);
  EXPECT_TRUE(storedNamed("Broker A (4)"));
}

TEST_F(SaveTemplateTest, OverwriteKeepsTheStoredNameAndReplacesTheRest) {
  const std::string id = store("Broker A");
  c().notifier(state::importTimezoneProvider).set(std::string("America/New_York"));
  typeAndSave(QStringLiteral("BROKER a"));
  clickButton(QStringLiteral("Overwrite"));
  QTest::qWait(250);
  ASSERT_EQ(stored().size(), 1u);
  const auto t = stored().front();
  EXPECT_EQ(t.id, id);
  EXPECT_EQ(t.name, "Broker A");
  EXPECT_EQ(t.delimiter, ";");
  EXPECT_EQ(t.headerRowIndex, 0);
  EXPECT_EQ(t.fallbackCurrency, "USD");
  EXPECT_EQ(t.timezone, "America/New_York");
  EXPECT_FALSE(t.dateFormat);
  EXPECT_NE(t.mappingsJson.find("Symbol"), std::string::npos);
}

TEST_F(SaveTemplateTest, CancelOrABarrierClickSavesNothing) {
  store("Broker A");
  typeAndSave(QStringLiteral("broker a"));
  clickButton(QStringLiteral("Cancel"));
  QTest::qWait(250);
  typeAndSave(QStringLiteral("broker a"));
  QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(250);
  EXPECT_EQ(stored().size(), 1u);
  EXPECT_FALSE(chip()->savedName());
}

TEST_F(SaveTemplateTest, ADatabaseErrorIsShownAndTheChipStaysUnsaved) {
  conn().run("CREATE TRIGGER full BEFORE INSERT ON csv_import_templates BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  typeAndSave(QStringLiteral("Acme"));
  EXPECT_FALSE(chip()->savedName());
  const QStringList snacks = snackTexts();
  ASSERT_EQ(snacks.size(), 1);
  EXPECT_TRUE(snacks.front().startsWith("Save failed: ")) << snacks.front().toStdString();
  EXPECT_TRUE(snacks.front().contains("disk full"));
}

}  // namespace
}  // namespace vp::state_tests
