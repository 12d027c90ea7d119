/*
 * Steps through a text by moving `_pos` past what each method recognises. A step tests its whole
 * run before it moves, so after a failure the caller can try another form from the same place. The
 * views handed out point into the scanned text, which must outlive them.
 */
#include "services/import/statement/statement_text_scan.h"
#include "domain/utils/ascii.h"

namespace vp {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool TextScan::digits(int minDigits, int maxDigits, int& out) {
  // Digits past maxDigits stay unread: with a maximum of 2, "123" gives 12 and leaves "3". Keep
  // maxDigits at 9 or below so that `v` fits an int.
  size_t n = 0;
  int v = 0;
  while (_pos + n < _s.size() && int(n) < maxDigits && isDigit(_s[_pos + n])) v = v * 10 + (_s[_pos + n++] - '0');
  if (int(n) < minDigits) return false;
  _pos += n;
  out = v;
  return true;
}

bool TextScan::digitsAndPoints(std::string_view& out) {
  size_t n = 0;
  while (_pos + n < _s.size() && (isDigit(_s[_pos + n]) || _s[_pos + n] == '.')) ++n;
  if (n == 0) return false;
  out = _s.substr(_pos, n);
  _pos += n;
  return true;
}

bool TextScan::letters(int count, std::string_view& out) {
  if (_pos + size_t(count) > _s.size()) return false;
  for (int k = 0; k < count; ++k)
    if (!isAsciiLetter(_s[_pos + size_t(k)])) return false;
  out = _s.substr(_pos, size_t(count));
  _pos += size_t(count);
  return true;
}

bool TextScan::blanks(bool required) {
  const size_t start = _pos;
  while (_pos < _s.size() && isAsciiSpace(_s[_pos])) ++_pos;
  return !required || _pos > start;
}

bool TextScan::literal(char c) {
  if (_pos >= _s.size() || _s[_pos] != c) return false;
  ++_pos;
  return true;
}

bool TextScan::word(std::string_view w) {
  if (_pos + w.size() > _s.size()) return false;
  for (size_t k = 0; k < w.size(); ++k)
    if (lower(_s[_pos + k]) != lower(w[k])) return false;
  _pos += w.size();
  return true;
}

bool TextScan::meridiem(bool& pm) {
  if (word("AM")) {
    pm = false;
    return true;
  }
  // The failed "AM" consumed nothing, so "PM" is tried from the same character.
  if (word("PM")) {
    pm = true;
    return true;
  }
  return false;
}

}  // namespace vp
