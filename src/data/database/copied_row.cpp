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
  _bytes.clear();
  _at.clear();
  _at.reserve(kinds.size());
  // One allocation for the row: texts are measured before they are copied.
  size_t size = kinds.size() * (1 + sizeof(uint64_t));
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] != CellKind::text) continue;
    const int i = first + static_cast<int>(k);
    if (sqlite3_column_text(stmt, i)) size += static_cast<size_t>(sqlite3_column_bytes(stmt, i));
  }
  _bytes.reserve(size);
  for (size_t k = 0; k < kinds.size(); ++k) {
    const int i = first + static_cast<int>(k);
    _at.push_back(static_cast<uint32_t>(_bytes.size()));
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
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
      case CellKind::text: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const size_t n = p ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
        put(_bytes, static_cast<uint64_t>(n));
        _bytes.append(p ? p : "", n);
        break;
      }
      case CellKind::blob: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        const size_t n = p ? static_cast<size_t>(sqlite3_column_bytes(stmt, i)) : 0;
        put(_bytes, static_cast<uint64_t>(n));
        _bytes.append(p ? p : "", n);
        break;
      }
    }
  }
}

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

std::string CopiedRow::takeBytes() {
  _at.clear();
  return std::move(_bytes);
}

}  // namespace vp::db
