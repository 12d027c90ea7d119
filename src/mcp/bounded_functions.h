#pragma once
// SQLite's own instr, replace, trim with a set, LIKE and GLOB run in C without giving the
// progress handler a turn: over two long values one call can take minutes. These stand in
// for them on the read-only connection with the same results, and stop at the deadline.
#include <atomic>
#include <chrono>

struct sqlite3;

namespace vp::mcp {

// When the running call must stop: read by the progress handler and by the functions.
struct QueryDeadline {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::time_point::max();
  std::atomic<bool> cancelled{false};
  bool passed() const { return cancelled.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() > at; }
};

// Registers the functions on `db`; each reads `deadline` (which outlives the connection).
void registerBoundedFunctions(sqlite3* db, const QueryDeadline* deadline);

}  // namespace vp::mcp
