#include "services/import/mapped/import_service.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <variant>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "services/auto_compute/persist_auto_computed.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/import/mapped/mapped_row_values.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/toolkit/ahead_batches.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "services/import/toolkit/import_duplicate_lookup.h"
#include "services/import/toolkit/import_failure_text.h"

namespace vp {
namespace {

constexpr const char* kFeeSources[] = {"COMMISSIONS", "FEE", "FUNDING_FEE", "SWAP", "TAX"};

void addTemplateColumns(db::AppDatabase& db, const std::string& templateId, SemanticColumnIndex& index) {
  for (const auto& column : db.templateDao().getColumnsForTemplate(templateId)) {
    if (column.deletedAt || !column.semanticType) continue;
    index.emplace(*column.semanticType, column.id);  // a mapping's choice wins
  }
}

// The semantic index of the run; with a sheet on a template, also the columns that let
// gross P&L, net P&L and total fee be filled in when the file lacks them.
SemanticColumnIndex buildSemanticIndex(db::AppDatabase& db, const MappedImportRequest& request,
                                       const std::vector<ColumnMapping>& mappings) {
  SemanticColumnIndex index;
  for (const auto& m : mappings)
    if (m.targetSemanticType && m.targetColumnId) index[*m.targetSemanticType] = *m.targetColumnId;
  if (!request.sheetId) return index;
  try {
    auto sheet = db.sheetsDao().getSheet(*request.sheetId);
    if (!sheet || sheet->templateId.empty()) return index;
    const std::string& templateId = sheet->templateId;
    addTemplateColumns(db, templateId, index);

    auto present = [&](const char* type) { return index.count(type) > 0; };
    bool anyFee = false;
    for (const char* type : kFeeSources) anyFee = anyFee || present(type);
    const bool needGross =
        !present("PNL_GROSS") && present("ENTRY_PRICE") && present("EXIT_PRICE") && present("QUANTITY");
    const bool needNet = !present("PNL_NET") && anyFee && (present("PNL_GROSS") || needGross);
    const bool needFee = anyFee && !present("TOTAL_FEE");

    std::string ensured;
    auto ensure = [&](bool needed, const char* name, const char* type) {
      if (!needed) return;
      ensureColumn(db, name, type, templateId, request.userId, "number");
      ensured += (ensured.empty() ? "" : ", ") + std::string(type);
    };
    ensure(needGross, "PnL Gross", "PNL_GROSS");
    ensure(needNet, "PnL Net", "PNL_NET");
    ensure(needFee, "Total Fee", "TOTAL_FEE");
    if (!ensured.empty()) {
      addTemplateColumns(db, templateId, index);
      debugLog("Import", "auto-compute ensured columns: " + ensured);
    }
  } catch (const std::exception& e) {
    debugLog("Import", std::string("auto-compute lookup failed: ") + e.what());
  }
  return index;
}

// Header -> cell by position; a repeated header keeps its first cell, and a short row
// gives empty cells for the headers it lacks.
bool importServiceIsTradeTime(const std::optional<std::string>& semanticType) {
  return semanticType && (*semanticType == "ENTRY_DATETIME" || *semanticType == "EXIT_DATETIME");
}

Json errorContext(const std::vector<std::string>& headers, const CsvRowView& row) {
  Json context = Json::object();
  for (size_t i = 0; i < headers.size(); ++i) {
    if (context.contains(headers[i])) continue;
    context[headers[i]] = i < row.size() ? std::string(row[i]) : std::string();
  }
  return context;
}

// One data row made ready off the database.
struct PreparedRow {
  bool hasValue = false;
  MappedRowCells cells;
  // Number cells that held no number, one warning each.
  std::vector<std::string> refused;
  MappedRowFingerprints fingerprints;
  // The trade's data: the cells, with the import's derived columns when `derived`.
  Json data;
  bool derived = false;
  std::exception_ptr error;  // what making the row threw
};

Json cellsJson(const MappedRowCells& cells) {
  Json data = Json::object();
  // The ids are unique and already in order: appended, without a look-up per cell.
  auto& members = data.get_ref<Json::object_t&>();
  members.reserve(cells.size());
  for (const auto& [id, text] : cells) members.Container::emplace_back(id, text);
  return data;
}

}  // namespace

ImportPreview ImportService::parseContent(std::string_view text) const { return vp::parseContent(text); }

ImportResult ImportService::executeImport(const MappedImportRequest& request, std::vector<std::string>* warnings) {
  const auto started = std::chrono::steady_clock::now();
  const ImportPreview& preview = request.preview;
  ImportResult result;

  // Data rows: everything below the header row, or the display rows of a preview built
  // without the full table.
  CsvTable displayRows;
  const CsvTable* table = &preview.allRows;
  size_t first = preview.headerRowIndex + 1;
  if (preview.allRows.empty()) {
    for (const auto& row : preview.rows) displayRows.appendRow(row);
    table = &displayRows;
    first = 0;
  }
  const int total = table->size() > first ? static_cast<int>(table->size() - first) : 0;
  debugLog("Import", "rows: " + std::to_string(total) + " data rows (rawRows=" +
                         std::to_string(preview.allRows.size()) +
                         ", headerIdx=" + std::to_string(preview.headerRowIndex) + ")");

  const DateTimeOptions options = makeDateTimeOptions(request.dateFormat, request.timezone);
  if (auto warning = unknownTimeZoneWarning(request.timezone)) {
    debugLog("Import", *warning);
    if (warnings) warnings->push_back(*warning);
  }
  auto progress = [&](int done, const std::string& label) {
    if (request.onProgress) request.onProgress(done, total, label);
  };

  // A file cut short: from the row in which a quoted cell opens that the file ends
  // inside (a multi-line note cut), every row is that cell's text; else a last line that
  // ends without a line end and has fewer cells than the header is cut. Such rows are
  // not trades: each is an error of its own, the rows before them import.
  int cutFrom = total;
  std::string cutMessage;
  const size_t width = preview.headers.size();
  // A quote that never closes is a cut only when what follows it is no whole row (the
  // note's lines): a stray quote opening a cell of a whole file is read as text.
  auto tailOfACutCell = [&](size_t quoteRow) {
    for (size_t r = quoteRow + 1; r < table->size(); ++r)
      if (table->row(r).size() >= width) return false;
    return quoteRow + 1 < table->size() || table->row(quoteRow).size() < width || table->endsWithoutLineEnd();
  };
  if (const auto quoteRow = table->unclosedQuoteRow(); quoteRow && *quoteRow >= first && tailOfACutCell(*quoteRow)) {
    cutFrom = static_cast<int>(*quoteRow - first);
    cutMessage = "The file ends inside a quoted cell that begins on row " + std::to_string(cutFrom + 2) +
                 ": it looks cut short, so this row was not imported.";
  } else if (total > 0 && table->endsWithoutLineEnd() &&
             table->row(first + static_cast<size_t>(total - 1)).size() < width) {
    cutFrom = total - 1;
    cutMessage = "The file's last line is cut short: this row was not imported.";
  }

  std::optional<ImportResult> stopped;  // the result of the step before the rows that ended the run

  db::TradesDao& trades = _db.tradesDao();
  bool sheetLive = false;
  // One transaction for the template, the columns the run adds and its rows: a run that
  // fails, is cancelled, or imports nothing and finds no duplicate for the user to choose
  // leaves the sheet and its template as they were.
  bool kept = false;
  try {
  kept = commitIf(_db, [&] {
    // Checked inside the run's transaction: a sheet deleted meanwhile cannot take trades
    // that no screen would ever show.
    if (request.sheetId) {
      const auto sheet = _db.sheetsDao().getSheet(*request.sheetId);
      sheetLive = sheet && !sheet->deletedAt;
    }
    if (!sheetLive) return false;
    // The run's mappings: the request's, or those its step before the rows resolved.
    std::vector<ColumnMapping> resolved;
    if (request.beforeRows) {
      BeforeRowsOutcome step = request.beforeRows(request);
      if (auto* early = std::get_if<ImportResult>(&step)) {
        stopped = std::move(*early);
        return false;
      }
      resolved = std::move(std::get<std::vector<ColumnMapping>>(step));
    }
    const std::vector<ColumnMapping>& mappings = request.beforeRows ? resolved : request.mappings;
    // Only mappings that write somewhere take part in the row loop.
    std::vector<const ColumnMapping*> writing;
    for (const auto& m : mappings)
      if (m.targetColumnId && m.sourceIndex >= 0) writing.push_back(&m);
    const SemanticColumnIndex index = buildSemanticIndex(_db, request, mappings);
    // After the index: the columns it may add are what the back-fill and the statistics
    // rows read.
    TradeInsertRun run(_db);
    std::optional<ImportBackfill> backfill;
    if (request.sheetId) backfill.emplace(_db, *request.sheetId);

    // A row's work that needs no database: its cells parsed, the P&L and derived columns
    // it lacks filled in, its fingerprints. Reads only what the run holds unchanged, so it
    // may run on another thread; what it throws fails the row when the row is written.
    auto prepareRow = [&](int i, const CsvRowView& row, PreparedRow& out) {
      if (i >= cutFrom) throw std::runtime_error(cutMessage);
      MappedRowCells& cells = out.cells;
      for (const ColumnMapping* m : writing) {
        if (static_cast<size_t>(m->sourceIndex) >= row.size()) continue;
        const std::string_view cell = row[static_cast<size_t>(m->sourceIndex)];
        if (cell.empty()) continue;
        std::optional<std::string> value;
        try {
          value = import_parsing::parseValue(
              cell, m->targetSemanticType.value_or(""), m->booleanMap ? &*m->booleanMap : nullptr,
              m->dataType.value_or(""), options, m->valueMap ? &*m->valueMap : nullptr);
        } catch (const NotANumberError& e) {
          out.refused.push_back("Row " + std::to_string(i + 2) + ": \"" + e.cell() + "\" in column \"" +
                                m->sourceHeader + "\" is not a number; the cell was left empty");
          continue;
        }
        // A trade's entry and exit are what its statistics stand on: a cell there that
        // reads as no date and time (text, a date cut short) fails the row.
        if (value && importServiceIsTradeTime(m->targetSemanticType) && !parseIso8601Ms(*value, utcZone()))
          throw std::runtime_error("\"" + std::string(cell) + "\" in column \"" + m->sourceHeader +
                                   "\" is not a date and time: the row was not imported.");
        if (!value) continue;
        cells[*m->targetColumnId] = std::move(*value);
        out.hasValue = true;
      }

      for (const auto& m : mappings) {
        if (!m.timeSplitTargetSemanticType || m.sourceIndex < 0) continue;
        if (static_cast<size_t>(m.sourceIndex) >= row.size()) continue;
        const std::string_view cell = row[static_cast<size_t>(m.sourceIndex)];
        if (cell.empty()) continue;
        const ColumnMapping* timeMapping = nullptr;
        for (const auto& t : mappings) {
          if (t.targetSemanticType == m.timeSplitTargetSemanticType && t.targetColumnId) {
            timeMapping = &t;
            break;
          }
        }
        if (!timeMapping) continue;
        const auto split = import_parsing::splitDateTime(cell, options);
        if (split.time) cells[*timeMapping->targetColumnId] = *split.time;
        if (m.targetColumnId) {
          auto own = cells.find(*m.targetColumnId);
          if (own != cells.end()) own->second = split.date;
        }
      }
      if (!out.hasValue) return;

      fillComputedPnl(request.assetClass, index, cells);
      out.fingerprints = rowFingerprints(mappings, cells);
      // The derived columns go in with the row: its cost follows the file, not the sheet.
      out.data = cellsJson(cells);
      if (backfill) out.derived = backfill->applyTo(out.data);
    };
    auto prepareCaught = [&](int i, const CsvRowView& row, PreparedRow& out) {
      try {
        prepareRow(i, row, out);
      } catch (...) {
        out.error = std::current_exception();
      }
    };

    // Strict fingerprints this run has written: the sifting of a group's look-ups, done
    // before the group (or the run), does not see them.
    std::unordered_set<std::string> writtenFingerprints;

    // One prepared row: its duplicate look-ups, its writes. Writes only inside the
    // caller's savepoint, which a throw must roll back. `present` (when given) holds the
    // fingerprints the sheet's trades carried before the row's group (or the run), of the
    // group's at least: one that is in neither it nor the run's own cannot match, so it is
    // not looked up.
    auto importRow = [&](int i, PreparedRow& row, const std::unordered_set<std::string>* present) {
      if (row.error) std::rethrow_exception(row.error);
      if (!row.hasValue) {
        ++result.skipped;
        return;
      }
      const MappedRowCells& cells = row.cells;
      const MappedRowFingerprints& fingerprints = row.fingerprints;
      auto mayMatch = [&](const std::string& fingerprint) {
        return !present || present->count(fingerprint) > 0 || writtenFingerprints.count(fingerprint) > 0;
      };
      const std::string key = "row_" + std::to_string(i + 2);
      auto addCandidate = [&](const std::optional<std::string>& anchor, const std::string& fingerprint) {
        ImportDuplicateCandidate candidate;
        candidate.key = key;
        candidate.displayLine = candidateDisplayLine(mappings, cells);
        candidate.data = cellsJson(cells);
        candidate.fingerprint = fingerprint;
        candidate.mergedAnchorId = anchor;
        candidate.entryTimeMs = candidateEntryTime(mappings, cells);
        result.duplicateCandidates.push_back(std::move(candidate));
        ++result.duplicates;
      };
      if (fingerprints.strict && request.sheetId && mayMatch(*fingerprints.strict)) {
        auto matched = trades.findByFingerprintInSheet(request.userId, *request.sheetId, *fingerprints.strict);
        if (!matched.empty()) {
          addCandidate(db::TradesDao::extractMergedAnchor(matched), *fingerprints.strict);
          return;
        }
      }
      if (fingerprints.loose && request.sheetId && mayMatch(*fingerprints.loose)) {
        const DuplicateMatch twin =
            findApiSyncDuplicate(_db, request.userId, *request.sheetId, *fingerprints.loose, true);
        if (twin.isDuplicate) {
          addCandidate(twin.mergedAnchorId, *fingerprints.loose);
          return;
        }
      }

      const int64_t now = nowSeconds();
      db::TradesCompanion trade;
      trade.id = newUlid();
      trade.userId = request.userId;
      trade.sheetId = db::Value<std::optional<std::string>>(std::in_place, request.sheetId);
      trade.data = std::move(row.data);
      trade.createdAt = now;
      trade.updatedAt = now;
      trade.importedAt = db::Value<std::optional<int64_t>>(std::in_place, now);
      trade.source = std::string("csv_import");
      trade.fingerprint = db::Value<std::optional<std::string>>(std::in_place, fingerprints.strict);
      if (fingerprints.strict) writtenFingerprints.insert(*fingerprints.strict);
      insertTradeAndFills(_db, std::nullopt, request.sheetId, trade, request.userId, run);
      ++result.imported;
      if (row.derived) backfill->rewritten(*trade.id, request.userId, now, run.tradeNamespace(_db, trade));
      // Handed back: the preparing thread lets go of it with the rest of the row.
      row.data = std::move(*trade.data);
    };

    // Of a group's fingerprints, those the sheet already holds; nullopt when the look-up
    // fails, and each row then looks its own up.
    auto presentInSheet = [&](const std::vector<PreparedRow>& rows) -> std::optional<std::unordered_set<std::string>> {
      if (!request.sheetId) return std::unordered_set<std::string>();
      std::vector<std::string> asked;
      asked.reserve(rows.size() * 2);
      for (const PreparedRow& r : rows) {
        if (r.error || !r.hasValue) continue;
        if (r.fingerprints.strict) asked.push_back(*r.fingerprints.strict);
        if (r.fingerprints.loose) asked.push_back(*r.fingerprints.loose);
      }
      try {
        std::vector<std::string> found = trades.fingerprintsInSheet(request.userId, *request.sheetId, asked);
        return std::unordered_set<std::string>(std::make_move_iterator(found.begin()),
                                               std::make_move_iterator(found.end()));
      } catch (const std::exception& e) {
        debugLog("Import", std::string("fingerprint look-up failed: ") + e.what());
      } catch (...) {
      }
      return std::nullopt;
    };

    // Rows of one file rarely fail, so they go in groups under one savepoint: a savepoint
    // per row copies every page the row touches. A group with a failing row is rolled back
    // and replayed a row per savepoint, so each failure still drops only its own row.
    constexpr int kRowsPerSavepoint = 64;
    // Below this many rows a preparing thread costs more than it saves.
    constexpr int kRowsForThread = 256;
    const int groups = (total + kRowsPerSavepoint - 1) / kRowsPerSavepoint;
    AheadBatches<std::vector<PreparedRow>> prepared(
        static_cast<size_t>(groups),
        [&](size_t g, std::vector<PreparedRow>& rows) {
          const int start = static_cast<int>(g) * kRowsPerSavepoint;
          const int end = std::min(total, start + kRowsPerSavepoint);
          rows.resize(static_cast<size_t>(end - start));
          for (int i = start; i < end; ++i)
            prepareCaught(i, table->row(first + static_cast<size_t>(i)), rows[static_cast<size_t>(i - start)]);
        },
        total >= kRowsForThread);

    // The sheet's fingerprints as the run starts (read while the first rows are prepared),
    // when there are not many more than the file's rows: reading them costs less than the
    // groups' look-ups, which are then not needed (the run's own writes are in
    // `writtenFingerprints`).
    std::optional<std::unordered_set<std::string>> sheetFingerprints;
    if (request.sheetId) {
      try {
        if (auto all = trades.fingerprintsOfSheetUpTo(request.userId, *request.sheetId, 4 * static_cast<size_t>(total)))
          sheetFingerprints.emplace(std::make_move_iterator(all->begin()), std::make_move_iterator(all->end()));
      } catch (const std::exception& e) {
        debugLog("Import", std::string("fingerprint read failed: ") + e.what());
      } catch (...) {
      }
    }

    int reported = 0;
    auto report = [&](int i) {
      if (i + 1 <= reported) return;
      reported = i + 1;
      progress(i + 1, "Importing row " + std::to_string(i + 1) + "...");
    };
    for (int start = 0; start < total; start += kRowsPerSavepoint) {
      const int end = std::min(total, start + kRowsPerSavepoint);
      std::vector<PreparedRow>& rows = prepared.take(static_cast<size_t>(start / kRowsPerSavepoint));
      const int64_t skipped = result.skipped, duplicates = result.duplicates, imported = result.imported;
      const size_t candidates = result.duplicateCandidates.size();
      const size_t rewritten = backfill ? backfill->rewrittenCount() : 0;
      std::vector<std::string> groupWarnings;
      bool rowFailed = false;
      try {
        _db.transaction([&] {
          std::optional<std::unordered_set<std::string>> asked;
          if (!sheetFingerprints) asked = presentInSheet(rows);
          const std::unordered_set<std::string>* present =
              sheetFingerprints ? &*sheetFingerprints : asked ? &*asked : nullptr;
          for (int i = start; i < end; ++i) {
            report(i);
            PreparedRow& row = rows[static_cast<size_t>(i - start)];
            try {
              importRow(i, row, present);
            } catch (...) {
              rowFailed = true;
              throw;
            }
            groupWarnings.insert(groupWarnings.end(), row.refused.begin(), row.refused.end());
          }
          try {
            run.flush(_db);
          } catch (...) {
            rowFailed = true;
            throw;
          }
        });
        if (warnings) warnings->insert(warnings->end(), groupWarnings.begin(), groupWarnings.end());
        continue;
      } catch (...) {
        // Anything but a row's failure (a progress callback's, the savepoint's own) ends the run.
        run.discard();
        if (!rowFailed) throw;
        result.skipped = skipped;
        result.duplicates = duplicates;
        result.imported = imported;
        result.duplicateCandidates.resize(candidates);
        if (backfill) backfill->forgetRewrittenAfter(rewritten);
      }
      for (int i = start; i < end; ++i) {
        const CsvRowView view = table->row(first + static_cast<size_t>(i));
        report(i);
        // Number cells that hold no number: left empty and named in the row's warning.
        // Made again: the group's attempt used the rows up.
        PreparedRow row;
        try {
          _db.transaction([&] {
            prepareRow(i, view, row);
            importRow(i, row, nullptr);
            run.flush(_db);
          });
          if (warnings) warnings->insert(warnings->end(), row.refused.begin(), row.refused.end());
        } catch (const std::exception& e) {
          run.discard();
          debugLog("Import", "row " + std::to_string(i + 2) + " failed: " + e.what());
          result.errors.push_back(ImportError{i + 2, importFailureText(e, "this row was not imported", "Import"),
                                              errorContext(preview.headers, view)});
        } catch (...) {
          run.discard();
          result.errors.push_back(ImportError{i + 2, "Unknown error", errorContext(preview.headers, view)});
        }
      }
    }
    result.duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    // The back-fill's own entries, as the pass after a run would queue them; in a savepoint
    // of its own, so a failure never takes the rows with it.
    if (backfill) {
      try {
        _db.transaction([&] { backfill->enqueueOutbox(); });
      } catch (const std::exception& e) {
        debugLog("Import", std::string("back-fill failed: ") + e.what());
      }
    }
    // The candidates' data names the columns the run may have added: they stay then.
    return result.imported > 0 || !result.duplicateCandidates.empty();
  });
  } catch (const db::SqlError& e) {
    // Everything went back with the transaction: say so in words.
    throw ImportFailedError(importFailureText(e, "nothing was imported", "Import"));
  }
  if (stopped) return *stopped;
  if (!sheetLive) {
    result.errors.push_back(ImportError{0, kNoImportSheetMessage, Json::object()});
    result.duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  }
  // The pusher wakes once the rows it is to push are committed.
  if (kept) {
    db::SyncQueueDao::onEnqueue().notify();
    if (request.onKept) request.onKept();
  }

  progress(total, "Complete");
  result.total = total;
  result.failed = static_cast<int64_t>(result.errors.size());
  return result;
}

}  // namespace vp
