#include "services/import/statement/statement_import_runner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/json_text_reader.h"
#include "data/database/tables/template_columns.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/auto_compute/persist_auto_computed.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/import/toolkit/ahead_batches.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "services/import/toolkit/import_duplicate_lookup.h"
#include "services/import/toolkit/import_failure_text.h"

namespace vp {

namespace {

constexpr const char* kEllipsis = "\u2026";

std::string statementImportRunnerTwoDigits(int v) {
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

namespace {

// Room for a row's cells and the derived ones: the object's members have constant keys,
// so each growth of their vector copies every key.
constexpr size_t kStatementImportRunnerRowCells = 24;

// data[id] = text, without the null member operator[] makes first (a row's ids are few
// and mostly new, so the look-up is the object's own walk).
void setCell(Json& data, const std::string& id, std::string&& text) {
  if (!data.is_object()) {
    data[id] = std::move(text);
    return;
  }
  auto& members = data.get_ref<Json::object_t&>();
  for (auto& [key, value] : members) {
    if (key == id) {
      value = std::move(text);
      return;
    }
  }
  if (members.size() == members.capacity()) members.reserve(std::max(kStatementImportRunnerRowCells, 2 * members.size()));
  members.Container::emplace_back(id, std::move(text));
}

}  // namespace

void StatementColumns::putNamed(Json& data, std::string_view displayName,
                                const std::optional<std::string>& text) const {
  if (!text || text->empty()) return;
  if (const std::string* id = idNamed(displayName)) setCell(data, *id, std::string(*text));
}

void StatementColumns::put(Json& data, std::string_view semanticType,
                           const std::optional<std::string>& text) const {
  if (!text || text->empty()) return;
  if (const std::string* id = idFor(semanticType)) setCell(data, *id, std::string(*text));
}

void StatementColumns::put(Json& data, std::string_view semanticType, std::optional<std::string>&& text) const {
  if (!text || text->empty()) return;
  if (const std::string* id = idFor(semanticType)) setCell(data, *id, std::move(*text));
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
  return statementImportRunnerTwoDigits(f.month) + "/" + statementImportRunnerTwoDigits(f.day) + " " + statementImportRunnerTwoDigits(f.hour) + ":" + statementImportRunnerTwoDigits(f.minute);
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
  bool kept = false;
  try {
  kept = commitIf(_db, [&] {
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

    // After the column step: the columns it added are what the back-fill and the
    // statistics rows read.
    TradeInsertRun run(_db);
    // The look-ups that need the run's own trades write the held ones first (flush below).
    run.holdTrades = true;
    ImportBackfill backfill(_db, sheetId);
    ImportDuplicateFinder duplicates(_db, userId, sheetId, units);

    auto failure = [&](size_t i, const std::exception& e) {
      const int64_t rowNumber = config.errorRow ? config.errorRow(i) : static_cast<int64_t>(i) + 1;
      debugLog(config.debugTag, config.debugUnit + std::to_string(rowNumber) + " failed: " + e.what());
      return ImportError{rowNumber, importFailureText(e, "this trade was not imported", config.debugTag),
                         config.errorContext ? config.errorContext(i) : Json::object()};
    };

    // A unit made ready off the database: its row built and, for the trade it may become,
    // its cells with the derived columns filled in as the pass after the run would fill
    // them in from the stored cells.
    struct Unit {
      std::optional<StatementTrade> trade;
      std::exception_ptr error;  // what building the row threw
      Json cells;                // the cells the trade goes in with
      bool derived = false;      // the back-fill changed them
    };
    // The cells of a built unit; again for a replay, the first ones having gone with the
    // rolled-back write.
    auto derive = [&](Unit& unit) {
      unit.derived = false;
      if (unit.trade->data.empty()) return;
      unit.cells = unit.trade->data;
      if (!backfill.active()) return;
      // A read gives a non-finite number back as null.
      if (!db::cellsReadBackAsGiven(unit.cells)) unit.cells = db::readJsonText(unit.cells.dump()).value_or(unit.cells);
      unit.derived = backfill.applyTo(unit.cells);
    };
    auto prepare = [&](size_t i, Unit& unit) {
      try {
        unit.trade = config.buildTrade(i, columns);
      } catch (...) {
        unit.error = std::current_exception();
        return;
      }
      derive(unit);
    };

    auto flush = [&] {
      run.flush(_db);
      duplicates.heldWritten();
    };

    // A built unit's look-ups and writes; writes only inside the caller's savepoint, which
    // a throw must roll back. It uses up the unit's cells.
    auto writeUnit = [&](size_t i, Unit& unit) {
      const StatementTrade& trade = *unit.trade;
      if (trade.data.empty()) {
        ++result.skipped;
        return;
      }
      // A twin among the group's trades held back from the table is written first, to be found.
      if (duplicates.mayMatchHeld(trade.externalId, trade.externalIdIsPositional, trade.fingerprint)) flush();
      DuplicateMatch match = duplicates.find(trade.externalId, trade.externalIdIsPositional, trade.fingerprint,
                                             trade.externalIdNamesTrade, trade.externalIdNumbersTradeInFile);
      if (!match.isDuplicate && config.extraDuplicateLookup) match = config.extraDuplicateLookup(i);
      if (match.isDuplicate) {
        ImportDuplicateCandidate candidate;
        candidate.key = config.candidateKey(i);
        candidate.displayLine = trade.displayLine;
        candidate.data = trade.data;
        candidate.externalId = trade.externalId;
        candidate.fingerprint = trade.fingerprint;
        candidate.mergedAnchorId = match.mergedAnchorId;
        if (trade.fills) candidate.fills = *trade.fills;
        if (const std::string* entry = columns.idFor("ENTRY_DATETIME")) {
          const auto cell = trade.data.find(*entry);
          if (cell != trade.data.end() && cell->is_string())
            candidate.entryTimeMs = parseIso8601Ms(cell->get<std::string>(), utcZone());
        }
        result.duplicateCandidates.push_back(std::move(candidate));
        ++result.duplicates;
        return;
      }
      const int64_t now = nowSeconds();
      db::TradesCompanion row;
      row.id = newUlid();
      row.userId = userId;
      row.sheetId = db::present(std::optional<std::string>(sheetId));
      row.externalId = db::present(trade.externalId);
      row.fingerprint = db::present(trade.fingerprint);
      row.createdAt = now;
      row.updatedAt = now;
      row.importedAt = db::present(std::optional<int64_t>(now));
      row.source = std::string("csv_import");
      row.sourceLabel = db::present(std::optional<std::string>(config.sourceLabel));
      // Moved on with the row, which the run holds until its flush; a replay derives them again.
      row.data = std::move(unit.cells);
      const std::string tradeId = *row.id;
      std::optional<std::string> pushNamespace;
      if (unit.derived) pushNamespace = run.tradeNamespace(_db, row);
      insertTradeAndFills(_db, trade.fills, sheetId, std::move(row), userId, run, now);
      duplicates.written(trade.externalId, trade.fingerprint);
      ++result.imported;
      if (unit.derived) backfill.rewritten(tradeId, userId, now, std::move(pushNamespace));
    };

    // Units of one file rarely fail, so their writes go in groups under one savepoint: a
    // savepoint per unit copies every page the unit touches. A group with a failing unit
    // is rolled back and replayed a unit per savepoint, so each failure still drops only
    // its own unit. A unit that fails to build fails alone.
    constexpr size_t kUnitsPerSavepoint = 64;
    // Below this many units a preparing thread costs more than it saves.
    constexpr size_t kUnitsForThread = 256;
    const size_t groups = (units + kUnitsPerSavepoint - 1) / kUnitsPerSavepoint;
    // Built on one thread in file order, beside the writes of the groups before (an
    // importer's row builder may carry what one unit leaves to the next).
    AheadBatches<std::vector<Unit>> prepared(
        groups,
        [&](size_t g, std::vector<Unit>& group) {
          const size_t start = g * kUnitsPerSavepoint, end = std::min(units, start + kUnitsPerSavepoint);
          group.resize(end - start);
          for (size_t i = start; i < end; ++i) prepare(i, group[i - start]);
        },
        units >= kUnitsForThread, 4, /*inOrder=*/true);

    int reported = 0;
    auto report = [&](size_t i) {
      if (static_cast<int>(i) + 1 <= reported) return;
      reported = static_cast<int>(i) + 1;
      progress(reported, n, config.progressPrefix + std::to_string(i + 1) + kEllipsis);
    };
    for (size_t start = 0; start < units; start += kUnitsPerSavepoint) {
      const size_t end = std::min(units, start + kUnitsPerSavepoint);
      std::vector<Unit>& group = prepared.take(start / kUnitsPerSavepoint);
      std::vector<std::optional<ImportError>> errors(end - start);
      // A row that failed to build fails alone; anything but a std::exception ends the run.
      auto buildFailed = [&](size_t i) {
        Unit& unit = group[i - start];
        if (!unit.error) return false;
        try {
          std::rethrow_exception(unit.error);
        } catch (const std::exception& e) {
          errors[i - start] = failure(i, e);
        }
        unit.error = nullptr;
        unit.trade.reset();
        return true;
      };

      // What a rolled-back savepoint takes back from the result and the back-fill.
      struct Mark {
        int64_t skipped, duplicates, imported;
        size_t candidates, rewritten;
      };
      auto mark = [&] {
        return Mark{result.skipped, result.duplicates, result.imported, result.duplicateCandidates.size(),
                    backfill.rewrittenCount()};
      };
      auto rollBackTo = [&](const Mark& m) {
        run.discard();
        result.skipped = m.skipped;
        result.duplicates = m.duplicates;
        result.imported = m.imported;
        result.duplicateCandidates.resize(m.candidates);
        backfill.forgetRewrittenAfter(m.rewritten);
      };
      const Mark before = mark();
      bool unitFailed = false;
      try {
        _db.transaction([&] {
          for (size_t i = start; i < end; ++i) {
            report(i);
            if (buildFailed(i) || !group[i - start].trade) continue;
            try {
              writeUnit(i, group[i - start]);
            } catch (const std::exception&) {
              unitFailed = true;
              throw;
            }
          }
          try {
            flush();
          } catch (const std::exception&) {
            unitFailed = true;
            throw;
          }
        });
      } catch (...) {
        // Anything but a unit's own failure (a savepoint's, a foreign exception) ends the run.
        if (!unitFailed) {
          run.discard();
          throw;
        }
        rollBackTo(before);
        for (size_t i = start; i < end; ++i) {
          report(i);
          if (buildFailed(i) || !group[i - start].trade) continue;
          derive(group[i - start]);
          const Mark unitBefore = mark();
          try {
            _db.transaction([&] {
              writeUnit(i, group[i - start]);
              flush();
            });
          } catch (const std::exception& e) {
            rollBackTo(unitBefore);
            errors[i - start] = failure(i, e);
          }
        }
      }
      for (auto& error : errors)
        if (error) result.errors.push_back(std::move(*error));
    }
    if (config.beforeComplete) config.beforeComplete(result);
    progress(n, n, "Complete");
    if (result.imported > 0) {
      // The rest of the sheet and the entries of every trade the back-fill rewrote, in a
      // savepoint of their own: a failure keeps none of them and leaves the run's trades.
      try {
        _db.transaction([&] { backfill.completeSheet(); });
      } catch (const std::exception& e) {
        debugLog("backfillAfterImport", "sheet=" + sheetId + " failed: " + e.what());
      }
    }
    // The candidates' data names the columns this run may have added: they stay then.
    return result.imported > 0 || !result.duplicateCandidates.empty();
  });
  } catch (const db::SqlError& e) {
    // Everything went back with the transaction: say so in words.
    throw ImportFailedError(importFailureText(e, "nothing was imported", config.debugTag));
  }
  // The pusher wakes once what it is to push is committed.
  if (kept) db::SyncQueueDao::onEnqueue().notify();

  result.total = n;
  result.failed = static_cast<int64_t>(result.errors.size());
  result.duration =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  return result;
}

}  // namespace vp
