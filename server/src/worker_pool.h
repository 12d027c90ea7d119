#pragma once
// Threads that each own one database connection and run jobs from a shared queue, so that
// the HTTP thread never waits on PostgreSQL.
#include "pg_connection.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vp::cloud {

class WorkerPool {
 public:
  using Job = std::function<void(PgConnection&)>;

  WorkerPool(int workerCount, const std::string& conninfo);
  ~WorkerPool();  // stops; jobs still queued are dropped
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(Job job);
  void stop();

 private:
  void run(PgConnection& db);

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Job> _queue;
  bool _stopping = false;
  std::vector<std::unique_ptr<PgConnection>> _connections;
  std::vector<std::thread> _threads;
};

}  // namespace vp::cloud
