#pragma once
// A trade's cells in a compact form. Tens of thousands of trades stay in memory at once and
// each holds some thirty cells keyed by the same few column ids, so each key is a pointer to
// one shared copy of the id and each cell is that pointer beside its JSON value, in stored
// order. Values stay the project's JSON type, so readers get the `const Json&` they always
// had. Most cells are short texts that repeat from trade to trade ("Long", "ES", "true", a
// price): a text value points into a shared, immutable block (SharedText's), so equal texts
// read together and every copy of the cells hold one copy of it; a writer is handed a value
// of its own first. `CellsRef` lets a reader take either this form or a JSON object without
// a copy.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/utils/json.h"

namespace vp {
class TradeCells;
class CellsRef;
}  // namespace vp

// The JSON type would take cells for an array of their values (they have begin and end):
// it may not convert them at all, so every copy into JSON is a toJson() in plain sight.
template <>
struct nlohmann::adl_serializer<vp::TradeCells, void> {};
template <>
struct nlohmann::adl_serializer<vp::CellsRef, void> {};

namespace vp {

// One column id, shared by every cell map that uses it; never freed.
struct CellKey {
  std::string text;
  std::string quoted;  // the id as compact JSON text writes it, quotes included
};

// The shared copy of `key`, made on first use. Safe from any thread.
const CellKey* internCellKey(std::string_view key);
// The shared copy of `key` if any cell map has used it, else null (no cell has that key).
// Looking a key up adds nothing, so ids from outside cannot grow the pool.
const CellKey* findCellKey(std::string_view key);

class TradeCells {
 public:
  // One cell. The key's low bit says the value is a text shared with other cells: its JSON
  // string is then the block's and is given back to the block, never freed by the value.
  class Entry {
   public:
    explicit Entry(const CellKey* key) noexcept : _key(reinterpret_cast<uintptr_t>(key)) {}
    // A text value is shared with equal texts read recently on this thread.
    Entry(const CellKey* key, const Json& value);
    Entry(const CellKey* key, Json&& value);
    Entry(const Entry& o) : _key(o._key), _value(o.sharesText() ? Json() : o._value) {
      if (sharesText()) _holdSame(o);
    }
    Entry(Entry&& o) noexcept : _key(o._key), _value(std::move(o._value)) { o._key &= ~kShared; }
    Entry& operator=(const Entry& o) {
      if (this != &o) *this = Entry(o);
      return *this;
    }
    Entry& operator=(Entry&& o) noexcept {
      if (this != &o) {
        if (sharesText()) _letGo();
        _key = o._key;
        _value = std::move(o._value);
        o._key &= ~kShared;
      }
      return *this;
    }
    ~Entry() {
      if (sharesText()) _letGo();
    }

    const CellKey* key() const noexcept { return reinterpret_cast<const CellKey*>(_key & ~kShared); }
    const Json& value() const noexcept { return _value; }
    // The value to write to: a shared text is first copied into a string of its own.
    Json& mutableValue() {
      if (sharesText()) _own();
      return _value;
    }
    // The value becomes `text`, shared as the constructor shares it.
    void setText(std::string_view text);
    // A text held on its own becomes shared as the constructor shares it; other values stay.
    void shareText();
    bool sharesText() const noexcept { return (_key & kShared) != 0; }

    bool operator==(const Entry& o) const { return key() == o.key() && _value == o._value; }

   private:
    static constexpr uintptr_t kShared = 1;
    void _holdSame(const Entry& o);
    void _letGo() noexcept;
    void _own();
    uintptr_t _key;
    Json _value;
  };
  static_assert(sizeof(Entry) == sizeof(void*) + sizeof(Json));

  template <bool Const>
  class Iter {
   public:
    using EntryPtr = std::conditional_t<Const, const Entry*, Entry*>;
    using ValueRef = std::conditional_t<Const, const Json&, Json&>;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Json*, Json*>;
    using reference = ValueRef;

    Iter() = default;
    explicit Iter(EntryPtr e) : _e(e) {}
    operator Iter<true>() const { return Iter<true>(_e); }

    const std::string& key() const { return _e->key()->text; }
    const CellKey* cellKey() const { return _e->key(); }
    ValueRef value() const {
      if constexpr (Const) return _e->value();
      else return _e->mutableValue();
    }
    ValueRef operator*() const { return value(); }
    pointer operator->() const { return &value(); }
    Iter& operator++() { ++_e; return *this; }
    Iter operator++(int) { Iter t = *this; ++_e; return t; }
    Iter& operator--() { --_e; return *this; }
    Iter operator+(difference_type n) const { return Iter(_e + n); }
    Iter operator-(difference_type n) const { return Iter(_e - n); }
    difference_type operator-(const Iter& o) const { return _e - o._e; }
    bool operator==(const Iter& o) const { return _e == o._e; }
    EntryPtr entry() const { return _e; }

   private:
    EntryPtr _e = nullptr;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  // One cell as `items()` gives it: key() and value(), or a structured binding [key, value].
  template <bool Const>
  class Item {
   public:
    explicit Item(Iter<Const> it) : _it(it) {}
    const std::string& key() const { return _it.key(); }
    typename Iter<Const>::ValueRef value() const { return _it.value(); }
    template <size_t N>
    decltype(auto) get() const {
      if constexpr (N == 0) return key();
      else return value();
    }

   private:
    Iter<Const> _it;
  };
  template <bool Const>
  class ItemIter {
   public:
    explicit ItemIter(Iter<Const> it) : _it(it) {}
    Item<Const> operator*() const { return Item<Const>(_it); }
    ItemIter& operator++() { ++_it; return *this; }
    bool operator==(const ItemIter& o) const { return _it == o._it; }

   private:
    Iter<Const> _it;
  };
  template <bool Const>
  struct Items {
    Iter<Const> first, last;
    ItemIter<Const> begin() const { return ItemIter<Const>(first); }
    ItemIter<Const> end() const { return ItemIter<Const>(last); }
  };

  TradeCells() = default;
  // A JSON object's members in their order; anything else reads as no cells.
  TradeCells(const Json& object);  // NOLINT(google-explicit-constructor): cells came as JSON objects
  TradeCells(Json&& object);       // NOLINT(google-explicit-constructor)
  // Written as a JSON object would be: `cells = {{"id", "text"}, ...}`.
  TradeCells(Json::initializer_list_t init) : TradeCells(Json(init)) {}
  TradeCells& operator=(Json::initializer_list_t init) { return *this = TradeCells(Json(init)); }
  TradeCells& operator=(const Json& object) { return *this = TradeCells(object); }
  TradeCells& operator=(Json&& object) { return *this = TradeCells(std::move(object)); }
  TradeCells(const TradeCells&) = default;
  TradeCells(TradeCells&&) noexcept = default;
  TradeCells& operator=(const TradeCells&) = default;
  TradeCells& operator=(TradeCells&&) noexcept = default;
  // Cells go last to first, the reverse of the order they were read in: the allocator then
  // takes each block back next to the one freed before it, and a list of 50,000 trades is
  // freed in less than half the time.
  ~TradeCells() {
    while (!_entries.empty()) _entries.pop_back();
  }

  // Entries whose keys are all different, taken as they are.
  static TradeCells fromEntries(std::vector<Entry> entries);

  bool is_object() const { return true; }
  size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  void clear() { _entries.clear(); }

  iterator begin() { return iterator(_entries.data()); }
  iterator end() { return iterator(_entries.data() + _entries.size()); }
  const_iterator begin() const { return const_iterator(_entries.data()); }
  const_iterator end() const { return const_iterator(_entries.data() + _entries.size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  Items<false> items() { return {begin(), end()}; }
  Items<true> items() const { return {begin(), end()}; }

  iterator find(std::string_view key) { return find(findCellKey(key)); }
  const_iterator find(std::string_view key) const { return find(findCellKey(key)); }
  iterator find(const CellKey* key) {
    Entry* e = _entries.data();
    Entry* const stop = e + _entries.size();
    while (e != stop && e->key() != key) ++e;
    return iterator(e);
  }
  const_iterator find(const CellKey* key) const { return const_cast<TradeCells*>(this)->find(key); }
  // The value of `key`, or nullptr.
  const Json* get(std::string_view key) const {
    auto it = find(key);
    return it == end() ? nullptr : &*it;
  }
  Json* get(std::string_view key) {
    auto it = find(key);
    return it == end() ? nullptr : &*it;
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }

  // The value of `key`, added last as null when absent.
  Json& operator[](std::string_view key);
  // The value of `key`, or null when absent.
  const Json& operator[](std::string_view key) const;
  // The value of `key`; throws the JSON type's out_of_range error when absent.
  Json& at(std::string_view key);
  const Json& at(std::string_view key) const;
  // As the JSON type's value(): the member read as T, or `fallback` when absent.
  template <class T>
  T value(std::string_view key, const T& fallback) const {
    const Json* v = get(key);
    return v ? v->template get<T>() : fallback;
  }
  std::string value(std::string_view key, const char* fallback) const { return value<std::string>(key, fallback); }

  // Removes `key`; the count removed (0 or 1).
  size_t erase(std::string_view key);
  iterator erase(const_iterator at);
  // Sets each member of `other` in place, the new ones last (as the JSON type's update()).
  void update(const TradeCells& other);

  Json toJson() const;
  // As toJson().dump(...) gives it.
  std::string dump(int indent = -1, char indentChar = ' ', bool ensureAscii = false,
                   Json::error_handler_t handler = Json::error_handler_t::strict) const;

  const std::vector<Entry>& entries() const { return _entries; }
  bool operator==(const TradeCells&) const = default;
  // The same members in the same order as the JSON value (which must be an object).
  bool operator==(const Json& other) const;

 private:
  std::vector<Entry> _entries;
};

// Compact text of the cells: the very text toCompactJson gives for the same JSON object.
std::string toCompactJson(const TradeCells& cells);

// A read-only view of a trade's cells: either a TradeCells or a JSON value (an object, or
// anything else, which reads as no cells). Neither is copied: the view must not outlive it.
class CellsRef {
 public:
  using Pair = Json::object_t::value_type;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = const Json*;
    using reference = const Json&;

    const_iterator() = default;
    const std::string& key() const { return _e ? _e->key()->text : _p->first; }
    const Json& value() const { return _e ? _e->value() : _p->second; }
    const Json& operator*() const { return value(); }
    const Json* operator->() const { return &value(); }
    const_iterator& operator++() {
      if (_e) ++_e; else ++_p;
      return *this;
    }
    const_iterator operator+(difference_type n) const {
      return _e ? const_iterator(_e + n, nullptr) : const_iterator(nullptr, _p + n);
    }
    difference_type operator-(const const_iterator& o) const { return _e ? _e - o._e : _p - o._p; }
    bool operator==(const const_iterator& o) const { return _e == o._e && _p == o._p; }

   private:
    friend class CellsRef;
    const_iterator(const TradeCells::Entry* e, const Pair* p) : _e(e), _p(p) {}
    const TradeCells::Entry* _e = nullptr;
    const Pair* _p = nullptr;
  };

  class Item {
   public:
    explicit Item(const_iterator it) : _it(it) {}
    const std::string& key() const { return _it.key(); }
    const Json& value() const { return _it.value(); }
    template <size_t N>
    decltype(auto) get() const {
      if constexpr (N == 0) return key();
      else return value();
    }

   private:
    const_iterator _it;
  };
  class ItemIter {
   public:
    explicit ItemIter(const_iterator it) : _it(it) {}
    Item operator*() const { return Item(_it); }
    ItemIter& operator++() { ++_it; return *this; }
    bool operator==(const ItemIter& o) const { return _it == o._it; }

   private:
    const_iterator _it;
  };
  struct Items {
    const_iterator first, last;
    ItemIter begin() const { return ItemIter(first); }
    ItemIter end() const { return ItemIter(last); }
  };

  CellsRef() = default;
  CellsRef(const Json& cells);        // NOLINT(google-explicit-constructor)
  CellsRef(const TradeCells& cells);  // NOLINT(google-explicit-constructor)

  bool is_object() const { return _isObject; }
  size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const_iterator begin() const { return _cells ? const_iterator(_cells, nullptr) : const_iterator(nullptr, _pairs); }
  const_iterator end() const {
    return _cells ? const_iterator(_cells + _size, nullptr) : const_iterator(nullptr, _pairs + _size);
  }
  Items items() const { return {begin(), end()}; }

  const_iterator find(std::string_view key) const;
  const Json* get(std::string_view key) const {
    auto it = find(key);
    return it == end() ? nullptr : &*it;
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
  // The value of `key`, or null when absent.
  const Json& operator[](std::string_view key) const;
  const Json& at(std::string_view key) const;
  template <class T>
  T value(std::string_view key, const T& fallback) const {
    const Json* v = get(key);
    return v ? v->template get<T>() : fallback;
  }
  std::string value(std::string_view key, const char* fallback) const { return value<std::string>(key, fallback); }

  // A JSON object of the cells (a copy: for the few readers that need the JSON type itself).
  Json toJson() const;
  std::string dump(int indent = -1) const { return toJson().dump(indent); }
  // The viewed TradeCells, or nullptr when the view is of JSON.
  const TradeCells* tradeCells() const { return _tradeCells; }

 private:
  const TradeCells* _tradeCells = nullptr;
  const TradeCells::Entry* _cells = nullptr;
  const Pair* _pairs = nullptr;
  size_t _size = 0;
  bool _isObject = false;
};

// Member of the cells, or null when absent (as jsonMember for a JSON value).
const Json& jsonMember(CellsRef cells, std::string_view key);
const Json& jsonMember(const TradeCells& cells, std::string_view key);

}  // namespace vp

// Structured bindings over items(): `for (auto& [key, value] : cells.items())`.
template <bool C>
struct std::tuple_size<vp::TradeCells::Item<C>> : std::integral_constant<size_t, 2> {};
template <bool C>
struct std::tuple_element<0, vp::TradeCells::Item<C>> {
  using type = const std::string&;
};
template <bool C>
struct std::tuple_element<1, vp::TradeCells::Item<C>> {
  using type = typename vp::TradeCells::Iter<C>::ValueRef;
};
template <>
struct std::tuple_size<vp::CellsRef::Item> : std::integral_constant<size_t, 2> {};
template <>
struct std::tuple_element<0, vp::CellsRef::Item> {
  using type = const std::string&;
};
template <>
struct std::tuple_element<1, vp::CellsRef::Item> {
  using type = const vp::Json&;
};

static_assert(!std::is_constructible_v<vp::Json, vp::TradeCells>);
static_assert(!std::is_constructible_v<vp::Json, vp::CellsRef>);
