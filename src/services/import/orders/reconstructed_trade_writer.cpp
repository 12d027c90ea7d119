/*
 * Turns rebuilt round trips into sheet rows and stores them with their fills. The steps depend on
 * each other: manualOrderColumns lists the columns an import needs, ensureReconstructionColumns
 * puts them on the template and returns a map from semantic type to column id, and
 * commitReconstructedTrades builds each row's cells through that map. A type absent from the map
 * is dropped without an error, so the columns have to be ensured before the commit. The asset
 * class and fee flag given to the column list need to match those in TradeDataContext, or some
 * columns stay empty and some values find no column.
 */
#include "services/import/orders/reconstructed_trade_writer.h"

#include <cmath>

#include "data/database/app_database.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "domain/utils/import_format.h"
#include "domain/utils/log.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/import/toolkit/broker_importer_helpers.h"

namespace vp {

namespace {

std::string stripTrailingZeros(std::string text) {
  // Without a point the zeros are significant: "100" would be cut down to "1".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // "-0.00000000" has by now shrunk to "-0", which is written as a plain zero.
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

bool hasFeeFieldMapped(const std::map<OrderField, int>& mapping) {
  // Only the presence of the key counts, whatever column index it maps to and whatever the cells
  // hold.
  for (OrderField f : {OrderField::commission, OrderField::fee, OrderField::fundingFee, OrderField::swap, OrderField::tax})
    if (mapping.count(f)) return true;
  return false;
}

std::vector<ManualOrderColumn> manualOrderColumns(OrderAssetClass assetClass, bool hasOptionsMeta, bool feeMapped) {
  std::vector<ManualOrderColumn> out = {
      {"ENTRY_DATETIME", "Entry Date, Time", "datetime", 140, std::nullopt},
      {"TICKER", "Ticker", "text", 80, std::nullopt},
      {"ASSET_CLASS", "Asset Class", "dropdown", 90,
       std::vector<std::string>{"Stocks", "Futures", "Options", "Forex", "Crypto"}},
      {"DIRECTION", "Direction", "dropdown", 80, std::vector<std::string>{"Long", "Short"}},
      {"ENTRY_PRICE", "Entry Price", "number", 140, std::nullopt},
      {"EXIT_DATETIME", "Exit Date, Time", "datetime", 140, std::nullopt},
      {"EXIT_PRICE", "Exit Price", "number", 140, std::nullopt},
      {"HOLDING_TIME", "Holding Time", "text", 90, std::nullopt},
      {"QUANTITY", "Quantity", "number", 70, std::nullopt},
  };
  // Both asset class tests are exact, so mixed gets neither the multiplier nor the options
  // columns; buildReconstructedTradeData tests the same way.
  if (assetClass == OrderAssetClass::futures) out.push_back({"MULTIPLIER", "Multiplier", "number", 80, std::nullopt});
  if (assetClass == OrderAssetClass::options && hasOptionsMeta) {
    out.push_back({"UNDERLYING_SYMBOL", "Underlying", "text", 90, std::nullopt});
    out.push_back({"STRIKE_PRICE", "Strike", "number", 80, std::nullopt});
    out.push_back({"EXPIRY_DATE", "Expiry", "date", 100, std::nullopt});
    out.push_back({"PUT_CALL", "Put/Call", "dropdown", 70, std::vector<std::string>{"Call", "Put"}});
  }
  if (feeMapped) out.push_back({"COMMISSIONS", "Commission", "number", 90, std::nullopt});
  out.push_back({"PNL_GROSS", "PnL Gross", "number", 100, std::nullopt});
  if (feeMapped) out.push_back({"PNL_NET", "PnL Net", "number", 100, std::nullopt});
  return out;
}

std::string orderNumberText(double value) { return stripTrailingZeros(fixedText(value, 8)); }

std::string formatReconstructedPnl(double value) {
  // Negative zero compares equal to 0, so it loses its sign here too.
  if (value == 0) return "0";
  // The sign is written apart from the magnitude so that gains carry a "+": -3 becomes "-"
  // followed by "3.00".
  return std::string(value >= 0 ? "+" : "-") + fixedText(std::fabs(value), 2);
}

std::string formatReconstructedPrice(double value) { return stripTrailingZeros(fixedText(value, 4)); }

std::string formatReconstructedQty(double value) {
  // The bound keeps the cast within long long, where an out-of-range or non-finite value would be
  // undefined behaviour, and below 2^53, up to which a double holds whole numbers exactly. 100.0
  // gives "100", while 0.125 fails the trunc test and goes to the shortest text.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e15)
    return std::to_string(static_cast<long long>(value));
  return shortestNumText(value);
}

std::string reconstructedAssetClassLabel(OrderAssetClass assetClass) {
  switch (assetClass) {
    case OrderAssetClass::stocksForexCrypto:
      return "Stocks";
    case OrderAssetClass::futures:
      return "Futures";
    case OrderAssetClass::options:
      return "Options";
    case OrderAssetClass::mixed:
      return "Mixed";
  }
  // Reached only by a value outside the four enumerators, since each case returns.
  return "Stocks";
}

Json buildReconstructedTradeData(const ReconstructedTrade& rt, const std::map<std::string, std::string>& columnByType,
                                 const TradeDataContext& context) {
  Json data = Json::object();
  // Cells are keyed by column id, not by semantic type, so a value can only be stored once its
  // column exists in the map.
  auto put = [&](const char* type, const std::string& value) {
    if (value.empty()) return;
    auto column = columnByType.find(type);
    if (column != columnByType.end()) data[column->second] = value;
  };
  const PairedTrade& t = rt.trade;
  put("TICKER", t.symbol);
  put("DIRECTION", t.direction);
  put("QUANTITY", orderNumberText(t.quantity));
  put("ENTRY_PRICE", orderNumberText(t.avgEntryPrice));
  put("EXIT_PRICE", orderNumberText(t.avgExitPrice));
  // manualOrderColumns does not list this type, so the cell is written only when the template
  // already has such a column.
  put("FIRST_ENTRY_PRICE", orderNumberText(t.firstEntryPrice));
  put("ENTRY_DATETIME", isoUtcMs(t.entryTime));
  put("EXIT_DATETIME", isoUtcMs(t.exitTime));
  put("PNL_GROSS", orderNumberText(rt.grossPnl));
  put("ASSET_CLASS", reconstructedAssetClassLabel(context.assetClass));
  // With no holding time to show, the cell is left out rather than written blank.
  if (auto holding = formatHoldingTime(t.entryTime, t.exitTime)) put("HOLDING_TIME", *holding);
  if (context.assetClass == OrderAssetClass::futures) put("MULTIPLIER", orderNumberText(rt.multiplier));
  if (context.feeMapped) {
    put("PNL_NET", orderNumberText(rt.netPnl));
    put("COMMISSIONS", orderNumberText(t.commission));
  }
  if (context.assetClass == OrderAssetClass::options && context.optionsMeta) {
    // The metadata is keyed by cleaned symbol, so it is found only when the trade carries the same
    // spelling. A symbol without an entry gets no option cells, and the trade is still written.
    auto meta = context.optionsMeta->find(t.symbol);
    if (meta != context.optionsMeta->end()) {
      if (meta->second.underlyingSymbol) put("UNDERLYING_SYMBOL", *meta->second.underlyingSymbol);
      if (meta->second.strikePrice) put("STRIKE_PRICE", *meta->second.strikePrice);
      if (meta->second.expiryDate) put("EXPIRY_DATE", *meta->second.expiryDate);
      if (meta->second.putCall) put("PUT_CALL", *meta->second.putCall);
    }
  }
  return data;
}

std::map<std::string, std::string> ensureReconstructionColumns(db::AppDatabase& db, const std::string& templateId,
                                                               const std::string& userId,
                                                               const std::vector<ManualOrderColumn>& columns) {
  for (const auto& c : columns)
    ensureColumn(db, c.displayName, c.semanticType, templateId, userId, c.dataType, c.options, c.width);
  std::map<std::string, std::string> byType;
  // Reading the template back, instead of collecting ids in the loop above, also picks up columns
  // it already had for types not in the list. Columns without a semantic type cannot be addressed
  // by the cell builder and are skipped.
  for (const auto& c : db.templateDao().getColumnsForTemplate(templateId))
    if (c.semanticType) byType[*c.semanticType] = c.id;
  return byType;
}

ReconstructionCommitCounts commitReconstructedTrades(
    db::AppDatabase& db, const std::vector<ReconstructedTrade>& trades, const std::string& sheetId,
    const std::string& userId, const std::map<std::string, std::string>& columnByType, const TradeDataContext& context,
    const std::function<void(const ReconstructionCommitCounts&)>& onProgress) {
  ReconstructionCommitCounts counts;
  db.transaction([&] {
    // One rebuilder serves the whole batch and is handed to each insert by pointer, so it has to
    // outlive the loop.
    db::TradeStatsRebuilder stats(db.connection());
    for (const auto& rt : trades) {
      // The catch sits inside the loop so that one trade's exception does not leave the
      // transaction callback and end the batch.
      try {
        // Read once per trade so that the created, updated and imported times of a row agree.
        const int64_t now = nowSeconds();
        db::TradesCompanion row;
        row.id = newUlid();
        row.userId = userId;
        row.sheetId = std::optional<std::string>(sheetId);
        row.data = buildReconstructedTradeData(rt, columnByType, context);
        row.createdAt = now;
        row.updatedAt = now;
        row.importedAt = std::optional<int64_t>(now);
        row.source = std::string("csv_import");
        row.sourceLabel = std::optional<std::string>("Manual Order Import");
        // Its own savepoint inside the batch: a failure takes only this trade back.
        insertTradeAndFills(db, rt.trade.fills, sheetId, row, userId, &stats, now);
        // Reached only when the insert has returned, so a trade adds to exactly one counter: ten
        // trades with one failure end as 9 imported and 1 error.
        ++counts.imported;
      } catch (const std::exception& e) {
        debugLog("Import", std::string("insertTradeAndFills failed: ") + e.what());
        ++counts.errors;
      }
      // Runs while the transaction is still open, so the reported counts are not committed yet. It
      // stands outside the try, so an exception from the callback is not counted as a trade error
      // but leaves the loop.
      if (onProgress) onProgress(counts);
    }
  });
  return counts;
}

}  // namespace vp
