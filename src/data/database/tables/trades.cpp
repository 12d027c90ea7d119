/*
 * Defines the mapping of the trades table and the conversions between the source and context enums
 * and their texts. Rows keep source and context as strings, so callers use the value functions to
 * write them and the FromValue functions to read them back. Those lookups search the enum arrays
 * by calling the value functions, which leaves each stored text spelled in one switch. Labels are
 * a separate set of texts for display.
 */
#include "data/database/tables/trades.h"

namespace vp::db {

const Table<Trade, TradesCompanion>& tradesTable() {
  using R = Trade;
  using C = TradesCompanion;
  using F = TradeRareFields;
  // Columns whose fields sit behind the row's rare member take two pointers, first to rare and
  // then to the field inside TradeRareFields; the companion stays flat. Moving a field in or out
  // of that group means changing its col call too. The defaults 'live' and 'manual' repeat the
  // texts of tradeContextValue and tradeSourceValue and must stay equal to them.
  static const Table<R, C> t("trades", {
    col("id", &R::id, &C::id).primaryKey(),
    col("user_id", &R::userId, &C::userId),
    col("sheet_id", &R::sheetId, &C::sheetId).references("sheets (id)"),
    col("data", &R::data, &C::data).jsonObject(),
    col("sort_order", &R::sortOrder, &C::sortOrder),
    col("created_at", &R::createdAt, &C::createdAt).dateTime(),
    col("updated_at", &R::updatedAt, &C::updatedAt).dateTime(),
    col("deleted_at", &R::rare, &F::deletedAt, &C::deletedAt).dateTime(),
    col("external_id", &R::externalId, &C::externalId),
    col("broker_connection_id", &R::rare, &F::brokerConnectionId, &C::brokerConnectionId)
        .references("broker_connections (id)"),
    col("imported_at", &R::importedAt, &C::importedAt).dateTime(),
    col("raw_data", &R::rare, &F::rawData, &C::rawData),
    col("context", &R::context, &C::context).defaultSql("'live'"),
    col("source", &R::source, &C::source).defaultSql("'manual'"),
    col("source_label", &R::sourceLabel, &C::sourceLabel),
    col("is_edited", &R::isEdited, &C::isEdited).defaultSql("0"),
    col("user_edited_at", &R::rare, &F::userEditedAt, &C::userEditedAt).dateTime(),
    col("original_data", &R::rare, &F::originalData, &C::originalData).jsonObject(),
    col("fingerprint", &R::fingerprint, &C::fingerprint),
    col("linked_trade_ids", &R::rare, &F::linkedTradeIds, &C::linkedTradeIds),
    col("last_synced_at", &R::lastSyncedAt, &C::lastSyncedAt).dateTime(),
    col("verified_hash", &R::rare, &F::verifiedHash, &C::verifiedHash),
    col("verified_at", &R::rare, &F::verifiedAt, &C::verifiedAt).dateTime(),
    col("verification_version", &R::verificationVersion, &C::verificationVersion).defaultSql("1"),
    col("entry_timezone", &R::rare, &F::entryTimezone, &C::entryTimezone),
  });
  return t;
}

// The views point at string literals, so they stay valid for the whole program.
std::string_view tradeSourceValue(TradeSource source) {
  switch (source) {
    case TradeSource::csvImport: return "csv_import";
    case TradeSource::apiSync: return "api_sync";
    case TradeSource::userOrganized: return "user_organized";
    // Leaves the switch for the final return, which also covers a number cast to the enum that
    // matches no member. With no default case, compilers can warn when a new member is not
    // handled.
    case TradeSource::manual: break;
  }
  return "manual";
}

// Labels do not convert back: tradeSourceFromValue("CSV Import") finds nothing, because the stored
// text is "csv_import".
std::string_view tradeSourceLabel(TradeSource source) {
  switch (source) {
    case TradeSource::csvImport: return "CSV Import";
    case TradeSource::apiSync: return "Auto-Sync";
    case TradeSource::userOrganized: return "User-organized";
    case TradeSource::manual: break;
  }
  return "Manual Entry";
}

// Unknown text and a real "manual" give the same result; call tradeSourceFromValue where that
// difference matters.
TradeSource tradeSourceFromString(std::string_view text) {
  return tradeSourceFromValue(text).value_or(TradeSource::manual);
}

std::optional<TradeSource> tradeSourceFromValue(std::string_view text) {
  // For "api_sync" the loop passes manual and csvImport, then returns apiSync. A member left out
  // of kTradeSources would be written but never recognised here.
  for (TradeSource source : kTradeSources) {
    if (tradeSourceValue(source) == text) return source;
  }
  return std::nullopt;
}

std::string_view tradeContextValue(TradeContext context) {
  switch (context) {
    case TradeContext::backtest: return "backtest";
    case TradeContext::demo: return "demo";
    case TradeContext::paper: return "paper";
    // Shares the final return with values outside the enum, so those are also stored as "live".
    case TradeContext::live: break;
  }
  return "live";
}

std::string_view tradeContextLabel(TradeContext context) {
  switch (context) {
    case TradeContext::backtest: return "Backtest";
    case TradeContext::demo: return "Demo";
    case TradeContext::paper: return "Paper";
    case TradeContext::live: break;
  }
  return "Live";
}

// Has no fallback, so the caller decides what unknown text means; "Demo" with a capital, for
// example, gives nullopt because the comparison is case-sensitive.
std::optional<TradeContext> tradeContextFromValue(std::string_view text) {
  for (TradeContext context : kTradeContexts) {
    if (tradeContextValue(context) == text) return context;
  }
  return std::nullopt;
}

}  // namespace vp::db
