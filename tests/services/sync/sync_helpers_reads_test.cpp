/*
 * Checks how cloud rows in JSON become database records, mostly through one table of cases. A case
 * patches a minimal valid row, runs it through the table's deserialiser and then looks for
 * fragments in the record's text form, or expects a CloudRowError that names the offending key.
 * The remaining tests cover what the case table does not express well: the exact error message,
 * non-finite numbers, very deep nesting and direct calls to the statistics time parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/database/tables/broker_connections.h"
#include "services/sync_row_fields.h"
#include "support/sync_row_cases.h"

namespace vp {
namespace {

// Holds a SyncRowZone for the length of each test. Several expected instants depend on the local
// zone: "2025-01-15T11:00:00" without a zone has to give 1736935200, which is 10:00 UTC, so it is
// read as Berlin winter time.
class SyncReads : public ::testing::Test {
  test::SyncRowZone _zone;
};

// A deserialiser whose record is shown in its text form ("TradesCompanion(id: Value(t), ...)").
using Reader = std::function<std::string(const Json&)>;

// Hides the record type behind a plain function from JSON to text, so rows of all the tables fit
// into one list of cases. An exception from the deserialiser passes through unchanged, which the
// failure cases rely on.
template <class R, class C>
Reader reader(const db::Table<R, C>& table, C (*deserialize)(const Json&)) {
  // The table is captured by reference and must outlive the returned reader; the deserialiser is a
  // plain function pointer and is copied.
  return [&table, deserialize](const Json& row) { return table.toText(deserialize(row)); };
}

// The smallest valid row of each table; a case changes keys of it.
const char* const kTrade = R"({"id":"t","user_id":"u","created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
const char* const kFill = R"({"id":"f","trade_id":"t","user_id":"u","fill_time":"2025-01-15T10:00:00Z","side":"BUY",
  "price":1.5,"quantity":1,"created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
// Two ids are all a statistics row needs; it has no created_at or updated_at that must be present.
const char* const kStats = R"({"trade_id":"t","user_id":"u"})";
const char* const kSheet = R"({"id":"s","user_id":"u","template_id":"tpl","name":"N","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";
const char* const kColumn = R"({"id":"c","template_id":"tpl","display_name":"D","data_type":"text","sort_order":1,
  "created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
const char* const kConnection = R"({"id":"b","user_id":"u","broker_type":"x","display_name":"X","credential_ref":"r",
  "created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
const char* const kProp = R"({"id":"p","user_id":"u","template_id":"tpl","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";
const char* const kCsv = R"({"id":"m","user_id":"u","name":"N","mappings_json":"{}","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";
const char* const kCustom = R"({"id":"cc","user_id":"u","display_name":"D","data_type":"text",
  "created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
const char* const kSetup = R"({"id":"su","user_id":"u","identifier":"I","name":"N","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";
// There is no updated_at here because a screenshot row may lack it or carry null, unlike the rows
// above that include it.
const char* const kSetupImage = R"({"id":"si","setup_id":"su","user_id":"u","storage_path":"k","file_name":"f.png",
  "created_at":"2025-01-15T10:00:00Z"})";
const char* const kRelationship = R"({"id":"r","mentor_id":"m","student_id":"s","invite_code":"C",
  "created_at":"2025-01-15T10:00:00Z","updated_at":"2025-01-15T10:00:00Z"})";
const char* const kInvite = R"({"id":"i","mentor_id":"m","code":"C","created_at":"2025-01-15T10:00:00Z"})";
const char* const kPrivacy = R"({"trade_id":"t","user_id":"u","created_at":"2025-01-15T10:00:00Z"})";
// is_shared is left out on purpose, so that the default case can show what its absence means.
const char* const kShare = R"({"id":"sh","connection_id":"r","sheet_id":"s","created_at":"2025-01-15T10:00:00Z"})";
const char* const kStudy = R"({"id":"st","user_id":"u","name":"N","template_id":"tpl","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";
const char* const kEntry = R"({"id":"e","study_id":"st","user_id":"u","created_at":"2025-01-15T10:00:00Z",
  "updated_at":"2025-01-15T10:00:00Z"})";

// A case either succeeds or fails: when failKey is set, expect is not looked at. In the patch,
// null and "<absent>" are different inputs, the first storing a JSON null and the second removing
// the key.
struct ReadCase {
  const char* name;
  Reader read;
  const char* base;
  const char* patch;  // keys set over the base row; the value "<absent>" removes the key
  // A fragment has to begin at a field name, since hasField accepts a match only after a space or
  // an opening bracket.
  std::vector<const char*> expect = {};  // fragments of the record's text
  const char* failKey = nullptr;         // when set, the row must fail on this key
};

// Built once, on the first call, and shared afterwards. In the expected texts Value(null) means
// the field is set to null, while Value.absent() means the record says nothing about the column,
// so a write from it leaves the local value alone.
const std::vector<ReadCase>& readCases() {
  using namespace db;
  // The cell map is lenient about type but strict about text: a null, number or list in data gives
  // {}, whereas a string must parse to an object, so "" and "[1]" fail. original_data is the
  // reverse, accepted as text and refused as an object. Integers must be written as integers: 3
  // passes, but 3.0, 1e3 and "3" fail.
  static const auto trade = reader(tradesTable(), &deserializeTrade);
  // Real columns accept integers, so a price of 5 becomes 5.0, but not text. A null commission
  // falls back to 0.0, while a null side fails the row.
  static const auto fill = reader(tradeFillsTable(), &deserializeTradeFill);
  // A time of day is placed on the UTC day of its hint. With entry_at 2025-01-17T23:30Z
  // (1737156600) that day starts at 1737072000, and 9:05 adds 32700, giving 1737104700. With only
  // the date 2025-01-17 the hint is Berlin midnight, 1737068400, which is still 16 January in UTC;
  // that day starts at 1736985600, so the result is 1737018300. Without a usable hint the time
  // counts from zero, and 24:30 simply becomes 88200.
  static const auto stats = reader(tradeStatsDataTable(), &deserializeTradeStats);
  // Columns such as type, icon and color must stay absent and not null, or a pull would wipe what
  // is stored for them locally. import_settings is refused when it arrives as an object.
  static const auto sheet = reader(sheetsTable(), &deserializeSheet);
  // dropdown_options may be an array or text holding one, and its elements must be strings. A bare
  // number gives an empty list, but a list of numbers or text holding an object fails. The colour
  // and category maps follow the same pattern with objects.
  static const auto column = reader(templateColumnsTable(), &deserializeTemplateColumn);
  // A sub_broker_id sent by the cloud is left out of the record, so it cannot replace the local
  // one. A missing credential_ref fails the row instead of getting a default.
  static const auto connection = reader(brokerConnectionsTable(), &deserializeBrokerConnection);
  // Missing limits get fixed defaults, and integers are widened, so 3000 reads as 3000.0. For
  // instruments, a missing key stays null, a number gives an empty list, and text that is not
  // JSON, such as "ES,NQ", fails.
  static const auto prop = reader(propSettingsTable(), &deserializePropSettings);
  // mappings_json has to arrive as text; the object {} is refused although the text "{}" is fine.
  static const auto csv = reader(csvImportTemplatesTable(), &deserializeCsvImportTemplate);
  // Here dropdown_options is text only. The array that a template column accepts under the same
  // key fails the row, so the two readers cannot be swapped.
  static const auto custom = reader(userCustomColumnsTable(), &deserializeUserCustomColumn);
  // A missing sort_order becomes 0 here, where a trade keeps null and a template column fails.
  static const auto setup = reader(setupsTable(), &deserializeSetup);
  // The two annotation columns stay absent, so reading a screenshot row does not clear local
  // annotations.
  static const auto setupImage = reader(setupImagesTable(), &deserializeSetupImage);
  // menteeId is filled from student_id, which is required. A row that carries only mentee_id fails
  // on student_id; there is no fallback between the two keys.
  static const auto relationship = reader(mentorRelationshipsTable(), &deserializeMentorRelationship);
  // A null max_uses stays null and is not turned into a number, while a missing uses count starts
  // at 0.
  static const auto invite = reader(inviteCodesTable(), &deserializeInviteCode);
  // A row without is_private counts as private, so a missing flag never exposes a trade.
  static const auto privacy = reader(tradePrivacyTableTable(), &deserializeTradePrivacy);
  // The existence of a share row is taken as shared unless the flag says otherwise.
  static const auto share = reader(sharedTradeSheetsTable(), &deserializeSharedTradeSheet);
  // Study dates honour a zone when there is one: midnight on 2025-03-01 is 1740783600 as Berlin
  // time and 1740787200 with a "Z", one hour later.
  static const auto study = reader(researchStudiesTable(), &deserializeResearchStudy);
  // Stricter than a trade's cell map: a missing data gives {}, but a number or a list fails the
  // row where a trade would read {}.
  static const auto entry = reader(researchEntriesTable(), &deserializeResearchEntry);
  // Timestamps are whole seconds, with fractions cut and not rounded: 10:00:00.999Z stays
  // 1736935200. Hour 24 is accepted as the start of the next day, so 2025-01-15T24:00:00Z is
  // 1736985600, but 30 February is refused and does not roll over into March.
  static const std::vector<ReadCase> cases = {
      // Trades: defaults, the cell map's forms, integer strictness.
      {"trade defaults", trade, kTrade, "{}",
       {"context: Value(live)", "source: Value(manual)", "isEdited: Value(false)", "data: Value({})",
        "sheetId: Value(null)", "sortOrder: Value(null)", "deletedAt: Value(null)", "entryTimezone: Value.absent()"}},
      {"trade data null", trade, kTrade, R"({"data":null})", {"data: Value({})"}},
      {"trade data number", trade, kTrade, R"({"data":5})", {"data: Value({})"}},
      {"trade data list", trade, kTrade, R"({"data":[1,2]})", {"data: Value({})"}},
      {"trade data object", trade, kTrade, R"({"data":{"b":1,"a":"x"}})", {R"(data: Value({"b":1,"a":"x"}))"}},
      {"trade data string", trade, kTrade, R"({"data":"{\"b\":1,\"a\":\"x\"}"})", {R"(data: Value({"b":1,"a":"x"}))"}},
      {"trade data string not JSON", trade, kTrade, R"({"data":"{oops"})", {}, "data"},
      {"trade data empty string", trade, kTrade, R"({"data":""})", {}, "data"},
      {"trade data string holding a list", trade, kTrade, R"({"data":"[1]"})", {}, "data"},
      {"trade template_id dropped", trade, kTrade, R"({"template_id":"tpl9"})", {"id: Value(t)"}},
      {"trade sort_order 3", trade, kTrade, R"({"sort_order":3})", {"sortOrder: Value(3)"}},
      {"trade sort_order 3.0", trade, kTrade, R"({"sort_order":3.0})", {}, "sort_order"},
      {"trade sort_order 1e3", trade, kTrade, R"({"sort_order":1e3})", {}, "sort_order"},
      {"trade sort_order as text", trade, kTrade, R"({"sort_order":"3"})", {}, "sort_order"},
      {"trade integer past 64 bits", trade, kTrade, R"({"verification_version":18446744073709551615})", {},
       "verification_version"},
      {"trade is_edited 1", trade, kTrade, R"({"is_edited":1})", {}, "is_edited"},
      {"trade is_edited text", trade, kTrade, R"({"is_edited":"true"})", {}, "is_edited"},
      {"trade array where text is expected", trade, kTrade, R"({"sheet_id":["s"]})", {}, "sheet_id"},
      {"trade number where text is expected", trade, kTrade, R"({"external_id":7})", {}, "external_id"},
      {"trade without id", trade, kTrade, R"({"id":"<absent>"})", {}, "id"},
      {"trade with null user", trade, kTrade, R"({"user_id":null})", {}, "user_id"},
      {"trade without created_at", trade, kTrade, R"({"created_at":"<absent>"})", {}, "created_at"},
      {"trade created_at empty", trade, kTrade, R"({"created_at":""})", {}, "created_at"},
      {"trade created_at 30 February", trade, kTrade, R"({"created_at":"2025-02-30T10:00:00Z"})", {}, "created_at"},
      {"trade created_at time only", trade, kTrade, R"({"created_at":"T10:00"})", {}, "created_at"},
      {"trade created_at as number", trade, kTrade, R"({"created_at":1736935200})", {}, "created_at"},
      {"trade created_at end of day", trade, kTrade, R"({"created_at":"2025-01-15T24:00:00Z"})",
       {"createdAt: Value(1736985600)"}},
      {"trade date-time without zone is Berlin wall time", trade, kTrade, R"({"deleted_at":"2025-01-15T11:00:00"})",
       {"deletedAt: Value(1736935200)"}},
      {"trade date-time fraction dropped", trade, kTrade, R"({"deleted_at":"2025-01-15T10:00:00.999Z"})",
       {"deletedAt: Value(1736935200)"}},
      {"trade original_data text", trade, kTrade, R"({"original_data":"{\"c1\":\"11\"}"})",
       {R"(originalData: Value({"c1":"11"}))"}},
      {"trade original_data object", trade, kTrade, R"({"original_data":{"c1":"11"}})", {}, "original_data"},
      {"trade original_data text not an object", trade, kTrade, R"({"original_data":"[1]"})", {}, "original_data"},
      // Fills.
      {"fill defaults", fill, kFill, R"({"commission":null})",
       {"commission: Value(0.0)", "source: Value(api_sync)", "quantity: Value(1.0)"}},
      {"fill integer price", fill, kFill, R"({"price":5})", {"price: Value(5.0)"}},
      {"fill without price", fill, kFill, R"({"price":"<absent>"})", {}, "price"},
      {"fill price as text", fill, kFill, R"({"price":"5"})", {}, "price"},
      {"fill side null", fill, kFill, R"({"side":null})", {}, "side"},
      // Statistics rows: the three instants never fail the row.
      {"stats defaults and columns kept locally", stats, kStats,
       R"({"sheet_id":"s9","exit_time":"2025-01-15T10:00:00Z","mae_r":1.5,"total_fee":2.0,"asset":"x"})",
       {"usePlannedRisk: Value(false)", "sheetId: Value.absent()", "exitTime: Value.absent()", "maeR: Value.absent()",
        "totalFee: Value.absent()", "asset: Value.absent()", "entryAt: Value(null)", "entryDate: Value(null)",
        "entryTime: Value(null)"}},
      {"stats time on the day of entry_at", stats, kStats,
       R"({"entry_at":"2025-01-17T23:30:00.000Z","entry_time":"9:05"})",
       {"entryTime: Value(1737104700)", "entryAt: Value(1737156600)"}},
      {"stats time without a hint", stats, kStats, R"({"entry_at":"yesterday","entry_time":"9:05"})",
       {"entryTime: Value(32700)", "entryAt: Value(null)"}},
      {"stats time with seconds and fraction", stats, kStats, R"({"entry_time":"07:30:15.250"})",
       {"entryTime: Value(27015)"}},
      {"stats time past midnight carries", stats, kStats, R"({"entry_time":"24:30"})", {"entryTime: Value(88200)"}},
      {"stats minutes past 59 carry", stats, kStats, R"({"entry_time":"10:75:00"})", {"entryTime: Value(40500)"}},
      // A date alone is local midnight: east of UTC that is the UTC day before.
      {"stats time on a date-only hint", stats, kStats, R"({"entry_date":"2025-01-17","entry_time":"9:05"})",
       {"entryDate: Value(1737068400)", "entryTime: Value(1737018300)"}},
      {"stats date as a number", stats, kStats, R"({"entry_date":20250117})", {"entryDate: Value(1737068400)"}},
      {"stats unreadable texts", stats, kStats, R"({"entry_date":"soon","entry_time":"noon","entry_at":[1]})",
       {"entryDate: Value(null)", "entryTime: Value(null)", "entryAt: Value(null)"}},
      {"stats blank text", stats, kStats, R"({"entry_time":"   "})", {"entryTime: Value(null)"}},
      {"stats one_to_one as text", stats, kStats, R"({"one_to_one":"yes"})", {}, "one_to_one"},
      {"stats quantity 2.5", stats, kStats, R"({"quantity":2.5})", {}, "quantity"},
      // Sheets keep their local-only columns.
      {"sheet first pull", sheet, kSheet, "{}",
       {"isDefault: Value(false)", "usePlannedRisk: Value(false)", "type: Value.absent()", "icon: Value.absent()",
        "entryCount: Value.absent()", "description: Value.absent()", "color: Value.absent()",
        "filterTicker: Value.absent()", "filterDateFrom: Value.absent()", "filterDateTo: Value.absent()"}},
      {"sheet import settings object", sheet, kSheet, R"({"import_settings":{"a":1}})", {}, "import_settings"},
      // Template columns: structured lists and maps.
      {"column defaults", column, kColumn, "{}",
       {"width: Value(120)", "isVisible: Value(true)", "isRequired: Value(false)", "formula: Value(null)",
        "dropdownOptions: Value(null)", "isBrokerLocked: Value(false)"}},
      {"column options array", column, kColumn, R"({"dropdown_options":["a","b"]})",
       {R"(dropdownOptions: Value(["a","b"]))"}},
      {"column options string", column, kColumn, R"({"dropdown_options":"[\"a\",\"b\"]"})",
       {R"(dropdownOptions: Value(["a","b"]))"}},
      {"column options number", column, kColumn, R"({"dropdown_options":4})", {"dropdownOptions: Value([])"}},
      {"column options of numbers", column, kColumn, R"({"dropdown_options":[1]})", {}, "dropdown_options"},
      {"column options string of an object", column, kColumn, R"({"dropdown_options":"{}"})", {}, "dropdown_options"},
      {"column colours number", column, kColumn, R"({"dropdown_option_colors":5})",
       {"dropdownOptionColors: Value({})"}},
      {"column colours string", column, kColumn, R"({"dropdown_option_categories":"{\"a\":\"x\"}"})",
       {R"(dropdownOptionCategories: Value({"a":"x"}))"}},
      {"column colours not texts", column, kColumn, R"({"dropdown_option_colors":{"a":1}})", {},
       "dropdown_option_colors"},
      {"column formula null", column, kColumn, R"({"formula":null})", {"formula: Value(null)"}},
      {"column formula string", column, kColumn, R"({"formula":"{\"op\":\"x\"}"})", {R"(formula: Value({"op":"x"}))"}},
      {"column without sort_order", column, kColumn, R"({"sort_order":"<absent>"})", {}, "sort_order"},
      // Broker connections, read only.
      {"connection defaults", connection, kConnection, R"({"sub_broker_id":"sub"})",
       {"status: Value(disconnected)", "isDeleted: Value(false)", "subBrokerId: Value.absent()",
        "lastSyncAt: Value(null)"}},
      {"connection without credential_ref", connection, kConnection, R"({"credential_ref":"<absent>"})", {},
       "credential_ref"},
      // Settings and setups.
      {"prop defaults", prop, kProp, "{}",
       {"profitTarget: Value(9000.0)", "maxDrawdown: Value(4400.0)", "dailyLossLimit: Value(2800.0)",
        "safetyMargin: Value(0.3)", "riskPerTrade: Value(300.0)", "instruments: Value(null)"}},
      {"prop integers read as reals", prop, kProp, R"({"profit_target":3000})", {"profitTarget: Value(3000.0)"}},
      {"prop instruments string", prop, kProp, R"({"instruments":"[\"ES\"]"})", {R"(instruments: Value(["ES"]))"}},
      {"prop instruments number", prop, kProp, R"({"instruments":7})", {"instruments: Value([])"}},
      {"prop instruments not JSON", prop, kProp, R"({"instruments":"ES,NQ"})", {}, "instruments"},
      {"csv defaults", csv, kCsv, "{}", {"delimiter: Value(,)", "headerRowIndex: Value(0)"}},
      {"csv header_row_index 1.0", csv, kCsv, R"({"header_row_index":1.0})", {}, "header_row_index"},
      {"csv mappings as object", csv, kCsv, R"({"mappings_json":{}})", {}, "mappings_json"},
      {"custom options string kept as is", custom, kCustom, R"({"dropdown_options":"[\"a\"]"})",
       {R"(dropdownOptions: Value(["a"]))"}},
      {"custom options array", custom, kCustom, R"({"dropdown_options":["a"]})", {}, "dropdown_options"},
      {"setup defaults", setup, kSetup, "{}", {"sortOrder: Value(0)", "conditionsJson: Value(null)"}},
      {"setup conditions object", setup, kSetup, R"({"conditions_json":{"all":[]}})", {}, "conditions_json"},
      {"setup screenshot defaults", setupImage, kSetupImage, R"({"updated_at":null})",
       {"category: Value(general)", "sortOrder: Value(0)", "updatedAt: Value(null)", "annotationsJson: Value.absent()",
        "annotationsVisible: Value.absent()"}},
      // Collaboration.
      {"relationship defaults", relationship, kRelationship, "{}",
       {"menteeId: Value(s)", "status: Value(active)", "realTimeSync: Value(true)",
        "dataRetentionMode: Value(persistent)", "hideDollars: Value(false)", "shareTrades: Value(false)",
        "shareSetup: Value(false)", "shareResearch: Value(false)", "mentorNotes: Value(null)"}},
      {"relationship without student_id", relationship, kRelationship, R"({"student_id":"<absent>"})", {},
       "student_id"},
      {"relationship with mentee_id only", relationship, kRelationship,
       R"({"student_id":"<absent>","mentee_id":"s"})", {}, "student_id"},
      {"invite defaults", invite, kInvite, R"({"max_uses":null})",
       {"usesCount: Value(0)", "isActive: Value(true)", "maxUses: Value(null)", "expiresAt: Value(null)"}},
      {"privacy default", privacy, kPrivacy, "{}", {"isPrivate: Value(true)"}},
      {"shared sheet default", share, kShare, "{}", {"isShared: Value(true)"}},
      // Research.
      {"study defaults", study, kStudy, "{}", {"source: Value(charts)", "icon: Value(bar_chart)", "entryCount: Value(0)"}},
      {"study local date", study, kStudy, R"({"date_from":"2025-03-01T00:00:00.000"})", {"dateFrom: Value(1740783600)"}},
      {"study date with a zone", study, kStudy, R"({"date_from":"2025-03-01T00:00:00.000Z"})",
       {"dateFrom: Value(1740787200)"}},
      {"entry defaults", entry, kEntry, "{}",
       {"data: Value({})", "annotationsJson: Value.absent()", "annotationsVisible: Value.absent()",
        "sortOrder: Value(null)", "entryDate: Value(null)"}},
      {"entry data string", entry, kEntry, R"({"data":"{\"q\":1}"})", {R"(data: Value({"q":1}))"}},
      {"entry data number", entry, kEntry, R"({"data":3})", {}, "data"},
      {"entry data list", entry, kEntry, R"({"data":[{"q":1}]})", {}, "data"},
      {"entry data string holding a list", entry, kEntry, R"({"data":"[1]"})", {}, "data"},
  };
  return cases;
}

// Parses the base afresh for each case, so a patch cannot leak into the next case that uses the
// same base row.
Json rowOf(const ReadCase& c) {
  Json row = Json::parse(c.base);
  const Json patch = Json::parse(c.patch);
  for (auto& [key, value] : patch.items()) {
    // A value of another type compares unequal to this string, so numbers, lists and null fall
    // through to the assignment.
    if (value == "<absent>") row.erase(key);
    else row[key] = value;
  }
  return row;
}

// The first field follows "(" and later ones follow a space, which keeps a fragment from matching
// the tail of a longer name. The closing bracket inside a fragment bounds the value, so
// "sortOrder: Value(3)" does not match Value(30).
bool hasField(const std::string& text, const std::string& fragment) {
  return text.find(" " + fragment) != std::string::npos || text.find("(" + fragment) != std::string::npos;
}

TEST_F(SyncReads, ReadModesOfEveryTable) {
  for (const auto& c : readCases()) {
    // Adds the case name to failures inside the loop, which otherwise would all point at the same
    // few lines.
    SCOPED_TRACE(c.name);
    const Json row = rowOf(c);
    if (c.failKey) {
      try {
        c.read(row);
        // Records the failure without leaving the test, so the cases after this one still run.
        ADD_FAILURE() << "row was read";
      } catch (const CloudRowError& e) {
        // The key is checked by itself and again within the message, since code may use key()
        // while a log shows only what(). An exception of another type is not caught here and fails
        // the test.
        EXPECT_EQ(e.key(), c.failKey) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.failKey), std::string::npos) << e.what();
      }
      continue;
    }
    // Not guarded: if a row that should be readable throws, the test ends here and the later cases
    // are not reached.
    const std::string text = c.read(row);
    for (const char* fragment : c.expect) EXPECT_TRUE(hasField(text, fragment)) << fragment << "\n" << text;
  }
}

TEST_F(SyncReads, ErrorsNameTheTableAndKeyButNotTheValue) {
  Json row = Json::parse(kTrade);
  row["source_label"] = std::string(10000, 's');
  // Read while the row is still valid, to show that a 10000-character label is accepted; the next
  // line then breaks another key.
  EXPECT_NE(deserializeTrade(row).sourceLabel->value().size(), 0u);
  row["sort_order"] = "secret-value";
  try {
    deserializeTrade(row);
    FAIL() << "row was read";
  } catch (const CloudRowError& e) {
    EXPECT_EQ(e.table(), "trades");
    // The whole message is compared, so it can hold only the type of the bad value, "a string",
    // and not "secret-value" itself.
    EXPECT_EQ(std::string(e.what()), "Invalid cloud row of trades: sort_order: expected an integer number, got a string");
  }
  // A row that is not an object at all must also surface as CloudRowError, so callers need to
  // handle just one type for bad rows.
  EXPECT_THROW(deserializeTrade(Json::array()), CloudRowError);
  EXPECT_THROW(deserializeSheet(Json("text")), CloudRowError);
}

TEST_F(SyncReads, NonFiniteRealsFailTheRow) {
  Json row = Json::parse(kFill);
  // Set directly on the value because JSON text has no way to write NaN or infinity, which is why
  // these are not in the case table.
  row["price"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(deserializeTradeFill(row), CloudRowError);
  row["price"] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(deserializeTradeFill(row), CloudRowError);
}

// Cell maps nested past the limit fail the row, given as an object or as text, however deep.
TEST_F(SyncReads, DeeplyNestedCellMapsFailWithoutCrashing) {
  // The outer object counts as the first level, so nested(3) is {"a":[[]]}. The depth must be at
  // least 2, because 1 would leave "a" without a value.
  auto nested = [](int depth) { return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; };
  // The limit itself must pass and one level more must fail; 200000 levels would show up a check
  // that recurses before it counts.
  for (int depth : {sync_rows::kMaxJsonDepth, sync_rows::kMaxJsonDepth + 1, 200000}) {
    SCOPED_TRACE(depth);
    const bool fits = depth <= sync_rows::kMaxJsonDepth;
    Json asText = Json::parse(kTrade);
    asText["data"] = nested(depth);
    Json asObject = Json::parse(kTrade);
    asObject["data"] = Json::parse(nested(depth));
    // Pointers are used because a braced list of Json values would copy both rows, nested content
    // included.
    for (const Json* row : {&asText, &asObject}) {
      if (fits) EXPECT_NO_THROW(deserializeTrade(*row));
      else EXPECT_THROW(deserializeTrade(*row), CloudRowError);
    }
  }
}

// Unusable input gives nullopt, not an error. Surrounding spaces are ignored; the hour may have
// one or two digits, but the minutes need two, so "9:5" and "123:45" are refused. The hint -1 is
// the last second of 1969, whose day starts at -86400; dividing with truncation toward zero would
// pick 1970 instead, so the day has to be rounded down.
TEST_F(SyncReads, StatsInstantTakesAnyValue) {
  using sync_rows::_parseStatsInstant;
  EXPECT_EQ(_parseStatsInstant(Json(nullptr)), std::nullopt);
  EXPECT_EQ(_parseStatsInstant(Json(true)), std::nullopt);
  EXPECT_EQ(_parseStatsInstant(Json::object()), std::nullopt);
  EXPECT_EQ(_parseStatsInstant(Json(" 9:05 "), int64_t{1737156600}), 1737104700);
  EXPECT_EQ(_parseStatsInstant(Json("9:5")), std::nullopt);
  EXPECT_EQ(_parseStatsInstant(Json("123:45")), std::nullopt);
  // A hint before 1970 keeps its own UTC day.
  EXPECT_EQ(_parseStatsInstant(Json("01:00"), int64_t{-1}), -86400 + 3600);
}

}  // namespace
}  // namespace vp
