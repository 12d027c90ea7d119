#include "services/import/statement/statement_import_runner.h"

#include <chrono>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/tables/template_columns.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/auto_compute/persist_auto_computed.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "services/import/toolkit/import_duplicate_lookup.h"

namespace vp {

namespace {

constexpr const char* kEllipsis = "\u2026";

template <class T>
db::Value<std::optional<T>> present(const std::optional<T>& v) {
  return db::Value<std::optional<T>>(std::in_place, v);
}

std::string twoDigits(int v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

StatementColumns::StatementColumns(const std::vector<db::TemplateColumn>& liveColumns) {
  // Ascending sort order: a later column of the same type overwrites the earlier one.
  for (const auto& c : liveColumns) {
    if (c.deletedAt || !c.semanticType || c.semanticType->empty()) continue;
    _byType[*c.semanticType] = c.id;
  }
  for (const auto& c : liveColumns) {
    if (!c.deletedAt) _byName[c.displayName] = c.id;
  }
}

const std::string* StatementColumns::idFor(std::string_view semanticType) const {
  auto it = _byType.find(semanticType);
  return it == _byType.end() ? nullptr : &it->second;
}

const std::string* StatementColumns::idNamed(std::string_view displayName) const {
  auto it = _byName.find(displayName);
  return it == _byName.end() ? nullptr : &it->second;
}

void StatementColumns::putNamed(Json& data, std::string_view displayName,
                                const std::optional<std::string>& text) const {
  if (!text || text->empty()) return;
  if (const std::string* id = idNamed(displayName)) data[*id] = *text;
}

void StatementColumns::put(Json& data, std::string_view semanticType,
                           const std::optional<std::string>& text) const {
  if (!text || text->empty()) return;
  if (const std::string* id = idFor(semanticType)) data[*id] = *text;
}

void markRepeatedExecutionIds(std::vector<Execution>& executions) {
  std::unordered_map<std::string_view, int> uses;
  uses.reserve(executions.size());
  for (const Execution& e : executions)
    if (e.externalId && !e.externalId->empty()) ++uses[*e.externalId];
  for (Execution& e : executions)
    if (e.externalId && !e.externalId->empty() && uses[*e.externalId] > 1) e.positionalId = true;
}

std::vector<PairedTrade> pairStatementExecutions(
    std::vector<Execution> executions, std::vector<PairedTrade> (*pairer)(const std::vector<Execution>&)) {
  markRepeatedExecutionIds(executions);
  return pairer(executions);
}

std::string displayMonthDayTime(int64_t epochMs, const date::time_zone* zone) {
  const DateTimeFields f = fieldsAt(epochMs, zone ? zone : localZone());
  return twoDigits(f.month) + "/" + twoDigits(f.day) + " " + twoDigits(f.hour) + ":" + twoDigits(f.minute);
}

std::string joinDisplayParts(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += " \u00B7 ";
    out += p;
  }
  return out;
}

ImportResult StatementImportRunner::run(const StatementImportConfig& config, const StatementProgress& onProgress,
                                        const std::string& sheetId, const std::string& userId) {
  const auto started = std::chrono::steady_clock::now();
  auto progress = [&](int done, int total, const std::string& label) {
    if (onProgress) onProgress(done, total, label);
  };
  progress(0, 0, config.parseLabel);
  if (config.onStart) config.onStart();

  const auto sheet = _db.sheetsDao().getSheet(sheetId);
  if (!sheet) throw BadStateError("Sheet not found: " + sheetId);

  // The file is read before anything is written, and outside any transaction: a file
  // that holds nothing, or fails, ends the run with the sheet untouched, and the parse
  // never holds the database's lock.
  if (config.readLabel) progress(0, 0, *config.readLabel);
  const size_t units = config.read ? config.read() : 0;
  if (units == 0) throw BadStateError(config.noUnitsMessage);
  const int n = static_cast<int>(units);

  ImportResult result;
  if (config.errorsBeforeUnits) result.errors = config.errorsBeforeUnits();

  // The column step and the units share one transaction: a run that throws (a cancel
  // included), or ends with nothing imported and no duplicate for the user to choose,
  // leaves the template, its columns and the outbox as they were.
  const bool kept = commitIf(_db, [&] {
    const std::string templateId =
        _db.templateDao().ensureMutableTemplate(sheetId, sheet->templateId, userId).templateId;
    const bool seeded =
        !config.seedColumns.empty() && seedEmptyTemplate(_db, config.seedColumns, templateId, userId);
    for (const ColumnSpec& spec : config.ensureColumns) {
      if (!spec.semanticType || (seeded && !config.ensureAfterSeeding)) continue;
      ensureColumn(_db, spec.displayName, *spec.semanticType, templateId, userId, spec.dataType, spec.options,
                   spec.width);
    }
    for (const ColumnSpec& spec : config.ensureNamedColumns) {
      ensureNamedColumn(_db, spec.displayName, templateId, userId, spec.dataType, spec.width);
    }
    const std::vector<db::TemplateColumn> liveColumns = _db.templateDao().getColumnsForTemplate(templateId);
    const StatementColumns columns(liveColumns);
    if (config.onColumns) config.onColumns(liveColumns);

    for (size_t i = 0; i < units; ++i) {
      progress(static_cast<int>(i) + 1, n, config.progressPrefix + std::to_string(i + 1) + kEllipsis);
      try {
        StatementTrade trade = config.buildTrade(i, columns);
        if (trade.data.empty()) {
          ++result.skipped;
          continue;
        }
        DuplicateMatch match = findImportDuplicate(_db, userId, sheetId, trade.externalId,
                                                   trade.externalIdIsPositional, trade.fingerprint,
                                                   trade.externalIdNamesTrade);
        if (!match.isDuplicate && config.extraDuplicateLookup) match = config.extraDuplicateLookup(i);
        if (match.isDuplicate) {
          ImportDuplicateCandidate candidate;
          candidate.key = config.candidateKey(i);
          candidate.displayLine = std::move(trade.displayLine);
          candidate.data = std::move(trade.data);
          candidate.externalId = std::move(trade.externalId);
          candidate.fingerprint = std::move(trade.fingerprint);
          candidate.mergedAnchorId = match.mergedAnchorId;
          if (trade.fills) candidate.fills = std::move(*trade.fills);
          result.duplicateCandidates.push_back(std::move(candidate));
          ++result.duplicates;
          continue;
        }
        const int64_t now = nowSeconds();
        db::TradesCompanion row;
        row.id = newUlid();
        row.userId = userId;
        row.sheetId = present(std::optional<std::string>(sheetId));
        row.data = std::move(trade.data);
        row.externalId = present(trade.externalId);
        row.fingerprint = present(trade.fingerprint);
        row.createdAt = now;
        row.updatedAt = now;
        row.importedAt = present(std::optional<int64_t>(now));
        row.source = std::string("csv_import");
        row.sourceLabel = present(std::optional<std::string>(config.sourceLabel));
        // Its own savepoint inside this transaction: a failure leaves nothing of the trade.
        insertTradeAndFills(_db, trade.fills, sheetId, row, userId);
        ++result.imported;
      } catch (const std::exception& e) {
        const int64_t rowNumber = config.errorRow ? config.errorRow(i) : static_cast<int64_t>(i) + 1;
        debugLog(config.debugTag, config.debugUnit + std::to_string(rowNumber) + " failed: " + e.what());
        result.errors.push_back(
            ImportError{rowNumber, e.what(), config.errorContext ? config.errorContext(i) : Json::object()});
      }
    }
    if (config.beforeComplete) config.beforeComplete(result);
    progress(n, n, "Complete");
    if (result.imported > 0) {
      // backfillAfterImport never throws; the savepoint keeps a half-done pass out.
      try {
        _db.transaction([&] { backfillAfterImport(_db, sheetId); });
      } catch (const std::exception& e) {
        debugLog("Import", std::string("back-fill failed: ") + e.what());
      }
    }
    // The candidates' data names the columns this run may have added: they stay then.
    return result.imported > 0 || !result.duplicateCandidates.empty();
  });
  // The pusher wakes once what it is to push is committed.
  if (kept) db::SyncQueueDao::onEnqueue().notify();

  result.total = n;
  result.failed = static_cast<int64_t>(result.errors.size());
  result.duration =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  return result;
}

}  // namespace vp
