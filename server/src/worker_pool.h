#pragma once
// Threads that each own one database connection and run jobs from a shared queue, so that
// the HTTP thread never waits on PostgreSQL. Callers' jobs wait in a lane of their own and
// the lanes take turns, so that one caller never holds every worker.
#include "pg_connection.h"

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

 private:
  struct Lane {
    std::deque<Job> waiting;
    int running = 0;
    bool inTurn = false;  // listed in _turns
  };

  void run(PgConnection& db);
  bool mayStart(const std::string& caller, const Lane& lane) const;
  // Puts the lane at the end of the turns when it has a job that may start.
  void offerTurn(const std::string& caller, Lane& lane);

  Limits _limits;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::unordered_map<std::string, Lane> _lanes;
  std::deque<std::string> _turns;  // lanes with a job that may start, oldest turn first
  bool _stopping = false;
  std::vector<std::unique_ptr<PgConnection>> _connections;
  std::vector<std::thread> _threads;
};

}  // namespace vp::cloud
