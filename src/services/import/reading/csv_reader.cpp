#include "services/import/reading/csv_reader.h"

#include <cstring>

namespace vp {

std::vector<std::string> CsvRowView::toVector() const {
  std::vector<std::string> out;
  out.reserve(_count);
  for (size_t i = 0; i < _count; ++i) out.emplace_back((*this)[i]);
  return out;
}

CsvRowView CsvTable::row(size_t i) const {
  uint64_t firstCell = i == 0 ? 0 : _rowEnds[i - 1];
  return CsvRowView(&_text, _cellEnds.data() + firstCell, _rowStarts[i], size_t(_rowEnds[i] - firstCell));
}

template <typename Cells>
void CsvTable::appendCells(const Cells& cells) {
  uint64_t start = _text.size();
  for (const auto& c : cells) {
    _text.append(c);
    // A row's own text is far below 4 GiB: the reader splits records at line ends.
    _cellEnds.push_back(uint32_t(_text.size() - start));
  }
  _rowStarts.push_back(start);
  _rowEnds.push_back(_cellEnds.size());
}

void CsvTable::appendRow(const std::vector<std::string_view>& cells) { appendCells(cells); }
void CsvTable::appendRow(const std::vector<std::string>& cells) { appendCells(cells); }

void CsvTable::shrinkToFit() {
  _text.shrink_to_fit();
  _cellEnds.shrink_to_fit();
  _rowStarts.shrink_to_fit();
  _rowEnds.shrink_to_fit();
}

bool CsvTable::operator==(const CsvTable& o) const {
  return _text == o._text && _cellEnds == o._cellEnds && _rowStarts == o._rowStarts && _rowEnds == o._rowEnds;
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
  int best = -1;
  for (int c = 0; c < 4; ++c) {
    bool occurs = scores[c] > 0 || std::memchr(text.data(), kCandidates[c], text.size()) != nullptr;
    if (!occurs) continue;
    if (best < 0 || scores[c] > scores[best]) best = c;
  }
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
  _scratch.clear();
  _refs.clear();
  ++_recordNumber;
  const char* data = _text.data();
  const size_t n = _text.size();
  const char delim = _delimiter;
  size_t i = _pos;
  bool recordDone = false;
  while (!recordDone) {
    if (i < n && data[i] == '"') {
      // Quoted field: runs to the closing quote; a doubled quote is one quote.
      size_t open = i;
      size_t scratchStart = _scratch.size();
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        const void* q = std::memchr(data + j, '"', n - j);
        if (!q) break;
        size_t k = size_t(static_cast<const char*>(q) - data);
        _scratch.append(data + j, k - j);
        if (k + 1 < n && data[k + 1] == '"') {
          _scratch.push_back('"');
          j = k + 2;
          continue;
        }
        j = k + 1;
        closed = true;
        break;
      }
      if (closed) {
        // Characters between the closing quote and the delimiter belong to the cell.
        size_t k = j;
        while (k < n && data[k] != delim && data[k] != '\n' && data[k] != '\r') ++k;
        _scratch.append(data + j, k - j);
        _refs.push_back({true, scratchStart, _scratch.size() - scratchStart});
        i = k;
      } else {
        // Never closed: rather than swallowing the rest of the file into one cell, read
        // the quote as a plain character and end the field at the delimiter or line end.
        _scratch.resize(scratchStart);
        _warnings.push_back("Unclosed quote in record " + std::to_string(_recordNumber) +
                            ": the quote was read as text");
        size_t k = open;
        while (k < n && data[k] != delim && data[k] != '\n' && data[k] != '\r') ++k;
        _refs.push_back({false, open, k - open});
        i = k;
      }
    } else {
      size_t k = i;
      while (k < n) {
        char c = data[k];
        if (c == delim || c == '\n' || c == '\r') break;
        ++k;
      }
      _refs.push_back({false, i, k - i});
      i = k;
    }
    if (i >= n) {
      recordDone = true;
    } else if (data[i] == delim) {
      ++i;
    } else {
      // CR LF, CR or LF ends the record.
      if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
      ++i;
      recordDone = true;
    }
  }
  _pos = i;
  cells.clear();
  bool anyValue = false;
  for (const auto& r : _refs) {
    std::string_view v = r.inScratch ? std::string_view(_scratch).substr(r.begin, r.length)
                                     : _text.substr(r.begin, r.length);
    anyValue = anyValue || !v.empty();
    cells.push_back(v);
  }
  return anyValue;
}

}  // namespace vp
