/*
 * Converts exported fills into executions, pairs them by position and imports the round trips
 * through runFillStatementImport. While reading rows, extractExecutions also fills two side
 * results: the asset class found for each symbol and the numbers of rows whose quantity is blank.
 * run owns both and its callbacks share them by reference, so roundTrips has to run before
 * assetClass and errorsBeforeTrades are asked. Blank quantities are reported as errors, while
 * other unusable rows are dropped silently.
 */
#include "services/import/importers/motivewave_csv_importer.h"

#include <array>

#include "domain/broker/contract_specs.h"
#include "domain/utils/unicode.h"
#include "services/import/importers/ibkr_flex_csv_importer.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/fill_statement_import.h"
#include "services/import/statement/statement_csv.h"

namespace vp {

namespace {

const std::vector<std::string_view> kMotivewaveCsvRequired = {"Ticket", "Symbol", "Time", "Action", "Quantity", "Price"};

// One asset class label and the exchange codes that lead to it. The codes are views of string
// literals, which last as long as the program.
struct ExchangeGroup {
  const char* assetClass;
  std::vector<std::string_view> exchanges;
};

// Built on the first call and then shared. Codes have to be upper case, because the lookup
// compares them with upper-cased text, and a code listed in two groups would take the earlier one.
const std::vector<ExchangeGroup>& exchangeGroups() {
  static const std::vector<ExchangeGroup> groups = {
      {"Forex", {"IDEALPRO"}},
      {"Crypto Spot", {"PAXOS", "ZEROHASH"}},
      {"Futures",
       {"CME", "CME_MINI", "GLOBEX", "CBOT", "CBOT_MINI", "MGEX", "NYMEX", "NYMEX_MINI", "COMEX", "COMEX_MINI",
        "EUREX", "DTB", "ICE", "ICEUS", "IPE", "NYBOT", "CFE", "KSE"}},
      {"Options", {"OPRA", "CBOE", "BOX", "ISE", "AMEX_OPT", "CBOE_OPT"}},
      {"Stocks", {"SMART", "NYSE", "NASDAQ", "NASDAQ_OMX", "AMEX", "ARCA", "BATS", "BYX", "IEX", "ISLAND", "EDGEA",
                  "EDGEX", "IBIS", "LSE", "LSEETF", "TSE", "SBF", "EBS", "SWB", "HKEX", "SEHK", "SGX", "ASX", "OSE"}},
  };
  return groups;
}

std::string_view withoutLeadingSlash(std::string_view s) {
  if (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Shared by validate and extractExecutions, so both agree on which rows are fills. Case doesn't
// matter, but the whole word has to match.
std::optional<std::string> sideOf(const std::string& action) {
  const std::string a = toUpperUtf8(action);
  if (a == "BOT") return "Buy";
  if (a == "SLD") return "Sell";
  return std::nullopt;
}

}  // namespace

bool MotiveWaveCsvImporter::validate(std::string_view text) {
  const CsvTable rows = readCsvRows(text);
  if (rows.size() < 2) return false;
  const StatementHeader header(rows.row(0));
  for (std::string_view name : kMotivewaveCsvRequired)
    if (header.indexOf(name) < 0) return false;
  const int action = header.indexOf("Action");
  // Matching column names aren't enough: one of the first four data rows also has to hold a known
  // action. If BOT or SLD first appears in the fifth, the text is refused.
  for (size_t r = 1; r < rows.size() && r <= 4; ++r) {
    const CsvRowView row = rows.row(r);
    // A row that ends before the action column is passed over, and the next one still gets its
    // chance.
    if (static_cast<size_t>(action) >= row.size()) continue;
    if (sideOf(cellAt(row, action))) return true;
  }
  return false;
}

// The code has to match in full after trimming, so "cme" is found as Futures while "CME2" gives
// nullopt.
std::optional<std::string> MotiveWaveCsvImporter::detectAssetClassFromExchange(std::string_view exchange) {
  const std::string e = toUpperUtf8(trimCell(exchange));
  if (e.empty()) return std::nullopt;
  for (const ExchangeGroup& g : exchangeGroups())
    for (std::string_view x : g.exchanges)
      if (x == e) return std::string(g.assetClass);
  return std::nullopt;
}

std::string MotiveWaveCsvImporter::resolveSymbol(const std::optional<std::string>& assetClass, std::string_view symbol,
                                                 std::string_view underlying) {
  const std::string under = trimCell(underlying);
  const std::string sym = trimCell(symbol);
  // An empty assetClass compares unequal to both names, so fills from an unknown exchange go to
  // the last line. So do futures without an underlying.
  if (assetClass == "Futures" && !under.empty()) return under;
  if (assetClass == "Crypto Spot") {
    if (!under.empty()) return under;
    // The quote currency is cut off so that the base is left: "BTC.USD" has 7 characters, less 4
    // gives "BTC". The dot is part of each suffix, so "BTCUSD" stays whole.
    for (std::string_view quote : {".USDT", ".USDC", ".USD", ".EUR"})
      if (endsWith(sym, quote)) return sym.substr(0, sym.size() - quote.size());
    return sym;
  }
  // Reached by stocks, options, forex and unknown classes as well as futures; the slash goes
  // first, so "/ES" is passed on as "ES".
  return stripFuturesExpiry(withoutLeadingSlash(sym));
}

// Up to three fraction digits are allowed, and an offset in compact form follows the time without
// a blank. The caller supplies no timezone.
std::optional<int64_t> MotiveWaveCsvImporter::parseDateTime(std::string_view text) {
  SlashDateTimeForm form;
  form.maxFractionDigits = 3;
  form.offset = SlashDateTimeForm::Offset::compact;
  form.blankBeforeOffset = false;
  return parseSlashInstant(text, form);
}

// A final K in either case means thousands: "1.5K" is read as 1.5 and returned as 1500. Other text
// goes to the number parser unchanged.
std::optional<double> MotiveWaveCsvImporter::parseQuantity(std::string_view text) {
  const std::string t = trimCell(text);
  if (!t.empty() && (t.back() == 'K' || t.back() == 'k')) {
    const auto v = parseStatementNumber(std::string_view(t).substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return *v * 1000;
  }
  return parseStatementNumber(t);
}

std::vector<Execution> MotiveWaveCsvImporter::extractExecutions(std::string_view content,
                                                                std::map<std::string, std::string>& assetClasses,
                                                                std::vector<int64_t>& omittedRows) {
  std::vector<Execution> out;
  const CsvTable rows = readCsvRows(content);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int ticket = header.indexOf("Ticket"), underlying = header.indexOf("Underlying"),
            symbol = header.indexOf("Symbol"), exchange = header.indexOf("Exchange"), time = header.indexOf("Time"),
            action = header.indexOf("Action"), qty = header.indexOf("Quantity"), price = header.indexOf("Price"),
            fee = header.indexOf("Commission");
  // Ticket, Underlying, Exchange and Commission are not required, so their absence doesn't end the
  // extraction.
  for (int idx : {symbol, time, action, qty, price})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    // Counts the header as row 1, so the first data row is 2. The same number serves the error
    // report and the fallback id.
    const int64_t rowNumber = static_cast<int64_t>(r) + 1;
    const std::string sym = cellAt(row, symbol);
    if (sym.empty()) continue;
    const auto side = sideOf(cellAt(row, action));
    if (!side) continue;
    const std::string qtyText = cellAt(row, qty);
    // Tested after symbol and side, so a blank quantity is reported just for rows that otherwise
    // look like fills. Text that is present but unreadable, zero or negative is skipped below
    // without a report.
    if (qtyText.empty()) {
      omittedRows.push_back(rowNumber);
      continue;
    }
    const auto q = parseQuantity(qtyText);
    if (!q || *q <= 0) continue;
    const auto p = parseStatementNumber(cellAt(row, price));
    const auto at = parseDateTime(cellAt(row, time));
    if (!p || !at) continue;
    Execution e;
    e.side = *side;
    e.quantity = *q;
    e.price = *p;
    e.time = *at;
    e.commission = parseStatementNumber(cellAt(row, fee)).value_or(0);
    const auto assetClass = detectAssetClassFromExchange(cellAt(row, exchange));
    e.symbol = resolveSymbol(assetClass, sym, cellAt(row, underlying));
    // resolveSymbol can return nothing even for a filled cell: a crypto symbol of ".USD" loses all
    // its characters.
    if (e.symbol.empty()) continue;
    // Keyed by the resolved symbol, because that is what assetClass looks up for a paired trade. A
    // later fill with a known class replaces the entry, while one from an unknown exchange leaves
    // it alone.
    if (assetClass) assetClasses[e.symbol] = *assetClass;
    const std::string id = cellAt(row, ticket);
    if (id.empty()) {
      e.externalId = "mw:row" + std::to_string(rowNumber);
      e.positionalId = true;
    } else {
      e.externalId = id;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string MotiveWaveCsvImporter::displayLine(const PairedTrade& trade) { return fillDisplayLine(trade); }

ImportResult MotiveWaveCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                        const std::string& sheetId, const std::string& userId) {
  std::map<std::string, std::string> assetClasses;
  std::vector<int64_t> omitted;
  FillImportSettings s;
  s.parseLabel = "Parsing MotiveWave fills\u2026";
  s.pairingLabel = "Pairing fills\u2026";
  s.seedColumns = IbkrFlexCsvImporter::unifiedSpecs();
  s.ensureColumns = s.seedColumns;
  s.noTradesMessage =
      "No closed trades found in the MotiveWave CSV. MotiveWave exports individual fills \u2014 make sure your file "
      "contains matching BOT + SLD rows for at least one symbol.";
  s.sourceLabel = "MotiveWave Trades";
  s.debugTag = "motivewave";
  s.externalIdPrefix = "mw:";
  s.keyPrefix = "mw_";
  s.money = FillImportSettings::Money::commissions;
  s.roundTrips = [&] {
    return pairStatementExecutions(extractExecutions(content, assetClasses, omitted), pairExecutionsByPosition);
  };
  // A symbol whose exchanges were all unknown has no entry, and nullopt says so instead of
  // guessing a class.
  s.assetClass = [&](const PairedTrade& t) -> std::optional<std::string> {
    auto it = assetClasses.find(t.symbol);
    if (it == assetClasses.end()) return std::nullopt;
    return it->second;
  };
  s.errorsBeforeTrades = [&] {
    std::vector<ImportError> errors;
    for (int64_t row : omitted) errors.push_back(ImportError{row, kOmittedQuantityMessage, Json::object()});
    return errors;
  };
  ImportResult result = runFillStatementImport(_db, s, onProgress, sheetId, userId);
  // Can't be done earlier, since the list is filled during the import. Three blank quantities
  // raise the skipped count by 3, besides their error entries.
  result.skipped += static_cast<int64_t>(omitted.size());
  return result;
}

}  // namespace vp
