/*
 * Turns an Interactive Brokers Flex export, XML or CSV, into closed trades for the statement
 * runner. Both forms are cut into FlexFields texts and go through addExecution, which holds the
 * row rules and fills a FlexRead: the executions, plus tables keyed by resolved symbol. XML is
 * streamed through passXml; CSV is first reduced to a plain table by flexCsvOf, then read by
 * readCsv. In run the callbacks share local state: the read callback has to go first, because it
 * pairs the executions into the trips the others index. The symbol tables then supply multiplier,
 * ticker and option details as each trade is built.
 */
#include "services/import/importers/ibkr_flex_csv_importer.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

#include "domain/broker/broker_list.h"
#include "domain/broker/contract_specs.h"
#include "domain/models/bad_state_error.h"
#include "domain/utils/import_format.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "services/import/pairing/execution_pairer.h"
#include "services/import/parsing/timezone_abbreviation.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"
#include "services/import/toolkit/broker_importer_helpers.h"
#include "services/import/toolkit/import_duplicate_lookup.h"

namespace vp {

namespace {

// The execution columns of a Flex CSV, each by its names: a trade confirmation writes
// "Date/Time", "Price" and "Commission", an activity statement "DateTime", "TradePrice"
// and "IBCommission". Of two names the file has, the first wins (the execution's own
// trade price over the order's price).
struct FlexCsvColumn {
  std::vector<std::string_view> names;
};
// The position in this list is the column's identity: FlexCsvField indexes it, so an entry added
// or moved here has to be added or moved there too.
const std::vector<FlexCsvColumn> kCsvColumns = {
    {{"Symbol"}},     {{"TradeID"}},  {{"Date/Time", "DateTime"}},    {{"Buy/Sell"}},
    {{"TradePrice", "Price"}},        {{"Quantity"}},                 {{"IBCommission", "Commission"}},
    {{"AssetClass"}}, {{"UnderlyingSymbol"}}, {{"Multiplier"}},       {{"LevelOfDetail"}},
};
// The values are positions in kCsvColumns, in the same order. kPrice is 4, the entry that accepts
// "TradePrice" or "Price".
enum FlexCsvField { kSymbol, kTradeId, kTime, kSide, kPrice, kQuantity, kCommission, kCategory, kUnderlying,
                    kMultiplier, kLevel };

// Where each execution column stands in a header, and which it lacks.
struct FlexCsvHeader {
  // One entry for each kCsvColumns entry, present or not, so that a FlexCsvField can index it
  // directly; -1 marks a column the header lacks.
  std::vector<int> index;
  std::vector<std::string> missing;  // "TradePrice or Price"
  explicit FlexCsvHeader(const StatementHeader& h) {
    for (const FlexCsvColumn& column : kCsvColumns) {
      int at = -1;
      // Once a name is found, at stays set and the later names are not looked up, which is what
      // gives the earlier name its precedence.
      for (std::string_view name : column.names)
        if (at < 0) at = h.indexOf(name);
      index.push_back(at);
      if (at >= 0) continue;
      std::string name;
      for (std::string_view n : column.names) name += (name.empty() ? "" : " or ") + std::string(n);
      missing.push_back(std::move(name));
    }
  }
  // Gives -1 for a missing column. readCsv avoids that by returning early when missing is not
  // empty.
  int operator[](FlexCsvField f) const { return index[size_t(f)]; }
};

// A Flex CSV with header and trailer records ("BOF", "HEADER", "DATA", "EOF", ... in the
// first cell, the section's code in the second) as the plain table of its section
// whose header names the executions' columns; nullopt for a CSV not in that form.
std::optional<CsvTable> unwrapFlexRecords(const CsvTable& rows) {
  // A row with fewer than two cells has the kind "", so it matches no record type. That is why the
  // code below may read cell 1 of a matched row without checking its size again.
  auto kind = [&](size_t r) { return rows.row(r).size() >= 2 ? toUpperUtf8(trimCell(rows.row(r)[0])) : ""; };
  bool records = false;
  for (size_t r = 0; r < rows.size() && !records; ++r) records = kind(r) == "HEADER";
  if (!records) return std::nullopt;
  CsvTable best;
  // Larger than any possible count of missing columns, so the first section found is taken even if
  // it lacks all of them.
  size_t bestMissing = SIZE_MAX;
  for (size_t r = 0; r < rows.size(); ++r) {
    if (kind(r) != "HEADER") continue;
    const CsvRowView header = rows.row(r);
    const std::string code = trimCell(header[1]);
    std::vector<std::string_view> cells;
    // Drops the record type and the section code. Header and data rows lose the same two cells, so
    // their columns stay aligned: "DATA, X, AAPL, 10" becomes "AAPL, 10". The cells vector is
    // shared and refilled on each call.
    auto tail = [&](const CsvRowView& row) {
      cells.clear();
      for (size_t c = 2; c < row.size(); ++c) cells.push_back(row[c]);
    };
    CsvTable section;
    tail(header);
    section.appendRow(cells);
    for (size_t d = r + 1; d < rows.size(); ++d) {
      const std::string k = kind(d);
      // A section ends at the next header, whatever its code, or at the end record carrying its
      // own code. An end record with another code is passed over.
      if (k == "HEADER" || (k == "EOS" && trimCell(rows.row(d)[1]) == code)) break;
      if (k != "DATA" || trimCell(rows.row(d)[1]) != code) continue;
      tail(rows.row(d));
      section.appendRow(cells);
    }
    const size_t missing = FlexCsvHeader(StatementHeader(section.row(0))).missing.size();
    // The section lacking the fewest columns is kept: one lacking 2 replaces one lacking 9. On a
    // tie the earlier section stays, because the comparison is strict.
    if (missing < bestMissing) {
      bestMissing = missing;
      best = std::move(section);
    }
  }
  return best;
}

// The execution table of a Flex CSV: the file's own rows, or its trades section when
// it is written with header and trailer records.
struct FlexCsv {
  CsvTable rows;
  bool records = false;
};
FlexCsv flexCsvOf(std::string_view content) {
  FlexCsv out;
  out.rows = readCsvRows(content);
  if (auto section = unwrapFlexRecords(out.rows)) {
    out.rows = std::move(*section);
    // Once unwrapped, the table looks like any plain CSV with its header in row 0. This flag is
    // the only sign left that the file had Flex records, and isFlexCsv relies on it.
    out.records = true;
  }
  return out;
}

// A file written with Flex records, or with columns only Flex writes, is a Flex export
// whatever it lacks.
bool isFlexCsv(const FlexCsv& csv) {
  if (csv.records) return true;
  if (csv.rows.empty()) return false;
  const StatementHeader header(csv.rows.row(0));
  return header.indexOf("ClientAccountID") >= 0 || header.indexOf("LevelOfDetail") >= 0;
}

std::string ibkrFlexCsvNum(double v) { return *stringifyAmount(v); }

// An empty text is not a number here, and a sign, blank or decimal point makes the test fail.
bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads exactly len digits at pos: from "20240307", position 4 and length 2 give 3. The bounds
// test comes first because substr throws when pos lies past the end, and the digit test ensures
// that parseInt sees digits only.
std::optional<int> digitsAt(std::string_view s, size_t pos, size_t len) {
  if (pos + len > s.size()) return std::nullopt;
  const std::string_view part = s.substr(pos, len);
  if (!isDigits(part)) return std::nullopt;
  return static_cast<int>(*parseInt(part));
}

// Decides between the two readers by the first character that is not blank, after any byte order
// mark. Only the first 4096 bytes are trimmed, so that a large export is not copied for this test.
bool looksLikeXml(std::string_view content) {
  content = stripBom(content);
  const std::string trimmed = trimUtf8(content.substr(0, std::min<size_t>(content.size(), 4096)));
  return !trimmed.empty() && trimmed.front() == '<';
}

// Expects the category in upper case, as addExecution passes it. An empty category gives no class,
// so the symbol gets no table entry from that row.
std::optional<std::string> assetClassOf(const std::string& category) {
  if (category.empty()) return std::nullopt;
  if (category == "FUT") return "Futures";
  if (category == "OPT" || category == "FOP") return "Options";
  if (category == "CASH") return "Forex";
  if (category == "CRYPTO") return "Crypto Spot";
  return "Stocks";  // STK, ETF, WAR and anything else
}

// Only the first letter counts, in either case: "BUY" and "b" give Buy, and any other text gives
// Sell.
std::string sideOf(std::string_view buySell) {
  const std::string upper = toUpperUtf8(trimUtf8(buySell));
  return !upper.empty() && upper.front() == 'B' ? "Buy" : "Sell";
}

// Only the part before the first semicolon is looked at: "O;P" gives Open, while "P;O" gives
// nothing. Without a semicolon the whole text is compared.
std::optional<std::string> openCloseOf(std::string_view code) {
  const std::string head = toUpperUtf8(trimUtf8(code.substr(0, code.find(';'))));
  if (head == "O") return "Open";
  if (head == "C") return "Close";
  return std::nullopt;
}

// One execution row or element, its texts as written.
struct FlexFields {
  // Both readers reuse one object for all their rows, so a field a reader uses has to be assigned
  // on each row, or the value of the row before would carry over. The CSV reader leaves strike,
  // expiry and putCall empty.
  std::string levelOfDetail, dateTime, quantity, price, buySell, commission, category, symbol, underlying,
      multiplier, strike, expiry, putCall, code, tradeId;
};

// Reads one row into `out`; false when it is skipped. XML and CSV share every rule but
// the option details, which only the XML carries.
bool addExecution(const FlexFields& f, bool withOptionDetails, IbkrFlexCsvImporter::FlexRead& out) {
  // An empty level passes, so an XML element without that attribute is still read. Other levels,
  // such as summaries, would count the same fills twice.
  if (!f.levelOfDetail.empty() && f.levelOfDetail != "EXECUTION") return false;
  const auto at = IbkrFlexCsvImporter::parseFlexDateTime(f.dateTime);
  if (!at) {
    // A blank date skips the row silently; a date that has text but cannot be read is counted. The
    // counter is still 0 only at the first such row, so the message quotes that one.
    if (!trimUtf8(f.dateTime).empty() && out.unreadableDates++ == 0) out.firstUnreadableDate = trimUtf8(f.dateTime);
    return false;
  }
  const auto qty = parseStatementNumber(f.quantity);
  if (!qty || std::fabs(*qty) <= 0) return false;
  const auto price = parseStatementNumber(f.price);
  if (!price) return false;
  const std::string category = toUpperUtf8(f.category);
  // The resolved symbol is the key of each table below and the symbol of the execution, which is
  // how run finds a paired trade's details again.
  std::string symbol = IbkrFlexCsvImporter::resolveSymbol(category, f.symbol, f.underlying);
  if (symbol.empty()) return false;

  const double multiplier = parseStatementNumber(f.multiplier).value_or(1.0);
  // A multiplier that is absent or unreadable is stored as 1. Zero or a negative one is not
  // stored, so an earlier entry for the symbol stays, and run falls back to 1 if there is none.
  if (multiplier > 0) out.multiplier[symbol] = multiplier;
  if (auto cls = assetClassOf(category)) out.assetClass[symbol] = *cls;
  if (category == "OPT" || category == "FOP") {
    if (withOptionDetails) {
      if (auto strike = parseStatementNumber(f.strike)) out.strike[symbol] = *strike;
      if (!f.expiry.empty()) out.expiry[symbol] = f.expiry;
      if (!f.putCall.empty()) out.putCall[symbol] = f.putCall;
    }
    // Only options and crypto get a ticker of their own here. A future needs none, since
    // resolveSymbol has already reduced it to its underlying or root.
    if (!f.underlying.empty()) out.underlying[symbol] = f.underlying;
  } else if (category == "CRYPTO") {
    // The last dash separates the quote currency: "BTC-USD" gives "BTC". A dash in first place is
    // ignored, as it would leave an empty ticker.
    const size_t dash = symbol.rfind('-');
    if (dash != std::string::npos && dash > 0) out.underlying[symbol] = symbol.substr(0, dash);
  }

  Execution e;
  // Moved only at this point, because the tables above still needed the text as their key.
  e.symbol = std::move(symbol);
  e.side = sideOf(f.buySell);
  // The direction is carried by side alone, so a sale written as -5 becomes Sell with quantity 5.
  e.quantity = std::fabs(*qty);
  e.price = *price;
  e.time = *at;
  if (!f.tradeId.empty()) e.externalId = f.tradeId;
  // The export's sign is dropped, so a commission written as -2.5 is held as a cost of 2.5, which
  // run subtracts from the gross result. A missing or unreadable commission counts as 0.
  e.commission = std::fabs(parseStatementNumber(f.commission).value_or(0.0));
  e.openClose = openCloseOf(f.code);
  out.executions.push_back(std::move(e));
  return true;
}

// Flex exports are UTF-8; a declaration naming another encoding is honoured only after
// decodeImportFile has made the text UTF-8, so the reader must not decode it again.
bool declaresOtherEncoding(std::string_view content) {
  const std::string_view head = stripBom(content).substr(0, 200);
  if (head.substr(0, 5) != "<?xml") return false;
  const size_t end = head.find("?>");
  // Without a closing "?>" in the first 200 bytes, end is npos and the whole head is searched. A
  // declaration that names no encoding gives false, which fits XML's default of UTF-8.
  const std::string decl = toLowerUtf8(head.substr(0, end));
  const size_t at = decl.find("encoding");
  return at != std::string::npos && decl.find("utf-8", at) == std::string::npos &&
         decl.find("utf8", at) == std::string::npos;
}

// An absent attribute and an empty one both give an empty string, so the fallbacks in passXml,
// such as tradePrice and then price, cover both cases.
std::string attr(const QXmlStreamAttributes& attrs, QLatin1String name) {
  const QStringView v = attrs.value(name);
  return v.isEmpty() ? std::string() : v.toString().toStdString();
}

struct XmlPass {
  // True only after the whole document was read without an error. The other members mean nothing
  // while it is false.
  bool ok = false;
  bool sawExecutionElement = false;
  std::optional<std::string> statementAccount, confirmAccount, tradeAccount;
};

// One pass over the document, no tree. TradeConfirm and Trade elements are read into
// `confirms` and `trades` (when given), kept apart so that every TradeConfirm counts as
// read before any Trade.
XmlPass passXml(std::string_view content, IbkrFlexCsvImporter::FlexRead* confirms,
                IbkrFlexCsvImporter::FlexRead* trades) {
  XmlPass pass;
  QXmlStreamReader reader;
  // Fed in slices: given the whole text at once the reader would hold all of it again,
  // decoded, while it reads.
  constexpr size_t kSlice = size_t{1} << 16;
  size_t fed = 0;
  const bool otherEncoding = declaresOtherEncoding(content);
  auto feed = [&] {
    if (fed >= content.size()) return false;
    const size_t n = std::min(kSlice, content.size() - fed);
    if (otherEncoding) {
      reader.addData(QString::fromUtf8(content.data() + fed, static_cast<qsizetype>(n)));
    } else {
      reader.addData(QByteArray(content.data() + fed, static_cast<qsizetype>(n)));
    }
    fed += n;
    return true;
  };
  feed();
  // Fills a slot with the first accountId that is not blank and ignores later ones, so an export
  // covering several accounts reports the first.
  auto account = [](const QXmlStreamAttributes& a, std::optional<std::string>& slot) {
    if (slot) return;
    std::string id = trimUtf8(attr(a, QLatin1String("accountId")));
    if (!id.empty()) slot = std::move(id);
  };
  FlexFields f;
  while (true) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::Invalid) {
      // Running out of input is the one error the reader can recover from: after addData it
      // carries on where it stopped. When feed has nothing left the document is truncated, so the
      // loop ends with the error still set.
      if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && feed()) continue;
      break;
    }
    if (token == QXmlStreamReader::EndDocument) break;
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = reader.name();
    const bool confirm = name == QLatin1String("TradeConfirm");
    const bool trade = !confirm && name == QLatin1String("Trade");
    if (name == QLatin1String("FlexStatement")) {
      account(reader.attributes(), pass.statementAccount);
      continue;
    }
    if (!confirm && !trade) continue;
    // Set for any such element, even one addExecution would skip, so validate accepts a document
    // whose elements yield no execution.
    pass.sawExecutionElement = true;
    const QXmlStreamAttributes a = reader.attributes();
    account(a, confirm ? pass.confirmAccount : pass.tradeAccount);
    IbkrFlexCsvImporter::FlexRead* into = confirm ? confirms : trades;
    // The account has to be taken before this point: extractAccountId passes no targets but still
    // needs the ids.
    if (!into) continue;
    f.levelOfDetail = attr(a, QLatin1String("levelOfDetail"));
    f.dateTime = attr(a, QLatin1String("dateTime"));
    f.quantity = attr(a, QLatin1String("quantity"));
    // Activity statements write the execution's own tradePrice and ibCommission; trade
    // confirmations price and commission. The execution's own values win.
    f.price = attr(a, QLatin1String("tradePrice"));
    if (f.price.empty()) f.price = attr(a, QLatin1String("price"));
    f.buySell = attr(a, QLatin1String("buySell"));
    f.commission = attr(a, QLatin1String("ibCommission"));
    if (f.commission.empty()) f.commission = attr(a, QLatin1String("commission"));
    f.category = attr(a, QLatin1String("assetCategory"));
    if (f.category.empty()) f.category = attr(a, QLatin1String("assetClass"));
    f.symbol = attr(a, QLatin1String("symbol"));
    f.underlying = attr(a, QLatin1String("underlyingSymbol"));
    f.multiplier = attr(a, QLatin1String("multiplier"));
    f.strike = attr(a, QLatin1String("strike"));
    f.expiry = attr(a, QLatin1String("expiry"));
    f.putCall = attr(a, QLatin1String("putCall"));
    f.code = attr(a, QLatin1String("code"));
    if (f.code.empty()) f.code = attr(a, QLatin1String("openCloseIndicator"));
    f.tradeId = attr(a, QLatin1String("tradeID"));
    addExecution(f, true, *into);
  }
  // The accounts found so far are dropped with everything else. The caller's FlexRead objects may
  // already hold executions from before the error, so the caller has to test ok before using them.
  if (reader.hasError()) return XmlPass{};
  pass.ok = true;
  return pass;
}

// Copies the later table over the base: a key in both takes the later value, and a key only in the
// base keeps its own. The values are moved out, so the later table is spent afterwards.
template <class Map>
void overlay(Map& base, Map& later) {
  for (auto& [key, value] : later) base[key] = std::move(value);
}

// The statement's own account comes first, then a confirmation's, then a trade's, wherever they
// stood in the document.
std::optional<std::string> xmlAccount(const XmlPass& pass) {
  if (pass.statementAccount) return pass.statementAccount;
  if (pass.confirmAccount) return pass.confirmAccount;
  return pass.tradeAccount;
}

std::optional<std::string> csvAccount(const CsvTable& rows) {
  if (rows.size() < 2) return std::nullopt;
  const CsvRowView header = rows.row(0);
  int column = -1;
  // The leftmost column with either name is used, in any letter case; neither name is preferred
  // over the other.
  for (size_t i = 0; i < header.size() && column < 0; ++i) {
    const std::string name = toLowerUtf8(trimCell(header[i]));
    if (name == "clientaccountid" || name == "accountid") column = static_cast<int>(i);
  }
  if (column < 0) return std::nullopt;
  // Blank cells are passed over, so a first row without an account does not hide the one in a
  // later row.
  for (size_t r = 1; r < rows.size(); ++r) {
    std::string v = cellAt(rows.row(r), column);
    if (!v.empty()) return v;
  }
  return std::nullopt;
}

void readCsv(const CsvTable& rows, IbkrFlexCsvImporter::FlexRead& out) {
  if (rows.size() < 2) return;
  // Cells by the names the header test checks, wherever the columns stand.
  const StatementHeader h(rows.row(0));
  const FlexCsvHeader columns(h);
  // Nothing is read from a table lacking a column. For a Flex export, run has already failed with
  // the names by then, so this quiet return serves direct calls of read and CSV files that are no
  // Flex export.
  if (!columns.missing.empty()) return;
  const int symbol = columns[kSymbol], tradeId = columns[kTradeId], time = columns[kTime], side = columns[kSide],
            price = columns[kPrice], commission = columns[kCommission], qty = columns[kQuantity],
            category = columns[kCategory], underlying = columns[kUnderlying], multiplier = columns[kMultiplier],
            level = columns[kLevel];
  int code = -1;
  // The open/close code is optional and so is not in kCsvColumns, where its absence would stop the
  // reading. The first of these names that the header has is used.
  for (std::string_view name : {"Code", "Notes/Codes", "Open/CloseIndicator"}) {
    code = h.indexOf(name);
    if (code >= 0) break;
  }
  out.executions.reserve(rows.size() - 1);
  FlexFields f;
  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    f.levelOfDetail = cellAt(row, level);
    // Stricter than addExecution, which lets an empty level pass: a CSV is known to have this
    // column here, so only rows that say EXECUTION count.
    if (f.levelOfDetail != "EXECUTION") continue;
    f.dateTime = cellAt(row, time);
    f.quantity = cellAt(row, qty);
    f.price = cellAt(row, price);
    f.buySell = cellAt(row, side);
    f.commission = cellAt(row, commission);
    f.category = cellAt(row, category);
    f.symbol = cellAt(row, symbol);
    f.underlying = cellAt(row, underlying);
    f.multiplier = cellAt(row, multiplier);
    f.code = cellAt(row, code);
    f.tradeId = cellAt(row, tradeId);
    addExecution(f, false, out);
  }
}

}  // namespace

std::vector<ColumnSpec> IbkrFlexCsvImporter::unifiedSpecs() { return brokerDefColumnSpecs(unifiedBrokerColumnDefs()); }

void IbkrFlexCsvImporter::useUnifiedColumns(StatementImportConfig& config) {
  config.seedColumns = unifiedSpecs();
  config.ensureColumns = config.seedColumns;
}

bool IbkrFlexCsvImporter::validate(std::string_view content) {
  if (looksLikeXml(content)) {
    // Without targets no execution is stored, but the whole document is still parsed, so XML that
    // breaks near its end is refused.
    const XmlPass pass = passXml(content, nullptr, nullptr);
    return pass.ok && pass.sawExecutionElement;
  }
  if (content.empty()) return false;
  const FlexCsv csv = flexCsvOf(content);
  if (csv.rows.empty()) return false;
  // A Flex export that lacks columns passes: the run names them.
  return isFlexCsv(csv) || FlexCsvHeader(StatementHeader(csv.rows.row(0))).missing.empty();
}

std::optional<std::string> IbkrFlexCsvImporter::extractAccountId(std::string_view content) {
  if (content.empty()) return std::nullopt;
  // A broken document comes back as an empty XmlPass, which holds no account, so the result is
  // null with no separate test.
  if (looksLikeXml(content)) return xmlAccount(passXml(content, nullptr, nullptr));
  return csvAccount(flexCsvOf(content).rows);
}

IbkrFlexCsvImporter::FlexRead IbkrFlexCsvImporter::read(std::string_view content) {
  FlexRead out;
  if (content.empty()) return out;
  if (looksLikeXml(content)) {
    // Kept apart from out during the pass, because the two kinds of element may alternate in the
    // document while the result lists the confirmations first.
    FlexRead trades;
    const XmlPass pass = passXml(content, &out, &trades);
    // A new object is returned, since out may already hold confirmations read before the error.
    if (!pass.ok) return FlexRead{};
    out.accountId = xmlAccount(pass);
    // The Trade elements come after every TradeConfirm: their table entries win.
    out.executions.insert(out.executions.end(), std::make_move_iterator(trades.executions.begin()),
                          std::make_move_iterator(trades.executions.end()));
    overlay(out.assetClass, trades.assetClass);
    overlay(out.multiplier, trades.multiplier);
    overlay(out.underlying, trades.underlying);
    overlay(out.strike, trades.strike);
    overlay(out.expiry, trades.expiry);
    overlay(out.putCall, trades.putCall);
    return out;
  }
  const FlexCsv csv = flexCsvOf(content);
  out.accountId = csvAccount(csv.rows);
  readCsv(csv.rows, out);
  return out;
}

std::vector<std::string> IbkrFlexCsvImporter::missingCsvColumns(std::string_view content) {
  if (content.empty() || looksLikeXml(content)) return {};
  const FlexCsv csv = flexCsvOf(content);
  // This test also covers an empty table, for which it is false, so a header row can be taken
  // below.
  if (!isFlexCsv(csv)) return {};
  return FlexCsvHeader(StatementHeader(csv.rows.row(0))).missing;
}

std::optional<int64_t> IbkrFlexCsvImporter::parseFlexDateTime(std::string_view text) {
  const std::string trimmed = trimUtf8(text);
  const size_t semi = trimmed.find(';');
  // Exactly one semicolon has to separate date and time; a second one means some other form.
  if (semi == std::string::npos || trimmed.find(';', semi + 1) != std::string::npos) return std::nullopt;
  std::string date = trimmed.substr(0, semi);
  // A query set to dashed dates writes 2024-03-07.
  if (date.size() == 10 && date[4] == '-' && date[7] == '-') date = date.substr(0, 4) + date.substr(5, 2) + date.substr(8);
  if (date.size() < 8) return std::nullopt;
  DateTimeFields f;
  // Worked through: "2024-03-07;09:30:00" has the date "20240307" and the clock "093000". With no
  // zone it is 9:30 in New York, on standard time that day, which is 14:30 UTC.
  const auto year = digitsAt(date, 0, 4), month = digitsAt(date, 4, 2), day = digitsAt(date, 6, 2);
  if (!year || !month || !day) return std::nullopt;
  f.year = *year;
  f.month = *month;
  f.day = *day;

  // The time, then the zone, split at runs of blanks.
  std::vector<std::string> pieces;
  {
    const std::string rest = trimUtf8(std::string_view(trimmed).substr(semi + 1));
    size_t i = 0;
    while (i < rest.size()) {
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
      size_t j = i;
      while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t') ++j;
      if (j > i) pieces.push_back(rest.substr(i, j - i));
      i = j;
    }
  }
  if (pieces.empty()) return std::nullopt;
  // Dropping the colons makes both time forms the same: "09:30:00" and "093000" are then cut at
  // the same positions.
  std::string clock = pieces[0];
  std::erase(clock, ':');
  if (clock.size() < 4) return std::nullopt;
  const auto hour = digitsAt(clock, 0, 2), minute = digitsAt(clock, 2, 2);
  if (!hour || !minute) return std::nullopt;
  f.hour = *hour;
  f.minute = *minute;
  // Seconds are optional: "0930" is read as 9:30:00. Seconds that are not digits also count as 0
  // and do not reject the time.
  f.second = clock.size() >= 6 ? digitsAt(clock, 4, 2).value_or(0) : 0;

  // No zone, or one not in the table: New York's clock, daylight saving included.
  if (pieces.size() > 1) {
    if (auto at = convertWallClockToUtc(f, pieces[1])) return at;
  }
  return convertWallClockToUtc(f, "ET");
}

std::string IbkrFlexCsvImporter::resolveSymbol(std::string_view category, std::string_view symbol,
                                               std::string_view underlyingSymbol) {
  // Contracts of different months come together under one symbol: "ESH4" and "ESM4" with the
  // underlying "ES" both become "ES" and share one entry in the symbol tables. The expiry is
  // stripped only when no underlying is given.
  if (category == "FUT") return underlyingSymbol.empty() ? stripFuturesExpiry(symbol) : std::string(underlyingSymbol);
  // An option keeps its own symbol, so strikes and expiries of one underlying stay separate
  // positions; the underlying only stands in when the symbol is empty.
  if (category == "OPT" || category == "FOP")
    return std::string(symbol.empty() ? underlyingSymbol : symbol);
  return std::string(symbol);
}

std::string IbkrFlexCsvImporter::displayLine(const PairedTrade& t, double netPnl) {
  return joinDisplayParts({displayMonthDayTime(t.entryTime), t.symbol, t.direction, ibkrFlexCsvNum(t.quantity),
                           ibkrFlexCsvNum(t.avgEntryPrice) + "\u2192" + ibkrFlexCsvNum(t.avgExitPrice), "$" + fixedText(netPnl, 2)});
}

namespace {

// Quotes only the first unreadable date, whatever the count. Both callers test that the count is
// above 0, so there is a text to quote.
std::string unreadableDatesText(const IbkrFlexCsvImporter::FlexRead& flex) {
  const std::string count = std::to_string(flex.unreadableDates);
  return count + (flex.unreadableDates == 1 ? " execution was" : " executions were") +
         " left out: the date-time \"" + flex.firstUnreadableDate +
         "\" is not in the form yyyyMMdd;HHmmss or yyyy-MM-dd;HH:mm:ss. Set the Flex Query's date and time format "
         "to one of these and export it again.";
}

}  // namespace

ImportResult IbkrFlexCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                      const std::string& sheetId, const std::string& userId) {
  // The callbacks below capture these locals by reference, so they may be called only while run is
  // active. The read callback fills both, and the others use trips and flex afterwards.
  FlexRead flex;
  std::vector<PairedTrade> trips;

  StatementImportConfig c;
  c.parseLabel = "Parsing IBKR Flex executions\u2026";
  // The position-cycle pairer keeps the label the handler has always shown.
  c.readLabel = "Pairing fills FIFO\u2026";
  useUnifiedColumns(c);
  c.noUnitsMessage =
      "No closed trades found. The IBKR Flex export needs at least one round-trip \u2014 make sure your Trade "
      "Confirmation Flex Query covers both the open and the close of a position.";
  c.sourceLabel = "IBKR Flex Query";
  c.debugTag = "ibkr_flex";
  c.read = [&] {
    // Checked before reading, because readCsv would return no rows for such a file and the user
    // would only learn that no trades were found.
    if (const std::vector<std::string> missing = missingCsvColumns(content); !missing.empty()) {
      std::string names;
      for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
      throw BadStateError("The IBKR Flex CSV has no " + names +
                          " column. Add the missing fields to the Flex Query's Trades section and export it again.");
    }
    flex = read(content);
    // The executions are handed over to the pairer, but the symbol tables stay in flex, since
    // buildTrade looks them up for each trip.
    trips = pairStatementExecutions(std::move(flex.executions), &pairExecutionsByPosition);
    flex.executions = {};
    // With no trip at all, unreadable dates are a likely cause, so they are named in the error
    // along with the usual message. If some trips were paired, errorsBeforeUnits reports the dates
    // instead.
    if (trips.empty() && flex.unreadableDates > 0) throw BadStateError(c.noUnitsMessage + " " + unreadableDatesText(flex));
    return trips.size();
  };
  c.errorsBeforeUnits = [&] {
    std::vector<ImportError> errors;
    if (flex.unreadableDates > 0) errors.push_back(ImportError{0, unreadableDatesText(flex), Json::object()});
    return errors;
  };
  c.buildTrade = [&](size_t i, const StatementColumns& cols) {
    const PairedTrade& t = trips[i];
    const auto multiplierIt = flex.multiplier.find(t.symbol);
    const double multiplier = multiplierIt == flex.multiplier.end() ? 1.0 : multiplierIt->second;
    // Example: short 2 at 5000, covered at 4990, multiplier 50, commission 4. Gross is (4990 -
    // 5000) * 2 * 50 * -1 = 1000, net is 996 and size is 5000 * 2 * 50 = 500000. Without the sign,
    // each winning short would show as a loss.
    const double sign = t.direction == "Long" ? 1.0 : -1.0;
    const double gross = (t.avgExitPrice - t.avgEntryPrice) * t.quantity * multiplier * sign;
    const double net = gross - t.commission;
    const double size = t.avgEntryPrice * t.quantity * multiplier;

    StatementTrade out;
    const auto underlying = flex.underlying.find(t.symbol);
    // Only the shown ticker changes to the underlying. The fingerprint and the display line below
    // keep the full symbol, so two options on one underlying remain distinct.
    cols.put(out.data, "TICKER", underlying == flex.underlying.end() ? t.symbol : underlying->second);
    cols.put(out.data, "ENTRY_DATETIME", isoUtcMs(t.entryTime));
    cols.put(out.data, "EXIT_DATETIME", isoUtcMs(t.exitTime));
    cols.put(out.data, "ENTRY_PRICE", ibkrFlexCsvNum(t.avgEntryPrice));
    cols.put(out.data, "EXIT_PRICE", ibkrFlexCsvNum(t.avgExitPrice));
    cols.put(out.data, "FIRST_ENTRY_PRICE", ibkrFlexCsvNum(t.firstEntryPrice));
    cols.put(out.data, "LAST_EXIT_PRICE", ibkrFlexCsvNum(t.lastExitPrice));
    cols.put(out.data, "QUANTITY", ibkrFlexCsvNum(t.quantity));
    cols.put(out.data, "DIRECTION", t.direction);
    cols.put(out.data, "COMMISSIONS", ibkrFlexCsvNum(t.commission));
    cols.put(out.data, "HOLDING_TIME", formatHoldingTime(t.entryTime, t.exitTime));
    cols.put(out.data, "PNL_GROSS", fixedText(gross, 2));
    cols.put(out.data, "PNL_NET", fixedText(net, 2));
    if (auto cls = flex.assetClass.find(t.symbol); cls != flex.assetClass.end())
      cols.put(out.data, "ASSET_CLASS", cls->second);
    cols.put(out.data, "ENTRY_POSITION_SIZE", fixedText(size, 2));
    cols.put(out.data, "TRADE_VALUE", fixedText(size, 2));
    if (multiplier != 1.0) cols.put(out.data, "MULTIPLIER", ibkrFlexCsvNum(multiplier));
    if (auto strike = flex.strike.find(t.symbol); strike != flex.strike.end())
      cols.put(out.data, "STRIKE_PRICE", ibkrFlexCsvNum(strike->second));
    // Only an expiry of eight characters is cut up: "20240315" becomes "2024-03-15". One of
    // another length leaves the column unset.
    if (auto expiry = flex.expiry.find(t.symbol); expiry != flex.expiry.end() && expiry->second.size() == 8) {
      const std::string& e = expiry->second;
      cols.put(out.data, "EXPIRY_DATE", e.substr(0, 4) + "-" + e.substr(4, 2) + "-" + e.substr(6, 2));
    }
    if (auto pc = flex.putCall.find(t.symbol); pc != flex.putCall.end()) {
      if (pc->second == "C") cols.put(out.data, "PUT_CALL", std::string("Call"));
      if (pc->second == "P") cols.put(out.data, "PUT_CALL", std::string("Put"));
    }
    // When no cell was written, the trade goes back without an id, fingerprint or display line.
    if (out.data.empty()) return out;

    // Entry "101" and exit "105" give "ibkr:101-105"; with the exit id missing it is "ibkr:101-".
    // With neither, externalId stays unset, so that such trades do not all share "ibkr:-".
    const std::string entryId = t.entryExternalId.value_or(""), exitId = t.exitExternalId.value_or("");
    if (!entryId.empty() || !exitId.empty()) out.externalId = "ibkr:" + entryId + "-" + exitId;
    out.externalIdIsPositional = t.positionalIds;
    // Takes the unrounded gross result, not the net, so the commission is no part of the
    // fingerprint.
    out.fingerprint = FingerprintService::computeStrict(t.symbol, t.direction, t.entryTime, t.avgEntryPrice,
                                                        t.exitTime, t.avgExitPrice, gross, t.quantity);
    out.displayLine = displayLine(t, net);
    out.fills = t.fills;
    return out;
  };
  // A broker-synced twin of the trade: same entry day, symbol, direction, size and price.
  c.extraDuplicateLookup = [&](size_t i) {
    const PairedTrade& t = trips[i];
    return findApiSyncDuplicate(
        _db, userId, sheetId,
        FingerprintService::compute(t.direction, t.avgEntryPrice, t.quantity, t.symbol, t.entryTime));
  };
  // The key is the trip's position in this run, so it is unique within one import but does not
  // identify the trade in another file.
  c.candidateKey = [](size_t i) { return "ibkr_" + std::to_string(i); };
  c.errorContext = [&](size_t i) { return Json{{"symbol", trips[i].symbol}, {"qty", trips[i].quantity}}; };
  c.beforeComplete = [&](ImportResult& result) { result.accountId = flex.accountId; };
  return StatementImportRunner(_db).run(c, onProgress, sheetId, userId);
}

}  // namespace vp
