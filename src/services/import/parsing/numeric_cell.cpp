// The one reader of number cells for the mapped import and the broker importers. It
// accepts only the shapes a statement writes a number in, so that a formula or a code
// ("=1+1", "12abc") is refused instead of being read as the digits it happens to hold.
#include <utf8proc.h>

#include <cmath>
#include <string>
#include <vector>

#include "domain/utils/number_text.h"
#include "domain/utils/unicode.h"
#include "services/import/parsing/value_parser.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

// The code point at `i` and its length in bytes; -1 and 1 for a broken sequence.
int32_t codePointAt(std::string_view s, size_t i, size_t& length) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            utf8proc_ssize_t(s.size() - i), &cp);
  length = n > 0 ? size_t(n) : 1;
  return n > 0 ? cp : -1;
}

bool isBlank(int32_t cp) {
  return cp == '\t' || (cp >= 0 && utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS);
}
bool isLetter(int32_t cp) {
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}
bool isCurrencySymbol(int32_t cp) { return cp >= 0 && utf8proc_category(cp) == UTF8PROC_CATEGORY_SC; }

struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool done() const { return i >= s.size(); }
  int32_t peek(size_t& length) const { return done() ? -1 : codePointAt(s, i, length); }
  size_t blanks() {
    size_t start = i, length = 0;
    while (!done() && isBlank(peek(length))) i += length;
    return i - start;
  }
  bool sign(bool& negative) {
    if (done() || (s[i] != '+' && s[i] != '-')) return false;
    negative = negative != (s[i] == '-');
    ++i;
    return true;
  }
  // "$", "€", "US$", "HK$", or a three-letter code such as "EUR" and a blank.
  bool currencyPrefix() {
    size_t start = i, length = 0;
    while (!done() && isAsciiUpper(s[i]) && i - start < 3) ++i;
    size_t letters = i - start;
    if (isCurrencySymbol(peek(length))) {
      i += length;
      blanks();
      return true;
    }
    if (letters == 3 && blanks() > 0) return true;
    i = start;
    return false;
  }
};

// Grouping marks besides "." and ",": blanks ("1 234,50") and apostrophes ("1'234.50").
bool isGroupingOnly(int32_t cp) { return cp == '\'' || cp == 0x2019 || isBlank(cp); }

struct Mark {
  char kind;        // '.', ',' or 'g' (a blank or an apostrophe)
  size_t position;  // digits read before it
};

// The first group holds one to three digits and every later one three; Indian grouping
// with commas ("12,34,567") holds two in the middle groups.
bool validGroups(const std::vector<size_t>& groups, bool commas) {
  if (groups.size() < 2) return true;
  if (groups.front() < 1 || groups.front() > 3 || groups.back() != 3) return false;
  bool western = true, indian = commas && groups.front() <= 2;
  for (size_t k = 1; k + 1 < groups.size(); ++k) {
    western = western && groups[k] == 3;
    indian = indian && groups[k] == 2;
  }
  return western || indian;
}

// Digits with their marks, turned into plain "123.45" text; false when the marks do not
// make one number ("1.2.3", "1,2,3").
bool readDigits(Cursor& c, std::string& plain) {
  std::string digits;
  std::vector<Mark> marks;
  size_t length = 0;
  while (!c.done()) {
    char ch = c.s[c.i];
    if (isDigit(ch)) {
      digits.push_back(ch);
      ++c.i;
      continue;
    }
    int32_t cp = c.peek(length);
    bool decimalLike = ch == '.' || ch == ',';
    bool grouping = !decimalLike && !digits.empty() && isGroupingOnly(cp);
    if (!decimalLike && !grouping) break;
    if (c.i + length >= c.s.size() || !isDigit(c.s[c.i + length])) break;
    marks.push_back({decimalLike ? ch : 'g', digits.size()});
    c.i += length;
  }
  if (digits.empty()) return false;

  size_t dots = 0, commas = 0;
  for (const auto& m : marks) {
    dots += m.kind == '.';
    commas += m.kind == ',';
  }
  // Which mark, if any, is the decimal one.
  int decimal = -1;
  if (!marks.empty()) {
    const Mark& last = marks.back();
    if (dots > 0 && commas > 0) {
      if (last.kind == 'g' || (last.kind == '.' ? dots : commas) != 1) return false;
      decimal = int(marks.size()) - 1;
    } else if (dots > 0) {
      if (dots != 1 || last.kind != '.') return false;
      decimal = int(marks.size()) - 1;
    } else if (commas == 1 && last.kind == ',') {
      // "1,234" groups thousands; "1,5", "0,125", "1234,567" and "1 234,567" carry a
      // decimal comma.
      size_t before = last.position, after = digits.size() - last.position;
      bool leadingZero = before == 1 && digits[0] == '0';
      if (after != 3 || before == 0 || before > 3 || leadingZero || marks.size() > 1) decimal = int(marks.size()) - 1;
    }
  }
  const size_t intDigits = decimal >= 0 ? marks[size_t(decimal)].position : digits.size();
  // Every other mark groups the whole part, all of one kind, in valid groups.
  std::vector<size_t> groups;
  size_t groupStart = 0;
  char groupKind = 0;
  for (size_t k = 0; k < marks.size(); ++k) {
    if (int(k) == decimal) continue;
    if (groupKind && marks[k].kind != groupKind) return false;
    groupKind = marks[k].kind;
    groups.push_back(marks[k].position - groupStart);
    groupStart = marks[k].position;
  }
  if (!groups.empty()) {
    groups.push_back(intDigits - groupStart);
    if (!validGroups(groups, groupKind == ',')) return false;
  }
  plain.assign(digits, 0, intDigits);
  if (decimal >= 0) {
    plain.push_back('.');
    plain.append(digits, intDigits, std::string::npos);
  }
  return true;
}

// [eE][+-]?digits, straight after the digits.
bool readExponent(Cursor& c, std::string& plain) {
  if (c.done() || (c.s[c.i] != 'e' && c.s[c.i] != 'E')) return true;
  size_t j = c.i + 1;
  if (j < c.s.size() && (c.s[j] == '+' || c.s[j] == '-')) ++j;
  size_t digitsStart = j;
  while (j < c.s.size() && isDigit(c.s[j])) ++j;
  if (j == digitsStart) return true;  // a letter glued to the digits: refused later
  plain.push_back('e');
  plain.append(c.s.substr(c.i + 1, j - c.i - 1));
  c.i = j;
  return true;
}

// Nothing, "%", a currency symbol, or a blank and a unit word ("Lots", "EUR").
bool readSuffix(Cursor& c) {
  size_t spaced = c.blanks(), length = 0;
  if (c.done()) return true;
  int32_t cp = c.peek(length);
  if (cp == '%' || isCurrencySymbol(cp)) {
    c.i += length;
  } else if (spaced > 0 && isLetter(cp)) {
    while (!c.done() && isLetter(c.peek(length))) c.i += length;
  } else {
    return false;
  }
  c.blanks();
  return c.done();
}

}  // namespace

std::optional<double> readNumericCell(std::string_view text) {
  std::string trimmed = trimUtf8(text);
  std::string_view t = trimmed;
  bool negative = false, accounting = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    accounting = true;
    trimmed = trimUtf8(t.substr(1, t.size() - 2));
    t = trimmed;
  }
  Cursor c{t};
  bool signedAlready = c.sign(negative);
  if (c.currencyPrefix() && !signedAlready) c.sign(negative);
  std::string plain;
  if (!readDigits(c, plain) || !readExponent(c, plain) || !readSuffix(c)) return std::nullopt;
  auto v = parseDouble(plain);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  if (accounting) return -std::fabs(*v);
  return negative ? -*v : *v;
}

}  // namespace vp
