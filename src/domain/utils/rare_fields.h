#pragma once
// Fields that most records of a kind never hold (a trade's deletion time, its broker link,
// its verification), behind one pointer that is null while none is held: a record without
// any of them spends 8 bytes on them all, where each held in place took 8. Reads see such a
// record as one whose fields are all absent (`rare->field`); a write goes through
// `toWrite()`, which makes the record's own block first. Copies copy the block (few records
// hold one), so a copy is its own and goes to any thread.
#include <utility>

namespace vp {

template <class T>
class RareFields {
 public:
  RareFields() noexcept = default;
  // Its own block of `fields`, as a record written out by name gives them.
  RareFields(T fields) : _p(new T(std::move(fields))) {}  // NOLINT(google-explicit-constructor)
  RareFields(const RareFields& o) : _p(o._p ? new T(*o._p) : nullptr) {}
  RareFields(RareFields&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
  RareFields& operator=(const RareFields& o) {
    if (this != &o) RareFields(o).swap(*this);
    return *this;
  }
  RareFields& operator=(RareFields&& o) noexcept {
    swap(o);
    return *this;
  }
  ~RareFields() { delete _p; }

  // The fields; all absent when no block is held.
  const T& get() const noexcept { return _p ? *_p : none(); }
  const T* operator->() const noexcept { return &get(); }
  // The fields to write, the block made when none is held.
  T& toWrite() {
    if (!_p) _p = new T();
    return *_p;
  }
  bool held() const noexcept { return _p != nullptr; }
  void swap(RareFields& o) noexcept { std::swap(_p, o._p); }

  // A record without a block equals one whose block holds nothing.
  friend bool operator==(const RareFields& a, const RareFields& b) { return a.get() == b.get(); }

 private:
  static const T& none() noexcept {
    static const T empty{};
    return empty;
  }
  T* _p = nullptr;
};

}  // namespace vp
