#pragma once
// Token buckets for the auth routes, one per (what, key): a bucket holds `count` tries and
// refills them evenly over `windowSeconds`. Kept in this process only; keys of buckets that
// have filled up again are forgotten, so a flood of new keys cannot grow it without end.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vp::cloud {

struct RateLimit {
  int count = 0;  // 0 or less: no limit
  int windowSeconds = 0;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one try from the bucket; 0 when it was there, else the whole seconds (at least 1)
  // until the next one.
  int take(const std::string& key, const RateLimit& limit);
  // The same at a given time, for tests.
  int take(const std::string& key, const RateLimit& limit, Clock::time_point now);

 private:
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
};

}  // namespace vp::cloud
