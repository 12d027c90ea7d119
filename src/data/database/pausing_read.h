#pragma once
// Steps a long read and, after every 1,024 rows, lets go of the connection while another
// thread (the UI's) waits for it, until that one has taken it.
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
  PausingRead(Connection& conn, std::unique_lock<ConnectionMutex>& lock, bool mayPause, uint64_t sequence)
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
  // The most a pause waits for the waiting thread to be woken and take the connection.
  static constexpr std::chrono::milliseconds kLongestHandOver{5};
  static constexpr std::chrono::microseconds kHandOverPoll{20};

  bool _pause() {
    ConnectionMutex& mutex = *_lock.mutex();
    // Nobody to let in, or held further out on this thread, where letting go here frees nothing.
    if (!mutex.wanted() || mutex.depth() > 1) return true;
    const uint64_t turn = mutex.turns();
    _lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kLongestHandOver;
    while (mutex.turns() == turn && mutex.wanted() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(kHandOverPoll);
    _lock.lock();
    _paused = true;
    return _conn.changeSequence() == _sequence && !_conn.inTransaction();
  }
  bool _incomplete() {
    _complete = false;
    return false;
  }

  Connection& _conn;
  std::unique_lock<ConnectionMutex>& _lock;
  bool _mayPause;
  uint64_t _sequence;
  size_t _rows = 0;
  bool _paused = false;
  bool _complete = true;
};

}  // namespace vp::db
