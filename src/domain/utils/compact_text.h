#pragma once
// Optional texts that most records of a kind lack or hold once each (a broker's order
// number, a fingerprint): neither worth a shared block (SharedText: a pointer, then a
// counted std::string of 40 bytes and, past 15 characters, its own heap part) nor an
// optional string (40 bytes in the record, plus the heap part). CompactText is one pointer
// to one block of the text's size and characters: an 18-character text costs the pointer
// and a 32-byte block, where a count of references would have pushed the block past 32
// bytes (and a SharedText costs 8 + 48 + 32). Copies copy the block (records are copied
// rarely: their holders share them), so every copy is its own and goes to any thread. It
// reads as the optional string it replaces, as text (`*t` is a std::string_view).
//
// OptionalJson: a JSON value most records lack, as one pointer (absent = null; a present
// JSON null is still present).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/utils/json.h"

namespace vp {

class CompactText {
 public:
  CompactText() noexcept = default;
  CompactText(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  CompactText(std::string_view text) : _b(_make(text)) {}  // NOLINT(google-explicit-constructor)
  CompactText(const std::string& text) : _b(_make(text)) {}  // NOLINT(google-explicit-constructor)
  CompactText(const char* text) : _b(_make(text)) {}  // NOLINT(google-explicit-constructor)
  CompactText(const std::optional<std::string>& text)  // NOLINT(google-explicit-constructor)
      : _b(text ? _make(*text) : nullptr) {}
  CompactText(const CompactText& o) : _b(o._b ? _make(o.view()) : nullptr) {}
  CompactText(CompactText&& o) noexcept : _b(std::exchange(o._b, nullptr)) {}
  CompactText& operator=(const CompactText& o) {
    if (this != &o) CompactText(o).swap(*this);
    return *this;
  }
  CompactText& operator=(CompactText&& o) noexcept {
    swap(o);
    return *this;
  }
  ~CompactText() { _free(_b); }

  bool has_value() const noexcept { return _b != nullptr; }
  explicit operator bool() const noexcept { return _b != nullptr; }
  // The text; only when present.
  std::string_view operator*() const noexcept { return view(); }
  // `t->size()` and the like, on the text.
  struct Arrow {
    std::string_view text;
    const std::string_view* operator->() const noexcept { return &text; }
  };
  Arrow operator->() const noexcept { return {view()}; }
  // Throws std::bad_optional_access when absent, as the optional string did.
  std::string_view value() const;
  std::string value_or(std::string_view fallback) const { return std::string(_b ? view() : fallback); }
  // The text, or an empty one when absent.
  std::string_view view() const noexcept {
    if (!_b) return {};
    uint32_t size;
    std::memcpy(&size, _b, sizeof size);
    return {_b + sizeof size, size};
  }
  void reset() noexcept { CompactText().swap(*this); }
  void swap(CompactText& o) noexcept { std::swap(_b, o._b); }
  explicit operator std::optional<std::string>() const {
    return _b ? std::optional<std::string>(std::in_place, view()) : std::nullopt;
  }

  friend bool operator==(const CompactText& a, const CompactText& b) noexcept {
    return a._b ? b._b && a.view() == b.view() : !b._b;
  }
  friend bool operator==(const CompactText& a, std::nullopt_t) noexcept { return !a._b; }
  friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a._b && a.view() == b; }
  friend bool operator==(const CompactText& a, const std::string& b) noexcept { return a._b && a.view() == b; }
  friend bool operator==(const CompactText& a, const char* b) noexcept { return a._b && a.view() == b; }
  friend bool operator==(const CompactText& a, const std::optional<std::string>& b) noexcept {
    return a._b ? b && a.view() == *b : !b;
  }

 private:
  // One allocation: the size (4 bytes), the characters, a terminating zero.
  static char* _make(std::string_view text);
  static void _free(char* b) noexcept;
  char* _b = nullptr;
};

// Absent is JSON null, as for the optional string.
inline void to_json(Json& j, const CompactText& t) {
  if (t) j = *t;
  else j = nullptr;
}

class OptionalJson {
 public:
  OptionalJson() noexcept = default;
  OptionalJson(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  OptionalJson(Json value) : _v(new Json(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  OptionalJson(const std::optional<Json>& value)  // NOLINT(google-explicit-constructor)
      : _v(value ? new Json(*value) : nullptr) {}
  OptionalJson(std::optional<Json>&& value)  // NOLINT(google-explicit-constructor)
      : _v(value ? new Json(std::move(*value)) : nullptr) {}
  OptionalJson(const OptionalJson& o) : _v(o._v ? new Json(*o._v) : nullptr) {}
  OptionalJson(OptionalJson&& o) noexcept : _v(std::exchange(o._v, nullptr)) {}
  OptionalJson& operator=(const OptionalJson& o) {
    if (this != &o) OptionalJson(o).swap(*this);
    return *this;
  }
  OptionalJson& operator=(OptionalJson&& o) noexcept {
    swap(o);
    return *this;
  }
  ~OptionalJson() { delete _v; }

  bool has_value() const noexcept { return _v != nullptr; }
  explicit operator bool() const noexcept { return _v != nullptr; }
  const Json& operator*() const noexcept { return *_v; }
  Json& operator*() noexcept { return *_v; }
  const Json* operator->() const noexcept { return _v; }
  Json* operator->() noexcept { return _v; }
  // Throws std::bad_optional_access when absent, as the optional did.
  const Json& value() const;
  Json& value();
  void reset() noexcept { OptionalJson().swap(*this); }
  void swap(OptionalJson& o) noexcept { std::swap(_v, o._v); }
  explicit operator std::optional<Json>() const { return _v ? std::optional<Json>(*_v) : std::nullopt; }

  friend bool operator==(const OptionalJson& a, const OptionalJson& b) {
    return a._v ? b._v && *a._v == *b._v : !b._v;
  }
  friend bool operator==(const OptionalJson& a, std::nullopt_t) noexcept { return !a._v; }

 private:
  Json* _v = nullptr;
};

}  // namespace vp
