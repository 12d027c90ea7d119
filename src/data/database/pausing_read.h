#pragma once
// Steps a long read and lets go of the connection after every 1,024 rows for 100 µs: long
// enough for a thread waiting on it (the UI's) to take it first.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "data/database/connection.h"
#include "data/database/statement.h"

namespace vp::db {

class PausingRead {
 public:
  // `mayPause` is false inside a transaction: this thread keeps the connection anyway.
  // `sequence` is the connection's change sequence the read must stay at.
  PausingRead(Connection& conn, std::unique_lock<std::recursive_mutex>& lock, bool mayPause, uint64_t sequence)
      : _conn(conn), _lock(lock), _mayPause(mayPause), _sequence(sequence) {}

  // Steps to the next row: false at the end, or once the read is no longer `complete`.
  bool next(Statement& st) {
    if (_mayPause && _rows > 0 && _rows % kRowsPerLockHold == 0 && !_pause()) return _incomplete();
    bool more = false;
    try {
      more = st.step();
    } catch (const SqlError&) {
      // Another user of the connection may have rolled back under the statement.
      if (!_paused) throw;
      return _incomplete();
    }
    if (more) ++_rows;
    return more;
  }

  // False when something was committed or a transaction opened during a pause: the rows
  // read so far may be older than the rest, so read them all again in one hold.
  bool complete() const { return _complete; }

 private:
  static constexpr size_t kRowsPerLockHold = 1024;
  static constexpr std::chrono::microseconds kLockPause{100};

  bool _pause() {
    _lock.unlock();
    std::this_thread::sleep_for(kLockPause);
    _lock.lock();
    _paused = true;
    return _conn.changeSequence() == _sequence && !_conn.inTransaction();
  }
  bool _incomplete() {
    _complete = false;
    return false;
  }

  Connection& _conn;
  std::unique_lock<std::recursive_mutex>& _lock;
  bool _mayPause;
  uint64_t _sequence;
  size_t _rows = 0;
  bool _paused = false;
  bool _complete = true;
};

}  // namespace vp::db
