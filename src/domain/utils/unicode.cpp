/*
 * Changes case, trims and counts UTF-8 text one code point at a time, and splits text at a byte.
 * The two case functions share one loop, and the trimming functions all rest on trimmedUtf8Span,
 * so they agree on what is blank. A byte that utf8proc can't decode is stepped over as one unit,
 * which keeps the loops moving on bad input.
 */
#include "domain/utils/unicode.h"

#include <utf8proc.h>

namespace vp {

namespace {

// `ascii` maps single bytes below 0x80 without a table look-up: most journal text is ASCII.
template <class Map, class AsciiMap>
std::string mapCodePoints(std::string_view text, Map map, AsciiMap ascii) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    if (*p < 0x80) {
      out.push_back(ascii(static_cast<char>(*p)));
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // invalid byte: keep it and move on
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    // Four bytes hold the longest UTF-8 sequence. The mapped code point may need more or fewer
    // bytes than the original, so the size reserved above is only a first guess.
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t w = utf8proc_encode_char(map(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(w));
    p += n;
    left -= n;
  }
  return out;
}

bool isSpace(utf8proc_int32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  // U+0085 and U+FEFF are named here because their Unicode categories are not separators, so the
  // category check below would miss them.
  if (cp == 0x09 || cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x85 ||
      cp == 0xFEFF)
    return true;
  auto cat = utf8proc_category(cp);
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

std::string toLowerUtf8(std::string_view text) {
  return mapCodePoints(
      text, [](utf8proc_int32_t c) { return utf8proc_tolower(c); },
      [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
}

std::string toUpperUtf8(std::string_view text) {
  return mapCodePoints(
      text, [](utf8proc_int32_t c) { return utf8proc_toupper(c); },
      [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; });
}

std::pair<size_t, size_t> trimmedUtf8Span(std::string_view text) {
  const auto* base = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t start = 0, end = 0;
  bool seenNonSpace = false;
  utf8proc_ssize_t pos = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = 1;
    if (base[pos] < 0x80) {
      cp = base[pos];
    } else {
      n = utf8proc_iterate(base + pos, size - pos, &cp);
    }
    if (n <= 0) {
      n = 1;
      // -1 marks a byte that can't be decoded; it counts as content, so trimming keeps it.
      cp = -1;
    }
    if (cp < 0 || !isSpace(cp)) {
      if (!seenNonSpace) start = pos;
      seenNonSpace = true;
      // Moves on with each non-space character, so inner spaces stay: "  a b " gives {2, 5}.
      end = pos + n;
    }
    pos += n;
  }
  if (!seenNonSpace) return {0, 0};
  return {static_cast<size_t>(start), static_cast<size_t>(end)};
}

std::string trimUtf8(std::string_view text) {
  const auto [start, end] = trimmedUtf8Span(text);
  return std::string(text.substr(start, end - start));
}

bool isBlankUtf8(std::string_view text) { return trimUtf8(text).empty(); }

size_t utf8Length(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  size_t count = 0;
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) n = 1;
    p += n;
    left -= n;
    ++count;
  }
  return count;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t p = text.find(separator, start);
    if (p == std::string_view::npos) {
      // The last piece is pushed even when empty: "a," gives "a" and "", and an empty text gives
      // one empty piece.
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

}  // namespace vp
