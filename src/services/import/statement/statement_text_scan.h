#pragma once
// A forward reader over one cell's text for the fixed date, fill and description forms
// of the statements: each step either consumes what it expects and returns true, or
// leaves the position where it was and returns false. ASCII only; no allocation.
#include <string_view>

namespace vp {

class TextScan {
 public:
  explicit TextScan(std::string_view text) : _s(text) {}

  bool atEnd() const { return _pos == _s.size(); }
  size_t position() const { return _pos; }
  std::string_view rest() const { return _s.substr(_pos); }

  // minDigits to maxDigits decimal digits (as many as there are, up to maxDigits).
  bool digits(int minDigits, int maxDigits, int& out);
  // One or more digits and points ("12.34", "."), as written.
  bool digitsAndPoints(std::string_view& out);
  // Exactly `count` ASCII letters.
  bool letters(int count, std::string_view& out);
  // White space: at least one when `required`.
  bool blanks(bool required = true);
  bool literal(char c);
  // `word` in any letter case.
  bool word(std::string_view word);
  // "AM" or "PM" in any case; `pm` tells which.
  bool meridiem(bool& pm);

 private:
  std::string_view _s;
  size_t _pos = 0;
};

// A 12-hour clock's hour on the 24-hour clock: 12 AM is 0, PM adds 12 to hours but 12.
inline int hourOf12(int hour, bool pm) {
  if (pm) return hour == 12 ? 12 : hour + 12;
  return hour == 12 ? 0 : hour;
}

}  // namespace vp
