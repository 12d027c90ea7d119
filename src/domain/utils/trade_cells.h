#pragma once
// A trade's cells in a compact form. Tens of thousands of trades stay in memory at once and
// each holds some thirty cells keyed by the same few column ids: each key is a pointer to
// one shared copy of the id, and the maps read one after another, which mostly have the same
// keys in the same order, share one list of those pointers (a shape). Values stay the
// project's JSON type, so readers get the `const Json&` they always had, but a cell holds
// only a pointer to its value (one array beside the shape, in stored order): most cells are
// texts that repeat from trade to trade ("Long", "ES", "true", a price), and a text value is
// a shared, immutable block holding the text and its JSON value, so equal texts read
// together and every copy of the cells point at one block; null and true/false point at
// fixed values; any other value is the cell's own. A writer is handed a value of its own
// first. `CellsRef` lets a reader take either this form or a JSON object without a copy.
#include <atomic>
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
struct CellText;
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

// The keys of a cell map, in order: cell maps read one after another mostly have the same
// keys in the same order, and then share one shape. Immutable once made.
class CellShape {
 public:
  size_t size() const noexcept { return _size; }
  const CellKey* const* keys() const noexcept { return reinterpret_cast<const CellKey* const*>(this + 1); }
  // A shape of `keys` (all different), shared with an equal one this thread made lately.
  static CellShape* of(const CellKey* const* keys, size_t size);
  static void hold(CellShape* s) noexcept { s->_refs.fetch_add(1, std::memory_order_relaxed); }
  static void letGo(CellShape* s) noexcept;

 private:
  CellShape() = default;
  std::atomic<uint32_t> _refs{1};
  uint32_t _size = 0;
};

// What a cell holds: a pointer to its value, tagged with who owns that value.
namespace cell_slot {
inline constexpr uintptr_t kTags = 3;
inline constexpr uintptr_t kOwned = 0;   // the cell's own value, freed with it
inline constexpr uintptr_t kShared = 1;  // a shared text block's value, counted
inline constexpr uintptr_t kFixed = 2;   // a value that lives for good (null, true, false)
inline constexpr uintptr_t kInBlock = 3; // the cell's own value, in the cells' block after the slots
inline const Json& value(uintptr_t slot) noexcept { return *reinterpret_cast<const Json*>(slot & ~kTags); }
inline uintptr_t tag(uintptr_t slot) noexcept { return slot & kTags; }
}  // namespace cell_slot

class TradeCells {
 public:
  template <bool Const>
  class Iter {
   public:
    using Owner = std::conditional_t<Const, const TradeCells*, TradeCells*>;
    using ValueRef = std::conditional_t<Const, const Json&, Json&>;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Json;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Json*, Json*>;
    using reference = ValueRef;

    Iter() = default;
    Iter(Owner cells, size_t i) : _c(cells), _i(i) {}
    operator Iter<true>() const { return Iter<true>(_c, _i); }

    const std::string& key() const { return _c->_shape->keys()[_i]->text; }
    const CellKey* cellKey() const { return _c->_shape->keys()[_i]; }
    ValueRef value() const {
      if constexpr (Const) return _c->valueAt(_i);
      else return _c->_mutableAt(_i);
    }
    ValueRef operator*() const { return value(); }
    pointer operator->() const { return &value(); }
    Iter& operator++() { ++_i; return *this; }
    Iter operator++(int) { Iter t = *this; ++_i; return t; }
    Iter& operator--() { --_i; return *this; }
    Iter operator+(difference_type n) const { return Iter(_c, _i + static_cast<size_t>(n)); }
    Iter operator-(difference_type n) const { return Iter(_c, _i - static_cast<size_t>(n)); }
    difference_type operator-(const Iter& o) const {
      return static_cast<difference_type>(_i) - static_cast<difference_type>(o._i);
    }
    bool operator==(const Iter& o) const { return _c == o._c && _i == o._i; }
    size_t index() const { return _i; }

   private:
    Owner _c = nullptr;
    size_t _i = 0;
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

  // Builds cell maps one cell at a time (a reader's path): keys must all be different.
  class Builder {
   public:
    Builder() = default;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    ~Builder() { clear(); }
    // The index of `key` if added already, else -1.
    int indexOf(const CellKey* key) const;
    // Adds `key` with a null value; its index.
    size_t add(const CellKey* key);
    // The value at `i` to write to (never a shared text).
    Json& valueAt(size_t i);
    // The value at `i` becomes `text`, shared with equal texts read recently on this thread.
    void setText(size_t i, std::string_view text);
    // A text value at `i` held on its own becomes shared as setText shares it.
    void shareText(size_t i);
    size_t size() const { return _keys.size(); }
    // The cells, moved out; the builder is left empty for the next map.
    TradeCells finish();
    void clear() noexcept;

   private:
    std::vector<const CellKey*> _keys;
    std::vector<Json> _values;
    std::vector<CellText*> _texts;  // set: the value is this shared text (and _values' is null)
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
  TradeCells(const TradeCells& o);
  TradeCells(TradeCells&& o) noexcept
      : _shape(std::exchange(o._shape, nullptr)),
        _slots(std::exchange(o._slots, nullptr)),
        _capacity(std::exchange(o._capacity, 0)) {}
  TradeCells& operator=(const TradeCells& o) {
    if (this != &o) *this = TradeCells(o);
    return *this;
  }
  TradeCells& operator=(TradeCells&& o) noexcept {
    if (this != &o) {
      clear();
      _shape = std::exchange(o._shape, nullptr);
      _slots = std::exchange(o._slots, nullptr);
      _capacity = std::exchange(o._capacity, 0);
    }
    return *this;
  }
  ~TradeCells() { clear(); }

  bool is_object() const { return true; }
  size_t size() const { return _shape ? _shape->size() : 0; }
  bool empty() const { return size() == 0; }
  // Cells go last to first, the reverse of the order they were read in: the allocator then
  // takes each block back next to the one freed before it.
  void clear() noexcept;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  Items<false> items() { return {begin(), end()}; }
  Items<true> items() const { return {begin(), end()}; }

  iterator find(std::string_view key) { return find(findCellKey(key)); }
  const_iterator find(std::string_view key) const { return find(findCellKey(key)); }
  iterator find(const CellKey* key) { return iterator(this, _indexOf(key)); }
  const_iterator find(const CellKey* key) const { return const_iterator(this, _indexOf(key)); }
  // The value of `key`, or nullptr.
  const Json* get(std::string_view key) const {
    const size_t i = _indexOf(findCellKey(key));
    return i == size() ? nullptr : &valueAt(i);
  }
  Json* get(std::string_view key) {
    const size_t i = _indexOf(findCellKey(key));
    return i == size() ? nullptr : &_mutableAt(i);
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

  // The keys side by side, size() of them (for readers that walk them), and each value.
  const CellKey* const* keys() const noexcept { return _shape ? _shape->keys() : nullptr; }
  const Json& valueAt(size_t i) const noexcept { return cell_slot::value(_slots[i]); }
  // Whether both hold the very same keys object (then their keys are equal too).
  bool sameShape(const TradeCells& o) const noexcept { return _shape == o._shape; }
  // Whether the value at `i` is a text shared with other cells.
  bool sharesText(size_t i) const noexcept { return cell_slot::tag(_slots[i]) == cell_slot::kShared; }

  bool operator==(const TradeCells& o) const;
  // The same members in the same order as the JSON value (which must be an object).
  bool operator==(const Json& other) const;

 private:
  friend class Builder;
  friend class CellsRef;
  size_t _indexOf(const CellKey* key) const {
    const size_t n = size();
    if (!key || n == 0) return n;
    const CellKey* const* k = _shape->keys();
    size_t i = 0;
    while (i != n && k[i] != key) ++i;
    return i;
  }
  Json& _mutableAt(size_t i) {
    const uintptr_t tag = cell_slot::tag(_slots[i]);
    if (tag != cell_slot::kOwned && tag != cell_slot::kInBlock) _own(i);
    return const_cast<Json&>(cell_slot::value(_slots[i]));
  }
  void _own(size_t i);
  // Makes room for one more slot, holding `slot`, and gives the new shape its key.
  void _append(const CellKey* key, uintptr_t slot);
  Json& _append(const CellKey* key);
  void _setShape(const std::vector<const CellKey*>& keys);

  CellShape* _shape = nullptr;  // null: no cells
  uintptr_t* _slots = nullptr;  // size() slots (cell_slot), room for _capacity
  uint32_t _capacity = 0;
};

// Lets go of the texts this thread keeps to share with the cells it reads next, for a thread
// done with a bulk read: kept, those few thousand blocks lie all over the heap, and hold the
// pages of a list let go since.
void forgetRecentCellTexts() noexcept;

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
    const std::string& key() const { return _v ? (*_k)->text : _p->first; }
    const Json& value() const { return _v ? cell_slot::value(*_v) : _p->second; }
    const Json& operator*() const { return value(); }
    const Json* operator->() const { return &value(); }
    const_iterator& operator++() {
      if (_v) {
        ++_k;
        ++_v;
      } else {
        ++_p;
      }
      return *this;
    }
    const_iterator operator+(difference_type n) const {
      return _v ? const_iterator(_k + n, _v + n, nullptr) : const_iterator(nullptr, nullptr, _p + n);
    }
    difference_type operator-(const const_iterator& o) const { return _v ? _v - o._v : _p - o._p; }
    bool operator==(const const_iterator& o) const { return _v == o._v && _p == o._p; }

   private:
    friend class CellsRef;
    const_iterator(const CellKey* const* k, const uintptr_t* v, const Pair* p) : _k(k), _v(v), _p(p) {}
    const CellKey* const* _k = nullptr;
    const uintptr_t* _v = nullptr;  // set when the view is of a TradeCells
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
  const_iterator begin() const {
    return _slots ? const_iterator(_keys, _slots, nullptr) : const_iterator(nullptr, nullptr, _pairs);
  }
  const_iterator end() const {
    return _slots ? const_iterator(_keys + _size, _slots + _size, nullptr)
                   : const_iterator(nullptr, nullptr, _pairs + _size);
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
  const CellKey* const* _keys = nullptr;
  const uintptr_t* _slots = nullptr;  // set (never null) when the view is of a TradeCells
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
