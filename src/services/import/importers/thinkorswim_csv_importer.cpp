#include "services/import/importers/thinkorswim_csv_importer.h"

#include <regex>

#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "services/import/reading/csv_rows.h"
#include "services/import/reading/multi_section_csv.h"
#include "services/import/statement/execution_amounts.h"
#include "services/import/statement/statement_csv.h"
#include "services/import/statement/stock_statement_import.h"

namespace vp {

namespace {

constexpr std::string_view kSection = "Cash Balance";
const std::vector<std::string_view> kRequired = {"DATE", "TIME", "TYPE", "DESCRIPTION", "AMOUNT"};

// Digits with an optional sign, the whole text.
std::optional<int> wholeNumber(std::string_view s) {
  const auto v = parseInt(s);
  if (!v || *v < -1'000'000 || *v > 1'000'000) return std::nullopt;
  return int(*v);
}

std::vector<std::string_view> fieldsOf(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string padTwo(std::string_view s) { return s.size() < 2 ? "0" + std::string(s) : std::string(s); }

}  // namespace

bool ThinkorSwimCsvImporter::validate(std::string_view content) {
  if (content.empty()) return false;
  const auto section = extractCsvSection(content, kSection);
  if (!section || section->empty()) return false;
  return headerHasAll(*section, kRequired);
}

std::optional<TosDescription> ThinkorSwimCsvImporter::parseDescription(std::string_view text) {
  static const std::regex stock(R"(^(BOT|SOLD)\s+[+-]?([\d,]+(?:\.\d+)?)\s+([A-Z.]+)\s+@\s*([\d.]+)$)");
  static const std::regex option(
      R"(^(BOT|SOLD)\s+[+-]?([\d,]+(?:\.\d+)?)\s+([A-Z.]+)\s+(\d{1,2}/\d{1,2}/\d{2,4})\s+(Call|Put)\s+([\d.]+)\s+@\s*([\d.]+)$)",
      std::regex::icase);
  const std::string s = trimUtf8(text);
  if (s.empty()) return std::nullopt;
  std::smatch m;
  TosDescription d;
  std::string priceText;
  if (std::regex_match(s, m, stock)) {
    d.symbol = m[3].str();
    priceText = m[4].str();
  } else if (std::regex_match(s, m, option)) {
    const std::string expiryText = m[4].str();
    const auto expiry = fieldsOf(expiryText, '/');
    std::string year(expiry[2]);
    if (year.size() == 2) year = "20" + year;
    const std::string type = toUpperUtf8(m[5].str());
    d.symbol = m[3].str() + " " + padTwo(expiry[0]) + "-" + padTwo(expiry[1]) + "-" + year.substr(2) + " " +
               m[6].str() + (type.front() == 'C' ? "C" : "P");
    priceText = m[7].str();
  } else {
    return std::nullopt;
  }
  d.side = toUpperUtf8(m[1].str()) == "SOLD" ? "Sell" : "Buy";
  const auto qty = parseNumberWithoutCommas(m[2].str());
  const auto price = parseStatementNumber(priceText);
  if (!qty || !price || !(*qty > 0)) return std::nullopt;
  d.quantity = *qty;
  d.price = *price;
  return d;
}

std::optional<int64_t> ThinkorSwimCsvImporter::parseDateTime(std::string_view date, std::string_view time) {
  if (date.empty() || time.empty()) return std::nullopt;
  const auto d = fieldsOf(date, '/'), t = fieldsOf(time, ':');
  if (d.size() != 3 || t.size() != 3) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const auto n = wholeNumber(i < 3 ? d[size_t(i)] : t[size_t(i - 3)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  DateTimeFields f;
  f.month = v[0];
  f.day = v[1];
  f.year = v[2] <= 99 ? v[2] + 2000 : v[2];
  f.hour = v[3];
  f.minute = v[4];
  f.second = v[5];
  return epochMsFromUtcFields(f);
}

std::vector<Execution> ThinkorSwimCsvImporter::extractExecutions(std::string_view content,
                                                                ExecutionAmounts* amounts) {
  std::vector<Execution> out;
  const auto section = extractCsvSection(content, kSection);
  if (!section || section->empty()) return out;
  const CsvTable rows = readCsvRows(*section);
  if (rows.size() < 2) return out;
  const StatementHeader header(rows.row(0));
  const int date = header.indexOf("DATE"), time = header.indexOf("TIME"), type = header.indexOf("TYPE"),
            desc = header.indexOf("DESCRIPTION"), ref = header.indexOf("REF #"), misc = header.indexOf("Misc Fees"),
            comm = header.indexOf("Commissions & Fees");
  for (int idx : {date, time, type, desc})
    if (idx < 0) return out;

  for (size_t r = 1; r < rows.size(); ++r) {
    const CsvRowView row = rows.row(r);
    if (toUpperUtf8(cellAt(row, type)) != "TRD") continue;
    const auto d = parseDescription(cellAt(row, desc));
    if (!d) continue;
    const auto at = parseDateTime(cellAt(row, date), cellAt(row, time));
    if (!at) continue;
    Execution e;
    const std::string refText = cellAt(row, ref);
    if (refText.empty()) {
      e.externalId = "tos:row" + std::to_string(r + 1);
      e.positionalId = true;
    } else {
      e.externalId = "tos:" + refText;
    }
    if (amounts)
      amounts->add(*e.externalId, parseSignedDollar(cellAt(row, comm)), parseSignedDollar(cellAt(row, misc)),
                   d->quantity);
    e.symbol = d->symbol;
    e.side = d->side;
    e.quantity = d->quantity;
    e.price = d->price;
    e.time = *at;
    out.push_back(std::move(e));
  }
  return out;
}

std::string ThinkorSwimCsvImporter::displayLine(const PairedTrade& trade) { return standardDisplayLine(trade); }

ImportResult ThinkorSwimCsvImporter::run(std::string_view content, const StatementProgress& onProgress,
                                         const std::string& sheetId, const std::string& userId) {
  ExecutionAmounts amounts;
  StockImporterConstants k;
  k.parseLabel = "Parsing ThinkorSwim Cash Balance\u2026";
  k.ensureColumns = standardColumnsOf({"COMMISSIONS", "FEE"});
  k.externalIdPrefix = "tos:";
  k.keyPrefix = "tos_";
  k.sourceLabel = "ThinkorSwim Account Statement";
  k.noTradesMessage =
      "No closed trades found in the ThinkorSwim CSV. Make sure the export covers a date range with complete "
      "round-trips (an entry fill plus an opposing close fill).";
  k.debugTag = "tos";
  k.moneyCells = [&amounts](const PairedTrade& t, const StatementColumns& cols, Json& data) {
    putNonZeroShares(amounts, t, cols, data);
  };
  return runStockFillImport(
      _db, k, [&] { return extractExecutions(content, &amounts); }, onProgress, sheetId, userId);
}

}  // namespace vp
