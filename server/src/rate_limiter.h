#pragma once
// Token buckets for the auth routes, one per (what, key): a bucket holds `count` tries and
// refills them evenly over `windowSeconds`. With a database named, the buckets live in
// PostgreSQL, so every process of one deployment counts the same tries; each try commits on
// a connection of the limiter's own, whatever the request's transaction does next. Without
// one, or while the database cannot be reached, they are kept in this process; keys of
// buckets that have filled up again are forgotten, so a flood of new keys cannot grow it
// without end.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vp::cloud {

struct RateLimit {
  int count = 0;  // 0 or less: no limit
  int windowSeconds = 0;
};

class PgConnection;

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter();
  // Buckets shared through the database of this libpq connection string.
  explicit RateLimiter(std::string conninfo);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Takes one try from the bucket; 0 when it was there, else the whole seconds (at least 1)
  // until the next one.
  int take(const std::string& key, const RateLimit& limit);
  // The same at a given time, in this process's buckets (tests).
  int take(const std::string& key, const RateLimit& limit, Clock::time_point now);

 private:
  int takeShared(const std::string& key, const RateLimit& limit);

  struct Bucket {
    double tries = 0;
    Clock::time_point at;
    double perSecond = 0;
    double capacity = 0;
  };
  void forgetFullBuckets(Clock::time_point now);

  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
  Clock::time_point _lastSweep;

  std::string _conninfo;
  std::mutex _connectionsMutex;
  std::vector<std::unique_ptr<PgConnection>> _idle;  // connections no try is using
};

}  // namespace vp::cloud
