#pragma once
// A read-only JSON tree over a text, made in one pass into one array of nodes: strings stay
// slices of the text unless they hold escapes, numbers keep the integer, unsigned and float
// kinds the project's JSON type gives them, and a repeated key reads as its last value, as
// there. It accepts only JSON that the project's parser accepts and reads it to the same
// values; the few valid forms it does not take (integers past 64 bits, floats out of range,
// nesting past 512 levels, a byte order mark) make `parse` give nullopt, so a caller can
// fall back to the full parser.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

class JsonViewDocument;

class JsonView {
 public:
  enum class Kind : uint8_t { null, boolean, integer, unsignedInteger, floating, string, array, object };

  JsonView() = default;
  bool is_null() const { return node().kind == Kind::null; }
  bool is_boolean() const { return node().kind == Kind::boolean; }
  bool is_string() const { return node().kind == Kind::string; }
  bool is_array() const { return node().kind == Kind::array; }
  bool is_object() const { return node().kind == Kind::object; }
  bool is_number_unsigned() const { return node().kind == Kind::unsignedInteger; }
  bool is_number_integer() const { return node().kind == Kind::integer || is_number_unsigned(); }
  bool is_number() const { return is_number_integer() || node().kind == Kind::floating; }
  // The element count of an array or object.
  size_t size() const { return node().count; }

  bool boolean() const { return node().flag; }
  std::string_view text() const;
  int64_t integer() const {
    return node().kind == Kind::unsignedInteger ? static_cast<int64_t>(node().value.u) : node().value.i;
  }
  uint64_t unsignedInteger() const {
    return node().kind == Kind::integer ? static_cast<uint64_t>(node().value.i) : node().value.u;
  }
  double number() const {
    switch (node().kind) {
      case Kind::integer: return static_cast<double>(node().value.i);
      case Kind::unsignedInteger: return static_cast<double>(node().value.u);
      default: return node().value.d;
    }
  }
  // The value of `key` in an object (the last one when repeated); null when absent.
  JsonView member(std::string_view key) const;

  class Iterator {
   public:
    JsonView operator*() const { return {_doc, _index}; }
    Iterator& operator++();
    bool operator!=(const Iterator& o) const { return _left != o._left; }

   private:
    friend class JsonView;
    Iterator(const JsonViewDocument* doc, uint32_t index, uint32_t left) : _doc(doc), _index(index), _left(left) {}
    const JsonViewDocument* _doc;
    uint32_t _index;
    uint32_t _left;
  };
  // The elements of an array (or the values of an object), in order.
  Iterator begin() const { return {_doc, _index + 1, is_array() || is_object() ? node().count : 0}; }
  Iterator end() const { return {_doc, 0, 0}; }

  struct Node {
    Kind kind = Kind::null;
    bool flag = false;  // a boolean's value
    bool keyOwned = false;
    bool textOwned = false;
    uint32_t next = 0;   // the node after this one's subtree
    uint32_t count = 0;  // elements of an array or object
    uint32_t keyAt = 0, keyLength = 0;
    union {
      int64_t i;
      uint64_t u;
      double d;
      struct {
        uint32_t at, length;
      } s;
    } value{};
  };

 private:
  friend class JsonViewDocument;
  JsonView(const JsonViewDocument* doc, uint32_t index) : _doc(doc), _index(index) {}
  const Node& node() const;
  std::string_view key() const;

  const JsonViewDocument* _doc = nullptr;
  uint32_t _index = 0;
};

class JsonViewDocument {
 public:
  // nullopt for text that is not one JSON value, or is one of the forms left to the full parser.
  static std::optional<JsonViewDocument> parse(std::string_view text);
  // Reads the array at the start of `text` (which may go on after it) one element at a
  // time, each in turn the root of the one document handed to `each`, so a long array never
  // needs a tree of its own. False when the text does not start with such an array or
  // `each` gives false; `used` is then where the array ends.
  template <class Each>
  static bool forEachArrayElement(std::string_view text, size_t& used, Each&& each);
  JsonView root() const { return {this, 0}; }

  JsonViewDocument(JsonViewDocument&&) = default;
  JsonViewDocument& operator=(JsonViewDocument&&) = default;
  JsonViewDocument(const JsonViewDocument&) = delete;
  JsonViewDocument& operator=(const JsonViewDocument&) = delete;

 private:
  friend class JsonView;
  friend class JsonViewParser;
  JsonViewDocument() = default;
  std::string_view slice(bool owned, uint32_t at, uint32_t length) const {
    return {(owned ? _owned.data() : _text.data()) + at, length};
  }

  std::string_view _text;
  std::string _owned;  // unescaped strings
  std::vector<JsonView::Node> _nodes;
};

inline const JsonView::Node& JsonView::node() const {
  static const Node kNull;
  return _doc ? _doc->_nodes[_index] : kNull;
}

inline std::string_view JsonView::text() const {
  const Node& n = node();
  return n.kind == Kind::string ? _doc->slice(n.textOwned, n.value.s.at, n.value.s.length) : std::string_view{};
}

inline std::string_view JsonView::key() const {
  const Node& n = node();
  return _doc->slice(n.keyOwned, n.keyAt, n.keyLength);
}

inline JsonView JsonView::member(std::string_view key) const {
  JsonView found;
  if (!is_object()) return found;
  const auto& nodes = _doc->_nodes;
  uint32_t at = _index + 1;
  for (uint32_t left = nodes[_index].count; left > 0; --left) {
    const Node& child = nodes[at];
    if (child.keyLength == key.size()) {
      const char* k = _doc->slice(child.keyOwned, child.keyAt, child.keyLength).data();
      size_t i = 0;
      while (i < key.size() && k[i] == key[i]) ++i;
      if (i == key.size()) found = JsonView(_doc, at);
    }
    at = child.next;
  }
  return found;
}

inline JsonView::Iterator& JsonView::Iterator::operator++() {
  _index = _doc->_nodes[_index].next;
  --_left;
  return *this;
}

class JsonViewParser {
 public:
  explicit JsonViewParser(JsonViewDocument& doc) : _doc(doc), _text(doc._text) {}

  // One value, then only white space.
  bool run() {
    if (_text.size() >= UINT32_MAX) return false;
    _doc._nodes.reserve(_text.size() / 12 + 16);
    skipSpace();
    if (!value(0)) return false;
    skipSpace();
    return _at == _text.size();
  }

  template <class Each>
  bool arrayElements(size_t& used, Each&& each) {
    if (_text.size() >= UINT32_MAX) return false;
    skipSpace();
    if (_at >= _text.size() || _text[_at] != '[') return false;
    ++_at;
    skipSpace();
    if (_at < _text.size() && _text[_at] == ']') {
      used = _at + 1;
      return true;
    }
    while (true) {
      _doc._nodes.clear();
      _doc._owned.clear();
      if (!value(1) || !each(_doc.root())) return false;
      skipSpace();
      if (_at >= _text.size()) return false;
      if (_text[_at] == ']') {
        used = _at + 1;
        return true;
      }
      if (_text[_at] != ',') return false;
      ++_at;
      skipSpace();
    }
  }

 private:
  static constexpr int kMaxDepth = 512;
  using Kind = JsonView::Kind;

  void skipSpace() {
    while (_at < _text.size()) {
      const char c = _text[_at];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++_at;
    }
  }

  uint32_t push(Kind kind) {
    _doc._nodes.emplace_back();
    _doc._nodes.back().kind = kind;
    return static_cast<uint32_t>(_doc._nodes.size() - 1);
  }

  bool literal(std::string_view word) {
    if (_text.substr(_at, word.size()) != word) return false;
    _at += word.size();
    return true;
  }

  bool value(int depth) {
    if (_at >= _text.size()) return false;
    switch (_text[_at]) {
      case '{': return container(depth, Kind::object);
      case '[': return container(depth, Kind::array);
      case '"': {
        bool owned = false;
        uint32_t at = 0, length = 0;
        if (!string(owned, at, length)) return false;
        auto& n = _doc._nodes[push(Kind::string)];
        n.textOwned = owned;
        n.value.s = {at, length};
        n.next = static_cast<uint32_t>(_doc._nodes.size());
        return true;
      }
      case 't':
      case 'f': {
        const bool truth = _text[_at] == 't';
        if (!literal(truth ? "true" : "false")) return false;
        auto& n = _doc._nodes[push(Kind::boolean)];
        n.flag = truth;
        n.next = static_cast<uint32_t>(_doc._nodes.size());
        return true;
      }
      case 'n': {
        if (!literal("null")) return false;
        auto& n = _doc._nodes[push(Kind::null)];
        n.next = static_cast<uint32_t>(_doc._nodes.size());
        return true;
      }
      default: return number();
    }
  }

  // An array or an object: its elements (an object's with their keys) to the closing bracket.
  bool container(int depth, Kind kind) {
    if (depth >= kMaxDepth) return false;
    const char close = kind == Kind::object ? '}' : ']';
    const uint32_t self = push(kind);
    ++_at;
    skipSpace();
    uint32_t count = 0;
    if (_at < _text.size() && _text[_at] == close) {
      ++_at;
    } else {
      while (true) {
        if (!(kind == Kind::object ? member(depth) : value(depth + 1))) return false;
        ++count;
        skipSpace();
        if (_at >= _text.size()) return false;
        if (_text[_at] == ',') {
          ++_at;
          skipSpace();
          continue;
        }
        if (_text[_at] != close) return false;
        ++_at;
        break;
      }
    }
    auto& n = _doc._nodes[self];
    n.count = count;
    n.next = static_cast<uint32_t>(_doc._nodes.size());
    return true;
  }

  // One key of an object and its value.
  bool member(int depth) {
    if (_at >= _text.size() || _text[_at] != '"') return false;
    bool owned = false;
    uint32_t at = 0, length = 0;
    if (!string(owned, at, length)) return false;
    skipSpace();
    if (_at >= _text.size() || _text[_at] != ':') return false;
    ++_at;
    skipSpace();
    const uint32_t child = static_cast<uint32_t>(_doc._nodes.size());
    if (!value(depth + 1)) return false;
    auto& c = _doc._nodes[child];
    c.keyOwned = owned;
    c.keyAt = at;
    c.keyLength = length;
    return true;
  }

  bool number() {
    const char* const first = _text.data() + _at;
    const char* const stop = _text.data() + _text.size();
    const char* p = first;
    auto digits = [&] {
      const char* from = p;
      while (p != stop && static_cast<unsigned char>(*p - '0') < 10) ++p;
      return p != from;
    };
    const bool negative = p != stop && *p == '-';
    if (negative) ++p;
    if (p == stop || static_cast<unsigned char>(*p - '0') >= 10) return false;
    if (*p == '0')
      ++p;
    else
      digits();
    bool floating = false;
    if (p != stop && *p == '.') {
      ++p;
      if (!digits()) return false;
      floating = true;
    }
    if (p != stop && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p != stop && (*p == '+' || *p == '-')) ++p;
      if (!digits()) return false;
      floating = true;
    }
    _at = static_cast<size_t>(p - _text.data());
    auto& n = _doc._nodes[push(Kind::null)];
    n.next = static_cast<uint32_t>(_doc._nodes.size());
    if (floating) {
      const auto [end, ec] = std::from_chars(first, p, n.value.d);
      n.kind = Kind::floating;
      return ec == std::errc() && end == p;
    }
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(first + (negative ? 1 : 0), p, magnitude);
    if (ec != std::errc() || end != p) return false;
    if (!negative) {
      n.kind = Kind::unsignedInteger;
      n.value.u = magnitude;
      return true;
    }
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    n.kind = Kind::integer;
    n.value.i = static_cast<int64_t>(0 - magnitude);
    return true;
  }

  // Reads the string at `_at` (its opening quote); a slice of the text when it holds no
  // escapes, else its unescaped copy in the document's own buffer.
  bool string(bool& owned, uint32_t& at, uint32_t& length) {
    const size_t start = ++_at;
    size_t p = start;
    while (true) {
      if (p >= _text.size()) return false;
      const auto c = static_cast<unsigned char>(_text[p]);
      if (c == '"') break;
      if (c == '\\') return escapedString(start, p, owned, at, length);
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++p;
      } else if (!utf8Sequence(p)) {
        return false;
      }
    }
    owned = false;
    at = static_cast<uint32_t>(start);
    length = static_cast<uint32_t>(p - start);
    _at = p + 1;
    return true;
  }

  bool escapedString(size_t start, size_t p, bool& owned, uint32_t& at, uint32_t& length) {
    std::string& out = _doc._owned;
    const size_t outStart = out.size();
    out.append(_text.data() + start, p - start);
    while (true) {
      if (p >= _text.size()) return false;
      const auto c = static_cast<unsigned char>(_text[p]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t from = p;
        if (!utf8Sequence(p)) return false;
        out.append(_text.data() + from, p - from);
        continue;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        ++p;
        continue;
      }
      if (++p >= _text.size()) return false;
      switch (_text[p]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!hex4(p + 1, code)) return false;
          p += 4;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (p + 2 >= _text.size() || _text[p + 1] != '\\' || _text[p + 2] != 'u' || !hex4(p + 3, low) ||
                low < 0xDC00 || low > 0xDFFF)
              return false;
            p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, code);
          break;
        }
        default: return false;
      }
      ++p;
    }
    owned = true;
    at = static_cast<uint32_t>(outStart);
    length = static_cast<uint32_t>(out.size() - outStart);
    _at = p + 1;
    return true;
  }

  bool hex4(size_t from, uint32_t& code) const {
    if (from + 4 > _text.size()) return false;
    code = 0;
    for (size_t i = from; i < from + 4; ++i) {
      const char c = _text[i];
      code <<= 4;
      if (c >= '0' && c <= '9')
        code |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        code |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        code |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  static void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // One well-formed multi-byte UTF-8 sequence at `p` (no overlong forms, no surrogates,
  // nothing past U+10FFFF); moves `p` past it.
  bool utf8Sequence(size_t& p) const {
    auto byte = [&](size_t i) { return i < _text.size() ? static_cast<unsigned char>(_text[i]) : 0u; };
    auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
      const unsigned b = byte(i);
      return b >= lo && b <= hi;
    };
    const unsigned lead = byte(p);
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (!cont(p + 1)) return false;
      p += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
      if (!cont(p + 1, lo, hi) || !cont(p + 2)) return false;
      p += 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
      if (!cont(p + 1, lo, hi) || !cont(p + 2) || !cont(p + 3)) return false;
      p += 4;
    } else {
      return false;
    }
    return true;
  }

  JsonViewDocument& _doc;
  std::string_view _text;
  size_t _at = 0;
};

inline std::optional<JsonViewDocument> JsonViewDocument::parse(std::string_view text) {
  JsonViewDocument doc;
  doc._text = text;
  if (!JsonViewParser(doc).run()) return std::nullopt;
  return doc;
}

template <class Each>
bool JsonViewDocument::forEachArrayElement(std::string_view text, size_t& used, Each&& each) {
  JsonViewDocument doc;
  doc._text = text;
  return JsonViewParser(doc).arrayElements(used, each);
}

}  // namespace vp
