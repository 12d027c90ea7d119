#pragma once
// One local row of every synced table with the cloud object it must serialise to, and a
// check that reading a cloud row back gives that row again: every synced column equal,
// every column the cloud must not touch left unset. Used by the row format's unit tests
// and by the round trip through the real cloud server.
//
// The wire texts hold the research dates as wall times in kSyncRowZone: pin the machine's
// zone to it (SyncRowZone) while these cases run.
#include <functional>
#include <set>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/invite_codes.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_comments.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_privacy.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/database/tables/user_custom_columns.h"
#include "domain/utils/time_utils.h"
#include "services/sync_helpers.h"

namespace vp::test {

inline constexpr const char* kSyncRowZone = "Europe/Berlin";

// Pins the machine's zone to kSyncRowZone for its lifetime.
struct SyncRowZone {
  SyncRowZone() { setLocalZoneForTesting(findZone(kSyncRowZone).zone); }
  ~SyncRowZone() { setLocalZoneForTesting(nullptr); }
  SyncRowZone(const SyncRowZone&) = delete;
  SyncRowZone& operator=(const SyncRowZone&) = delete;
};

struct SyncRowCase {
  std::string name;
  std::string table;  // the cloud table
  std::string wire;   // the serialised row, as JSON text in wire order
  std::function<Json()> serialize;
  // Reads a cloud row of the table; the differences from the local row, one line per
  // column ("fieldName: want ..., got ..."); empty when the row came back whole.
  std::function<std::vector<std::string>(const Json& cloud)> readBack;
};

namespace sync_cases {

// Two values of a column's companion texts are the same; JSON columns compare as values,
// since a server may hand back an object's keys in another order.
inline bool sameValue(const std::string& want, const std::string& got, bool isJson) {
  if (want == got) return true;
  const std::string prefix = "Value(";
  if (!isJson || want.rfind(prefix, 0) != 0 || got.rfind(prefix, 0) != 0) return false;
  auto inner = [&](const std::string& s) { return s.substr(prefix.size(), s.size() - prefix.size() - 1); };
  const auto a = nlohmann::json::parse(inner(want), nullptr, false);
  const auto b = nlohmann::json::parse(inner(got), nullptr, false);
  return !a.is_discarded() && !b.is_discarded() && a == b;
}

// `notSet`: row fields the reader must leave out. `adjust`: what the reader gives in
// place of a local value it cannot give back (a value the wire form loses).
template <class R, class C>
SyncRowCase make(std::string name, const db::Table<R, C>& table, R row, std::type_identity_t<std::function<Json(const R&)>> serialize,
                 C (*deserialize)(const Json&), std::string wire, std::set<std::string> notSet = {},
                 std::type_identity_t<std::function<void(C&)>> adjust = {}) {
  SyncRowCase out;
  out.name = std::move(name);
  out.table = table.name();
  out.wire = std::move(wire);
  out.serialize = [row, serialize] { return serialize(row); };
  out.readBack = [&table, row, deserialize, notSet, adjust](const Json& cloud) {
    C want = table.toCompanion(row);
    if (adjust) adjust(want);
    const C got = deserialize(cloud);
    std::vector<std::string> diffs;
    for (const auto& column : table.columns()) {
      const auto& spec = column.spec();
      const std::string w = notSet.count(spec.fieldName) ? "Value.absent()" : column.access().companionText(want, spec);
      const std::string g = column.access().companionText(got, spec);
      if (!sameValue(w, g, spec.isJson)) diffs.push_back(spec.fieldName + ": want " + w + ", got " + g);
    }
    return diffs;
  };
  return out;
}

// Instants of the rows (Unix seconds).
inline constexpr int64_t kJan15 = 1736935200;      // 2025-01-15T10:00:00Z
inline constexpr int64_t kJan16 = 1737016245;      // 2025-01-16T08:30:45Z
inline constexpr int64_t kJan17Late = 1737156600;  // 2025-01-17T23:30:00Z
inline constexpr int64_t kMar1Local = 1740783600;  // 2025-03-01T00:00:00 in Berlin
inline constexpr int64_t kJun30Local = 1751300100; // 2025-06-30T18:15:00 in Berlin (16:15Z)
inline constexpr int64_t kJan17Local = 1737068400; // 2025-01-17T00:00:00 in Berlin

}  // namespace sync_cases

inline const std::vector<SyncRowCase>& syncRowCases() {
  using namespace sync_cases;
  static const std::vector<SyncRowCase> cases = [] {
    std::vector<SyncRowCase> c;
    c.push_back(make(
        "trade", db::tradesTable(),
        db::Trade{.id = "t1", .userId = "u1", .sheetId = "s1",
                  .data = Json::parse(R"({"c2":"ES","c1":12.5,"c3":{"nested":[1,"x"]}})"), .isEdited = true,
                  .sortOrder = 3,
                  .createdAt = kJan15, .updatedAt = kJan16, .externalId = "ext-9", .importedAt = kJan16,
                  .context = "backtest", .source = "csv_import", .sourceLabel = std::nullopt, .fingerprint = "fp",
                  .lastSyncedAt = std::nullopt, .verificationVersion = 2,
                  .rare = db::TradeRareFields{.deletedAt = std::nullopt,
                                              .brokerConnectionId = std::nullopt,
                                              .rawData = "{\"raw\":1}",
                                              .userEditedAt = kJan16,
                                              .originalData = Json::parse(R"({"c1":"11"})"),
                                              .linkedTradeIds = "[\"t0\"]",
                                              .verifiedHash = "h",
                                              .verifiedAt = kJan17Late,
                                              .entryTimezone = "Europe/Berlin"}},
        [](const db::Trade& r) { return serializeTrade(r, std::string("tpl1")); }, &deserializeTrade,
        R"({"id":"t1","user_id":"u1","template_id":"tpl1","sheet_id":"s1",
            "data":{"c2":"ES","c1":12.5,"c3":{"nested":[1,"x"]}},"sort_order":3,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null,
            "context":"backtest","source":"csv_import","source_label":null,"is_edited":true,
            "user_edited_at":"2025-01-16T08:30:45.000Z","original_data":"{\"c1\":\"11\"}","fingerprint":"fp",
            "linked_trade_ids":"[\"t0\"]","last_synced_at":null,"external_id":"ext-9","broker_connection_id":null,
            "imported_at":"2025-01-16T08:30:45.000Z","raw_data":"{\"raw\":1}","verified_hash":"h",
            "verified_at":"2025-01-17T23:30:00.000Z","verification_version":2})",
        {"entryTimezone"}));
    c.push_back(make(
        "trade without a sheet", db::tradesTable(),
        [] {
          db::Trade t;
          t.id = "t2";
          t.userId = "u1";
          t.createdAt = t.updatedAt = kJan15;
          t.context = "live";
          t.source = "manual";
          return t;
        }(),
        [](const db::Trade& r) { return serializeTrade(r, std::nullopt); }, &deserializeTrade,
        R"({"id":"t2","user_id":"u1","template_id":null,"sheet_id":null,"data":{},"sort_order":null,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-15T10:00:00.000Z","deleted_at":null,
            "context":"live","source":"manual","source_label":null,"is_edited":false,"user_edited_at":null,
            "original_data":null,"fingerprint":null,"linked_trade_ids":null,"last_synced_at":null,
            "external_id":null,"broker_connection_id":null,"imported_at":null,"raw_data":null,
            "verified_hash":null,"verified_at":null,"verification_version":null})",
        {"entryTimezone"}));
    c.push_back(make(
        "trade fill", db::tradeFillsTable(),
        db::TradeFill{.id = "f1", .tradeId = "t1", .userId = "u1", .sheetId = "s1", .externalId = std::nullopt,
                      .fillTime = kJan15, .side = "SELL", .price = 5.0, .quantity = 2.5, .commission = 1.25,
                      .rawData = std::nullopt, .source = "api_sync", .verifiedHash = "vh", .verifiedAt = kJan16,
                      .verificationVersion = 1, .createdAt = kJan15, .updatedAt = kJan16,
                      .deletedAt = kJan17Late, .lastSyncedAt = std::nullopt},
        &serializeTradeFill, &deserializeTradeFill,
        R"({"id":"f1","trade_id":"t1","user_id":"u1","sheet_id":"s1","external_id":null,
            "fill_time":"2025-01-15T10:00:00.000Z","side":"SELL","price":5.0,"quantity":2.5,"commission":1.25,
            "raw_data":null,"source":"api_sync","verified_hash":"vh","verified_at":"2025-01-16T08:30:45.000Z",
            "verification_version":1,"created_at":"2025-01-15T10:00:00.000Z",
            "updated_at":"2025-01-16T08:30:45.000Z","deleted_at":"2025-01-17T23:30:00.000Z",
            "last_synced_at":null})"));
    c.push_back(make(
        "trade statistics", db::tradeStatsDataTable(),
        db::TradeStatsDataData{
            .tradeId = "t1", .userId = "u1", .sheetId = "s1", .entryDate = kJan17Late, .entryTime = kJan17Late,
            .entryAt = kJan17Late, .ticker = "ES", .session = "NY", .direction = "Long",
            .scenarioResult = std::nullopt, .tradeResult = "Win", .rValue = 2.0, .rValueNet = 1.75,
            .oneToOne = true, .usePlannedRisk = true, .followedPlan = false, .entryQuality = 4, .maxR = 3.5,
            .maeR = -0.5, .style = "Scalp", .stopType = std::nullopt, .riskDollars = 100.0,
            .plannedRiskDollars = 120.0,
            .quantity = 2, .fee = 4.5, .totalFee = 9.0, .pnlGross = 204.5, .pnlNet = 200.0, .rDollars = 100.0,
            .setup = "ORB", .emotionBefore = "Calm", .mistakeTags = "[]",
            .conditions = std::nullopt, .plannedRr = 2.5, .higherTfBias = "Bull", .exitTime = kJan16,
            .asset = "futures"},
        &serializeTradeStats, &deserializeTradeStats,
        R"({"trade_id":"t1","user_id":"u1","sheet_id":"s1","entry_date":"2025-01-17","entry_time":"23:30:00",
            "entry_at":"2025-01-17T23:30:00.000Z","ticker":"ES","session":"NY","direction":"Long",
            "scenario_result":null,"trade_result":"Win","r_value":2.0,"r_value_net":1.75,"one_to_one":true,
            "entry_quality":4,"max_r":3.5,"style":"Scalp","stop_type":null,"risk_dollars":100.0,
            "planned_risk_dollars":120.0,"use_planned_risk":true,"quantity":2,"fee":4.5,"pnl_gross":204.5,
            "pnl_net":200.0,"r_dollars":100.0,"setup":"ORB","followed_plan":false,"emotion_before":"Calm",
            "mistake_tags":"[]","conditions":null,"planned_rr":2.5,"higher_tf_bias":"Bull",
            "exit_time":"2025-01-16T08:30:45.000Z"})",
        {"sheetId", "exitTime", "maeR", "totalFee", "asset"},
        // The date travels as a UTC calendar date and comes back as that date's local midnight.
        [](db::TradeStatsDataCompanion& want) { want.entryDate = std::optional<int64_t>(kJan17Local); }));
    c.push_back(make(
        "trade screenshot", db::tradeImagesTable(),
        db::TradeImage{.id = "i1", .tradeId = "t1", .userId = "u1", .storagePath = "users/u1/trades/t1/a.png",
                       .localPath = "t1/a.png", .fileName = "a.png", .fileSize = 2048, .createdAt = kJan15,
                       .deletedAt = std::nullopt, .uploadedAt = kJan16, .annotationsJson = "[]",
                       .annotationsVisible = false},
        &serializeTradeImage, &deserializeTradeImage,
        R"({"id":"i1","trade_id":"t1","user_id":"u1","storage_path":"users/u1/trades/t1/a.png",
            "local_path":"t1/a.png","file_name":"a.png","file_size":2048,"created_at":"2025-01-15T10:00:00.000Z",
            "uploaded_at":"2025-01-16T08:30:45.000Z","deleted_at":null})",
        {"annotationsJson", "annotationsVisible"}));
    c.push_back(make(
        "sheet", db::sheetsTable(),
        db::Sheet{.id = "s1", .userId = "u1", .templateId = "tpl1", .name = "Futures", .type = "journal",
                  .description = "kept locally", .icon = "book", .color = "#fff", .entryCount = 7,
                  .isDefault = true, .brokerConnectionId = "bc1", .brokerType = "tradovate",
                  .importSettings = "{\"tz\":\"UTC\"}", .instrumentType = std::nullopt, .defaultCurrency = "EUR",
                  .usePlannedRisk = false, .filterTicker = "ES", .filterDateFrom = kJan15,
                  .filterDateTo = std::nullopt, .createdAt = kJan15, .updatedAt = kJan16,
                  .deletedAt = std::nullopt},
        &serializeSheet, &deserializeSheet,
        R"({"id":"s1","user_id":"u1","template_id":"tpl1","name":"Futures","is_default":true,
            "broker_connection_id":"bc1","broker_type":"tradovate","import_settings":"{\"tz\":\"UTC\"}",
            "instrument_type":null,"default_currency":"EUR","use_planned_risk":false,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})",
        {"type", "description", "icon", "color", "entryCount", "filterTicker", "filterDateFrom", "filterDateTo"}));
    c.push_back(make(
        "template", db::tableTemplatesTable(),
        db::TableTemplate{.id = "tpl1", .userId = "u1", .name = "Default", .description = std::nullopt,
                          .isSystem = false, .isDefault = true, .isAutoGenerated = true, .createdAt = kJan15,
                          .updatedAt = kJan16, .copiedFromId = "tpl0", .deletedAt = kJan17Late},
        &serializeTemplate, &deserializeTemplate,
        R"({"id":"tpl1","user_id":"u1","name":"Default","description":null,"is_system":false,"is_default":true,
            "is_auto_generated":true,"created_at":"2025-01-15T10:00:00.000Z",
            "updated_at":"2025-01-16T08:30:45.000Z","deleted_at":"2025-01-17T23:30:00.000Z"})",
        {"copiedFromId"}));
    c.push_back(make(
        "template column", db::templateColumnsTable(),
        db::TemplateColumn{.id = "col1", .templateId = "tpl1", .displayName = "Setup", .semanticType = "SETUP",
                           .dataType = "dropdown", .sortOrder = 4, .isVisible = false, .isRequired = true,
                           .dropdownOptions = Json::parse(R"(["ORB","VWAP"])"),
                           .dropdownOptionColors = Json::parse(R"({"ORB":"#f00"})"),
                           .dropdownOptionCategories = std::nullopt, .defaultValue = "ORB", .width = 180,
                           .formula = Json::parse(R"({"op":"sum","args":[1,2]})"), .isBrokerLocked = true,
                           .createdAt = kJan15, .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeTemplateColumn, &deserializeTemplateColumn,
        R"({"id":"col1","template_id":"tpl1","display_name":"Setup","semantic_type":"SETUP","data_type":"dropdown",
            "sort_order":4,"is_visible":false,"is_required":true,"dropdown_options":["ORB","VWAP"],
            "dropdown_option_colors":{"ORB":"#f00"},"dropdown_option_categories":null,"default_value":"ORB",
            "width":180,"formula":{"op":"sum","args":[1,2]},"is_broker_locked":true,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "prop-firm settings", db::propSettingsTable(),
        db::PropSetting{.id = "p1", .userId = "u1", .templateId = "tpl1", .profitTarget = 3000.0,
                        .maxDrawdown = 2000.0, .dailyLossLimit = 1000.0, .safetyMargin = 0.25,
                        .riskPerTrade = 150.0, .instruments = Json::parse(R"(["ES","NQ"])"), .createdAt = kJan15,
                        .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializePropSettings, &deserializePropSettings,
        R"({"id":"p1","user_id":"u1","template_id":"tpl1","profit_target":3000.0,"max_drawdown":2000.0,
            "daily_loss_limit":1000.0,"safety_margin":0.25,"risk_per_trade":150.0,"instruments":["ES","NQ"],
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "CSV import template", db::csvImportTemplatesTable(),
        db::CsvImportTemplate{.id = "m1", .userId = "u1", .name = "Broker X", .mappingsJson = "{\"Date\":\"c1\"}",
                              .delimiter = ";", .fallbackCurrency = "USD", .timezone = std::nullopt,
                              .dateFormat = "dd.MM.yyyy", .headerRowIndex = 2, .createdAt = kJan15,
                              .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeCsvImportTemplate, &deserializeCsvImportTemplate,
        R"({"id":"m1","user_id":"u1","name":"Broker X","mappings_json":"{\"Date\":\"c1\"}","delimiter":";",
            "fallback_currency":"USD","timezone":null,"date_format":"dd.MM.yyyy","header_row_index":2,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "custom column", db::userCustomColumnsTable(),
        db::UserCustomColumn{.id = "cc1", .userId = "u1", .displayName = "Mood", .dataType = "dropdown",
                             .semanticType = std::nullopt, .dropdownOptions = "[\"ok\",\"bad\"]",
                             .dropdownOptionColors = "{\"ok\":\"#0f0\"}", .defaultValue = std::nullopt,
                             .createdAt = kJan15, .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeUserCustomColumn, &deserializeUserCustomColumn,
        R"({"id":"cc1","user_id":"u1","display_name":"Mood","data_type":"dropdown","semantic_type":null,
            "dropdown_options":"[\"ok\",\"bad\"]","dropdown_option_colors":"{\"ok\":\"#0f0\"}",
            "default_value":null,"created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z",
            "deleted_at":null})"));
    c.push_back(make(
        "setup", db::setupsTable(),
        db::Setup{.id = "su1", .userId = "u1", .identifier = "ORB", .name = "Opening range", .description = "d",
                  .marketContext = std::nullopt, .entryRules = "break", .exitRules = std::nullopt, .color = "#abc",
                  .sortOrder = 2, .customSectionsJson = "[]", .sectionTitleOverridesJson = std::nullopt,
                  .customBlocksJson = "[{\"t\":1}]", .categoryTitleOverridesJson = std::nullopt,
                  .conditionsJson = "{\"all\":[]}", .createdAt = kJan15, .updatedAt = kJan16,
                  .deletedAt = std::nullopt},
        &serializeSetup, &deserializeSetup,
        R"({"id":"su1","user_id":"u1","identifier":"ORB","name":"Opening range","description":"d",
            "market_context":null,"entry_rules":"break","exit_rules":null,"color":"#abc","sort_order":2,
            "custom_sections_json":"[]","section_title_overrides_json":null,"custom_blocks_json":"[{\"t\":1}]",
            "category_title_overrides_json":null,"conditions_json":"{\"all\":[]}",
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "setup screenshot", db::setupImagesTable(),
        db::SetupImage{.id = "si1", .setupId = "su1", .userId = "u1", .storagePath = "users/u1/setups/su1/b.png",
                       .localPath = std::nullopt, .fileName = "b.png", .fileSize = std::nullopt,
                       .category = "entry", .caption = "cap", .sortOrder = 1, .createdAt = kJan15,
                       .updatedAt = std::nullopt, .deletedAt = std::nullopt, .uploadedAt = kJan16,
                       .annotationsJson = "[1]", .annotationsVisible = false},
        &serializeSetupImage, &deserializeSetupImage,
        R"({"id":"si1","setup_id":"su1","user_id":"u1","storage_path":"users/u1/setups/su1/b.png",
            "local_path":null,"file_name":"b.png","file_size":null,"category":"entry","caption":"cap",
            "sort_order":1,"created_at":"2025-01-15T10:00:00.000Z","uploaded_at":"2025-01-16T08:30:45.000Z",
            "updated_at":null,"deleted_at":null})",
        {"annotationsJson", "annotationsVisible"}));
    c.push_back(make(
        "trade comment", db::tradeCommentsTable(),
        db::TradeComment{.id = "tc1", .tradeId = "t1", .authorId = "mentor1", .content = "Nice \"entry\"\n",
                         .createdAt = kJan15, .updatedAt = kJan16, .deletedAt = kJan17Late},
        &serializeTradeComment, &deserializeTradeComment,
        R"({"id":"tc1","trade_id":"t1","author_id":"mentor1","content":"Nice \"entry\"\n",
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z",
            "deleted_at":"2025-01-17T23:30:00.000Z"})"));
    c.push_back(make(
        "trade privacy", db::tradePrivacyTableTable(),
        db::TradePrivacyTableData{.tradeId = "t1", .userId = "u1", .isPrivate = false, .createdAt = kJan15},
        &serializeTradePrivacy, &deserializeTradePrivacy,
        R"({"trade_id":"t1","user_id":"u1","is_private":false,"created_at":"2025-01-15T10:00:00.000Z"})"));
    c.push_back(make(
        "mentor relationship", db::mentorRelationshipsTable(),
        db::MentorRelationship{.id = "r1", .mentorId = "mentor1", .menteeId = "u1", .inviteCode = "ABC123",
                               .status = "disconnected", .hideDollars = true, .createdAt = kJan15,
                               .updatedAt = kJan16, .shareTrades = true, .shareSetup = false,
                               .shareResearch = true, .realTimeSync = false, .disconnectedAt = kJan17Late,
                               .dataRetentionMode = "temporary", .mentorNotes = std::nullopt},
        &serializeMentorRelationship, &deserializeMentorRelationship,
        R"({"id":"r1","mentor_id":"mentor1","student_id":"u1","invite_code":"ABC123","status":"disconnected",
            "hide_dollars":true,"share_trades":true,"share_setup":false,"share_research":true,
            "real_time_sync":false,"created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z",
            "disconnected_at":"2025-01-17T23:30:00.000Z","mentor_notes":null,"data_retention_mode":"temporary"})"));
    c.push_back(make(
        "invite code", db::inviteCodesTable(),
        db::InviteCode{.id = "ic1", .mentorId = "mentor1", .code = "ABC123", .label = std::nullopt, .usesCount = 3,
                       .maxUses = 10, .expiresAt = kJan17Late, .isActive = false, .createdAt = kJan15},
        &serializeInviteCode, &deserializeInviteCode,
        R"({"id":"ic1","mentor_id":"mentor1","code":"ABC123","label":null,"uses_count":3,"max_uses":10,
            "expires_at":"2025-01-17T23:30:00.000Z","is_active":false,"created_at":"2025-01-15T10:00:00.000Z"})"));
    c.push_back(make(
        "shared sheet", db::sharedTradeSheetsTable(),
        db::SharedTradeSheet{.id = "sh1", .connectionId = "r1", .sheetId = "s1", .isShared = false,
                             .createdAt = kJan15},
        &serializeSharedTradeSheet, &deserializeSharedTradeSheet,
        R"({"id":"sh1","connection_id":"r1","sheet_id":"s1","is_shared":false,
            "created_at":"2025-01-15T10:00:00.000Z"})"));
    c.push_back(make(
        "shared setup", db::sharedSetupsTable(),
        db::SharedSetup{.id = "sh2", .connectionId = "r1", .setupId = "su1", .createdAt = kJan16},
        &serializeSharedSetup, &deserializeSharedSetup,
        R"({"id":"sh2","connection_id":"r1","setup_id":"su1","created_at":"2025-01-16T08:30:45.000Z"})"));
    c.push_back(make(
        "shared study", db::sharedStudiesTable(),
        db::SharedStudy{.id = "sh3", .connectionId = "r1", .studyId = "st1", .createdAt = kJan16},
        &serializeSharedStudy, &deserializeSharedStudy,
        R"({"id":"sh3","connection_id":"r1","study_id":"st1","created_at":"2025-01-16T08:30:45.000Z"})"));
    c.push_back(make(
        "research group", db::researchGroupsTable(),
        db::ResearchGroup{.id = "g1", .userId = "u1", .name = "Openings", .sortOrder = 5, .createdAt = kJan15,
                          .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeResearchGroup, &deserializeResearchGroup,
        R"({"id":"g1","user_id":"u1","name":"Openings","sort_order":5,"created_at":"2025-01-15T10:00:00.000Z",
            "updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "research study", db::researchStudiesTable(),
        db::ResearchStudy{.id = "st1", .userId = "u1", .name = "Gaps", .description = std::nullopt,
                          .groupId = "g1", .templateId = "tpl1", .ticker = "ES", .dateFrom = kMar1Local,
                          .dateTo = kJun30Local, .source = "trades", .tradeFilter = "{\"sheet\":\"s1\"}",
                          .icon = "flag", .color = std::nullopt, .entryCount = 12, .createdAt = kJan15,
                          .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeResearchStudy, &deserializeResearchStudy,
        R"({"id":"st1","user_id":"u1","name":"Gaps","description":null,"group_id":"g1","template_id":"tpl1",
            "ticker":"ES","date_from":"2025-03-01T00:00:00.000","date_to":"2025-06-30T18:15:00.000",
            "source":"trades","trade_filter":"{\"sheet\":\"s1\"}","icon":"flag","color":null,"entry_count":12,
            "created_at":"2025-01-15T10:00:00.000Z","updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})"));
    c.push_back(make(
        "research entry", db::researchEntriesTable(),
        db::ResearchEntry{.id = "e1", .studyId = "st1", .userId = "u1", .tradeId = std::nullopt,
                          .entryDate = kJun30Local, .ticker = "NQ", .session = std::nullopt,
                          .data = Json::parse(R"({"q2":"yes","q1":3})"), .screenshotPath = "/img/e1.png",
                          .screenshotStoragePath = std::nullopt, .notes = "n", .annotationsJson = "[]",
                          .annotationsVisible = false, .sortOrder = std::nullopt, .createdAt = kJan15,
                          .updatedAt = kJan16, .deletedAt = std::nullopt},
        &serializeResearchEntry, &deserializeResearchEntry,
        R"({"id":"e1","study_id":"st1","user_id":"u1","trade_id":null,"entry_date":"2025-06-30T18:15:00.000",
            "ticker":"NQ","session":null,"data":{"q2":"yes","q1":3},"screenshot_path":"/img/e1.png",
            "screenshot_storage_path":null,"notes":"n","sort_order":null,"created_at":"2025-01-15T10:00:00.000Z",
            "updated_at":"2025-01-16T08:30:45.000Z","deleted_at":null})",
        {"annotationsJson", "annotationsVisible"}));
    return c;
  }();
  return cases;
}

}  // namespace vp::test
