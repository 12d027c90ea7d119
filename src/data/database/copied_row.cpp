#include "data/database/copied_row.h"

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
  const auto hold = st.holdConnection();
  _bytes.clear();
  _at.clear();
  _at.reserve(kinds.size());
  // One allocation for the row: texts are measured before they are copied.
  size_t size = kinds.size() * (1 + sizeof(uint64_t));
  for (size_t k = 0; k < kinds.size(); ++k)
    if (kinds[k] == CellKind::text) size += st.columnTextView(first + static_cast<int>(k)).size();
  _bytes.reserve(size);
  for (size_t k = 0; k < kinds.size(); ++k) {
    const int i = first + static_cast<int>(k);
    _at.push_back(static_cast<uint32_t>(_bytes.size()));
    if (st.columnIsNull(i)) {
      _bytes += '\0';
      continue;
    }
    _bytes += '\1';
    switch (kinds[k]) {
      case CellKind::integer:
        put(_bytes, st.columnInt(i));
        break;
      case CellKind::real:
        put(_bytes, st.columnDouble(i));
        break;
      case CellKind::text: {
        std::string_view text = st.columnTextView(i);
        put(_bytes, static_cast<uint64_t>(text.size()));
        _bytes.append(text);
        break;
      }
      case CellKind::blob: {
        std::vector<uint8_t> blob = st.columnBlob(i);
        put(_bytes, static_cast<uint64_t>(blob.size()));
        _bytes.append(reinterpret_cast<const char*>(blob.data()), blob.size());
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
