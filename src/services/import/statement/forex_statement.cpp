/*
 * Gives the forex statement importers their common steps from cell text to stored value and back.
 * A dotted date-time is split into fields and then placed in a time zone, with a fallback when no
 * zone is named or the computation fails. Numbers and display lines are turned into text by fixed
 * rules, so equal values read the same whichever importer wrote them. The column lists are built
 * once and shared by reference.
 */
#include "services/import/statement/forex_statement.h"

#include <cmath>
#include <exception>

#include "domain/utils/number_text.h"
#include "services/import/statement/statement_import_runner.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

const date::time_zone* fallbackZone(WallTimeFallback fallback) {
  return fallback == WallTimeFallback::utc ? utcZone() : localZone();
}

// `count` digits at `pos`, or -1.
int forexStatementDigitsAt(std::string_view t, size_t pos, size_t count) {
  // Text that ends too early gives -1 like a non-digit does, so callers need one test for both.
  if (pos + count > t.size()) return -1;
  int v = 0;
  for (size_t k = 0; k < count; ++k) {
    if (!isDigit(t[pos + k])) return -1;
    v = v * 10 + (t[pos + k] - '0');
  }
  return v;
}

}  // namespace

const date::time_zone* statementZone(std::string_view timezone, WallTimeFallback fallback) {
  if (!timezone.empty() && timezone != "auto") {
    // An unknown name is no error; it goes on to the fallback like "" and "auto".
    if (const ZoneLookup found = findZone(timezone)) return found.zone;
  }
  return fallbackZone(fallback);
}

int64_t statementInstant(const DateTimeFields& wall, const date::time_zone* zone, WallTimeFallback fallback) {
  try {
    // A null zone means the fallback zone.
    return epochMsFromFields(wall, zone ? zone : fallbackZone(fallback));
  } catch (const std::exception&) {
    // Not guarded again: if the fallback zone fails too, the exception reaches the caller.
    return epochMsFromFields(wall, fallbackZone(fallback));
  }
}

std::optional<DateTimeFields> parseDottedDateTime(std::string_view t) {
  DateTimeFields f;
  // The order matters: the length is tested before the dots at 4 and 7 are read. A failed part
  // leaves -1 in the fields, but they are then discarded.
  if ((f.year = forexStatementDigitsAt(t, 0, 4)) < 0 || t.size() < 10 || t[4] != '.' || (f.month = forexStatementDigitsAt(t, 5, 2)) < 0 ||
      t[7] != '.' || (f.day = forexStatementDigitsAt(t, 8, 2)) < 0) {
    return std::nullopt;
  }
  size_t pos = 10;
  if (pos >= t.size() || !isAsciiSpace(t[pos])) return std::nullopt;
  while (pos < t.size() && isAsciiSpace(t[pos])) ++pos;
  // Hours need two digits, so "2024.01.05 9:30" gives none. The length is checked before the colon
  // is read.
  if ((f.hour = forexStatementDigitsAt(t, pos, 2)) < 0 || pos + 2 >= t.size() || t[pos + 2] != ':' ||
      (f.minute = forexStatementDigitsAt(t, pos + 3, 2)) < 0) {
    return std::nullopt;
  }
  pos += 5;
  if (pos == t.size()) return f;
  // The seconds must end the text: "09:30:15" reads, "09:30:15.250" and "09:30 PM" do not.
  if (t[pos] != ':' || (f.second = forexStatementDigitsAt(t, pos + 1, 2)) < 0 || pos + 3 != t.size()) return std::nullopt;
  return f;
}

std::string fiveDecimalText(double value) {
  // Whole numbers leave here, so 100 keeps its zeros; the trimming below only works on decimals.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e21) {
    return fixedText(value, 0);
  }
  if (!std::isfinite(value) || std::fabs(value) >= 1e21) return shortestNumText(value);
  // 0.123456 becomes "0.12346", 1.1 becomes "1.10000" and then "1.1", and 2.000001 becomes
  // "2.00000", "2." and at last "2".
  std::string s = fixedText(value, 5);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.000001 is trimmed from "-0.00000" to "-0"; the sign of a zero is
  // dropped.
  if (s == "-0") s = "0";
  return s;
}

std::optional<std::string> fiveDecimalText(std::optional<double> value) {
  if (!value) return std::nullopt;
  return fiveDecimalText(*value);
}

std::string netPnlText(double net) { return fixedText(net, 2); }

std::string forexDisplayLine(const ForexDisplayParts& p) {
  const std::string entry = p.entryPrice.value_or(""), exit = p.exitPrice.value_or("");
  // With one price missing the arrow stays, as in "→1.105", so it still shows which side is known.
  const std::string prices = entry.empty() && exit.empty() ? std::string("\u2014") : entry + "\u2192" + exit;
  std::string pnl = "\u2014";
  // Only the plus is added here; a negative number brings its own sign.
  if (p.pnl) pnl = (*p.pnl >= 0 ? "+" : "") + fixedText(*p.pnl, 2);
  const std::string quantity = p.quantity && !p.quantity->empty() ? *p.quantity : std::string("-");
  return joinDisplayParts({displayMonthDayTime(p.entryMs), p.symbol, p.direction, quantity, prices, pnl});
}

size_t utf16Length(std::string_view s) {
  size_t units = 0;
  for (unsigned char c : s) {
    // Continuation bytes (10xxxxxx) are skipped, so a three-byte "€" counts 1, while a four-byte
    // emoji counts here and on the next line, giving 2.
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if ((c & 0xF8) == 0xF0) ++units;  // beyond the BMP: a surrogate pair
  }
  return units;
}

bool containsCaseless(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  // Adding on the left instead of subtracting on the right keeps the unsigned sizes from wrapping
  // when the needle is longer than the text.
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size()) {
      char c = text[i + k];
      // Only the text is lower-cased, and only A to Z; a needle with a capital letter would never
      // match.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != needle[k]) break;
      ++k;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

const std::vector<ColumnSpec>& metaTraderColumnSpecsWithQuantity() {
  static const std::vector<ColumnSpec> specs = [] {
    // The rename is done on a copy, so importers using the other list keep "Volume (lots)".
    std::vector<ColumnSpec> s = metaTraderColumnSpecs();
    for (ColumnSpec& spec : s) {
      if (spec.semanticType == "QUANTITY") spec.displayName = "Quantity";
    }
    return s;
  }();
  return specs;
}

const std::vector<ColumnSpec>& metaTraderColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Entry Date, Time", "datetime", "ENTRY_DATETIME", std::nullopt, 150},
      {"Ticker", "autocomplete", "TICKER", std::nullopt, 100},
      {"Direction", "dropdown", "DIRECTION", std::vector<std::string>{"Long", "Short"}, 100},
      {"Volume (lots)", "number", "QUANTITY", std::nullopt, 100},
      {"Entry Price", "number", "ENTRY_PRICE", std::nullopt, 100},
      {"Exit Date, Time", "datetime", "EXIT_DATETIME", std::nullopt, 150},
      {"Exit Price", "number", "EXIT_PRICE", std::nullopt, 100},
      {"Holding Time", "text", "HOLDING_TIME", std::nullopt, 110},
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"Swap", "number", "SWAP", std::nullopt, 80},
      {"PnL Gross", "number", "PNL_GROSS", std::nullopt, 110},
      {"PnL Net", "number", "PNL_NET", std::nullopt, 110},
  };
  return specs;
}

const std::vector<ColumnSpec>& commissionAndSwapColumnSpecs() {
  static const std::vector<ColumnSpec> specs = {
      {"Commissions", "number", "COMMISSIONS", std::nullopt, 100},
      {"Swap", "number", "SWAP", std::nullopt, 100},
  };
  return specs;
}

const ColumnSpec& pipsColumnSpec() {
  // It has no semantic type, so the name is all that identifies this column.
  static const ColumnSpec spec{kPipsColumnName, "number", std::nullopt, std::nullopt, 80};
  return spec;
}

std::optional<int64_t> dottedInstant(std::string_view text, const date::time_zone* zone, WallTimeFallback fallback) {
  const std::optional<DateTimeFields> f = parseDottedDateTime(text);
  if (!f) return std::nullopt;
  return statementInstant(*f, zone, fallback);
}

}  // namespace vp
