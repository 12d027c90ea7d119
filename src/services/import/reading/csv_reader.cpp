#include "services/import/reading/csv_reader.h"

#include "domain/utils/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vp {

std::vector<std::string> CsvRowView::toVector() const {
  std::vector<std::string> out;
  out.reserve(_count);
  for (size_t i = 0; i < _count; ++i) out.emplace_back((*this)[i]);
  return out;
}

CsvRowView CsvTable::row(size_t i) const {
  uint64_t firstCell = i == 0 ? 0 : _rowEnds[i - 1];
  return CsvRowView(_text.data(), _cellEnds.data() + firstCell, _rowStarts[i], size_t(_rowEnds[i] - firstCell));
}

CsvTable::Text& CsvTable::Text::operator=(const Text& other) {
  if (this == &other) return *this;
  _data.reset(other._size ? new char[other._size] : nullptr);
  if (other._size) std::memcpy(_data.get(), other._data.get(), other._size);
  _size = _capacity = other._size;
  return *this;
}

void CsvTable::Text::reserve(size_t bytes) {
  if (bytes <= _capacity) return;
  std::unique_ptr<char[]> bigger(new char[bytes]);
  if (_size) std::memcpy(bigger.get(), _data.get(), _size);
  _data = std::move(bigger);
  _capacity = bytes;
}

char* CsvTable::Text::room(size_t bytes) {
  if (_size + bytes > _capacity) reserve(std::max(_size + bytes, _capacity * 2));
  return _data.get() + _size;
}

void CsvTable::Text::shrinkToFit() {
  if (_capacity == _size) return;
  Text fitted(*this);
  *this = std::move(fitted);
}

template <typename Cells>
void CsvTable::appendCells(const Cells& cells) {
  uint64_t start = _text.size();
  for (const auto& c : cells) {
    std::string_view cell(c);
    if (!cell.empty()) std::memcpy(_text.room(cell.size()), cell.data(), cell.size());
    _text.grow(cell.size());
    // A row's own text is far below 4 GiB: the reader splits records at line ends.
    _cellEnds.push_back(uint32_t(_text.size() - start));
  }
  _rowStarts.push_back(start);
  _rowEnds.push_back(_cellEnds.size());
}

void CsvTable::appendRow(const std::vector<std::string_view>& cells) { appendCells(cells); }
void CsvTable::appendRow(const std::vector<std::string>& cells) { appendCells(cells); }

void CsvTable::shrinkToFit() {
  _text.shrinkToFit();
  _cellEnds.shrink_to_fit();
  _rowStarts.shrink_to_fit();
  _rowEnds.shrink_to_fit();
}

bool CsvTable::operator==(const CsvTable& o) const {
  return _text.size() == o._text.size() &&
         (_text.size() == 0 || std::memcmp(_text.data(), o._text.data(), _text.size()) == 0) &&
         _cellEnds == o._cellEnds && _rowStarts == o._rowStarts && _rowEnds == o._rowEnds;
}

namespace {

size_t skipByteOrderMark(std::string_view t) {
  if (t.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  // A UTF-8 mark read as Latin-1 (U+00EF U+00BB U+00BF).
  if (t.substr(0, 6) == "\xC3\xAF\xC2\xBB\xC2\xBF") return 6;
  return 0;
}

size_t lineEnd(std::string_view t, size_t from) {
  while (from < t.size() && t[from] != '\n' && t[from] != '\r') ++from;
  return from;
}

size_t nextLineStart(std::string_view t, size_t end) {
  if (end >= t.size()) return t.size();
  if (t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') return end + 2;
  return end + 1;
}

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Where unquoted fields end: the delimiter, CR and LF, found 64 bytes at a time as a bit
// mask, since nearly all of a statement's bytes are cell text. The mask is kept between
// calls (and, by CsvReader, between records); `base` is where it starts.
class FieldEnds {
 public:
  FieldEnds(const char* data, size_t n, char delim, size_t& base, uint64_t& mask)
      : _data(data), _n(n), _delim(delim), _base(base), _mask(mask) {}

  // The first such byte at or after `i`; `n` when there is none.
  [[gnu::always_inline]] size_t next(size_t i) {
    if (i < _base || i - _base >= 64) {
      _base = i;
      _mask = maskAt(i);
    }
    uint64_t m = _mask & (~uint64_t(0) << (i - _base));
    while (m == 0) {
      _base += 64;
      if (_base >= _n) return _n;
      _mask = m = maskAt(_base);
    }
    return _base + size_t(__builtin_ctzll(m));
  }

 private:
  uint64_t maskAt(size_t at) const {
    uint64_t m = 0;
#if defined(__SSE2__)
    if (at + 64 <= _n) {
      const __m128i d = _mm_set1_epi8(_delim), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
      for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_data + at + 16 * k));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
        m |= uint64_t(unsigned(_mm_movemask_epi8(hit))) << (16 * k);
      }
      return m;
    }
#endif
    size_t end = at + 64 < _n ? at + 64 : _n;
    for (size_t k = at; k < end; ++k) {
      char c = _data[k];
      if (c == _delim || c == '\n' || c == '\r') m |= uint64_t(1) << (k - at);
    }
    return m;
  }

  const char* _data;
  size_t _n;
  char _delim;
  size_t& _base;
  uint64_t& _mask;
};

// One field as the scanner found it. Plain: the cell is [begin, end). Quoted: the cell is
// [begin, quoteEnd) with each doubled quote read as one, followed by [quoteEnd + 1, end)
// (what stood between the closing quote and the delimiter).
struct Field {
  size_t begin = 0, end = 0;
  bool quoted = false;
  size_t quoteEnd = 0;
  bool doubledQuotes = false;
};

// Reads the fields of the record at `pos`, handing each to `onField`; `onUnclosed` is
// told of a quoted field that never closes (its quote is then read as a plain character
// and the field ends at the delimiter or line end). Returns where the next record begins.
template <typename OnField, typename OnUnclosed>
size_t scanRecord(const char* data, size_t n, size_t pos, char delim, FieldEnds& ends, OnField&& onField,
                  OnUnclosed&& onUnclosed) {
  size_t i = pos;
  while (true) {
    Field f;
    if (i < n && data[i] == '"') {
      // Quoted field: runs to the closing quote; a doubled quote is one quote.
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        const void* q = std::memchr(data + j, '"', n - j);
        if (!q) break;
        size_t k = size_t(static_cast<const char*>(q) - data);
        if (k + 1 < n && data[k + 1] == '"') {
          f.doubledQuotes = true;
          j = k + 2;
          continue;
        }
        j = k;
        closed = true;
        break;
      }
      if (closed) {
        f.quoted = true;
        f.begin = i + 1;
        f.quoteEnd = j;
        f.end = ends.next(j + 1);
      } else {
        onUnclosed();
        f.begin = i;
        f.end = ends.next(i);
        f.doubledQuotes = false;
      }
    } else {
      f.begin = i;
      f.end = ends.next(i);
    }
    onField(f);
    i = f.end;
    if (i >= n) return n;
    if (data[i] == delim) {
      ++i;
      continue;
    }
    // CR LF, CR or LF ends the record.
    if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
    return i + 1;
  }
}

// Copies the quoted part of a field to `out`, reading each doubled quote as one; returns
// the end of what was written.
char* unquote(const char* from, const char* to, char* out) {
  while (from < to) {
    const char* q = static_cast<const char*>(std::memchr(from, '"', size_t(to - from)));
    const char* stop = q ? q + 1 : to;  // the first quote of a pair is kept
    size_t len = size_t(stop - from);
    std::memcpy(out, from, len);
    out += len;
    from = q ? q + 2 : to;
  }
  return out;
}

// Copies a cell's `len` bytes to `out`; short cells, nearly all of them, without a call.
inline void copyCell(char* out, const char* from, size_t len) {
  if (len >= 16) {
    std::memcpy(out, from, len);
  } else if (len >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + len - 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + len - 8, &b, 8);
  } else if (len >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + len - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + len - 4, &b, 4);
  } else if (len > 0) {
    char a = from[0], b = from[len / 2], c = from[len - 1];
    out[0] = a;
    out[len / 2] = b;
    out[len - 1] = c;
  }
}

inline bool isPlainAscii(unsigned char c) { return c > 0x20 && c < 0x7F; }

inline std::pair<size_t, size_t> trimmedSpan(std::string_view s) {
  // Nearly every cell starts and ends with a visible ASCII character.
  if (s.empty() || (isPlainAscii((unsigned char)s.front()) && isPlainAscii((unsigned char)s.back())))
    return {0, s.size()};
  return trimmedUtf8Span(s);
}

std::string unclosedQuoteWarning(size_t record) {
  return "Unclosed quote in record " + std::to_string(record) + ": the quote was read as text";
}

}  // namespace

CsvDialect chooseCsvDialect(std::string_view text) {
  CsvDialect d;
  size_t start = skipByteOrderMark(text);
  d.bodyStart = start;
  size_t firstEnd = lineEnd(text, start);
  std::string_view first = text.substr(start, firstEnd - start);
  if (first.substr(0, 4) == "sep=") {
    std::string_view rest = trimAscii(first.substr(4));
    if (!rest.empty()) {
      d.delimiter = rest.front();
      d.bodyStart = nextLineStart(text, firstEnd);
      return d;
    }
  }
  static constexpr char kCandidates[] = {',', ';', '\t', '|'};
  int scores[4] = {0, 0, 0, 0};
  int previous[4] = {-1, -1, -1, -1};
  size_t pos = 0;
  for (int line = 0; line < 10 && pos <= text.size(); ++line) {
    size_t end = lineEnd(text, pos);
    std::string_view l = text.substr(pos, end - pos);
    if (!l.empty()) {
      for (int c = 0; c < 4; ++c) {
        int count = 0;
        for (char ch : l) count += ch == kCandidates[c];
        if (count == 0) continue;
        scores[c] += count + (count == previous[c] ? 2 : 0);
        previous[c] = count;
      }
    }
    if (end >= text.size()) break;
    pos = nextLineStart(text, end);
  }
  // A candidate that scored wins over every one that did not, so the whole text is
  // searched only when none scored.
  int best = -1;
  for (int c = 0; c < 4; ++c)
    if (scores[c] > 0 && (best < 0 || scores[c] > scores[best])) best = c;
  for (int c = 0; c < 4 && best < 0; ++c)
    if (std::memchr(text.data(), kCandidates[c], text.size()) != nullptr) best = c;
  d.delimiter = best < 0 ? ',' : kCandidates[best];
  return d;
}

CsvReader::CsvReader(std::string_view text, char delimiter, size_t start)
    : _text(text), _delimiter(delimiter), _pos(start) {}

bool CsvReader::next(std::vector<std::string_view>& cells) {
  while (_pos < _text.size()) {
    if (!readRecord(cells)) continue;
    return true;
  }
  cells.clear();
  return false;
}

// Reads one record; false when all its cells were empty.
bool CsvReader::readRecord(std::vector<std::string_view>& cells) {
  cells.clear();
  _scratch.clear();
  _scratchCells.clear();
  ++_recordNumber;
  const char* data = _text.data();
  bool anyValue = false;
  FieldEnds ends(data, _text.size(), _delimiter, _maskBase, _mask);
  _pos = scanRecord(
      data, _text.size(), _pos, _delimiter, ends,
      [&](const Field& f) {
        if (!f.quoted) {
          cells.emplace_back(data + f.begin, f.end - f.begin);
        } else if (!f.doubledQuotes && f.end == f.quoteEnd + 1) {
          cells.emplace_back(data + f.begin, f.quoteEnd - f.begin);  // "text": a view of the text
        } else {
          // Unquoted into the scratch buffer; its view is made once the record is read,
          // when the buffer no longer moves.
          size_t at = _scratch.size();
          _scratch.resize(at + (f.quoteEnd - f.begin));
          char* end = unquote(data + f.begin, data + f.quoteEnd, _scratch.data() + at);
          _scratch.resize(size_t(end - _scratch.data()));
          _scratch.append(data + f.quoteEnd + 1, f.end - f.quoteEnd - 1);
          _scratchCells.push_back({cells.size(), at, _scratch.size() - at});
          cells.emplace_back();
          anyValue = anyValue || _scratch.size() > at;
        }
        anyValue = anyValue || !cells.back().empty();
      },
      [&] { _warnings.push_back(unclosedQuoteWarning(_recordNumber)); });
  for (const auto& c : _scratchCells) cells[c.index] = std::string_view(_scratch).substr(c.begin, c.length);
  return anyValue;
}

CsvTable readCsvTable(std::string_view text, char delimiter, size_t start, bool trimCells,
                      std::vector<std::string>* warnings) {
  CsvTable table;
  if (start >= text.size()) return table;
  // The cells never take more room than the records' text: one buffer of that size, of
  // which only what the cells fill is ever touched.
  const char* src = text.data();
  const size_t n = text.size();
  table._text.reserve(n - start);
  char* buf = table._text.data();
  size_t pos = start, out = 0, record = 0;
  bool sized = false;
  size_t maskBase = SIZE_MAX;
  uint64_t mask = 0;
  FieldEnds ends(src, n, delimiter, maskBase, mask);
  while (pos < n) {
    ++record;
    const size_t rowStart = out;
    const size_t cellsBefore = table._cellEnds.size();
    bool anyValue = false;
    pos = scanRecord(
        src, n, pos, delimiter, ends,
        [&](const Field& f) {
          size_t len;
          if (!f.quoted) {
            len = f.end - f.begin;
            anyValue = anyValue || len > 0;
            size_t from = f.begin;
            if (trimCells) {
              auto [b, e] = trimmedSpan(std::string_view(src + f.begin, len));
              from += b;
              len = e - b;
            }
            copyCell(buf + out, src + from, len);
          } else {
            char* end;
            if (f.doubledQuotes) {
              end = unquote(src + f.begin, src + f.quoteEnd, buf + out);
            } else {
              copyCell(buf + out, src + f.begin, f.quoteEnd - f.begin);
              end = buf + out + (f.quoteEnd - f.begin);
            }
            size_t tail = f.end - f.quoteEnd - 1;
            if (tail) std::memcpy(end, src + f.quoteEnd + 1, tail);
            len = size_t(end - (buf + out)) + tail;
            anyValue = anyValue || len > 0;
            if (trimCells) {
              auto [b, e] = trimmedSpan(std::string_view(buf + out, len));
              if (b > 0) std::memmove(buf + out, buf + out + b, e - b);
              len = e - b;
            }
          }
          out += len;
          // A row's own text is far below 4 GiB: records end at line ends.
          table._cellEnds.push_back(uint32_t(out - rowStart));
        },
        [&] {
          if (!table._unclosedQuoteRow) table._unclosedQuoteRow = table._rowStarts.size();
          if (warnings) warnings->push_back(unclosedQuoteWarning(record));
        });
    if (!anyValue) {
      // Every cell empty: the record is passed over.
      table._cellEnds.resize(cellsBefore);
      out = rowStart;
      continue;
    }
    table._rowStarts.push_back(rowStart);
    table._rowEnds.push_back(table._cellEnds.size());
    if (!sized && table._rowStarts.size() == 64) {
      // Size the index from the first rows so a big file is not copied while it grows.
      sized = true;
      double rest = double(n - start) * 1.05 / double(pos - start);
      table._cellEnds.reserve(size_t(double(table._cellEnds.size()) * rest) + 16);
      table._rowStarts.reserve(size_t(64.0 * rest) + 16);
      table._rowEnds.reserve(size_t(64.0 * rest) + 16);
    }
  }
  table._text.grow(out);
  table._endsWithoutLineEnd = text[n - 1] != '\n' && text[n - 1] != '\r';
  // The index is only copied down when its estimate was well off.
  auto fit = [](auto& v) {
    if (v.capacity() > v.size() + v.size() / 8 + 64) v.shrink_to_fit();
  };
  fit(table._cellEnds);
  fit(table._rowStarts);
  fit(table._rowEnds);
  return table;
}

}  // namespace vp
