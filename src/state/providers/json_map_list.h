#pragma once
// A list of snapshot rows that its copies share: copying is a pointer copy, so a list
// built once (on the worker that parsed the snapshot) reaches every view and provider
// without its rows being copied again on the UI thread. A change through one copy (any
// non-const access) first gives that copy rows of its own, so no other holder sees it.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "domain/utils/json.h"

namespace vp::state {

class JsonMapList {
 public:
  using Rows = std::vector<Json>;
  using value_type = Json;
  using size_type = Rows::size_type;
  using difference_type = Rows::difference_type;
  using reference = Json&;
  using const_reference = const Json&;
  using iterator = Rows::iterator;
  using const_iterator = Rows::const_iterator;

  JsonMapList() = default;
  JsonMapList(std::initializer_list<Json> rows) : JsonMapList(Rows(rows)) {}
  JsonMapList(Rows rows) {  // NOLINT: a plain vector of rows converts
    if (!rows.empty()) _rows = std::make_shared<Rows>(std::move(rows));
    _own = true;
  }
  template <class It>
    requires(!std::is_integral_v<It>)
  JsonMapList(It first, It last) : JsonMapList(Rows(first, last)) {}

  // Rows held by someone else (a snapshot's list, say), shared without a copy; they are
  // never changed through the list.
  static JsonMapList sharing(std::shared_ptr<const Rows> rows) {
    JsonMapList out;
    if (rows && !rows->empty()) out._rows = std::move(rows);
    out._own = false;
    return out;
  }

  const Rows& rows() const { return _rows ? *_rows : noRows(); }
  operator const Rows&() const { return rows(); }  // NOLINT: reads as the vector it is

  const_iterator begin() const { return rows().begin(); }
  const_iterator end() const { return rows().end(); }
  const_iterator cbegin() const { return rows().begin(); }
  const_iterator cend() const { return rows().end(); }
  iterator begin() { return _mut().begin(); }
  iterator end() { return _mut().end(); }

  size_type size() const { return _rows ? _rows->size() : 0; }
  bool empty() const { return size() == 0; }
  const Json* data() const { return rows().data(); }
  const Json& operator[](size_type i) const { return (*_rows)[i]; }
  Json& operator[](size_type i) { return _mut()[i]; }
  const Json& at(size_type i) const { return rows().at(i); }
  Json& at(size_type i) { return _mut().at(i); }
  const Json& front() const { return rows().front(); }
  const Json& back() const { return rows().back(); }
  Json& front() { return _mut().front(); }
  Json& back() { return _mut().back(); }

  void push_back(const Json& row) { _mut().push_back(row); }
  void push_back(Json&& row) { _mut().push_back(std::move(row)); }
  template <class... A>
  Json& emplace_back(A&&... args) {
    return _mut().emplace_back(std::forward<A>(args)...);
  }
  void reserve(size_type n) { _mut().reserve(n); }
  void clear() { _rows.reset(); }
  void pop_back() { _mut().pop_back(); }
  // Positions are taken before the rows are made this list's own.
  iterator erase(const_iterator pos) {
    const auto at = pos - cbegin();
    auto& rows = _mut();
    return rows.erase(rows.begin() + at);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = first - cbegin(), to = last - cbegin();
    auto& rows = _mut();
    return rows.erase(rows.begin() + from, rows.begin() + to);
  }
  iterator insert(const_iterator pos, Json row) {
    const auto at = pos - cbegin();
    auto& rows = _mut();
    return rows.insert(rows.begin() + at, std::move(row));
  }

  // Whether both hold the very same rows (two empty lists do).
  bool sharesRowsWith(const JsonMapList& other) const { return _rows == other._rows; }

  friend bool operator==(const JsonMapList& a, const JsonMapList& b) {
    return a._rows == b._rows || a.rows() == b.rows();
  }

 private:
  static const Rows& noRows() {
    static const Rows kNone;
    return kNone;
  }
  Rows& _mut() {
    if (!_rows) {
      _rows = std::make_shared<Rows>();
      _own = true;
    } else if (!_own || _rows.use_count() != 1) {
      _rows = std::make_shared<Rows>(*_rows);
      _own = true;
    }
    // Rows made here are never const objects; shared ones are copied above.
    return const_cast<Rows&>(*_rows);
  }

  std::shared_ptr<const Rows> _rows;
  bool _own = true;
};

inline void to_json(Json& j, const JsonMapList& list) { j = Json(list.rows()); }

}  // namespace vp::state
