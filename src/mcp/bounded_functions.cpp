/*
 * Replaces SQLite's long-running text functions with versions that can stop part-way. They are
 * registered under the built-in names with the deadline as user data; instr, replace, LIKE and
 * GLOB report their work to a Clock and end with SQLITE_INTERRUPT once it says time is up. LIKE
 * and GLOB share one path: the pattern becomes a list of tokens, and one matcher runs that list
 * over the text. Returning without setting a result gives SQL NULL, which is how null arguments
 * are answered.
 */
#include "mcp/bounded_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vp::mcp {

namespace {

// Work between two looks at the clock: steps, or bytes compared.
constexpr size_t kCheckEvery = size_t(1) << 14;

// The deadline is looked at only once 16384 units have gathered: with compares of 4096 bytes, at
// every fourth one. A null deadline never stops the call.
struct Clock {
  const QueryDeadline* deadline;
  size_t work = 0;
  // True once the deadline has passed. A step that compares a long needle counts its bytes:
  // counted as one step, sixteen thousand compares of megabytes ran for seconds unchecked.
  bool tick(size_t units = 1) {
    work += units;
    if (work < kCheckEvery) return false;
    work = 0;
    return deadline && deadline->passed();
  }
};

void interrupted(sqlite3_context* ctx) { sqlite3_result_error_code(ctx, SQLITE_INTERRUPT); }

const QueryDeadline* deadlineOf(sqlite3_context* ctx) {
  return static_cast<const QueryDeadline*>(sqlite3_user_data(ctx));
}

// The text is fetched before the length, because fetching may convert the value to UTF-8 and
// change its byte count. Null becomes an empty view, so callers that must tell NULL from an empty
// text test for it themselves.
std::string_view textOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  if (!p) return {};
  return {p, static_cast<size_t>(sqlite3_value_bytes(v))};
}

// SQLite's reading of one character: a lead byte and the continuation bytes after it.
size_t charLength(std::string_view s, size_t at) {
  // A byte below 0xC0, a stray continuation byte included, is a character by itself. The result is
  // at least 1, so loops that add it always move on. `at` must lie inside `s`.
  size_t n = at + 1;
  if (static_cast<unsigned char>(s[at]) >= 0xc0)
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) ++n;
  return n - at;
}

// SQLite's decoding of that character (its value for comparisons and ranges).
uint32_t charValue(std::string_view s, size_t at, size_t len) {
  uint32_t c = static_cast<unsigned char>(s[at]);
  if (c < 0xc0) return c;
  static const unsigned char kLead[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                                        0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                        0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x00,
                                        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                                        0x0c, 0x0d, 0x0e, 0x0f, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                        0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00};
  c = kLead[c - 0xc0];
  for (size_t i = 1; i < len; ++i) c = (c << 6) + (0x3f & static_cast<unsigned char>(s[at + i]));
  // Values below 0x80 reached through a lead byte, surrogates (D800 to DFFF), FFFE and FFFF all
  // read as U+FFFD, so they compare equal to one another.
  if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  return c;
}

// ---- instr(X, Y) ----
void instrFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int typeX = sqlite3_value_type(argv[0]);
  const int typeY = sqlite3_value_type(argv[1]);
  if (typeX == SQLITE_NULL || typeY == SQLITE_NULL) return;
  // Positions count bytes only when both values are blobs; a blob paired with text is read as text
  // and counted in characters.
  const bool bytes = typeX == SQLITE_BLOB && typeY == SQLITE_BLOB;
  std::string_view hay, needle;
  if (bytes) {
    hay = {static_cast<const char*>(sqlite3_value_blob(argv[0])), static_cast<size_t>(sqlite3_value_bytes(argv[0]))};
    needle = {static_cast<const char*>(sqlite3_value_blob(argv[1])), static_cast<size_t>(sqlite3_value_bytes(argv[1]))};
    if (!hay.data()) hay = {};
    if (!needle.data()) needle = {};
  } else {
    hay = textOf(argv[0]);
    needle = textOf(argv[1]);
  }
  int64_t position = 1;
  if (!needle.empty()) {
    Clock clock{deadlineOf(ctx)};
    size_t at = 0;
    for (;;) {
      // The subtraction can't wrap, since `at` never passes hay.size(). This test also guards
      // hay[at] below: the needle has at least one byte, so the loop stops here at the end of
      // `hay`.
      if (needle.size() > hay.size() - at) {
        position = 0;
        break;
      }
      const bool compared = hay[at] == needle[0];
      if (compared && std::memcmp(hay.data() + at, needle.data(), needle.size()) == 0) break;
      if (clock.tick(compared ? needle.size() : 1)) return interrupted(ctx);
      ++position;
      // Skips continuation bytes so that `position` counts characters: looking for 'b' in 'aéb'
      // gives 3, though b is the fourth byte.
      do {
        ++at;
      } while (!bytes && at < hay.size() && (static_cast<unsigned char>(hay[at]) & 0xc0) == 0x80);
    }
  }
  sqlite3_result_int64(ctx, position);
}

// ---- replace(X, Y, Z) ----
void replaceFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (!sqlite3_value_text(argv[0])) return;
  const std::string_view str = textOf(argv[0]);
  if (!sqlite3_value_text(argv[1])) return;
  const std::string_view pattern = textOf(argv[1]);
  // With nothing to look for, X goes back unchanged before Z is looked at, so a NULL Z makes no
  // difference here.
  if (pattern.empty() || pattern[0] == '\0') {
    sqlite3_result_text(ctx, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT);
    return;
  }
  if (!sqlite3_value_text(argv[2])) return;
  const std::string_view rep = textOf(argv[2]);
  const auto limit = static_cast<size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
  std::string out;
  out.reserve(str.size());
  Clock clock{deadlineOf(ctx)};
  size_t i = 0;
  while (i + pattern.size() <= str.size()) {
    const bool compared = str[i] == pattern[0];
    if (compared && std::memcmp(str.data() + i, pattern.data(), pattern.size()) == 0) {
      out.append(rep);
      // Goes on after the whole match, so matches don't overlap and inserted text is not searched
      // again: replace('aaa', 'aa', 'b') gives 'ba'.
      i += pattern.size();
      if (out.size() > limit) return sqlite3_result_error_toobig(ctx);
    } else {
      out.push_back(str[i]);
      ++i;
    }
    if (clock.tick(compared ? pattern.size() : 1)) return interrupted(ctx);
  }
  out.append(str.substr(i));
  if (out.size() > limit) return sqlite3_result_error_toobig(ctx);
  sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// ---- trim, ltrim, rtrim (X, Y) ----
void trimFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  if (!sqlite3_value_text(argv[0])) return;
  std::string_view in = textOf(argv[0]);
  const auto* setText = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (!setText) return;
  // The set's characters up to its first NUL; a character found at one place is the
  // first of the set that matches there, as SQLite tries them in order.
  const std::string_view set(setText, std::strlen(setText));
  std::map<std::string_view, size_t> chars;
  std::vector<size_t> lengths;
  for (size_t at = 0, index = 0; at < set.size(); ++index) {
    const size_t len = charLength(set, at);
    chars.emplace(set.substr(at, len), index);
    // With the distinct byte lengths known, each place needs one look-up per length, not one per
    // character of the set.
    if (std::find(lengths.begin(), lengths.end(), len) == lengths.end()) lengths.push_back(len);
    at += len;
  }
  auto matchAt = [&](size_t at, bool fromEnd) -> size_t {
    size_t best = std::numeric_limits<size_t>::max(), bestLen = 0;
    for (size_t len : lengths) {
      if (len > in.size()) continue;
      auto found = chars.find(fromEnd ? in.substr(in.size() - len, len) : in.substr(at, len));
      // Two lengths can fit at the same end: if the set holds a lone byte A9 and also é (C3 A9),
      // both match a text ending in é, and the one listed first wins.
      if (found != chars.end() && found->second < best) {
        best = found->second;
        bestLen = len;
      }
    }
    return bestLen;
  };
  // Bit 1 asks for the left side and bit 2 for the right, so 3 trims both. The user data is this
  // number and not a pointer, so deadlineOf must not be called here.
  const auto flags = static_cast<int>(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)) & 3);
  if (!chars.empty()) {
    if (flags & 1)
      while (!in.empty()) {
        const size_t len = matchAt(0, false);
        if (!len) break;
        in.remove_prefix(len);
      }
    if (flags & 2)
      while (!in.empty()) {
        const size_t len = matchAt(0, true);
        if (!len) break;
        in.remove_suffix(len);
      }
  }
  sqlite3_result_text(ctx, in.data(), static_cast<int>(in.size()), SQLITE_TRANSIENT);
}

// ---- LIKE and GLOB ----
struct Token {
  // `any` takes a run of any length, `one`, `literal` and `set` take exactly one character, and
  // `never` marks a malformed pattern that matches nothing. `c` serves literals; `invert` and
  // `ranges`, both ends included, serve sets.
  enum Kind { any, one, literal, set, never } kind;
  uint32_t c = 0;
  bool invert = false;
  std::vector<std::pair<uint32_t, uint32_t>> ranges{};
};

// Reads a pattern one character at a time. next() needs done() to be false; peek() gives 0 at the
// end.
struct Reader {
  std::string_view s;
  size_t at = 0;
  bool done() const { return at >= s.size(); }
  uint32_t next() {
    const size_t len = charLength(s, at);
    const uint32_t c = charValue(s, at, len);
    at += len;
    return c;
  }
  uint32_t peek() const {
    return done() ? 0 : charValue(s, at, charLength(s, at));
  }
};

std::vector<Token> likeTokens(std::string_view pattern, uint32_t escape) {
  std::vector<Token> out;
  Reader r{pattern};
  while (!r.done()) {
    const uint32_t c = r.next();
    if (c == '%') {
      if (out.empty() || out.back().kind != Token::any) out.push_back({Token::any});
    } else if (c == '_') {
      out.push_back({Token::one});
    } else if (escape && c == escape) {
      // An escape with nothing after it makes the whole pattern match nothing.
      if (r.done()) {
        out.push_back({Token::never});
        break;
      }
      out.push_back({Token::literal, r.next()});
    } else {
      out.push_back({Token::literal, c});
    }
  }
  return out;
}

std::vector<Token> globTokens(std::string_view pattern) {
  std::vector<Token> out;
  Reader r{pattern};
  while (!r.done()) {
    const uint32_t c = r.next();
    if (c == '*') {
      if (out.empty() || out.back().kind != Token::any) out.push_back({Token::any});
    } else if (c == '?') {
      out.push_back({Token::one});
    } else if (c == '[') {
      Token t{Token::set};
      // 0 stands for the end of the pattern. It can't be confused with a real character, because
      // the caller cuts the pattern at its first NUL.
      uint32_t c2 = r.done() ? 0 : r.next();
      if (c2 == '^') {
        t.invert = true;
        c2 = r.done() ? 0 : r.next();
      }
      // A ] right after [ or [^ is a member of the set, not its end.
      if (c2 == ']') {
        t.ranges.emplace_back(']', ']');
        c2 = r.done() ? 0 : r.next();
      }
      uint32_t prior = 0;
      while (c2 && c2 != ']') {
        // A dash makes a range only between two characters. [a-c] first stores a to a, then widens
        // that entry to a to c. Clearing `prior` makes a dash right after a range literal, so
        // [a-c-e] holds a to c, the dash and e.
        if (c2 == '-' && !r.done() && r.peek() != ']' && prior > 0) {
          c2 = r.next();
          t.ranges.back() = {prior, c2};
          prior = 0;
        } else {
          t.ranges.emplace_back(c2, c2);
          prior = c2;
        }
        c2 = r.done() ? 0 : r.next();
      }
      if (c2 == 0) {
        out.push_back({Token::never});
        break;
      }
      out.push_back(std::move(t));
    } else {
      out.push_back({Token::literal, c});
    }
  }
  return out;
}

uint32_t lowerAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool matchesOne(const Token& t, uint32_t c, bool noCase) {
  switch (t.kind) {
    case Token::one:
      return true;
    case Token::literal:
      // Only ASCII letters are folded: A equals a under LIKE, while É and é differ.
      return t.c == c || (noCase && t.c < 0x80 && c < 0x80 && lowerAscii(t.c) == lowerAscii(c));
    case Token::set: {
      bool seen = false;
      for (const auto& [lo, hi] : t.ranges) seen = seen || (c >= lo && c <= hi);
      return seen != t.invert;
    }
    default:
      return false;
  }
}

// 1 match, 0 no match, -1 deadline. Backtracks to the last wildcard only, which is enough
// for patterns whose other tokens each match exactly one character.
int matchTokens(const std::vector<Token>& tokens, std::string_view s, bool noCase, Clock& clock) {
  for (const auto& t : tokens)
    if (t.kind == Token::never) return 0;
  size_t p = 0, at = 0;
  size_t starP = std::string::npos, starAt = 0;
  while (at < s.size()) {
    if (clock.tick()) return -1;
    if (p < tokens.size() && tokens[p].kind == Token::any) {
      starP = ++p;
      starAt = at;
      continue;
    }
    if (p < tokens.size()) {
      const size_t len = charLength(s, at);
      if (matchesOne(tokens[p], charValue(s, at, len), noCase)) {
        ++p;
        at += len;
        continue;
      }
    }
    if (starP == std::string::npos) return 0;
    // Lets the last wildcard take one more character and tries again from there. For %ab over
    // 'aab', the first try fails at the second a; the wildcard then takes the first a, and the
    // next try matches.
    p = starP;
    starAt += charLength(s, starAt);
    at = starAt;
  }
  while (p < tokens.size() && tokens[p].kind == Token::any) ++p;
  // Trailing wildcards may match nothing and were skipped; any other token left over means the
  // text ended too soon.
  return p == tokens.size() ? 1 : 0;
}

std::string_view untilNul(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, std::strlen(p)) : std::string_view();
}

// X LIKE Y arrives as like(Y, X), so argv[0] is the pattern and argv[1] the text. Both are read up
// to their first NUL.
void patternFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool glob) {
  const auto* pattern = sqlite3_value_text(argv[0]);
  const auto* str = sqlite3_value_text(argv[1]);
  const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
  if (sqlite3_value_bytes(argv[0]) > limit) {
    sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
    return;
  }
  uint32_t escape = 0;
  if (argc == 3) {
    const std::string_view esc = untilNul(argv[2]);
    // Tested before the length check, so a NULL escape gives NULL and not the error below.
    if (!sqlite3_value_text(argv[2])) return;
    if (esc.empty() || charLength(esc, 0) != esc.size()) {
      sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
      return;
    }
    escape = charValue(esc, 0, esc.size());
  }
  // Comes after the escape check, so a bad escape is an error even when the pattern or the text is
  // NULL.
  if (!pattern || !str) return;
  const auto tokens = glob ? globTokens(untilNul(argv[0])) : likeTokens(untilNul(argv[0]), escape);
  Clock clock{deadlineOf(ctx)};
  const int r = matchTokens(tokens, untilNul(argv[1]), !glob, clock);
  if (r < 0) return interrupted(ctx);
  sqlite3_result_int(ctx, r);
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { patternFunction(ctx, argc, argv, false); }
void globFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) { patternFunction(ctx, argc, argv, true); }

}  // namespace

// SQLite prefers these to its built-ins because name and argument count are the same; the
// one-argument trim forms are not replaced. The deadline is kept as a bare pointer and read during
// each call, so a new time set there applies without registering again.
void registerBoundedFunctions(sqlite3* db, const QueryDeadline* deadline) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  auto* user = const_cast<QueryDeadline*>(deadline);
  sqlite3_create_function(db, "instr", 2, flags, user, instrFunction, nullptr, nullptr);
  sqlite3_create_function(db, "replace", 3, flags, user, replaceFunction, nullptr, nullptr);
  // The trim functions tell their side by their data; they need no clock.
  sqlite3_create_function(db, "ltrim", 2, flags, reinterpret_cast<void*>(intptr_t{1}), trimFunction, nullptr, nullptr);
  sqlite3_create_function(db, "rtrim", 2, flags, reinterpret_cast<void*>(intptr_t{2}), trimFunction, nullptr, nullptr);
  sqlite3_create_function(db, "trim", 2, flags, reinterpret_cast<void*>(intptr_t{3}), trimFunction, nullptr, nullptr);
  sqlite3_create_function(db, "like", 2, flags, user, likeFunction, nullptr, nullptr);
  sqlite3_create_function(db, "like", 3, flags, user, likeFunction, nullptr, nullptr);
  sqlite3_create_function(db, "glob", 2, flags, user, globFunction, nullptr, nullptr);
}

}  // namespace vp::mcp
