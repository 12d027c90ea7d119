#pragma once
// The cloud row format of every synced table: one serialiser and one deserialiser each.
// A serialiser writes every key of its cloud table in wire order, an empty optional as null,
// date-times as UTC "YYYY-MM-DDTHH:MM:SS.000Z". A deserialiser takes one decoded cloud row
// and gives the partial row to insert or apply: a column it does not set stays absent, so
// an update keeps the local value. A row that breaks its table's rules throws
// CloudRowError naming the table and the key; nothing is half-built.
//
// Pure functions: no database, clock or log. Wall times without a zone are read in the
// machine's zone (localZone()).
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/utils/json.h"

namespace vp::db {
struct Trade;
struct TradesCompanion;
struct TradeFill;
struct TradeFillsCompanion;
struct TradeStatsDataData;
struct TradeStatsDataCompanion;
struct TradeImage;
struct TradeImagesCompanion;
struct Sheet;
struct SheetsCompanion;
struct TableTemplate;
struct TableTemplatesCompanion;
struct TemplateColumn;
struct TemplateColumnsCompanion;
struct BrokerConnectionsCompanion;
struct PropSetting;
struct PropSettingsCompanion;
struct CsvImportTemplate;
struct CsvImportTemplatesCompanion;
struct UserCustomColumn;
struct UserCustomColumnsCompanion;
struct Setup;
struct SetupsCompanion;
struct SetupImage;
struct SetupImagesCompanion;
struct TradeComment;
struct TradeCommentsCompanion;
struct TradePrivacyTableData;
struct TradePrivacyTableCompanion;
struct MentorRelationship;
struct MentorRelationshipsCompanion;
struct InviteCode;
struct InviteCodesCompanion;
struct SharedTradeSheet;
struct SharedTradeSheetsCompanion;
struct SharedSetup;
struct SharedSetupsCompanion;
struct SharedStudy;
struct SharedStudiesCompanion;
struct ResearchGroup;
struct ResearchGroupsCompanion;
struct ResearchStudy;
struct ResearchStudiesCompanion;
struct ResearchEntry;
struct ResearchEntriesCompanion;
}  // namespace vp::db

namespace vp {

// "Invalid cloud row of <table>: <key>: <reason>". The reason names JSON types only, never
// the value, so a failed row of user data can go to the sync log as it is.
class CloudRowError : public std::runtime_error {
 public:
  CloudRowError(std::string table, std::string key, const std::string& reason);
  const std::string& table() const { return _table; }
  const std::string& key() const { return _key; }

 private:
  std::string _table;
  std::string _key;
};

// Journal tables. `templateId`: the template of the trade's sheet, none when the trade has
// no sheet or the sheet row is gone; the cloud keeps it beside the trade.
Json serializeTrade(const db::Trade& row, const std::optional<std::string>& templateId);
Json serializeTradeFill(const db::TradeFill& row);
Json serializeTradeStats(const db::TradeStatsDataData& row);
Json serializeTradeImage(const db::TradeImage& row);
Json serializeSheet(const db::Sheet& row);
Json serializeTemplate(const db::TableTemplate& row);
Json serializeTemplateColumn(const db::TemplateColumn& row);

db::TradesCompanion deserializeTrade(const Json& row);
db::TradeFillsCompanion deserializeTradeFill(const Json& row);
db::TradeStatsDataCompanion deserializeTradeStats(const Json& row);
db::TradeImagesCompanion deserializeTradeImage(const Json& row);
db::SheetsCompanion deserializeSheet(const Json& row);
db::TableTemplatesCompanion deserializeTemplate(const Json& row);
db::TemplateColumnsCompanion deserializeTemplateColumn(const Json& row);
// Read only: the broker connection core writes these cloud rows itself.
db::BrokerConnectionsCompanion deserializeBrokerConnection(const Json& row);

// Settings and setup tables.
Json serializePropSettings(const db::PropSetting& row);
Json serializeCsvImportTemplate(const db::CsvImportTemplate& row);
Json serializeUserCustomColumn(const db::UserCustomColumn& row);
Json serializeSetup(const db::Setup& row);
Json serializeSetupImage(const db::SetupImage& row);

db::PropSettingsCompanion deserializePropSettings(const Json& row);
db::CsvImportTemplatesCompanion deserializeCsvImportTemplate(const Json& row);
db::UserCustomColumnsCompanion deserializeUserCustomColumn(const Json& row);
db::SetupsCompanion deserializeSetup(const Json& row);
db::SetupImagesCompanion deserializeSetupImage(const Json& row);

// Collaboration tables.
Json serializeTradeComment(const db::TradeComment& row);
Json serializeTradePrivacy(const db::TradePrivacyTableData& row);
Json serializeMentorRelationship(const db::MentorRelationship& row);
Json serializeInviteCode(const db::InviteCode& row);
Json serializeSharedTradeSheet(const db::SharedTradeSheet& row);
Json serializeSharedSetup(const db::SharedSetup& row);
Json serializeSharedStudy(const db::SharedStudy& row);

db::TradeCommentsCompanion deserializeTradeComment(const Json& row);
db::TradePrivacyTableCompanion deserializeTradePrivacy(const Json& row);
db::MentorRelationshipsCompanion deserializeMentorRelationship(const Json& row);
db::InviteCodesCompanion deserializeInviteCode(const Json& row);
db::SharedTradeSheetsCompanion deserializeSharedTradeSheet(const Json& row);
db::SharedSetupsCompanion deserializeSharedSetup(const Json& row);
db::SharedStudiesCompanion deserializeSharedStudy(const Json& row);

// Research tables. A study's `date_from` and `date_to` and an entry's `entry_date` travel as
// local wall time without a zone.
Json serializeResearchGroup(const db::ResearchGroup& row);
Json serializeResearchStudy(const db::ResearchStudy& row);
Json serializeResearchEntry(const db::ResearchEntry& row);

db::ResearchGroupsCompanion deserializeResearchGroup(const Json& row);
db::ResearchStudiesCompanion deserializeResearchStudy(const Json& row);
db::ResearchEntriesCompanion deserializeResearchEntry(const Json& row);

}  // namespace vp
