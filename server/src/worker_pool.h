#pragma once
// Threads that each own one database connection and run jobs from a shared queue, so that
// the HTTP thread never waits on PostgreSQL. Callers' jobs wait in a lane of their own and
// the lanes take turns, so that one caller never holds every worker. Callers whose jobs ran
// long a moment ago, or run long now, share a part of the workers between all of them, so
// that however many of them there are, small requests still find a worker. A few more
// workers take only a caller's one request in flight, of a caller that is not slow, and only
// while every other worker is busy; the request whose caller had paused longest goes there
// first: a small request of a person's app is answered while long or endless ones, or fifty
// clients reading page after page, fill the rest.
#include "pg_connection.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vp::cloud {

struct WorkerLimits {
  int statementTimeoutMs = 0;  // of every worker's connection; 0: none
  int callerConcurrency = 0;   // one caller's jobs running at once; 0: any number
  int callerQueueLimit = 0;    // one caller's jobs waiting; 0: any number
  // A caller's job that ran this long makes the caller slow for slowMemoryMs: its jobs then
  // run only while fewer than slowShare jobs of slow callers run (0: half of the workers, or
  // one caller's concurrency when that is more, never all of them). slowAfterMs 0: no caller
  // is ever slow.
  int slowAfterMs = 50;
  int slowMemoryMs = 30000;
  int slowShare = 0;
  // Workers beyond workerCount for short requests; -1: a quarter of workerCount (none below
  // four workers).
  int shortLaneWorkers = -1;
};

class WorkerPool {
 public:
  using Job = std::function<void(PgConnection&)>;

  using Limits = WorkerLimits;

  WorkerPool(int workerCount, const std::string& conninfo, Limits limits = {});
  ~WorkerPool();  // stops; jobs still queued are dropped
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The server's own work: no caller's limit applies.
  void post(Job job);
  // A caller's job ("user:<id>", "addr:<address>"): runs once fewer than the caller's limit
  // of its jobs are running, in turn with the other callers. False, with nothing queued,
  // when the caller already has the queue limit waiting.
  bool post(const std::string& caller, Job job);
  void stop();

  // The limit of one caller's running jobs that the configured value gives for this many
  // workers (0: a quarter of them, at least 3, never all of them).
  static int callerConcurrencyFor(int configured, int workerCount);
  // The number of workers that slow callers' jobs may hold at once, for this many workers
  // and this limit of one caller's running jobs (0: none).
  static int slowShareFor(int configured, int workerCount, int callerConcurrency);
  static int shortLaneFor(int configured, int workerCount);

 private:
  using Clock = std::chrono::steady_clock;
  struct Lane {
    std::deque<Job> waiting;
    int running = 0;
    bool inTurn = false;  // listed in _turns or _slowTurns
    // How long the caller had been idle (nothing running or waiting) when its waiting job
    // came; zero when it came behind another. Judged when it was posted: a job that waited
    // in the queue would otherwise look idle however fast its caller sends.
    Clock::duration pause{};
  };
  struct Turn {
    std::string caller;
    unsigned long long order = 0;  // when the turn was offered: older turns go first
  };

  // A job being run: whose, since when, and whether it counts among the slow ones.
  struct Running {
    bool busy = false;
    std::string caller;
    Clock::time_point started;
    bool counted = false;  // in _slowRunning
    bool overdue = false;  // ran past slowAfterMs
  };

  void run(PgConnection& db, size_t slot, bool shortLane);
  // Marks the callers of jobs that have run past slowAfterMs as slow, and counts those jobs
  // among the slow ones, while they still run.
  void noteOverdue(Clock::time_point now);
  bool hasShortTurn() const;
  // A short-lane worker's pick: the first caller with no job running that is not slow.
  bool takeShortTurn(std::string& caller);
  bool mayStart(const std::string& caller, const Lane& lane) const;
  // Puts the lane at the end of the turns when it has a job that may start.
  void offerTurn(const std::string& caller, Lane& lane);
  bool isSlow(const std::string& caller, Clock::time_point now) const;
  bool hasTurnToTake() const;
  // The caller whose job starts next, with whether it is a slow caller's; false when none may.
  bool takeTurn(std::string& caller, bool& slow);
  // Remembers how long a caller's job ran; forgets callers that stopped being slow.
  void noteRun(const std::string& caller, Clock::duration ran, Clock::time_point now);

  Limits _limits;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::unordered_map<std::string, Lane> _lanes;
  std::deque<Turn> _turns;      // lanes with a job that may start, oldest turn first
  std::deque<Turn> _slowTurns;  // the same, of slow callers
  unsigned long long _nextOrder = 0;
  int _slowShare = 0;
  int _slowRunning = 0;  // jobs of slow callers running now
  int _mainWorkers = 0;
  int _mainBusy = 0;
  std::vector<Running> _running;  // one per worker
  std::condition_variable _shortWake;
  std::unordered_map<std::string, Clock::time_point> _slowUntil;
  std::unordered_map<std::string, Clock::time_point> _lastEnded;  // of callers served this second
  // Whether a short-lane worker may take the caller's waiting job: its one request in
  // flight, of a caller that is not slow. The lane when it may, else null.
  const Lane* shortLaneOf(const std::string& caller, Clock::time_point now) const;
  Clock::time_point _nextForget{};
  bool _stopping = false;
  std::vector<std::unique_ptr<PgConnection>> _connections;
  std::vector<std::thread> _threads;
};

}  // namespace vp::cloud
