#pragma once
// The trades table's selections and column filters. None of them is tied to a sheet:
// switching sheets keeps them, and filters on columns the new sheet lacks stop acting.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"

namespace vp::state {

// Trades are shared between emissions and the lists built from them; an unchanged trade
// is the same object in the next emission.
using TradePtr = std::shared_ptr<const db::Trade>;

namespace detail {
// Frees a list's items; a large one on a thread of its own (see TradeList).
void releaseTradeItems(std::vector<TradePtr>* items) noexcept;
}  // namespace detail

// A list of trades whose copies share their items until one of them is changed, which then
// takes a copy of its own. The sheet's trades are handed from holder to holder after every
// commit (the stream, the raw and the displayed lists, the grid, the flag maps): a copy of
// a vector counted a reference on each of 200,000 trades, a cache miss each, and letting go
// of it as many; a copy of this is one count. The items of a large list let go of last are
// freed on another thread. Changing calls (and begin() of a list not const) take the copy
// first when the items are shared; iterators of a list stay valid while it is not copied.
class TradeList {
 public:
  using Items = std::vector<TradePtr>;
  using value_type = TradePtr;
  using size_type = Items::size_type;
  using difference_type = Items::difference_type;
  using reference = TradePtr&;
  using const_reference = const TradePtr&;
  using iterator = Items::iterator;
  using const_iterator = Items::const_iterator;
  using reverse_iterator = Items::reverse_iterator;
  using const_reverse_iterator = Items::const_reverse_iterator;

  TradeList() = default;
  TradeList(std::initializer_list<TradePtr> items) : TradeList(Items(items)) {}
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  TradeList(It first, It last) : TradeList(Items(first, last)) {}
  explicit TradeList(Items items) {
    if (!items.empty()) _items = _share(std::move(items));
  }

  const_iterator begin() const { return _items ? _items->cbegin() : _none().cbegin(); }
  const_iterator end() const { return _items ? _items->cend() : _none().cend(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  iterator begin() { return _own().begin(); }
  iterator end() { return _own().end(); }
  reverse_iterator rbegin() { return _own().rbegin(); }
  reverse_iterator rend() { return _own().rend(); }

  size_type size() const { return _items ? _items->size() : 0; }
  bool empty() const { return size() == 0; }
  size_type capacity() const { return _items ? _items->capacity() : 0; }
  const TradePtr& operator[](size_type i) const { return (*_items)[i]; }
  TradePtr& operator[](size_type i) { return _own()[i]; }
  const TradePtr& at(size_type i) const { return _items ? _items->at(i) : _none().at(i); }
  const TradePtr& front() const { return _items->front(); }
  const TradePtr& back() const { return _items->back(); }
  TradePtr& front() { return _own().front(); }
  TradePtr& back() { return _own().back(); }
  const TradePtr* data() const { return _items ? _items->data() : nullptr; }

  void push_back(const TradePtr& t) { _own().push_back(t); }
  void push_back(TradePtr&& t) { _own().push_back(std::move(t)); }
  template <class... A>
  TradePtr& emplace_back(A&&... a) {
    return _own().emplace_back(std::forward<A>(a)...);
  }
  void pop_back() { _own().pop_back(); }
  void reserve(size_type n) {
    if (n > capacity()) _own().reserve(n);
  }
  void resize(size_type n) {
    if (n != size()) _own().resize(n);
  }
  // Lets go of the items without copying them first.
  void clear() { _items.reset(); }
  template <class... A>
  iterator insert(const_iterator at, A&&... a) {
    const auto offset = at - cbegin();
    Items& items = _own();
    return items.insert(items.cbegin() + offset, std::forward<A>(a)...);
  }
  iterator erase(const_iterator at) {
    const auto offset = at - cbegin();
    Items& items = _own();
    return items.erase(items.cbegin() + offset);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = first - cbegin(), to = last - cbegin();
    Items& items = _own();
    return items.erase(items.cbegin() + from, items.cbegin() + to);
  }
  void swap(TradeList& other) noexcept { _items.swap(other._items); }

  // Whether both lists hold the very same items (a copy neither has changed since).
  bool sharesItemsWith(const TradeList& other) const { return _items == other._items; }

  bool operator==(const TradeList& other) const {
    if (_items == other._items) return true;
    if (size() != other.size()) return false;
    return std::equal(begin(), end(), other.begin());
  }

 private:
  struct Release {
    void operator()(Items* items) const noexcept { detail::releaseTradeItems(items); }
  };
  static std::shared_ptr<Items> _share(Items items) {
    return std::shared_ptr<Items>(new Items(std::move(items)), Release{});
  }
  static const Items& _none() {
    static const Items none;
    return none;
  }
  // The items, this list's own: copied first while another list shares them.
  Items& _own() {
    if (!_items) {
      _items = _share({});
    } else if (_items.use_count() > 1) {
      _items = _share(Items(*_items));
    } else {
      // The last other holder may have let go on another thread: what it did before is seen.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *_items;
  }

  std::shared_ptr<Items> _items;  // null when empty
};

// Column id -> filter text; the reserved key "__last_n_trades__" holds the last-N limit.
using FilterMap = std::map<std::string, std::string>;
inline constexpr const char* kLastNTradesKey = "__last_n_trades__";

using ContextSet = std::set<db::TradeContext>;
using SourceSet = std::set<db::TradeSource>;
using TextSet = std::set<std::string>;

inline const NotifierProvider<ValueNotifier<ContextSet>> selectedContextProvider(
    "selectedContextProvider", [](Ref&) { return std::make_shared<ValueNotifier<ContextSet>>(); });
inline const NotifierProvider<ValueNotifier<SourceSet>> selectedSourceProvider(
    "selectedSourceProvider", [](Ref&) { return std::make_shared<ValueNotifier<SourceSet>>(); });
inline const NotifierProvider<ValueNotifier<TextSet>> selectedAssetClassProvider(
    "selectedAssetClassProvider", [](Ref&) { return std::make_shared<ValueNotifier<TextSet>>(); });
// The one selected asset class when exactly one is selected.
inline const Provider<std::optional<std::string>> singleSelectedAssetClassProvider(
    "singleSelectedAssetClassProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& selected = ref.watch(selectedAssetClassProvider);
      if (selected.size() != 1) return std::nullopt;
      return *selected.begin();
    });
inline const NotifierProvider<ValueNotifier<FilterMap>> filterStateProvider(
    "filterStateProvider", [](Ref&) { return std::make_shared<ValueNotifier<FilterMap>>(); });
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> activeSavedFilterIdProvider(
    "activeSavedFilterIdProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });

// Trades the user hid from the grid for this run.
inline const NotifierProvider<ValueNotifier<TextSet>> hiddenTradeIdsProvider(
    "hiddenTradeIdsProvider", [](Ref&) { return std::make_shared<ValueNotifier<TextSet>>(); });

}  // namespace vp::state
