#pragma once
// Shared by Connection and the Statements it hands out (internal to the database layer).
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/database/connection.h"

namespace vp::db {

struct ConnectionState {
  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = false;
  // Idle prepared statements by SQL text.
  struct Cached {
    sqlite3_stmt* stmt;
    std::vector<std::string> writes;
  };
  std::unordered_multimap<std::string, Cached> cache;
  // Filled by the authorizer while a statement is being prepared.
  std::vector<std::string>* capture = nullptr;
  // Transaction depth and the written tables of each open level.
  int depth = 0;
  std::vector<std::set<std::string>> tags;

  std::mutex listenersMutex;
  int nextListenerId = 1;
  std::map<int, std::shared_ptr<Connection::ChangeListener>> listeners;

  ~ConnectionState() { close(); }
  void close() noexcept;
  void ensureOpen() const;
  [[noreturn]] void fail(int rc, const std::string& sql) const;
  // Returns true when the caller must notify now (no transaction open).
  bool tag(const std::vector<std::string>& tables);
  void notify(const std::set<std::string>& tables) noexcept;
};

}  // namespace vp::db
