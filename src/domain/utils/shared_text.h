#pragma once
// An optional text that every copy shares. Statistics records hold a dozen short texts each
// (ticker, session, setup, ...) that take few distinct values over a whole journal: held as
// optional strings they cost 40 bytes apiece in every record and every copy of it, held as
// this they cost a pointer, and the texts read alike share one block. It reads as the
// optional string it replaces (`*t`, `t->`, `value_or`, comparisons), and the text of a
// block never changes, so copies can go to other threads freely.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "domain/utils/json.h"

namespace vp {

class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  SharedText(std::string text) : _b(new Block{std::move(text)}) {}  // NOLINT(google-explicit-constructor)
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  SharedText(const std::optional<std::string>& text)  // NOLINT(google-explicit-constructor)
      : _b(text ? new Block{*text} : nullptr) {}
  SharedText(std::optional<std::string>&& text)  // NOLINT(google-explicit-constructor)
      : _b(text ? new Block{std::move(*text)} : nullptr) {}
  SharedText(const SharedText& o) noexcept : _b(o._b) {
    if (_b) _b->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedText(SharedText&& o) noexcept : _b(std::exchange(o._b, nullptr)) {}
  SharedText& operator=(const SharedText& o) noexcept {
    SharedText copy(o);
    std::swap(_b, copy._b);
    return *this;
  }
  SharedText& operator=(SharedText&& o) noexcept {
    std::swap(_b, o._b);
    return *this;
  }
  ~SharedText() { _release(); }

  // The block of an equal text read recently on this thread, else a new one. For texts
  // read in bulk from storage, where the same few values come back again and again.
  static SharedText reused(std::string_view text);
  // As above, the text's own buffer kept when no equal block is at hand.
  static SharedText reused(std::string&& text);
  static SharedText reused(const char* text) { return reused(std::string_view(text)); }

  // For a holder that keeps the text's string in place of this handle (a trade's cells hand
  // it to readers inside a JSON string): takes this handle's reference along with the
  // string, and `dropRef` gives it back. Both work on the string of a block alone.
  const std::string* releaseText() noexcept { return &std::exchange(_b, nullptr)->text; }
  static void addRef(const std::string* text) noexcept {
    blockOf(text)->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void dropRef(const std::string* text) noexcept {
    Block* b = blockOf(text);
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b;
  }

  bool has_value() const noexcept { return _b != nullptr; }
  explicit operator bool() const noexcept { return _b != nullptr; }
  const std::string& operator*() const noexcept { return _b->text; }
  const std::string* operator->() const noexcept { return &_b->text; }
  // Throws std::bad_optional_access when absent, as the optional string did.
  const std::string& value() const;
  std::string value_or(std::string_view fallback) const { return _b ? _b->text : std::string(fallback); }
  void reset() noexcept { SharedText().swap(*this); }
  void swap(SharedText& o) noexcept { std::swap(_b, o._b); }
  // A copy of the text as an optional string. Explicit, so that no reference to an optional
  // string is ever bound to a copy that dies with the expression.
  explicit operator std::optional<std::string>() const {
    return _b ? std::optional<std::string>(_b->text) : std::nullopt;
  }
  // Whether both hold the very same block (equal texts may still be in different blocks).
  bool sameBlock(const SharedText& o) const noexcept { return _b == o._b; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    if (a._b == b._b) return true;
    return a._b && b._b && a._b->text == b._b->text;
  }
  friend bool operator==(const SharedText& a, std::nullopt_t) noexcept { return !a._b; }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a._b && a._b->text == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a._b && a._b->text == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a._b && a._b->text == b; }
  friend bool operator==(const SharedText& a, const std::optional<std::string>& b) noexcept {
    return a._b ? b && a._b->text == *b : !b;
  }

 private:
  // The text first: a block is found again from the address of its text.
  struct Block {
    explicit Block(std::string t) : text(std::move(t)) {}
    const std::string text;
    std::atomic<uint32_t> refs{1};
  };
  static Block* blockOf(const std::string* text) noexcept {
    static_assert(std::is_standard_layout_v<Block>, "a block's text is at its address");
    return reinterpret_cast<Block*>(const_cast<std::string*>(text));
  }
  void _release() noexcept {
    if (_b && _b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _b;
    _b = nullptr;
  }
  Block* _b = nullptr;
};

// A text every record holds, mostly the same on all of them (the owner's id, where a trade
// came from): one shared block in place of a string of 32 bytes in each record. Empty when
// nothing was set; it reads as the const std::string it replaces.
class SharedString {
 public:
  SharedString() noexcept = default;
  SharedString(std::string text) : _t(text.empty() ? SharedText() : SharedText::reused(std::move(text))) {}  // NOLINT(google-explicit-constructor)
  SharedString(std::string_view text) : _t(text.empty() ? SharedText() : SharedText::reused(text)) {}  // NOLINT(google-explicit-constructor)
  SharedString(const char* text) : SharedString(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)

  const std::string& str() const noexcept { return _t ? *_t : emptyText(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const noexcept { return str(); }  // NOLINT(google-explicit-constructor)
  bool empty() const noexcept { return str().empty(); }
  size_t size() const noexcept { return str().size(); }
  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  bool sameBlock(const SharedString& o) const noexcept { return _t.sameBlock(o._t); }

  friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
    return a._t.sameBlock(b._t) || a.str() == b.str();
  }
  friend bool operator==(const SharedString& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedString& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedString& a, const char* b) noexcept { return a.str() == b; }
  friend auto operator<=>(const SharedString& a, const SharedString& b) noexcept { return a.str() <=> b.str(); }
  friend auto operator<=>(const SharedString& a, std::string_view b) noexcept { return std::string_view(a.str()) <=> b; }

 private:
  static const std::string& emptyText() noexcept {
    static const std::string empty;
    return empty;
  }
  SharedText _t;
};

inline void to_json(Json& j, const SharedString& t) { j = t.str(); }

// Absent is JSON null, as for the optional string.
inline void to_json(Json& j, const SharedText& t) {
  if (t) j = *t;
  else j = nullptr;
}

}  // namespace vp
