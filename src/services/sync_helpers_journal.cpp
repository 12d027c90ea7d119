// Cloud rows of the journal: trades, fills, statistics rows, screenshots, sheets,
// templates and their columns, and the broker connections read back from the cloud.
#include "data/database/tables/broker_connections.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "domain/utils/iso_instant.h"
#include "services/images/confined_image_path.h"
#include "services/sync_helpers.h"
#include "services/sync_row_fields.h"

namespace vp {

using namespace sync_rows;

namespace {

// The columns grouped in TradeRareFields are reached through `rare`, which joins the pointer to
// the group with the pointer to the member inside it. The companion is flat, so the reading side
// names its column directly, as in `C::deletedAt`. A column moved into or out of the group needs a
// change on the row side of its entry and none on the companion side.
const Fields<db::Trade, db::TradesCompanion>& tradeFields() {
  using R = db::Trade;
  using C = db::TradesCompanion;
  using F = db::TradeRareFields;
  // `template_id` has no member in the trade row or its companion: the placeholder keeps its
  // position among the keys, serializeTrade fills in the value, and reading has no column to put
  // it in. `data` goes through a JSON parser and `original_data` is an object in the cloud but
  // text here, while `raw_data` and `linked_trade_ids` are plain columns.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      placeholder<R, C>("template_id"),
      column("sheet_id", &R::sheetId, &C::sheetId),
      structured("data", &R::data, &C::data, &_parseJsonField),
      column("sort_order", &R::sortOrder, &C::sortOrder),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", rare(&R::rare, &F::deletedAt), &C::deletedAt),
      column("context", &R::context, &C::context, "live"),
      column("source", &R::source, &C::source, "manual"),
      column("source_label", &R::sourceLabel, &C::sourceLabel),
      column("is_edited", &R::isEdited, &C::isEdited, false),
      instant("user_edited_at", rare(&R::rare, &F::userEditedAt), &C::userEditedAt),
      objectAsText("original_data", rare(&R::rare, &F::originalData), &C::originalData),
      column("fingerprint", &R::fingerprint, &C::fingerprint),
      column("linked_trade_ids", rare(&R::rare, &F::linkedTradeIds), &C::linkedTradeIds),
      instant("last_synced_at", &R::lastSyncedAt, &C::lastSyncedAt),
      column("external_id", &R::externalId, &C::externalId),
      column("broker_connection_id", rare(&R::rare, &F::brokerConnectionId), &C::brokerConnectionId),
      instant("imported_at", &R::importedAt, &C::importedAt),
      column("raw_data", rare(&R::rare, &F::rawData), &C::rawData),
      column("verified_hash", rare(&R::rare, &F::verifiedHash), &C::verifiedHash),
      instant("verified_at", rare(&R::rare, &F::verifiedAt), &C::verifiedAt),
      column("verification_version", &R::verificationVersion, &C::verificationVersion),
  };
  return f;
}

// A fill carries its own `user_id` and `sheet_id` beside `trade_id`, so the cloud row names its
// owner and sheet without a look at the trade.
const Fields<db::TradeFill, db::TradeFillsCompanion>& tradeFillFields() {
  using R = db::TradeFill;
  using C = db::TradeFillsCompanion;
  // The default of `commission` is written 0.0 to match a fractional amount, and `source` falls
  // back to "api_sync" where a trade has "manual". `price` and `quantity` are listed without a
  // default, so no figure is made up for them here.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("trade_id", &R::tradeId, &C::tradeId),
      column("user_id", &R::userId, &C::userId),
      column("sheet_id", &R::sheetId, &C::sheetId),
      column("external_id", &R::externalId, &C::externalId),
      instant("fill_time", &R::fillTime, &C::fillTime),
      column("side", &R::side, &C::side),
      column("price", &R::price, &C::price),
      column("quantity", &R::quantity, &C::quantity),
      column("commission", &R::commission, &C::commission, 0.0),
      column("raw_data", &R::rawData, &C::rawData),
      column("source", &R::source, &C::source, "api_sync"),
      column("verified_hash", &R::verifiedHash, &C::verifiedHash),
      instant("verified_at", &R::verifiedAt, &C::verifiedAt),
      column("verification_version", &R::verificationVersion, &C::verificationVersion),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
      instant("last_synced_at", &R::lastSyncedAt, &C::lastSyncedAt),
  };
  return f;
}

// The statistics row's date is the UTC calendar date and its time the UTC time of day.
Json utcDatePart(const std::optional<int64_t>& seconds) {
  // An empty instant becomes JSON null, so the key stays in the row instead of being dropped.
  if (!seconds) return nullptr;
  const std::string iso = isoUtcSeconds(*seconds);
  // The part before the 'T' is the date. For 1709649000 the text starts 2024-03-05T14:30:00, the
  // 'T' is at index 10, and the result is "2024-03-05". Because the day is counted in UTC, 23:30
  // on 5 March in a zone five hours behind UTC gives "2024-03-06".
  return iso.substr(0, iso.find('T'));
}

// This takes its own instant, separate from the one given to utcDatePart: the list below passes
// `entryTime` here and `entryDate` there. The date and the time in a cloud row therefore fit
// together only as far as those two columns do.
Json utcTimePart(const std::optional<int64_t>& seconds) {
  if (!seconds) return nullptr;
  const std::string iso = isoUtcSeconds(*seconds);
  // Eight characters after the 'T' are HH:MM:SS, which leaves out the fraction and the zone mark.
  // For 1709649000 the cut starts at index 11 and gives "14:30:00".
  return iso.substr(iso.find('T') + 1, 8);
}

// Not every key here is read back by readRow. Entries wrapped in `notRead` are written but skipped
// on reading, and `entry_date` and `entry_time` have a writer and a null reader.
// deserializeTradeStats picks up `entry_at`, `entry_date` and `entry_time` itself. `sheet_id` and
// `exit_time` are not picked up there, so a row from the cloud leaves those two local columns as
// they are.
const Fields<db::TradeStatsDataData, db::TradeStatsDataCompanion>& tradeStatsFields() {
  using R = db::TradeStatsDataData;
  using C = db::TradeStatsDataCompanion;
  // The three instants are read together after the fields: the time needs the date as hint.
  static const Fields<R, C> f = {
      column("trade_id", &R::tradeId, &C::tradeId),
      column("user_id", &R::userId, &C::userId),
      notRead(column("sheet_id", &R::sheetId, &C::sheetId)),
      {"entry_date", [](const R& r) { return utcDatePart(r.entryDate); }, nullptr},
      {"entry_time", [](const R& r) { return utcTimePart(r.entryTime); }, nullptr},
      notRead(instant("entry_at", &R::entryAt, &C::entryAt)),
      column("ticker", &R::ticker, &C::ticker),
      column("session", &R::session, &C::session),
      column("direction", &R::direction, &C::direction),
      column("scenario_result", &R::scenarioResult, &C::scenarioResult),
      column("trade_result", &R::tradeResult, &C::tradeResult),
      column("r_value", &R::rValue, &C::rValue),
      column("r_value_net", &R::rValueNet, &C::rValueNet),
      column("one_to_one", &R::oneToOne, &C::oneToOne),
      column("entry_quality", &R::entryQuality, &C::entryQuality),
      column("max_r", &R::maxR, &C::maxR),
      column("style", &R::style, &C::style),
      column("stop_type", &R::stopType, &C::stopType),
      column("risk_dollars", &R::riskDollars, &C::riskDollars),
      column("planned_risk_dollars", &R::plannedRiskDollars, &C::plannedRiskDollars),
      column("use_planned_risk", &R::usePlannedRisk, &C::usePlannedRisk, false),
      column("quantity", &R::quantity, &C::quantity),
      column("fee", &R::fee, &C::fee),
      column("pnl_gross", &R::pnlGross, &C::pnlGross),
      column("pnl_net", &R::pnlNet, &C::pnlNet),
      column("r_dollars", &R::rDollars, &C::rDollars),
      column("setup", &R::setup, &C::setup),
      column("followed_plan", &R::followedPlan, &C::followedPlan),
      column("emotion_before", &R::emotionBefore, &C::emotionBefore),
      column("mistake_tags", &R::mistakeTags, &C::mistakeTags),
      column("conditions", &R::conditions, &C::conditions),
      column("planned_rr", &R::plannedRr, &C::plannedRr),
      column("higher_tf_bias", &R::higherTfBias, &C::higherTfBias),
      notRead(instant("exit_time", &R::exitTime, &C::exitTime)),
  };
  return f;
}

// `local_path` is listed as a plain column, but its value is not final in either direction:
// serializeTradeImage and deserializeTradeImage both replace it after the list has run. Using this
// list without them would pass a raw path through.
const Fields<db::TradeImage, db::TradeImagesCompanion>& tradeImageFields() {
  using R = db::TradeImage;
  using C = db::TradeImagesCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("trade_id", &R::tradeId, &C::tradeId),
      column("user_id", &R::userId, &C::userId),
      column("storage_path", &R::storagePath, &C::storagePath),
      column("local_path", &R::localPath, &C::localPath),
      column("file_name", &R::fileName, &C::fileName),
      column("file_size", &R::fileSize, &C::fileSize),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("uploaded_at", &R::uploadedAt, &C::uploadedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// The sheet is where the template is stored locally. A trade has no such column, which is why
// serializeTrade is handed the template id from outside.
const Fields<db::Sheet, db::SheetsCompanion>& sheetFields() {
  using R = db::Sheet;
  using C = db::SheetsCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("template_id", &R::templateId, &C::templateId),
      column("name", &R::name, &C::name),
      column("is_default", &R::isDefault, &C::isDefault, false),
      column("broker_connection_id", &R::brokerConnectionId, &C::brokerConnectionId),
      column("broker_type", &R::brokerType, &C::brokerType),
      column("import_settings", &R::importSettings, &C::importSettings),
      column("instrument_type", &R::instrumentType, &C::instrumentType),
      column("default_currency", &R::defaultCurrency, &C::defaultCurrency),
      column("use_planned_risk", &R::usePlannedRisk, &C::usePlannedRisk, false),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// `is_system`, `is_default` and `is_auto_generated` are three independent flags with false as
// their default; nothing here keeps them from being set together.
const Fields<db::TableTemplate, db::TableTemplatesCompanion>& templateFields() {
  using R = db::TableTemplate;
  using C = db::TableTemplatesCompanion;
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("name", &R::name, &C::name),
      column("description", &R::description, &C::description),
      column("is_system", &R::isSystem, &C::isSystem, false),
      column("is_default", &R::isDefault, &C::isDefault, false),
      column("is_auto_generated", &R::isAutoGenerated, &C::isAutoGenerated, false),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

const Fields<db::TemplateColumn, db::TemplateColumnsCompanion>& templateColumnFields() {
  using R = db::TemplateColumn;
  using C = db::TemplateColumnsCompanion;
  // The structured entries differ in the shape they accept: `dropdown_options` is parsed as a list
  // of strings, the colours and categories as maps from string to string, and `formula` as general
  // JSON. Giving one the parser of another would change which cloud rows are accepted.
  // `is_visible` defaults to true and `width` to 120, while the other flags default to false.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("template_id", &R::templateId, &C::templateId),
      column("display_name", &R::displayName, &C::displayName),
      column("semantic_type", &R::semanticType, &C::semanticType),
      column("data_type", &R::dataType, &C::dataType),
      column("sort_order", &R::sortOrder, &C::sortOrder),
      column("is_visible", &R::isVisible, &C::isVisible, true),
      column("is_required", &R::isRequired, &C::isRequired, false),
      structured("dropdown_options", &R::dropdownOptions, &C::dropdownOptions, &_parseStringList),
      structured("dropdown_option_colors", &R::dropdownOptionColors, &C::dropdownOptionColors, &_parseStringMap),
      structured("dropdown_option_categories", &R::dropdownOptionCategories, &C::dropdownOptionCategories,
                 &_parseStringMap),
      column("default_value", &R::defaultValue, &C::defaultValue),
      column("width", &R::width, &C::width, 120),
      structured("formula", &R::formula, &C::formula, &_parseJsonField),
      column("is_broker_locked", &R::isBrokerLocked, &C::isBrokerLocked, false),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      instant("deleted_at", &R::deletedAt, &C::deletedAt),
  };
  return f;
}

// Read only; `sub_broker_id` is the broker connection core's own and stays local.
const Fields<db::BrokerConnection, db::BrokerConnectionsCompanion>& brokerConnectionFields() {
  using R = db::BrokerConnection;
  using C = db::BrokerConnectionsCompanion;
  // The entries name members of the row type as well as of the companion because the helpers take
  // both, although in this file the list is used for reading alone. Deletion is a flag here,
  // `is_deleted`, and not an instant as in the other journal tables that record one.
  static const Fields<R, C> f = {
      column("id", &R::id, &C::id),
      column("user_id", &R::userId, &C::userId),
      column("broker_type", &R::brokerType, &C::brokerType),
      column("display_name", &R::displayName, &C::displayName),
      column("status", &R::status, &C::status, "disconnected"),
      column("credential_ref", &R::credentialRef, &C::credentialRef),
      instant("last_sync_at", &R::lastSyncAt, &C::lastSyncAt),
      column("last_sync_result", &R::lastSyncResult, &C::lastSyncResult),
      column("account_ids", &R::accountIds, &C::accountIds),
      column("import_settings", &R::importSettings, &C::importSettings),
      column("webhook_signing_key", &R::webhookSigningKey, &C::webhookSigningKey),
      instant("created_at", &R::createdAt, &C::createdAt),
      instant("updated_at", &R::updatedAt, &C::updatedAt),
      column("is_deleted", &R::isDeleted, &C::isDeleted, false),
  };
  return f;
}

}  // namespace

Json serializeTrade(const db::Trade& row, const std::optional<std::string>& templateId) {
  // The whole row is written first, so that `template_id` already has its place when the next line
  // sets it.
  Json out = writeRow(row, tradeFields());
  // Assigning to an existing key replaces its value and adds no second one. Without a template id
  // the line is skipped and the key keeps what the placeholder wrote.
  if (templateId) out["template_id"] = *templateId;
  return out;
}
Json serializeTradeFill(const db::TradeFill& row) { return writeRow(row, tradeFillFields()); }
Json serializeTradeStats(const db::TradeStatsDataData& row) { return writeRow(row, tradeStatsFields()); }
// The file travels as its name under the images folder: a path of this machine means
// nothing on another, and another machine's path is never read here.
Json serializeTradeImage(const db::TradeImage& row) {
  // At this point `local_path` still holds the path as stored on this machine; it must be replaced
  // before the row is returned.
  Json out = writeRow(row, tradeImageFields());
  // The name is worked out from the stored path, the folder that belongs to the trade and the file
  // name. The result is optional: when no name can be given, the next line sends null instead of
  // the machine's path.
  const auto name = imageRelativeName(row.localPath, tradeImageFolder(row.tradeId), row.fileName);
  out["local_path"] = name ? Json(*name) : Json(nullptr);
  return out;
}
Json serializeSheet(const db::Sheet& row) { return writeRow(row, sheetFields()); }
Json serializeTemplate(const db::TableTemplate& row) { return writeRow(row, templateFields()); }
Json serializeTemplateColumn(const db::TemplateColumn& row) { return writeRow(row, templateColumnFields()); }

// The trade's `template_id` is lost on the way in, as the companion has no column for it; the
// sheet's own row brings the template.
db::TradesCompanion deserializeTrade(const Json& row) { return readRow(row, "trades", tradeFields()); }
db::TradeFillsCompanion deserializeTradeFill(const Json& row) { return readRow(row, "trade_fills", tradeFillFields()); }

db::TradeStatsDataCompanion deserializeTradeStats(const Json& row) {
  // The ordinary columns come first. If one of them breaks the table's rules, readRow throws and
  // the instants below are not looked at.
  auto c = readRow(row, "trade_stats_data", tradeStatsFields());
  // The lambda returns a reference, so the null it hands out for a missing key must outlive the
  // call. A temporary would be gone by the time the parser read it.
  static const Json null;
  auto at = [&](const char* key) -> const Json& {
    const Json* v = member(row, key);
    // A key that is absent and a key that holds null look the same to the parser from here on.
    return v ? *v : null;
  };
  // The full instant and the date are parsed before the time, since one of them serves as its
  // hint.
  const auto entryAt = _parseStatsInstant(at("entry_at"));
  const auto entryDate = _parseStatsInstant(at("entry_date"));
  c.entryAt = entryAt;
  c.entryDate = entryDate;
  // A time of day such as "14:30:00" does not say which day it belongs to. The hint is `entry_at`
  // when that gave an instant, otherwise `entry_date`: with `entry_at` null and a date of
  // "2024-03-05", the time is read with that date as hint. If both are empty, the parser gets an
  // empty hint.
  c.entryTime = _parseStatsInstant(at("entry_time"), entryAt ? entryAt : entryDate);
  return c;
}

db::TradeImagesCompanion deserializeTradeImage(const Json& row) {
  auto c = readRow(row, "trade_images", tradeImageFields());
  // The first test asks whether the row set the column, the second whether the value is more than
  // null; in either of those cases the companion is left alone. Otherwise the received path goes
  // through the same function as on sending, with the trade id and file name of this row, and its
  // result takes the place of the path. The path as received is therefore not what gets stored.
  if (c.localPath && *c.localPath) c.localPath = db::present(imageRelativeName(*c.localPath, tradeImageFolder(*c.tradeId), *c.fileName));
  return c;
}
db::SheetsCompanion deserializeSheet(const Json& row) { return readRow(row, "sheets", sheetFields()); }
db::TableTemplatesCompanion deserializeTemplate(const Json& row) {
  return readRow(row, "table_templates", templateFields());
}
db::TemplateColumnsCompanion deserializeTemplateColumn(const Json& row) {
  return readRow(row, "template_columns", templateColumnFields());
}
// There is no serialiser to match this one, so a change to the broker connection list affects
// incoming rows alone.
db::BrokerConnectionsCompanion deserializeBrokerConnection(const Json& row) {
  return readRow(row, "broker_connections", brokerConnectionFields());
}

}  // namespace vp
