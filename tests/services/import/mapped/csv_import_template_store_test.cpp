/*
 * Saves CSV import templates through the store's create, overwrite, rename and delete functions,
 * then reads the raw row back to see what each call changed and what it left alone. The stored row
 * is also turned into an `ImportTemplate` and applied to a file's header list, which ties saving
 * to later use. Sync queue counts show when a write is meant for upload, and that depends on the
 * `SyncService` passed in; several tests pass null and look just at the row.
 */
#include "services/import/mapped/csv_import_template_store.h"

#include <gtest/gtest.h>

#include "data/database/daos/csv_import_templates_dao.h"
#include "data/database/daos/template_dao.h"
#include "services/import/mapped/import_template.h"
#include "services/sync_service.h"
#include "../inserter/import_db_fixture.h"

namespace vp::import_tests {
namespace {

class CsvImportTemplateStoreTest : public ImportDbTest {
 protected:
  // The tests rely on the order of the three mappings: index 1 is the one with a value map, and
  // the last one is the placeholder that a `pop_back` removes.
  CsvImportTemplateValues values() {
    CsvImportTemplateValues v;
    v.delimiter = ";";
    v.headerRowIndex = 2;
    v.fallbackCurrency = "EUR";
    v.timezone = "Europe/Berlin";
    v.dateFormat = "day-first";
    ColumnMapping ticker;
    ticker.sourceIndex = 0;
    // The blanks around the name are deliberate: a file header written `symbol` has to match it,
    // so matching must ignore both case and outer spaces.
    ticker.sourceHeader = " Symbol ";
    ticker.targetColumnId = "c_ticker";
    ticker.targetSemanticType = "TICKER";
    ticker.dataType = "text";
    ColumnMapping side;
    side.sourceIndex = 1;
    side.sourceHeader = "Side";
    side.targetColumnId = "c_dir";
    side.targetSemanticType = "DIRECTION";
    side.valueMap = std::map<std::string, std::string>{{"B", "Long"}, {"S", "Short"}};
    ColumnMapping placeholder;
    // An index of -1 means that no file column feeds this mapping. It also has no target column
    // id, so it checks that such unset fields survive encoding.
    placeholder.sourceIndex = -1;
    placeholder.sourceHeader = "Entry Time";
    placeholder.targetSemanticType = "ENTRY_DATETIME";
    placeholder.isAutoCreate = true;
    v.mappings = {ticker, side, placeholder};
    return v;
  }
  // Reads a row even after it was deleted, which the delete test needs; `value()` throws if no row
  // has this id.
  db::CsvImportTemplate row(const std::string& id) { return db->csvImportTemplatesDao().getTemplateRaw(id).value(); }
  int64_t queued() { return count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'csv_import_templates'"); }
};

TEST_F(CsvImportTemplateStoreTest, SavedTemplateRoundTripsAndAppliesToReorderedFile) {
  const std::string id = createCsvImportTemplate(*db, nullptr, "u1", "Broker A", values());
  const auto saved = row(id);
  EXPECT_EQ(saved.name, "Broker A");
  EXPECT_EQ(saved.delimiter, ";");
  EXPECT_EQ(saved.headerRowIndex, 2);
  EXPECT_EQ(saved.fallbackCurrency, "EUR");
  EXPECT_EQ(saved.timezone, "Europe/Berlin");
  EXPECT_EQ(saved.dateFormat, "day-first");
  // Compares the decoded mappings as a whole, so a field lost in the JSON round trip shows up
  // here.
  EXPECT_EQ(decodeMappings(saved), values().mappings);

  addColumn("c_ticker", "TICKER", 0);
  addColumn("c_dir", "DIRECTION", 1);
  const auto columns = db->templateDao().getColumnsForTemplate("tpl");
  // The ticker was saved at index 0 but its header now stands at index 2, so the result must
  // follow the header and not the saved index. `Qty` has no mapping, and the placeholder finds
  // neither a header nor a column, which leaves two results.
  const auto applied =
      ImportTemplateApplier::apply(columns, {"Qty", "side", "symbol"}, ImportTemplate::fromRow(saved));
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].sourceIndex, 2);
  EXPECT_EQ(applied[0].targetColumnId, "c_ticker");
  EXPECT_EQ(applied[1].sourceIndex, 1);
  EXPECT_EQ(applied[1].targetColumnId, "c_dir");
  EXPECT_EQ(applied[1].valueMap, values().mappings[1].valueMap);
}

TEST_F(CsvImportTemplateStoreTest, OverwriteRenameAndDeleteKeepWhatTheyShould) {
  const std::string id = createCsvImportTemplate(*db, nullptr, "u1", "Broker A", values());
  // The clock gives milliseconds while the row's stamps are in seconds, hence the factor of 1000.
  // Moving it by 60 seconds lets the test tell `createdAt` from `updatedAt`.
  setClockForTesting([] { return (kNow + 60) * 1000; });
  CsvImportTemplateValues changed = values();
  changed.mappings.pop_back();
  // An unset value has to clear the stored zone; an overwrite that skipped unset fields would
  // leave "Europe/Berlin" behind.
  changed.timezone.reset();
  overwriteCsvImportTemplate(*db, nullptr, id, changed);
  auto after = row(id);
  EXPECT_EQ(after.name, "Broker A");
  EXPECT_EQ(after.createdAt, kNow);
  EXPECT_EQ(after.updatedAt, kNow + 60);
  EXPECT_EQ(after.timezone, std::nullopt);
  EXPECT_EQ(decodeMappings(after).size(), 2u);

  renameCsvImportTemplate(*db, nullptr, id, "Broker B");
  EXPECT_EQ(row(id).name, "Broker B");
  EXPECT_EQ(row(id).mappingsJson, after.mappingsJson);

  deleteCsvImportTemplate(*db, nullptr, id);
  // The row stays in the table and is only marked as deleted.
  EXPECT_TRUE(row(id).deletedAt);
}

TEST_F(CsvImportTemplateStoreTest, EachWriteIsQueuedOnlyWhileSignedIn) {
  // Built without a user id, the service counts as signed out: the writes still reach the local
  // table but add nothing to the queue.
  SyncService signedOut(*db);
  const std::string a = createCsvImportTemplate(*db, &signedOut, "u1", "A", values());
  renameCsvImportTemplate(*db, &signedOut, a, "A2");
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(row(a).name, "A2");

  SyncService signedIn(*db, std::string("u1"));
  const std::string b = createCsvImportTemplate(*db, &signedIn, "u1", "B", values());
  overwriteCsvImportTemplate(*db, &signedIn, b, values());
  renameCsvImportTemplate(*db, &signedIn, b, "B2");
  deleteCsvImportTemplate(*db, &signedIn, b);
  // Create, overwrite, rename and delete give one entry each; they are not folded together
  // although they concern the same record.
  EXPECT_EQ(queued(), 4);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT record_id) FROM sync_queue"), 1);
}

TEST_F(CsvImportTemplateStoreTest, MalformedStoredMappingsApplyToNothing) {
  // The texts cover no text, a valid empty list, a wrong top-level type, a parse failure and a
  // field of the wrong type.
  for (const char* text : {"", "[]", "{}", "not json", "[{\"sourceIndex\":\"x\"}]"}) {
    SCOPED_TRACE(text);
    const std::string id = createCsvImportTemplate(*db, nullptr, "u1", "X", values());
    // Writes the text straight into the table, as the store's own functions take typed mappings
    // and could not produce it.
    conn().run("UPDATE csv_import_templates SET mappings_json = ? WHERE id = ?", std::string(text), id);
    const auto saved = row(id);
    EXPECT_TRUE(decodeMappings(saved).empty());
    EXPECT_TRUE(ImportTemplateApplier::apply({}, {"Symbol"}, ImportTemplate::fromRow(saved)).empty());
  }
}

}  // namespace
}  // namespace vp::import_tests
