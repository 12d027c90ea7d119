#include "data/database/copied_row.h"

#include <sqlite3.h>

#include <cstring>

#include "data/database/statement.h"

namespace vp::db {

namespace {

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
  // Each column's value is fetched once and read through the value readers: every
  // sqlite3_column_* call pays for the connection's error state on its own, and a row
  // would ask up to three of them per column. The values are only read here, under the
  // connection's lock, before the statement steps again. The row is measured first,
  // then written into one allocation.
  struct Cell {
    sqlite3_value* value;
    const char* bytes;
    size_t size;
  };
  constexpr size_t kInlineCells = 64;
  Cell inlineCells[kInlineCells];  // every used cell is set below
  std::vector<Cell> manyCells;
  Cell* cells = inlineCells;
  if (count > kInlineCells) {
    manyCells.resize(count);
    cells = manyCells.data();
  }
  size_t size = count * sizeof(uint32_t);
  for (size_t k = 0; k < count; ++k) {
    Cell& cell = cells[k];
    cell.value = sqlite3_column_value(stmt, first + static_cast<int>(k));
    cell.bytes = nullptr;
    cell.size = 0;
    size += 1;
    if (sqlite3_value_type(cell.value) == SQLITE_NULL) {
      cell.value = nullptr;
      continue;
    }
    size += sizeof(uint64_t);
    if (kinds[k] == CellKind::text) {
      cell.bytes = reinterpret_cast<const char*>(sqlite3_value_text(cell.value));
    } else if (kinds[k] == CellKind::blob) {
      cell.bytes = static_cast<const char*>(sqlite3_value_blob(cell.value));
    } else {
      continue;
    }
    cell.size = cell.bytes ? static_cast<size_t>(sqlite3_value_bytes(cell.value)) : 0;
    size += cell.size;
  }
  // Sized once and written through a pointer: appends check the capacity at every step.
  _bytes.resize(size);
  char* const base = _bytes.data();
  char* out = base + count * sizeof(uint32_t);
  for (size_t k = 0; k < count; ++k) {
    const auto at = static_cast<uint32_t>(out - base);
    std::memcpy(base + k * sizeof(uint32_t), &at, sizeof at);
    const Cell& cell = cells[k];
    if (!cell.value) {
      *out++ = '\0';
      continue;
    }
    *out++ = '\1';
    switch (kinds[k]) {
      case CellKind::integer: {
        const auto v = static_cast<int64_t>(sqlite3_value_int64(cell.value));
        std::memcpy(out, &v, sizeof v);
        out += sizeof v;
        break;
      }
      case CellKind::real: {
        const double v = sqlite3_value_double(cell.value);
        std::memcpy(out, &v, sizeof v);
        out += sizeof v;
        break;
      }
      case CellKind::text:
      case CellKind::blob: {
        const auto n = static_cast<uint64_t>(cell.size);
        std::memcpy(out, &n, sizeof n);
        out += sizeof n;
        if (cell.size) std::memcpy(out, cell.bytes, cell.size);
        out += cell.size;
        break;
      }
    }
  }
}

std::vector<uint8_t> CopiedRow::columnBlob(int i) const {
  std::string_view bytes = columnTextView(i);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string CopiedRow::takeBytes() { return std::move(_bytes); }

namespace {

// MurmurHash3's finaliser: every input bit reaches every output bit.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

RowDigest CopiedRow::digest() const {
  // Two lanes of each kind, seeded and stirred differently, over the 8-byte words (even
  // words to the first of each kind, odd to the second, so that the multiplications of
  // neighbouring words overlap), then the tail and the length.
  const size_t n = _bytes.size();
  const char* p = _bytes.data();
  uint64_t a0 = 0x9e3779b97f4a7c15ULL ^ n, a1 = 0xbf58476d1ce4e5b9ULL ^ n;
  uint64_t b0 = 0x632be59bd9b4e019ULL + n, b1 = 0x94d049bb133111ebULL + n;
  const auto stirA = [](uint64_t a, uint64_t w) {
    a = (a ^ (w * 0x87c37b91114253d5ULL)) * 0x4cf5ad432745937fULL;
    return (a << 31) | (a >> 33);
  };
  const auto stirB = [](uint64_t b, uint64_t w) {
    b = (b + w) * 0x9e3779b97f4a7c15ULL;
    return b ^ (b >> 29);
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint64_t w0 = get<uint64_t>(p + i);
    const uint64_t w1 = get<uint64_t>(p + i + 8);
    a0 = stirA(a0, w0);
    a1 = stirA(a1, w1);
    b0 = stirB(b0, w0);
    b1 = stirB(b1, w1);
  }
  if (i + 8 <= n) {
    const uint64_t w = get<uint64_t>(p + i);
    a0 = stirA(a0, w);
    b0 = stirB(b0, w);
    i += 8;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, p + i, n - i);
  const uint64_t a1m = a1 * 0xc2b2ae3d27d4eb4fULL;
  const uint64_t b1m = b1 * 0x85ebca77c2b2ae63ULL;
  const uint64_t a = mix(a0 ^ ((a1m << 23) | (a1m >> 41)) ^ (tail * 0x87c37b91114253d5ULL) ^ n);
  const uint64_t b = mix(b0 + ((b1m << 41) | (b1m >> 23)) + tail + (a << 1));
  return {a, b};
}

}  // namespace vp::db
