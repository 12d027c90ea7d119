#include <gtest/gtest.h>

#include "data/database/daos/csv_import_templates_dao.h"
#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

using CsvImportTemplatesDaoTest = SheetDaoTest;

TEST_F(CsvImportTemplatesDaoTest, OverwriteRenameAndDelete) {
  auto& dao = db->csvImportTemplatesDao();
  setNow(10);
  const std::string a = dao.createTemplate("u1", "Broker A", "[]", ";", 2, std::string("USD"),
                                           std::string("Europe/Berlin"), std::string("dd.MM.yyyy"));
  setNow(11);
  const std::string b = dao.createTemplate("u1", "Broker B", "[]", ",", 0);
  std::vector<std::vector<std::string>> seen;
  auto watch = dao.watchTemplatesForUser("u1", [&](const std::vector<CsvImportTemplate>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    seen.push_back(ids);
  });
  EXPECT_EQ(seen.back(), (std::vector<std::string>{b, a}));

  setNow(20);
  EXPECT_EQ(dao.overwriteTemplate(a, "[{}]", "\t", 1, std::nullopt, std::nullopt, std::string("x")), 1);
  auto row = *dao.getTemplateRaw(a);
  EXPECT_EQ(row.name, "Broker A");
  EXPECT_FALSE(row.fallbackCurrency);
  EXPECT_FALSE(row.timezone);
  EXPECT_EQ(row.dateFormat, "x");
  EXPECT_EQ(row.delimiter, "\t");
  EXPECT_EQ(row.headerRowIndex, 1);
  EXPECT_EQ(row.createdAt, 10);
  EXPECT_EQ(row.updatedAt, 20);
  EXPECT_EQ(seen.back(), (std::vector<std::string>{a, b}));

  setNow(30);
  EXPECT_EQ(dao.renameTemplate(b, "Renamed"), 1);
  EXPECT_EQ(seen.back(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(dao.renameTemplate("missing", "x"), 0);
  EXPECT_EQ(dao.overwriteTemplate("missing", "[]", ",", 0, std::nullopt, std::nullopt, std::nullopt), 0);

  dao.softDeleteTemplate(b);
  EXPECT_EQ(seen.back(), (std::vector<std::string>{a}));
  // Writes go by id alone, so a deleted preset can still be renamed; it stays deleted.
  EXPECT_EQ(dao.renameTemplate(b, "Again"), 1);
  EXPECT_EQ(dao.getTemplateRaw(b)->deletedAt, 30);
}

TEST_F(CsvImportTemplatesDaoTest, RawInsertTakesTheDefaults) {
  conn().execute("INSERT INTO csv_import_templates (id, user_id, name, mappings_json, created_at, "
                 "updated_at) VALUES ('r', 'u1', 'R', '[]', 0, 0)");
  auto row = *db->csvImportTemplatesDao().getTemplateRaw("r");
  EXPECT_EQ(row.delimiter, ",");
  EXPECT_EQ(row.headerRowIndex, 0);
}

struct MappingsCase {
  const char* name;
  const char* text;
  size_t count;
};

TEST_F(CsvImportTemplatesDaoTest, MappingsReadBackByTheirRules) {
  const MappingsCase cases[] = {
      {"empty array", "[]", 0},
      {"not JSON", "[{", 0},
      {"an object, not an array", R"({"sourceIndex":0})", 0},
      {"non-objects skipped", R"([1,"x",null,{"sourceIndex":0,"sourceHeader":"A"}])", 1},
      {"sourceIndex not an integer", R"([{"sourceIndex":"0","sourceHeader":"A"}])", 0},
      {"sourceHeader not a string", R"([{"sourceIndex":0,"sourceHeader":3}])", 0},
      {"one bad object voids all", R"([{"sourceIndex":0,"sourceHeader":"A"},{"sourceIndex":1.5,"sourceHeader":"B"}])", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readCsvMappings(c.text).size(), c.count) << c.name;
  }
  auto m = readCsvMappings(R"([{"sourceIndex":2,"sourceHeader":"Sym","targetSemanticType":"TICKER"}])");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["isAutoCreate"], false);
  EXPECT_EQ(m[0]["isAutoSuggested"], false);
  EXPECT_TRUE(m[0]["targetColumnId"].is_null());
  EXPECT_EQ(m[0]["targetSemanticType"], "TICKER");
  EXPECT_EQ(m[0].size(), 10u);
}

}  // namespace
}  // namespace vp::db::sheet_tests
