#pragma once
// An optional number in 8 bytes instead of 16: absence is one NaN bit pattern that no
// arithmetic makes, so every other value, other NaNs included, is held as it is. Statistics
// records hold a dozen of these and a journal holds tens of thousands of records twice.
// It reads as the std::optional<double> it replaces.
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "domain/utils/json.h"

namespace vp {

class OptionalDouble {
 public:
  constexpr OptionalDouble() noexcept = default;
  constexpr OptionalDouble(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalDouble(double v) noexcept : _bits(std::bit_cast<uint64_t>(v)) {  // NOLINT(google-explicit-constructor)
    // The one value that would read as absent is kept as the plain NaN it stands for.
    if (_bits == kAbsent) _bits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
  }
  constexpr OptionalDouble(const std::optional<double>& v) noexcept  // NOLINT(google-explicit-constructor)
      : OptionalDouble(v ? OptionalDouble(*v) : OptionalDouble()) {}

  constexpr bool has_value() const noexcept { return _bits != kAbsent; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  constexpr double operator*() const noexcept { return std::bit_cast<double>(_bits); }
  double value() const {
    if (!has_value()) throw std::bad_optional_access();
    return **this;
  }
  constexpr double value_or(double fallback) const noexcept { return has_value() ? **this : fallback; }
  constexpr void reset() noexcept { _bits = kAbsent; }
  // As the optional number callers elsewhere take: a copy, never a reference into this.
  constexpr operator std::optional<double>() const noexcept {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<double>(**this) : std::nullopt;
  }

  // As std::optional compares: absent equals absent, and values compare as doubles.
  friend constexpr bool operator==(const OptionalDouble& a, const OptionalDouble& b) noexcept {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }
  friend constexpr bool operator==(const OptionalDouble& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(const OptionalDouble& a, double b) noexcept { return a.has_value() && *a == b; }
  friend constexpr bool operator==(const OptionalDouble& a, const std::optional<double>& b) noexcept {
    return a == OptionalDouble(b);
  }

 private:
  static constexpr uint64_t kAbsent = 0x7ff4'a5e0'0000'0001ull;  // a signalling NaN
  uint64_t _bits = kAbsent;
};

// Absent is JSON null, as for the optional number.
inline void to_json(Json& j, const OptionalDouble& v) {
  if (v) j = *v;
  else j = nullptr;
}

}  // namespace vp
