#pragma once
// A second connection on the journal file for AI assistants' own SQL: read-only, one
// SELECT or WITH statement per call, with secret columns reading as NULL, a row cap that
// stops the engine early, a time limit (which also stops one long function call), a cap
// on the size of any one value and of the answer. A plain
// engine handle, not a db::Connection: it needs an authorizer and a progress handler of
// its own, and none of the statement cache or change tracking.
//
//   ReadOnlyDb ro;                                  // the app's database file
//   auto r = ro.run("SELECT ticker FROM trade_stats_data", 100);
//   ro.dispose();                                   // the next run opens it again
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/utils/json.h"

struct sqlite3;

namespace vp::mcp {

struct ReadOnlyQueryResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Json>> rows;  // null, integer, real or text; blobs as "base64:..."
  bool truncated = false;
  bool operator==(const ReadOnlyQueryResult&) const = default;
};

// A statement the guard refuses; what() is the message alone.
class ReadOnlyQueryException : public std::runtime_error {
 public:
  explicit ReadOnlyQueryException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

struct ReadOnlyDbOptions {
  int busyTimeoutMs = 4000;
  // A statement still running then is interrupted, also inside one long function call.
  std::chrono::milliseconds deadline{10000};
  // Of any one value the engine makes (SQLite's length limit) and of a result row's columns:
  // together they bound what one row can take before it is looked at.
  int maxValueBytes = 2 * 1024 * 1024;
  int maxColumns = 100;
  // The answer, as sent (see answer_size.h), stops before this many bytes (`truncated`).
  // The connection service caps every tool's answer with it.
  size_t maxAnswerBytes = 4 * 1024 * 1024;
  // Statements that run at once, each on a connection of its own (others wait).
  int maxConnections = 4;
};

class ReadOnlyDb {
 public:
  using Options = ReadOnlyDbOptions;
  using PathResolver = std::function<std::filesystem::path()>;

  // The application's database file (AppPaths) unless a resolver says otherwise.
  ReadOnlyDb();
  // The application's database file (AppPaths).
  static PathResolver appDatabaseFile();
  explicit ReadOnlyDb(PathResolver path, Options options = {});
  ~ReadOnlyDb();
  ReadOnlyDb(const ReadOnlyDb&) = delete;
  ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

  // Guards, opens when needed and runs; at most maxRows rows (at least 1) and
  // maxAnswerBytes of cells. Throws ReadOnlyQueryException for a refused text and
  // db::SqlError for the engine's failures. Up to maxConnections calls run at once.
  ReadOnlyQueryResult run(const std::string& sql, int maxRows);
  // Closes the connections; statements still running are interrupted and their connections
  // closed when they end. The next run opens a connection again.
  void dispose();
  bool isOpen();

  // The text that runs: trimmed, trailing semicolons gone. Throws ReadOnlyQueryException.
  static std::string validate(std::string_view sql);

  const Options& options() const { return _options; }

 private:
  struct Handle;
  Handle* _acquire();
  void _release(Handle* handle);
  Handle* _openHandle();

  PathResolver _path;
  Options _options;
  std::mutex _mutex;
  std::condition_variable _freed;
  std::vector<Handle*> _idle;   // owned
  std::vector<Handle*> _busy;   // owned, running a statement
  uint64_t _generation = 0;     // a handle of an older one is closed when it comes back
};

}  // namespace vp::mcp
