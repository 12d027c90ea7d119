#include "data/database/json_text_reader.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vp::db {

namespace {

constexpr int kMaxDepth = 64;

// A recursive reader over the text. Any answer other than true means "not read here":
// the caller hands the text to the general parser, which also judges invalid text.
class Reader {
 public:
  explicit Reader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  bool document(Json& out) {
    skipSpace();
    if (!value(out, 0)) return false;
    skipSpace();
    return _p == _end;
  }

  // A document that is one object, read as object() reads it into a cell map: keys shared
  // through the key pool, so a repeated key is found by its pointer. A sheet's maps mostly
  // hold the same keys in the same order, so each key is first compared, as stored text,
  // with the key at its place in the last map this thread read: a match needs neither the
  // key's copy nor a look-up in the pool, and no search for an earlier member of that key
  // (the last map's keys are all different, and this one's so far were the same).
  bool cells(TradeCells& out) {
    thread_local std::vector<const CellKey*> lastKeys;
    thread_local std::string key;
    // Kept by the thread: its lists keep their room from map to map.
    thread_local TradeCells::Builder built;
    built.clear();
    bool asLast = true;  // every key so far was the last map's at its place
    skipSpace();
    if (_p == _end || *_p != '{') return false;
    ++_p;
    skipSpace();
    if (_p < _end && *_p == '}') {
      ++_p;
    } else {
      for (;;) {
        skipSpace();
        if (_p == _end || *_p != '"') return false;
        const CellKey* k = nullptr;
        const size_t at = built.size();
        if (asLast && at < lastKeys.size()) {
          const std::string& quoted = lastKeys[at]->quoted;
          if (static_cast<size_t>(_end - _p) >= quoted.size() && sameBytes(_p, quoted.data(), quoted.size())) {
            k = lastKeys[at];
            _p += quoted.size();
          }
        }
        size_t slot = 0;
        if (k) {
          slot = built.add(k);
        } else {
          asLast = false;
          key.clear();
          if (!string(key)) return false;
          k = internCellKey(key);
          const int found = built.indexOf(k);
          slot = found >= 0 ? static_cast<size_t>(found) : built.add(k);
        }
        skipSpace();
        if (_p == _end || *_p != ':') return false;
        ++_p;
        skipSpace();
        if (!cell(built, slot)) return false;
        skipSpace();
        if (_p == _end) return false;
        if (*_p == ',') {
          ++_p;
          continue;
        }
        if (*_p != '}') return false;
        ++_p;
        break;
      }
    }
    skipSpace();
    if (_p != _end) return false;
    if (!asLast || built.size() != lastKeys.size()) {
      lastKeys.clear();
      out = built.finish();
      lastKeys.assign(out.keys(), out.keys() + out.size());
      return true;
    }
    out = built.finish();
    return true;
  }

  // A document that is one object, its members read as object() reads them, each into the
  // place `slotOf` gives its key (or a scratch value, dropped).
  bool members(const std::function<Json*(std::string_view)>& slotOf) {
    Json dropped;
    return document([&](const std::string& key) {
      Json* slot = slotOf(key);
      return slot ? valueInPlace(*slot) : value(dropped, 1);
    });
  }

  // Walks a document that is one object and nothing else: `onMember(key)` reads each
  // member's value where it belongs and answers whether it could.
  template <class OnMember>
  bool document(OnMember&& onMember) {
    skipSpace();
    if (_p == _end || *_p != '{') return false;
    ++_p;
    skipSpace();
    if (_p < _end && *_p == '}') {
      ++_p;
    } else {
      thread_local std::string key;
      for (;;) {
        skipSpace();
        if (_p == _end || *_p != '"') return false;
        key.clear();
        if (!string(key)) return false;
        skipSpace();
        if (_p == _end || *_p != ':') return false;
        ++_p;
        skipSpace();
        if (!onMember(key)) return false;
        skipSpace();
        if (_p == _end) return false;
        if (*_p == ',') {
          ++_p;
          continue;
        }
        if (*_p != '}') return false;
        ++_p;
        break;
      }
    }
    skipSpace();
    return _p == _end;
  }

 private:
  const char* _p;
  const char* _end;
  // Members of the objects being read, one list per depth, kept by the thread for the next
  // text; sized once, so that a nested object never moves its parent's list.
  using Members = std::vector<std::pair<std::string, Json>>;
  static std::vector<Members>& scratch() {
    thread_local std::vector<Members> lists(kMaxDepth + 2);
    return lists;
  }
  // Beside each depth's members: a fingerprint of each key, so the search for a repeated
  // key compares whole keys only when the fingerprints match (a row's keys often share
  // their length, and the search runs over every earlier member).
  static std::vector<std::vector<uint64_t>>& prints() {
    thread_local std::vector<std::vector<uint64_t>> lists(kMaxDepth + 2);
    return lists;
  }
  static uint64_t fingerprint(const std::string& key) {
    const size_t n = key.size();
    uint64_t head = 0;
    uint64_t tail = 0;
    if (n >= 8) {
      std::memcpy(&head, key.data(), 8);
      std::memcpy(&tail, key.data() + n - 8, 8);
    } else {
      std::memcpy(&head, key.data(), n);
    }
    return (head * 0x9E3779B97F4A7C15ULL) ^ (tail + 0x632BE59BD9B4E019ULL * (n + 1)) ^ (n << 56);
  }

  // Whether the n bytes at a and b are the same: a key is some thirty bytes, compared
  // here a word at a time without a call.
  static bool sameBytes(const char* a, const char* b, size_t n) {
    uint64_t diff = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      diff |= x ^ y;
    }
    for (; i < n; ++i) diff |= static_cast<uint64_t>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
  }

  void skipSpace() {
    while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r')) ++_p;
  }

  bool literal(std::string_view word) {
    if (static_cast<size_t>(_end - _p) < word.size() || std::string_view(_p, word.size()) != word) return false;
    _p += word.size();
    return true;
  }

  bool value(Json& out, int depth) {
    if (_p == _end) return false;
    switch (*_p) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        // Most texts are one plain run: made at their exact size, where growing a string
        // by appending leaves a 24-byte date in room for 30.
        const char* run = _p + 1;
        const char* stop = plainRunEnd(run, _end);
        if (stop < _end && *stop == '"') {
          out = std::string(run, static_cast<size_t>(stop - run));
          _p = stop + 1;
          return true;
        }
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        if (!literal("true")) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return true;
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return true;
      default:
        return number(out);
    }
  }

  // A cell's value as value() reads it at the first depth, its text shared with the equal
  // texts this thread read last: a plain run is looked up as it stands in the text, so a
  // repeated one costs no string of its own at all.
  bool cell(TradeCells::Builder& built, size_t slot) {
    if (_p < _end && *_p == '"') {
      const char* run = _p + 1;
      const char* stop = plainRunEnd(run, _end);
      if (stop < _end && *stop == '"') {
        built.setText(slot, std::string_view(run, static_cast<size_t>(stop - run)));
        _p = stop + 1;
        return true;
      }
    }
    if (!value(built.valueAt(slot), 1)) return false;
    built.shareText(slot);
    return true;
  }

  // As value() at the first depth, a text into the slot's own string when it holds one.
  bool valueInPlace(Json& slot) {
    if (_p == _end || *_p != '"') return value(slot, 1);
    if (!slot.is_string()) slot = std::string();
    std::string& text = slot.get_ref<std::string&>();
    text.clear();
    return string(text);
  }

  bool object(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++_p;  // '{'
    skipSpace();
    if (_p < _end && *_p == '}') {
      ++_p;
      out = Json::object();
      return true;
    }
    // Members gather in this depth's scratch list and move into the object at its exact
    // size: growing the object member by member reallocates it several times.
    Members& members = scratch()[static_cast<size_t>(depth)];
    std::vector<uint64_t>& keyPrints = prints()[static_cast<size_t>(depth)];
    members.clear();
    keyPrints.clear();
    for (;;) {
      skipSpace();
      if (_p == _end || *_p != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (_p == _end || *_p != ':') return false;
      ++_p;
      skipSpace();
      // As the general parser does: a repeated key keeps its place and takes the new value.
      const uint64_t print = fingerprint(key);
      Json* slot = nullptr;
      for (size_t k = 0; k < members.size() && !slot; ++k)
        if (keyPrints[k] == print && members[k].first == key) slot = &members[k].second;
      if (!slot) {
        slot = &members.emplace_back(std::move(key), Json()).second;
        keyPrints.push_back(print);
      }
      if (!value(*slot, depth)) return false;
      skipSpace();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != '}') return false;
      ++_p;
      break;
    }
    out = Json::object();
    auto& object = out.get_ref<Json::object_t&>();
    object.reserve(members.size());
    for (auto& m : members) object.emplace_back(std::move(m.first), std::move(m.second));
    members.clear();
    return true;
  }

  bool array(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++_p;  // '['
    out = Json::array();
    skipSpace();
    if (_p < _end && *_p == ']') {
      ++_p;
      return true;
    }
    for (;;) {
      skipSpace();
      Json item;
      if (!value(item, depth)) return false;
      out.push_back(std::move(item));
      skipSpace();
      if (_p == _end) return false;
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != ']') return false;
      ++_p;
      return true;
    }
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  static bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

  // One well-formed UTF-8 sequence at _p (its first byte at or above 0x80), copied.
  bool utf8(std::string& out) {
    const auto* u = reinterpret_cast<const unsigned char*>(_p);
    const size_t left = static_cast<size_t>(_end - _p);
    const unsigned char c = u[0];
    size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      if (left < n || !continuation(u[1])) return false;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (left < n || !continuation(u[2])) return false;
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
      if (u[1] < lo || u[1] > hi) return false;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (left < n || !continuation(u[2]) || !continuation(u[3])) return false;
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (u[1] < lo || u[1] > hi) return false;
    } else {
      return false;
    }
    out.append(_p, n);
    _p += n;
    return true;
  }

  bool escape(std::string& out) {
    ++_p;  // '\'
    if (_p == _end) return false;
    const char c = *_p++;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    if (_end - _p < 4) return false;
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(_p[i]);
      if (d < 0) return false;
      code = code * 16 + static_cast<unsigned>(d);
    }
    _p += 4;
    // Surrogates (pairs, or lone ones the general parser refuses) are left to it.
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }

  // The first byte from p on that is a quote, a backslash, below 0x20 or above 0x7F, or
  // `end`: eight bytes at a time, since most cells are plain text.
  static const char* plainRunEnd(const char* p, const char* end) {
    static_assert(std::endian::native == std::endian::little, "the first byte in memory is the lowest");
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    while (end - p >= 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      // A byte's high bit is set in `hit` when the byte is special. The first such byte
      // is exact: a borrow only runs past it into later bytes.
      const uint64_t quote = v ^ (kOnes * '"');
      const uint64_t slash = v ^ (kOnes * '\\');
      const uint64_t hit = ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | (v - kOnes * 0x20) | v;
      const uint64_t special = hit & kHighs;
      if (special) return p + (__builtin_ctzll(special) >> 3);
      p += 8;
    }
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p;
    }
    return p;
  }

  bool string(std::string& out) {
    ++_p;  // '"'
    for (;;) {
      // The plain run up to the next quote, escape, control byte or non-ASCII byte.
      const char* run = _p;
      _p = plainRunEnd(_p, _end);
      out.append(run, static_cast<size_t>(_p - run));
      if (_p == _end) return false;
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"') {
        ++_p;
        return true;
      }
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        if (!utf8(out)) return false;
      } else {
        return false;  // a control byte must be escaped
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Json& out) {
    const char* start = _p;
    const bool negative = *_p == '-';
    if (negative) ++_p;
    if (_p == _end || !digit(*_p)) return false;
    const char* digitsStart = _p;
    if (*_p == '0') {
      ++_p;
    } else {
      while (_p < _end && digit(*_p)) ++_p;
    }
    const size_t intDigits = static_cast<size_t>(_p - digitsStart);
    bool isFloat = false;
    if (_p < _end && *_p == '.') {
      isFloat = true;
      ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p < _end && digit(*_p)) ++_p;
    }
    if (_p < _end && (*_p == 'e' || *_p == 'E')) {
      isFloat = true;
      ++_p;
      if (_p < _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !digit(*_p)) return false;
      while (_p < _end && digit(*_p)) ++_p;
    }
    if (!isFloat) {
      // Up to 18 digits cannot overflow either kind; longer ones are left to the parser.
      if (intDigits > 18) return false;
      uint64_t v = 0;
      for (const char* d = digitsStart; d < _p; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
      // The general parser's kinds: unsigned for a plain integer, signed with a minus.
      if (negative) {
        out = -static_cast<int64_t>(v);
      } else {
        out = v;
      }
      return true;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(start, _p, v);
    if (ec != std::errc() || end != _p) return false;
    out = v;
    return true;
  }
};

}  // namespace

bool readJsonMembers(std::string_view text, const std::function<Json*(std::string_view key)>& slotOf) {
  return Reader(text).members(slotOf);
}

std::optional<TradeCells> readTradeCellsText(std::string_view text) {
  TradeCells out;
  if (Reader(text).cells(out)) return out;
  return std::nullopt;
}

std::optional<Json> readJsonText(std::string_view text) {
  Json out;
  if (Reader(text).document(out)) return out;
  return parseJson(text);
}

}  // namespace vp::db
