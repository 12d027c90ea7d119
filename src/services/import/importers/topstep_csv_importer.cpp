/*
 * Imports finished trades, one per row, so nothing is paired here. run fills a configuration with
 * callbacks and gives it to StatementImportRunner. The read callback parses the table and sets up
 * the header and the column positions; buildTrade and errorContext use that shared state, so read
 * has to run before them. buildTrade turns one row into cells, an id, a fingerprint and a display
 * line, with the net P&L worked out from gross, fees and commissions.
 */
#include "services/import/importers/topstep_csv_importer.h"

#include <optional>

#include "domain/broker/contract_specs.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/parsing/value_parser.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

// The whole set is required as the mark of this export, although TradeDay is not read afterwards.
const std::vector<std::string_view> kTopstepCsvHeaders = {"Id",   "ContractName", "EnteredAt", "ExitedAt", "EntryPrice",
                                                "ExitPrice", "Fees",   "PnL",       "Size",     "Type",
                                                "TradeDay",  "TradeDuration", "Commissions"};

// Columns by name; -1 for a missing one, which reads as an empty cell in every row.
struct TopStepColumns {
  int id, contract, entered, exited, entryPrice, exitPrice, size, type, fees, commissions, pnl, duration;
  explicit TopStepColumns(const StatementHeader& h)
      : id(h.indexOf("Id")),
        contract(h.indexOf("ContractName")),
        entered(h.indexOf("EnteredAt")),
        exited(h.indexOf("ExitedAt")),
        entryPrice(h.indexOf("EntryPrice")),
        exitPrice(h.indexOf("ExitPrice")),
        size(h.indexOf("Size")),
        type(h.indexOf("Type")),
        fees(h.indexOf("Fees")),
        commissions(h.indexOf("Commissions")),
        pnl(h.indexOf("PnL")),
        duration(h.indexOf("TradeDuration")) {}
};

// A missing time stays missing, so an open end reaches the fingerprint as nullopt and not as 0.
std::optional<int64_t> isoMs(const std::optional<std::string>& iso) {
  if (!iso) return std::nullopt;
  return parseIso8601Ms(*iso, utcZone());
}

// Zero counts as positive and gives "+0.00"; a negative value brings its own minus sign.
std::string signedTwoDecimals(double v) { return (v >= 0 ? "+" : "") + fixedText(v, 2); }

std::string displayLine(const std::string& direction, std::optional<int64_t> entryMs, const std::string& entryPrice,
                        const std::string& exitPrice, std::optional<double> net, const std::string& size,
                        const std::string& root) {
  // The dash stands only when both prices are missing. With one of them the arrow stays, and the
  // gap shows which side is absent.
  const std::string prices =
      entryPrice.empty() && exitPrice.empty() ? std::string("\u2014") : entryPrice + "\u2192" + exitPrice;
  return joinDisplayParts({entryMs ? displayMonthDayTime(*entryMs) : std::string(), root, direction,
                           size.empty() ? std::string("-") : size, prices, net ? signedTwoDecimals(*net) : ""});
}

}  // namespace

bool TopStepCsvImporter::validate(std::string_view text) { return headerHasAll(text, kTopstepCsvHeaders); }

// The vp:: prefix is needed: without it the name would resolve to this method, which would call
// itself without end.
std::string TopStepCsvImporter::stripFuturesExpiry(std::string_view symbol) { return vp::stripFuturesExpiry(symbol); }

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<ColumnSpec>& TopStepCsvImporter::topStepColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 120},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 120},
      {"Quantity", "number", "QUANTITY", std::nullopt, 80},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "computed", "HOLDING_TIME", std::nullopt, 120},
      {"Fee", "number", "FEE", std::nullopt, 80},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 90},
      {"Total Fee", "number", "TOTAL_FEE", std::nullopt, 90},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 100},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 100},
  };
  return specs;
}

// The same three fee columns as in topStepColumnSpecs, used as the ensured set in run. A change of
// key, type or width has to be made in both lists.
const std::vector<ColumnSpec>& TopStepCsvImporter::feeColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Fee", "number", "FEE", std::nullopt, 80},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 90},
      {"Total Fee", "number", "TOTAL_FEE", std::nullopt, 90},
  };
  return specs;
}

ImportResult TopStepCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                     const std::string& sheetId, const std::string& userId) {
  // These three are shared by reference among the callbacks and must outlive the runner call at
  // the end. The two optionals are empty until read has found at least one data row.
  CsvTable rows;
  std::optional<StatementHeader> header;
  std::optional<TopStepColumns> at;
  StatementImportConfig c;
  c.parseLabel = "Preparing template\u2026";
  c.seedColumns = topStepColumnSpecs();
  c.ensureColumns = feeColumnSpecs();
  c.noUnitsMessage = "CSV has no data rows.";
  c.sourceLabel = "TopStep Prop";
  c.debugTag = "topstep";
  c.debugUnit = "row ";
  c.progressPrefix = "Importing row ";
  c.read = [&]() -> size_t {
    rows = readCsvRows(content);
    if (rows.size() < 2) return 0;
    header.emplace(rows.row(0));
    at.emplace(*header);
    // The header is not a unit: a file of five rows reports four, and unit i is found at row i +
    // 1.
    return rows.size() - 1;
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const CsvRowView row = rows.row(i + 1);
    StatementTrade out;
    const std::string contract = cellAt(row, at->contract);
    // A row without a contract gives back an empty trade before any cell is written.
    if (contract.empty()) return out;
    const std::string root = stripFuturesExpiry(contract);
    const std::string entered = cellAt(row, at->entered), exited = cellAt(row, at->exited);
    const std::optional<std::string> entryIso = parseDateTimeValue(entered);
    const std::optional<std::string> exitIso = parseDateTimeValue(exited);
    const std::string entryPrice = cellAt(row, at->entryPrice), exitPrice = cellAt(row, at->exitPrice);
    const std::string size = cellAt(row, at->size);
    // Anything other than "short", an empty cell included, becomes Long.
    const std::string direction = toLowerUtf8(cellAt(row, at->type)) == "short" ? "Short" : "Long";
    const std::string fees = cellAt(row, at->fees), commissions = cellAt(row, at->commissions);
    const std::string pnl = cellAt(row, at->pnl), duration = cellAt(row, at->duration);
    const std::optional<double> pnlValue = parseStatementNumber(pnl);
    std::optional<double> net;
    // Fees and commissions are taken as positive costs: a PnL of 50 with fees of 2.80 and
    // commissions of 1.00 nets 46.20. An unreadable cost counts as 0, but without a PnL there is
    // no net at all and the cell is left out.
    if (pnlValue) {
      net = *pnlValue - (parseStatementNumber(fees).value_or(0) + parseStatementNumber(commissions).value_or(0));
    }

    cols.put(out.data, "TICKER", root);
    cols.put(out.data, "ENTRY_DATETIME", entryIso);
    cols.put(out.data, "EXIT_DATETIME", exitIso);
    cols.put(out.data, "ENTRY_PRICE", entryPrice);
    cols.put(out.data, "EXIT_PRICE", exitPrice);
    cols.put(out.data, "QUANTITY", size);
    cols.put(out.data, "DIRECTION", direction);
    cols.put(out.data, "FEE", fees);
    cols.put(out.data, "COMMISSIONS", commissions);
    // Gross goes in as the text of the file, while the net below is a computed number and is
    // written with two decimals.
    cols.put(out.data, "PNL_GROSS", pnl);
    if (net) cols.put(out.data, "PNL_NET", fixedText(*net, 2));
    if (!duration.empty()) cols.put(out.data, "HOLDING_TIME", parseHoldingTime(duration));
    // If no cell was written there is nothing to import, so the trade goes back without id,
    // fingerprint or display line.
    if (out.data.empty()) return out;

    const std::string id = cellAt(row, at->id);
    if (!id.empty()) out.externalId = id;
    const std::optional<int64_t> entryMs = isoMs(entryIso);
    // Without an entry time no fingerprint is set. It is computed from the full contract name and
    // not from root, so like trades in two expiries of one future are told apart.
    if (entryMs) {
      out.fingerprint = FingerprintService::computeStrict(
          contract, direction, *entryMs, parseStatementNumber(entryPrice), isoMs(exitIso),
          parseStatementNumber(exitPrice), pnlValue, parseStatementNumber(size));
    }
    out.displayLine = displayLine(direction, entryMs, entryPrice, exitPrice, net, size, root);
    return out;
  };
  // Rows are numbered as in the file, the header being row 1.
  c.candidateKey = [](size_t i) { return "row_" + std::to_string(i + 2); };
  // Unit 0 is the first data row and so row 2 of the file; the offset must stay equal to the one
  // in candidateKey.
  c.errorRow = [](size_t i) { return static_cast<int64_t>(i) + 2; };
  c.errorContext = [&](size_t i) {
    const CsvRowView row = rows.row(i + 1);
    Json context = Json::object();
    const auto& names = header->trimmed();
    // Stops at the shorter of header and row, so a cut-off row can still be reported. When a
    // header name occurs twice, the first cell is kept.
    for (size_t k = 0; k < names.size() && k < row.size(); ++k) {
      if (!context.contains(names[k])) context[names[k]] = trimCell(row[k]);
    }
    return context;
  };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
