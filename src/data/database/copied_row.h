#pragma once
// One row's values copied out of a statement, to be read into a row struct after the
// statement has moved on: outside the connection's lock, or on another thread. Each
// column is copied as the row reader asks for it (text, integer, real or blob), so the
// copy reads exactly as the statement would have. Equal bytes() mean equal rows.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vp::db {

class Statement;

enum class CellKind : uint8_t { text, integer, real, blob };

// 128 bits that stand for a row's bytes: rows whose digests differ differ; rows whose
// digests are equal are, but for a chance of about 2^-128, the same.
struct RowDigest {
  uint64_t a = 0, b = 0;
  bool operator==(const RowDigest&) const = default;
};

class CopiedRow {
 public:
  // Replaces the copy with columns first .. first + kinds.size() - 1 of the current row.
  void copyFrom(Statement& st, int first, const std::vector<CellKind>& kinds);

  // The statement's readers, by column index within the copy.
  bool columnIsNull(int i) const { return _bytes[_start(i)] == 0; }
  int64_t columnInt(int i) const { return columnIsNull(i) ? 0 : _payloadAs<int64_t>(i); }
  double columnDouble(int i) const { return columnIsNull(i) ? 0.0 : _payloadAs<double>(i); }
  std::string columnText(int i) const { return std::string(columnTextView(i)); }
  std::string_view columnTextView(int i) const {
    if (columnIsNull(i)) return {};
    return std::string_view(_payload(i) + sizeof(uint64_t), _payloadAs<uint64_t>(i));
  }
  std::vector<uint8_t> columnBlob(int i) const;

  const std::string& bytes() const { return _bytes; }
  // Hands the bytes over (the copy is empty afterwards).
  std::string takeBytes();
  // Of bytes(): keeps what tells a row again from the one read before without its bytes.
  RowDigest digest() const;

 private:
  // Inline: the row reader asks for it several times a column.
  size_t _start(int i) const {
    uint32_t at;
    std::memcpy(&at, _bytes.data() + static_cast<size_t>(i) * sizeof(uint32_t), sizeof at);
    return at;
  }
  const char* _payload(int i) const { return _bytes.data() + _start(i) + 1; }
  template <class T>
  T _payloadAs(int i) const {
    T v;
    std::memcpy(&v, _payload(i), sizeof v);
    return v;
  }
  // Where each column starts (a uint32_t per column), then per column a present flag and
  // 8 bytes or a size and the bytes: one allocation per row.
  std::string _bytes;
};

}  // namespace vp::db
