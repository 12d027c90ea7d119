#pragma once
// An optional whole number in 8 bytes instead of 16: absence is the lowest int64, which no
// stored time, order, count or version of ours takes. Trades and their statistics records
// hold several of these, and a large journal holds hundreds of thousands of each.
// It reads as the std::optional<int64_t> it replaces.
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>

#include "domain/utils/json.h"

namespace vp {

class OptionalInt64 {
 public:
  constexpr OptionalInt64() noexcept = default;
  constexpr OptionalInt64(std::nullopt_t) noexcept {}                 // NOLINT(google-explicit-constructor)
  constexpr OptionalInt64(int64_t v) noexcept : _v(v) {}               // NOLINT(google-explicit-constructor)
  constexpr OptionalInt64(const std::optional<int64_t>& v) noexcept    // NOLINT(google-explicit-constructor)
      : _v(v ? *v : kAbsent) {}

  constexpr bool has_value() const noexcept { return _v != kAbsent; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr const int64_t& operator*() const noexcept { return _v; }
  constexpr int64_t& operator*() noexcept { return _v; }
  int64_t value() const {
    if (!has_value()) throw std::bad_optional_access();
    return _v;
  }
  constexpr int64_t value_or(int64_t fallback) const noexcept { return has_value() ? _v : fallback; }
  constexpr void reset() noexcept { _v = kAbsent; }
  constexpr int64_t& emplace(int64_t v) noexcept { return _v = v; }
  // As the optional number callers elsewhere take: a copy, never a reference into this.
  constexpr operator std::optional<int64_t>() const noexcept {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<int64_t>(_v) : std::nullopt;
  }

  // As std::optional compares and orders: absent equals absent and comes before any number.
  friend constexpr bool operator==(const OptionalInt64& a, const OptionalInt64& b) noexcept = default;
  friend constexpr bool operator==(const OptionalInt64& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(const OptionalInt64& a, int64_t b) noexcept { return a.has_value() && a._v == b; }
  friend constexpr bool operator==(const OptionalInt64& a, const std::optional<int64_t>& b) noexcept {
    return a == OptionalInt64(b);
  }
  // The absent value is the lowest, so plain order of the numbers is optional's order.
  friend constexpr std::strong_ordering operator<=>(const OptionalInt64& a, const OptionalInt64& b) noexcept {
    return a._v <=> b._v;
  }

 private:
  static constexpr int64_t kAbsent = std::numeric_limits<int64_t>::min();
  int64_t _v = kAbsent;
};

// Absent is JSON null, as for the optional number.
inline void to_json(Json& j, const OptionalInt64& v) {
  if (v) j = *v;
  else j = nullptr;
}

}  // namespace vp
