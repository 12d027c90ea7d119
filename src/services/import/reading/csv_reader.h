#pragma once
// RFC 4180-style CSV reading for statement files, plus a compact row table that holds
// every row of a large file without one heap string per cell.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

// One row of a CsvTable; valid while the table lives and is not appended to.
class CsvRowView {
 public:
  CsvRowView(const char* text, const uint32_t* ends, uint64_t start, size_t count)
      : _text(text), _ends(ends), _start(start), _count(count) {}
  size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  std::string_view operator[](size_t i) const {
    uint32_t begin = i == 0 ? 0 : _ends[i - 1];
    return std::string_view(_text + _start + begin, _ends[i] - begin);
  }
  std::vector<std::string> toVector() const;

 private:
  const char* _text;
  const uint32_t* _ends;  // cell ends, relative to the row's first byte
  uint64_t _start;
  size_t _count;
};

// Rows of text cells stored in one buffer: a 50 MB file costs about its own size plus
// four bytes per cell and sixteen per row.
class CsvTable {
 public:
  friend CsvTable readCsvTable(std::string_view text, char delimiter, size_t start, bool trimCells,
                               std::vector<std::string>* warnings);

  size_t size() const { return _rowEnds.size(); }
  bool empty() const { return _rowEnds.empty(); }
  CsvRowView row(size_t i) const;
  CsvRowView operator[](size_t i) const { return row(i); }
  // The row's cells as strings (what most callers need for one row at a time).
  std::vector<std::string> rowVector(size_t i) const { return row(i).toVector(); }

  void appendRow(const std::vector<std::string_view>& cells);
  void appendRow(const std::vector<std::string>& cells);
  void reserveText(size_t bytes) { _text.reserve(bytes); }
  void reserveCells(size_t cells, size_t rows) {
    _cellEnds.reserve(cells);
    _rowStarts.reserve(rows);
    _rowEnds.reserve(rows);
  }
  void shrinkToFit();

  // Signs of a file cut short, as readCsvTable found them: the row in which a quoted
  // field opened that never closed (the file ends inside it), and whether the text ends
  // without a line end.
  std::optional<size_t> unclosedQuoteRow() const { return _unclosedQuoteRow; }
  bool endsWithoutLineEnd() const { return _endsWithoutLineEnd; }

  bool operator==(const CsvTable& other) const;

 private:
  // The cells' text. Unlike a std::string it is never filled with zeros first, so a large
  // file's pages are touched once, when its cells are written.
  class Text {
   public:
    Text() = default;
    Text(const Text& other) { *this = other; }
    Text(Text&& other) noexcept = default;
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept = default;

    const char* data() const { return _data.get(); }
    char* data() { return _data.get(); }
    size_t size() const { return _size; }
    void reserve(size_t bytes);
    // Room for `bytes` more; the caller writes them at data() + size() and calls grow.
    char* room(size_t bytes);
    void grow(size_t bytes) { _size += bytes; }
    void shrinkToFit();

   private:
    std::unique_ptr<char[]> _data;
    size_t _size = 0, _capacity = 0;
  };

  template <typename Cells>
  void appendCells(const Cells& cells);

  Text _text;
  std::vector<uint32_t> _cellEnds;   // end of each cell, from the start of its row's text
  std::vector<uint64_t> _rowStarts;  // where each row's text begins in _text
  std::vector<uint64_t> _rowEnds;    // one past the row's last cell in _cellEnds
  std::optional<size_t> _unclosedQuoteRow;
  bool _endsWithoutLineEnd = false;
};

// The delimiter the reader splits by: a first line "sep=X" wins (and is not a record);
// else the best scoring of , ; \t | over the first ten lines. `bodyStart` is where the
// records begin (after a byte-order mark and the "sep=" line).
struct CsvDialect {
  char delimiter = ',';
  size_t bodyStart = 0;
};
CsvDialect chooseCsvDialect(std::string_view text);

// Pulls one record at a time from text; cells are views that stay valid until the next
// call. Records whose cells are all empty are passed over.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter, size_t start = 0);
  bool next(std::vector<std::string_view>& cells);
  // One line per quoted field that never closed; its quote was read as a plain character.
  const std::vector<std::string>& warnings() const { return _warnings; }
  // Offset of the next unread byte.
  size_t position() const { return _pos; }

 private:
  bool readRecord(std::vector<std::string_view>& cells);

  std::string_view _text;
  char _delimiter;
  size_t _pos;
  size_t _recordNumber = 0;
  std::string _scratch;  // the record's quoted cells that had to be unquoted
  struct ScratchCell {
    size_t index, begin, length;
  };
  std::vector<ScratchCell> _scratchCells;
  std::vector<std::string> _warnings;
  // Bit k of _mask: byte _maskBase + k ends an unquoted field.
  size_t _maskBase = SIZE_MAX;
  uint64_t _mask = 0;
};

// Every record of `text` from `start` (the same records CsvReader gives, all-empty ones
// passed over) as a table, with each cell trimmed of white space as trimUtf8 trims when
// `trimCells`. The text is copied once and every cell moved down within that copy, so
// the table costs the file's size plus its index and no allocation per cell. `warnings`
// (when given) gets CsvReader's line for each quoted field that never closed.
CsvTable readCsvTable(std::string_view text, char delimiter, size_t start, bool trimCells,
                      std::vector<std::string>* warnings = nullptr);

}  // namespace vp
