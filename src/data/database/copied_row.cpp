#include "data/database/copied_row.h"

#include <sqlite3.h>

#include <cstring>

#include "data/database/statement.h"

namespace vp::db {

namespace {

template <class T>
void put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
T get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void CopiedRow::copyFrom(Statement& st, int first, const std::vector<CellKind>& kinds) {
  // The lock is held for the whole row, so the columns are read straight from SQLite
  // rather than through the statement's readers, each of which would take it again.
  const auto hold = st.holdConnection();
  sqlite3_stmt* stmt = st._stmt;
  const size_t count = kinds.size();
  // Each column is asked for once; the row is measured first, then copied into one
  // allocation. A text's pointer stays valid until the statement steps.
  struct Cell {
    const char* bytes = nullptr;
    size_t size = 0;
    bool null = true;
  };
  constexpr size_t kInlineCells = 64;
  Cell inlineCells[kInlineCells];
  std::vector<Cell> manyCells;
  Cell* cells = inlineCells;
  if (count > kInlineCells) {
    manyCells.resize(count);
    cells = manyCells.data();
  }
  size_t size = count * sizeof(uint32_t);
  for (size_t k = 0; k < count; ++k) {
    const int i = first + static_cast<int>(k);
    Cell& cell = cells[k];
    cell.null = sqlite3_column_type(stmt, i) == SQLITE_NULL;
    size += 1;
    if (cell.null) continue;
    size += sizeof(uint64_t);
    if (kinds[k] == CellKind::text) {
      cell.bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    } else if (kinds[k] == CellKind::blob) {
      cell.bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
    } else {
      continue;
    }
    cell.size = cell.bytes ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
    size += cell.size;
  }
  _bytes.clear();
  _bytes.reserve(size);
  _bytes.resize(count * sizeof(uint32_t));
  for (size_t k = 0; k < count; ++k) {
    const int i = first + static_cast<int>(k);
    const auto at = static_cast<uint32_t>(_bytes.size());
    std::memcpy(_bytes.data() + k * sizeof(uint32_t), &at, sizeof at);
    const Cell& cell = cells[k];
    if (cell.null) {
      _bytes += '\0';
      continue;
    }
    _bytes += '\1';
    switch (kinds[k]) {
      case CellKind::integer:
        put(_bytes, static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
        break;
      case CellKind::real:
        put(_bytes, sqlite3_column_double(stmt, i));
        break;
      case CellKind::text:
      case CellKind::blob:
        put(_bytes, static_cast<uint64_t>(cell.size));
        _bytes.append(cell.bytes ? cell.bytes : "", cell.size);
        break;
    }
  }
}

size_t CopiedRow::_start(int i) const { return get<uint32_t>(_bytes.data() + static_cast<size_t>(i) * sizeof(uint32_t)); }

int64_t CopiedRow::columnInt(int i) const { return columnIsNull(i) ? 0 : get<int64_t>(_payload(i)); }

double CopiedRow::columnDouble(int i) const { return columnIsNull(i) ? 0.0 : get<double>(_payload(i)); }

std::string_view CopiedRow::columnTextView(int i) const {
  if (columnIsNull(i)) return {};
  const char* p = _payload(i);
  return std::string_view(p + sizeof(uint64_t), get<uint64_t>(p));
}

std::vector<uint8_t> CopiedRow::columnBlob(int i) const {
  std::string_view bytes = columnTextView(i);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string CopiedRow::takeBytes() { return std::move(_bytes); }

}  // namespace vp::db
