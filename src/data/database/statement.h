#pragma once
// RAII over one prepared SQLite statement. Statements come from Connection::prepare and
// must be used by one thread at a time; each call takes the connection's lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/database/connection_mutex.h"
#include "domain/utils/json.h"

struct sqlite3_stmt;

namespace vp::db {

struct ConnectionState;
struct StatementSlot;

class Statement {
 public:
  Statement() = default;
  // `slot` is the cache's entry of the text, or `own` (then finalized when done).
  Statement(std::shared_ptr<ConnectionState> conn, sqlite3_stmt* stmt, StatementSlot* slot,
            std::unique_ptr<StatementSlot> own);
  ~Statement();
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds are 1-based like SQLite's. Any supported value: null, integers, bool, double,
  // text, blob, Json (stored as compact text) and std::optional of each (none = NULL).
  template <class T>
  void bind(int index1, const T& v) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t> || std::is_same_v<V, std::nullopt_t>) {
      bindNull(index1);
    } else if constexpr (std::is_same_v<V, bool>) {
      bindInt64(index1, v ? 1 : 0);
    } else if constexpr (std::is_integral_v<V>) {
      bindInt64(index1, static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<V>) {
      bindDouble(index1, static_cast<double>(v));
    } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
      bindBlob(index1, v.data(), v.size());
    } else if constexpr (std::is_same_v<V, Json>) {
      bindJson(index1, v);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      bindText(index1, std::string_view(v));
    } else if constexpr (requires { v.has_value(); *v; }) {
      if (v.has_value()) {
        bind(index1, *v);
      } else {
        bindNull(index1);
      }
    } else {
      static_assert(sizeof(V) == 0, "unsupported bind type");
    }
  }
  template <class... A>
  void bindAll(const A&... values) {
    int i = 1;
    (bind(i++, values), ...);
  }
  void bindNull(int index1);
  void bindInt64(int index1, int64_t v);
  void bindDouble(int index1, double v);
  void bindText(int index1, std::string_view v);
  void bindBlob(int index1, const void* data, size_t size);
  // Compact JSON text, written into a buffer the thread reuses.
  void bindJson(int index1, const Json& v);
  // Like bind, but text is bound without a copy: it must stay unchanged until the
  // statement is released (which then clears every binding).
  template <class T>
  void bindBorrowed(int index1, const T& v) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, std::string>) {
      bindTextBorrowed(index1, v);
    } else if constexpr (std::is_same_v<V, std::optional<std::string>>) {
      if (v) bindTextBorrowed(index1, *v);
      else bindNull(index1);
    } else {
      bind(index1, v);
    }
  }
  void bindTextBorrowed(int index1, std::string_view v);
  void clearBindings();

  // Holds the connection's lock over many binds of this statement, which then skip taking
  // it one by one.
  class BindRun {
   public:
    explicit BindRun(Statement& st);
    ~BindRun();
    BindRun(const BindRun&) = delete;
    BindRun& operator=(const BindRun&) = delete;

   private:
    Statement& _st;
    std::unique_lock<ConnectionMutex> _lock;
  };

  // true while a row is available; false when done. Throws SqlError on failure.
  bool step();
  // Steps until done.
  void run();
  void reset();

  int64_t columnInt(int i);
  double columnDouble(int i);
  std::string columnText(int i);
  // The text without a copy; valid until the next step, reset or read of that column as
  // another type.
  std::string_view columnTextView(int i);
  std::vector<uint8_t> columnBlob(int i);
  bool columnIsNull(int i);
  std::optional<int64_t> columnOptInt(int i);
  std::optional<double> columnOptDouble(int i);
  std::optional<std::string> columnOptText(int i);
  int columnCount();
  std::string columnName(int i);

  // Holds the connection's lock across several reads of one row (each read re-takes it
  // cheaply on this thread instead of contending for it per column).
  std::unique_lock<ConnectionMutex> holdConnection() const;

  const std::string& sql() const;
  bool valid() const { return _stmt != nullptr; }

 private:
  // Copies whole rows under one hold of the lock, reading the statement directly.
  friend class CopiedRow;
  // Runs a DELETE whose rows the log is told of by key (Connection::deleteNamed).
  friend class Connection;
  void _release();
  [[noreturn]] void _fail(int rc);
  std::shared_ptr<ConnectionState> _conn;
  sqlite3_stmt* _stmt = nullptr;
  StatementSlot* _slot = nullptr;  // the text, its written tables and idle statements
  std::unique_ptr<StatementSlot> _own;  // set for a text the cache does not keep
  bool _marked = false;  // writes already tagged since the last reset
  bool _rowsNamed = false;  // its deleted rows are logged by key: none goes unseen
  bool _borrows = false;  // some text is bound without a copy
  int _bindRuns = 0;  // BindRuns open: the lock is held
  template <class F>
  void _bound(F&& bind);
};

}  // namespace vp::db
