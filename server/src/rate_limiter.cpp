#include "rate_limiter.h"

#include "pg_connection.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vp::cloud {

namespace {

constexpr size_t kSweepAbove = 4096;  // buckets kept before full ones are looked for
constexpr size_t kIdleConnections = 4;
constexpr int kTryTimeoutMs = 2000;  // a try that waits longer on a locked bucket gives up

}  // namespace

RateLimiter::RateLimiter() = default;
RateLimiter::RateLimiter(std::string conninfo) : _conninfo(std::move(conninfo)) {}
RateLimiter::~RateLimiter() = default;

int RateLimiter::take(const std::string& key, const RateLimit& limit) {
  if (limit.count <= 0 || limit.windowSeconds <= 0) return 0;
  if (!_conninfo.empty()) {
    try {
      return takeShared(key, limit);
    } catch (const PgException& e) {
      // The limits stay in force on this process while the shared ones cannot be reached.
      qWarning().noquote() << "[RateLimit] shared buckets unavailable, counting in this process:"
                           << QString::fromStdString(e.error().message);
    }
  }
  return take(key, limit, Clock::now());
}

int RateLimiter::takeShared(const std::string& key, const RateLimit& limit) {
  std::unique_ptr<PgConnection> db;
  {
    std::lock_guard lock(_connectionsMutex);
    if (!_idle.empty()) {
      db = std::move(_idle.back());
      _idle.pop_back();
    }
  }
  if (!db) db = std::make_unique<PgConnection>(_conninfo, kTryTimeoutMs);
  const PgResult result = db->exec("select auth.rate_limit_take($1, $2::int, $3::int)",
                                   {key, std::to_string(limit.count),
                                    std::to_string(limit.windowSeconds)});
  const int wait = result.rows() == 1 ? std::atoi(std::string(result.text(0, 0)).c_str()) : 0;
  std::lock_guard lock(_connectionsMutex);
  if (_idle.size() < kIdleConnections) _idle.push_back(std::move(db));
  return wait;
}

int RateLimiter::take(const std::string& key, const RateLimit& limit, Clock::time_point now) {
  if (limit.count <= 0 || limit.windowSeconds <= 0) return 0;
  const double capacity = limit.count;
  const double perSecond = capacity / limit.windowSeconds;
  std::lock_guard lock(_mutex);
  if (_buckets.size() > kSweepAbove && now - _lastSweep > std::chrono::seconds(1)) {
    forgetFullBuckets(now);
  }
  auto [it, fresh] = _buckets.try_emplace(key);
  Bucket& bucket = it->second;
  if (fresh) {
    bucket.tries = capacity;
  } else {
    const double elapsed = std::chrono::duration<double>(now - bucket.at).count();
    bucket.tries = std::min(capacity, bucket.tries + std::max(0.0, elapsed) * perSecond);
  }
  bucket.at = now;
  bucket.perSecond = perSecond;
  bucket.capacity = capacity;
  if (bucket.tries >= 1.0) {
    bucket.tries -= 1.0;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1.0 - bucket.tries) / perSecond)));
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
  _lastSweep = now;
  for (auto it = _buckets.begin(); it != _buckets.end();) {
    const Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.at).count();
    if (b.tries + elapsed * b.perSecond >= b.capacity) {
      it = _buckets.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace vp::cloud
